/*
 * Runs timers on a counter of milliseconds that moves only when a test advances it. Each timer
 * enters itself in the clock's list while it exists; advancing picks the earliest one due, sets
 * the counter to its due time, runs its handler and looks again. The date and time are an origin
 * plus that counter, so they can be changed without touching the timers.
 */
#include "manualclock.h"

#include "fakeplatform.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace korva::test
{

// Keeps a reference to the clock and stands in its list as a plain pointer, so the clock must
// outlive its timers.
class ManualClock::ManualTimer final : public Timer
{
public:
    ManualTimer(ManualClock& clock, std::function<void()> onTimeout)
        : clock_(clock), onTimeout_(std::move(onTimeout))
    {
        clock_.timers_.push_back(this);
    }
    ~ManualTimer() override
    {
        std::erase(clock_.timers_, this);
    }
    void start(int intervalMs) override
    {
        intervalMs_ = intervalMs;
        dueMs_ = clock_.elapsedMs_ + intervalMs;
        // A restart takes a new number, so the timer goes behind others due at the same
        // millisecond.
        startOrder_ = ++clock_.startCount_;
        active_ = true;
    }
    void stop() override
    {
        active_ = false;
    }
    bool isActive() const override
    {
        return active_;
    }

private:
    friend class ManualClock;

    ManualClock& clock_;
    std::function<void()> onTimeout_;
    int intervalMs_ = 0;
    qint64 dueMs_ = 0;
    quint64 startOrder_ = 0;
    bool active_ = false;
};

ManualClock::ManualClock() : origin_(QDateTime::currentDateTime()) {}

QDateTime ManualClock::now() const
{
    return origin_.addMSecs(elapsedMs_);
}

std::unique_ptr<TransferClock::Timer> ManualClock::createTimer(std::function<void()> onTimeout)
{
    return std::make_unique<ManualTimer>(*this, std::move(onTimeout));
}

void ManualClock::advance(qint64 ms)
{
    ASSERT_GE(ms, 0);
    ASSERT_EQ(FakeBinding::callbacksRunning(), 0)
        << "the clock is advanced from inside a callback of the platform";
    const qint64 until = elapsedMs_ + ms;
    // The search starts afresh after each handler, which may have started, stopped or destroyed
    // timers.
    while (ManualTimer* timer = nextDue(until)) {
        // Set before the handler runs, so now() and a timer started there count from the due time,
        // not from the end of the advance.
        elapsedMs_ = timer->dueMs_;
        // Like a QTimer of interval 0, one of 0 fires again at every pass.
        timer->dueMs_ += std::max(timer->intervalMs_, 1);
        // The handler may destroy the timer.
        const std::function<void()> fire = timer->onTimeout_;
        fire();
    }
    elapsedMs_ = until;
}

void ManualClock::setTime(const QDateTime& time)
{
    // Subtracts the time already advanced: after 5000 ms the origin lies 5 seconds before `time`,
    // and now() gives exactly `time`.
    origin_ = time.addMSecs(-elapsedMs_);
}

ManualClock::ManualTimer* ManualClock::nextDue(qint64 until) const
{
    ManualTimer* next = nullptr;
    for (ManualTimer* timer : timers_) {
        if (!timer->active_ || timer->dueMs_ > until)
            continue;
        if (!next || timer->dueMs_ < next->dueMs_ ||
            (timer->dueMs_ == next->dueMs_ && timer->startOrder_ < next->startOrder_))
            next = timer;
    }
    return next;
}

} // namespace korva::test
