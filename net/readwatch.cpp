#include "readwatch.h"

#include <QTimer>
#include <algorithm>
#include <chrono>
#include <climits>
#include <map>

namespace korva::platform
{

namespace
{

qint64 steadyNowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The alarms set on one thread, by the time each rings, under one timer of
// its event loop set for the earliest: a request costs an entry, not a timer
// of its own.
class AlarmList
{
public:
    using Entries = std::multimap<qint64, std::function<void()>*>;

    AlarmList()
    {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { ringDue(); });
    }

    // The list of the calling thread; each alarm holds it as long as it lives.
    static std::shared_ptr<AlarmList> ofThread()
    {
        thread_local const std::shared_ptr<AlarmList> list = std::make_shared<AlarmList>();
        return list;
    }

    Entries::iterator add(qint64 atMs, std::function<void()>* ring)
    {
        const auto it = entries_.emplace(atMs, ring);
        if (it == entries_.begin())
            arm();
        return it;
    }

    // An earlier ring of the timer finds nothing due and sets it again.
    void remove(Entries::iterator it)
    {
        entries_.erase(it);
        if (entries_.empty())
            timer_.stop();
    }

    Entries::iterator none()
    {
        return entries_.end();
    }

private:
    void arm()
    {
        if (entries_.empty()) {
            timer_.stop();
            return;
        }
        const qint64 in = entries_.begin()->first - steadyNowMs();
        timer_.start(static_cast<int>(std::clamp<qint64>(in, 0, INT_MAX)));
    }

    // Each alarm due leaves the list before it rings, and the timer is set
    // for the rest first: a ring may set, drop or destroy any alarm, or run
    // an event loop of its own.
    void ringDue()
    {
        while (!entries_.empty() && entries_.begin()->first <= steadyNowMs()) {
            std::function<void()>* ring = entries_.begin()->second;
            entries_.erase(entries_.begin());
            arm();
            (*ring)();
        }
        arm();
    }

    QTimer timer_;
    Entries entries_;
};

class SystemClock final : public ReadWatch::Clock
{
public:
    qint64 nowMs() const override
    {
        return steadyNowMs();
    }
    std::unique_ptr<Alarm> createAlarm(std::function<void()> ring) override
    {
        return std::make_unique<ListedAlarm>(std::move(ring));
    }

private:
    class ListedAlarm final : public Alarm
    {
    public:
        explicit ListedAlarm(std::function<void()> ring)
            : list_(AlarmList::ofThread()), ring_([this, ring = std::move(ring)] {
                  entry_ = list_->none();
                  ring();
              }),
              entry_(list_->none())
        {
        }
        ~ListedAlarm() override
        {
            cancel();
        }
        void set(qint64 atMs) override
        {
            cancel();
            entry_ = list_->add(atMs, &ring_);
        }
        void cancel() override
        {
            if (entry_ != list_->none())
                list_->remove(entry_);
            entry_ = list_->none();
        }

    private:
        std::shared_ptr<AlarmList> list_;
        std::function<void()> ring_;
        AlarmList::Entries::iterator entry_;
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
