// The system's clock that every transfer of the program runs on: monotonic
// from the wall clock, and the timer of the time-out on the event loop. (The
// other engine tests run their transfers on a clock they advance by hand.)
#include "enginefixture.h"
#include "transferclock.h"

#include <QElapsedTimer>
#include <cstdlib>

#include <gtest/gtest.h>

using namespace korva;
using namespace korva::test;

namespace
{

TEST(SystemClock, StartsAtTheWallClockInUtcAndNeverGoesBack)
{
    const QDateTime first = TransferClock::system()->now();
    const QDateTime second = TransferClock::system()->now();
    // UTC: a reading never looks the time zone up.
    EXPECT_EQ(first.timeSpec(), Qt::UTC);
    EXPECT_LE(std::abs(first.msecsTo(QDateTime::currentDateTimeUtc())), 1000);
    EXPECT_LE(first, second);
}

// Timer times carry some slack: a coarse QTimer may fire up to 5 % early.
TEST(SystemClock, TimerFiresFromTheEventLoopEveryIntervalFromItsLastStart)
{
    QElapsedTimer elapsed;
    QList<qint64> firedAt;
    const auto timer = TransferClock::system()->createTimer([&] { firedAt << elapsed.elapsed(); });
    EXPECT_FALSE(timer->isActive());

    elapsed.start();
    timer->start(40);
    EXPECT_TRUE(timer->isActive());
    EXPECT_TRUE(firedAt.isEmpty());
    runEventsFor(20);
    // Starting a running timer starts its interval over.
    const qint64 restartedAt = elapsed.elapsed();
    timer->start(40);
    ASSERT_TRUE(runEventsUntil([&] { return firedAt.size() >= 2; }));
    EXPECT_GE(firedAt[0], restartedAt + 38);
    EXPECT_GE(firedAt[1], restartedAt + 76);

    timer->stop();
    EXPECT_FALSE(timer->isActive());
    const qsizetype fired = firedAt.size();
    runEventsFor(60);
    EXPECT_EQ(firedAt.size(), fired);
}

} // namespace
