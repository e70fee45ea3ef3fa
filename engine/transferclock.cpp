#include "transferclock.h"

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

class SystemClock final : public TransferClock
{
public:
    QDateTime now() const override
    {
        return QDateTime::currentDateTime();
    }
    std::unique_ptr<Timer> createTimer(std::function<void()> onTimeout) override
    {
        return std::make_unique<SystemTimer>(std::move(onTimeout));
    }
};

} // namespace

std::shared_ptr<TransferClock> TransferClock::system()
{
    static const std::shared_ptr<TransferClock> clock = std::make_shared<SystemClock>();
    return clock;
}

} // namespace korva
