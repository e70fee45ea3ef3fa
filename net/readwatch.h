// A binding's read time-out: how long its connection may receive nothing.
// Every byte received starts the span over; while the binding holds the
// connection paused (its reader is behind) the span does not run, and it
// starts over when the connection resumes. Under a rate limit the span runs
// only from when the bytes received would have come at that rate: libcurl
// reads nothing until then, which is not the server's silence.
#pragma once

#include <QtGlobal>
#include <cstddef>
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
    // most limitMs; bytesPerSecond is the rate the body is held to (0: none).
    void start(int limitMs, qint64 bytesPerSecond = 0);
    // A byte came (or went out with the request's body); bodyBytes of the
    // body, which the rate limit counts. Only notes the time and the count:
    // cheap enough for every block libcurl hands over.
    void received(std::size_t bodyBytes = 0);
    void pause();
    void resume();
    void stop();

private:
    void ring();
    // When the rate limit lets the connection read again, at the latest.
    qint64 rateFreeMs() const;

    std::shared_ptr<Clock> clock_;
    std::unique_ptr<Clock::Alarm> alarm_;
    std::function<void()> onSilence_;
    int limitMs_ = 0;
    qint64 lastMs_ = 0;
    qint64 rate_ = 0;        // bytes per second the body is held to; 0: none
    qint64 rateStartMs_ = 0; // the body bytes since then would take
    quint64 rateBytes_ = 0;  // rateBytes_ / rate_ seconds at that rate
    bool running_ = false;
    bool paused_ = false;
};

// Replaces the clock of every watch made afterwards (tests); null restores
// the system's.
void setReadWatchClock(std::shared_ptr<ReadWatch::Clock> clock);

} // namespace korva::platform
