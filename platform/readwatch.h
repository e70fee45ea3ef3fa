// A binding's read time-out: how long its connection may receive nothing.
// Every byte received starts the span over; while the binding holds the
// connection paused (its reader is behind) the span does not run, and it
// starts over when the connection resumes.
#pragma once

#include <QtGlobal>
#include <functional>
#include <memory>

namespace korva::platform
{

class ReadWatch
{
public:
    // The time the watch runs on: the system's monotonic clock and a timer on
    // the thread's event loop, unless a test puts its own in place.
    class Clock
    {
    public:
        // Calls its function once at a time set on the clock, from the event
        // loop, never from inside a call of the watch; a later set() replaces
        // the earlier time.
        class Alarm
        {
        public:
            virtual ~Alarm() = default;
            virtual void set(qint64 atMs) = 0;
            virtual void cancel() = 0;
        };
        virtual ~Clock() = default;
        virtual qint64 nowMs() const = 0;
        virtual std::unique_ptr<Alarm> createAlarm(std::function<void()> ring) = 0;
    };

    // onSilence runs from the event loop when the span has passed.
    explicit ReadWatch(std::function<void()> onSilence);
    ~ReadWatch();

    // The request is on its connection: silence counts from now, for at
    // most limitMs.
    void start(int limitMs);
    // A byte came (or went out with the request's body). Only notes the time:
    // cheap enough for every block libcurl hands over.
    void received();
    void pause();
    void resume();
    void stop();

private:
    void ring();

    std::shared_ptr<Clock> clock_;
    std::unique_ptr<Clock::Alarm> alarm_;
    std::function<void()> onSilence_;
    int limitMs_ = 0;
    qint64 lastMs_ = 0;
    bool running_ = false;
    bool paused_ = false;
};

// Replaces the clock of every watch made afterwards (tests); null restores
// the system's.
void setReadWatchClock(std::shared_ptr<ReadWatch::Clock> clock);

} // namespace korva::platform
