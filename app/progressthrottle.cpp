/*
 * Spaces out reports with one timer and one slot for the report waiting. offer() shows at once or
 * fills the slot, and the timer's callback empties it.
 */
#include "progressthrottle.h"

namespace korva
{

ProgressThrottle::ProgressThrottle(std::shared_ptr<TransferClock> clock)
{
    setClock(std::move(clock));
}

void ProgressThrottle::setClock(std::shared_ptr<TransferClock> clock)
{
    // The timer was made by the old clock, so it is released before clock_ is replaced.
    timer_.reset();
    waiting_ = nullptr;
    lastShown_ = {};
    clock_ = std::move(clock);
    timer_ = clock_->createTimer([this] { showWaiting(); });
}

void ProgressThrottle::offer(Show show)
{
    const QDateTime now = clock_->now();
    const qint64 sinceShown = lastShown_.isNull() ? IntervalMs : lastShown_.msecsTo(now);
    // A clock set back by the user counts as an interval over.
    if (sinceShown >= IntervalMs || sinceShown < 0) {
        drop();
        lastShown_ = now;
        show();
        return;
    }
    waiting_ = std::move(show);
    // A running timer is not restarted, so frequent offers cannot postpone the showing. An offer
    // 30 ms after the last one shown waits 70.
    if (!timer_->isActive())
        timer_->start(static_cast<int>(IntervalMs - sinceShown));
}

void ProgressThrottle::showNow(const Show& show)
{
    drop();
    show();
}

void ProgressThrottle::drop()
{
    timer_->stop();
    waiting_ = nullptr;
}

void ProgressThrottle::showWaiting()
{
    timer_->stop();
    lastShown_ = clock_->now();
    // The handler may offer the next report.
    const Show show = std::exchange(waiting_, nullptr);
    if (show)
        show();
}

} // namespace korva
