#include "transferclock.h"

#include <QElapsedTimer>
#include <QTimer>

namespace korva
{

namespace
{

class SystemTimer final : public TransferClock::Timer
{
public:
    explicit SystemTimer(std::function<void()> onTimeout)
    {
        QObject::connect(&timer_, &QTimer::timeout, std::move(onTimeout));
    }
    void start(int intervalMs) override
    {
        timer_.start(intervalMs);
    }
    void stop() override
    {
        timer_.stop();
    }
    bool isActive() const override
    {
        return timer_.isActive();
    }

private:
    QTimer timer_;
};

// Spans are taken on the monotonic clock: the wall clock read once, in UTC,
// and moved on by a QElapsedTimer. Setting the system's clock does not bend a
// running transfer's figures, and no reading looks the time zone up again
// (each local-time reading stats /etc/localtime).
class SystemClock final : public TransferClock
{
public:
    SystemClock() : origin_(QDateTime::currentDateTimeUtc())
    {
        steady_.start();
    }
    QDateTime now() const override
    {
        return origin_.addMSecs(steady_.elapsed());
    }
    std::unique_ptr<Timer> createTimer(std::function<void()> onTimeout) override
    {
        return std::make_unique<SystemTimer>(std::move(onTimeout));
    }

private:
    const QDateTime origin_;
    QElapsedTimer steady_;
};

} // namespace

std::shared_ptr<TransferClock> TransferClock::system()
{
    static const std::shared_ptr<TransferClock> clock = std::make_shared<SystemClock>();
    return clock;
}

} // namespace korva
