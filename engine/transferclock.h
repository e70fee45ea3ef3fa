// The clock of a transfer: the time it reads for its start, its first data
// and its progress figures (spans only: nothing shows it as a time of day),
// and the timer its time-out runs on. The program uses the system's clock;
// tests put one in its place that they move on by hand.
#pragma once

#include <QDateTime>
#include <functional>
#include <memory>

namespace korva
{

class TransferClock
{
public:
    // A timer of the clock. Created stopped; it never fires once destroyed.
    class Timer
    {
    public:
        virtual ~Timer() = default;
        // Starts the timer, or starts its interval over when it runs: it fires
        // intervalMs from now and then every intervalMs until stopped, each
        // time from the event loop of the thread that created it, never from
        // inside this call.
        virtual void start(int intervalMs) = 0;
        virtual void stop() = 0;
        virtual bool isActive() const = 0;
    };

    virtual ~TransferClock() = default;

    // The date and time, for spans between two readings.
    virtual QDateTime now() const = 0;
    // A stopped timer that calls onTimeout each time it fires.
    virtual std::unique_ptr<Timer> createTimer(std::function<void()> onTimeout) = 0;

    // The system's clock, shared by every transfer: monotonic, in UTC from
    // the wall clock at its first use, and a QTimer on the event loop of the
    // thread that creates the timer.
    static std::shared_ptr<TransferClock> system();
};

} // namespace korva
