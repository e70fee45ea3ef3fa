#include "readwatch.h"

#include <QTimer>
#include <algorithm>
#include <chrono>
#include <climits>

namespace korva::platform
{

namespace
{

class SystemClock final : public ReadWatch::Clock
{
public:
    qint64 nowMs() const override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    std::unique_ptr<Alarm> createAlarm(std::function<void()> ring) override
    {
        return std::make_unique<TimerAlarm>(*this, std::move(ring));
    }

private:
    class TimerAlarm final : public Alarm
    {
    public:
        TimerAlarm(const SystemClock& clock, std::function<void()> ring) : clock_(clock)
        {
            timer_.setSingleShot(true);
            timer_.setTimerType(Qt::PreciseTimer);
            QObject::connect(&timer_, &QTimer::timeout, std::move(ring));
        }
        void set(qint64 atMs) override
        {
            timer_.start(static_cast<int>(std::clamp<qint64>(atMs - clock_.nowMs(), 0, INT_MAX)));
        }
        void cancel() override
        {
            timer_.stop();
        }

    private:
        const SystemClock& clock_;
        QTimer timer_;
    };
};

std::shared_ptr<ReadWatch::Clock>& injectedClock()
{
    static std::shared_ptr<ReadWatch::Clock> clock;
    return clock;
}

std::shared_ptr<ReadWatch::Clock> currentClock()
{
    static const std::shared_ptr<ReadWatch::Clock> system = std::make_shared<SystemClock>();
    return injectedClock() ? injectedClock() : system;
}

} // namespace

void setReadWatchClock(std::shared_ptr<ReadWatch::Clock> clock)
{
    injectedClock() = std::move(clock);
}

ReadWatch::ReadWatch(std::function<void()> onSilence)
    : clock_(currentClock()), onSilence_(std::move(onSilence))
{
    alarm_ = clock_->createAlarm([this] { ring(); });
}

ReadWatch::~ReadWatch() = default;

void ReadWatch::start(int limitMs, qint64 bytesPerSecond)
{
    limitMs_ = qMax(1, limitMs);
    rate_ = qMax<qint64>(0, bytesPerSecond);
    running_ = true;
    paused_ = false;
    lastMs_ = clock_->nowMs();
    rateStartMs_ = lastMs_;
    rateBytes_ = 0;
    alarm_->set(lastMs_ + limitMs_);
}

void ReadWatch::received(std::size_t bodyBytes)
{
    // The alarm is not moved: when it rings it finds the later byte and is
    // set again for the rest of the span.
    if (!running_)
        return;
    lastMs_ = clock_->nowMs();
    if (rate_ <= 0 || bodyBytes == 0)
        return;
    // Bytes that come after the earlier ones would have come at the rate
    // start a count of their own.
    if (rateFreeMs() < lastMs_) {
        rateStartMs_ = lastMs_;
        rateBytes_ = 0;
    }
    rateBytes_ += bodyBytes;
}

qint64 ReadWatch::rateFreeMs() const
{
    if (rate_ <= 0)
        return 0;
    return rateStartMs_ + static_cast<qint64>(rateBytes_ * 1000 / static_cast<quint64>(rate_));
}

void ReadWatch::pause()
{
    if (!running_ || paused_)
        return;
    paused_ = true;
    alarm_->cancel();
}

void ReadWatch::resume()
{
    if (!running_ || !paused_)
        return;
    paused_ = false;
    lastMs_ = clock_->nowMs();
    alarm_->set(lastMs_ + limitMs_);
}

void ReadWatch::stop()
{
    running_ = false;
    paused_ = false;
    alarm_->cancel();
}

void ReadWatch::ring()
{
    if (!running_ || paused_)
        return;
    const qint64 due = std::max(lastMs_, rateFreeMs()) + limitMs_;
    if (clock_->nowMs() < due) {
        alarm_->set(due);
        return;
    }
    stop();
    onSilence_();
}

} // namespace korva::platform
