// The driver's job queue on the event loop.
#include "curldriver.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

using korva::platform::CurlDriver;

namespace
{

// Runs the event loop until done() or the limit; false at the limit.
template <typename Done> bool spinUntil(Done done, int limitMs = 10000)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(1);
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

TEST(CurlDriver, AJobRunningANestedLoopHoldsUpNoOtherJob)
{
    CurlDriver& driver = CurlDriver::forThisThread();
    QStringList order;
    bool secondRanInside = false;
    bool firstDone = false;
    // Like a callback that opens a modal dialog: it returns only once the
    // job queued after it has run.
    driver.post([&] {
        order << "first begins";
        secondRanInside = spinUntil([&] { return order.contains("second"); }, 5000);
        order << "first ends";
        firstDone = true;
    });
    driver.post([&] { order << "second"; });
    ASSERT_TRUE(spinUntil([&] { return firstDone; }));
    EXPECT_TRUE(secondRanInside);
    EXPECT_EQ(order, (QStringList{"first begins", "second", "first ends"}));
}

} // namespace
