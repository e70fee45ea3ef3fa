// A clock for bindings' read time-outs that a test moves on by hand.
#pragma once

#include "readwatch.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

namespace korva::test
{

// Its alarms ring only inside advance(), from the test's own code.
class ManualReadClock final : public platform::ReadWatch::Clock
{
public:
    qint64 nowMs() const override
    {
        return now_;
    }
    std::unique_ptr<Alarm> createAlarm(std::function<void()> ring) override
    {
        return std::make_unique<ManualAlarm>(*this, std::move(ring));
    }
    // Whether an alarm is set: a watch that runs and is not paused.
    bool armed() const
    {
        return !due_.empty();
    }
    void advance(qint64 ms)
    {
        const qint64 until = now_ + ms;
        while (!due_.empty()) {
            auto first = std::min_element(due_.begin(), due_.end(),
                                          [](auto& a, auto& b) { return a.second < b.second; });
            if (first->second > until)
                break;
            now_ = first->second;
            ManualAlarm* alarm = first->first;
            due_.erase(first);
            alarm->ring_();
        }
        now_ = until;
    }

private:
    class ManualAlarm final : public Alarm
    {
    public:
        ManualAlarm(ManualReadClock& clock, std::function<void()> ring)
            : ring_(std::move(ring)), clock_(clock)
        {
        }
        ~ManualAlarm() override
        {
            cancel();
        }
        void set(qint64 atMs) override
        {
            clock_.due_[this] = atMs;
        }
        void cancel() override
        {
            clock_.due_.erase(this);
        }
        std::function<void()> ring_;

    private:
        ManualReadClock& clock_;
    };

    qint64 now_ = 0;
    std::map<ManualAlarm*, qint64> due_;
};

} // namespace korva::test
