// A transfer's clock that the test moves on by hand, so that time-outs and the
// times of the progress figures need no waiting.
#pragma once

#include "transferclock.h"

#include <vector>

namespace korva::test
{

// Its timers fire only inside advance(), as the event loop would run them: at
// their due times, in order, each from the test's own code and never from
// inside a callback of the platform.
class ManualClock final : public TransferClock
{
public:
    // Starts at the system's date and time.
    ManualClock();

    QDateTime now() const override;
    std::unique_ptr<Timer> createTimer(std::function<void()> onTimeout) override;

    // Moves the time on by ms (0 or more), firing every timer that falls due
    // on the way, at its due time. Called while a fake binding's callback runs,
    // it fails the test: no timer fires there.
    void advance(qint64 ms);
    // Sets the date and time, later or earlier, as a user sets the system
    // clock: no timer moves or fires.
    void setTime(const QDateTime& time);

private:
    class ManualTimer;

    // The running timer due first, by due time and then by start, if it is
    // due by `until`.
    ManualTimer* nextDue(qint64 until) const;

    // Milliseconds the clock has been advanced, on which the timers run.
    qint64 elapsedMs_ = 0;
    // The date and time at elapsedMs_ 0.
    QDateTime origin_;
    quint64 startCount_ = 0;
    std::vector<ManualTimer*> timers_;
};

} // namespace korva::test
