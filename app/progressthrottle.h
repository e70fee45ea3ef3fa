// Holds back the reports a running download sends most often, so that the
// window redraws its figures for them at most every IntervalMs: such a report
// is shown at once when the last one shown is IntervalMs old, otherwise it
// waits, and only the latest of those waiting is shown when the interval is
// over. A report that may not wait is shown at once and drops the one waiting,
// whose figures it replaces. Time comes from a transfer clock, so that tests
// move it by hand.
#pragma once

#include "transferclock.h"

#include <QDateTime>
#include <functional>
#include <memory>

namespace korva
{

class ProgressThrottle
{
public:
    static constexpr int IntervalMs = 100;
    using Show = std::function<void()>;

    explicit ProgressThrottle(std::shared_ptr<TransferClock> clock = TransferClock::system());

    // Replaces the clock; a report waiting is dropped.
    void setClock(std::shared_ptr<TransferClock> clock);

    // A report that may wait: show is called now or when the interval is over,
    // unless a later report replaces it first.
    void offer(Show show);
    // A report that may not wait: show is called now.
    void showNow(const Show& show);
    // Drops the report waiting, for figures the window sets itself.
    void drop();

private:
    void showWaiting();

    std::shared_ptr<TransferClock> clock_;
    std::unique_ptr<TransferClock::Timer> timer_;
    Show waiting_;
    // When an offered report was last shown; null before the first.
    QDateTime lastShown_;
};

} // namespace korva
