// The read time-out, on a clock the test moves on by hand: silence ends a
// request once the span has passed since the last byte, every byte starts it
// over, and the time the binding holds the connection paused for its reader
// does not count.
#include "httptestserver.h"
#include "manualreadclock.h"
#include "readwatch.h"
#include "recordingcallback.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

using korva::platform::ComPtr;
using namespace korva::test;

namespace
{

constexpr int limitMs = 2000;

// Puts a manual clock under every binding of one test.
struct ManualClockInPlace {
    ManualClockInPlace() : clock(std::make_shared<ManualReadClock>())
    {
        korva::platform::setReadWatchClock(clock);
        setReceiveTimeoutMs(limitMs);
    }
    ~ManualClockInPlace()
    {
        korva::platform::setReadWatchClock(nullptr);
        setReceiveTimeoutMs(0);
    }
    std::shared_ptr<ManualReadClock> clock;
};

template <typename Predicate> bool runEventsUntil(Predicate done, int timeoutMs = 20000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

// Lets the event loop run what is pending, without waiting for anything.
void settle()
{
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

TEST(ReadTimeout, SilenceEndsTheRequestWhenTheSpanHasPassed)
{
    struct Case {
        const char* name;
        Reply reply;
    };
    Reply silent;
    silent.noResponse = true;
    Reply midBody = Reply::text(QByteArray(1000, 'b'));
    midBody.stallAfterBytes = 100;
    Reply midHead;
    midHead.rawResponse = "HTTP/1.1 200 OK\r\nContent-Le";
    midHead.stallAfterBytes = midHead.rawResponse.size();
    // clang-format off
    const Case cases[] = {
        {"no answer at all",       silent},
        {"a body cut short",       midBody},
        {"a head cut short",       midHead},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClockInPlace manual;
        HttpTestServer server;
        server.route("/t", c.reply);
        auto cb = ComPtr<RecordingCallback>::adopt(new RecordingCallback);
        ASSERT_TRUE(SUCCEEDED(startBinding(cb.get(), server.url("/t"))));
        // The request is out and what the server sends has come in.
        ASSERT_TRUE(runEventsUntil([&] { return !server.requests().isEmpty(); }));
        settle();
        ASSERT_TRUE(manual.clock->armed());
        manual.clock->advance(limitMs - 1);
        settle();
        EXPECT_FALSE(cb->stopped);
        manual.clock->advance(1);
        ASSERT_TRUE(cb->waitStopped());
        EXPECT_EQ(cb->result, INET_E_CONNECTION_TIMEOUT);
    }
}

TEST(ReadTimeout, EveryByteStartsTheSpanOver)
{
    ManualClockInPlace manual;
    HttpTestServer server;
    Reply slow = Reply::text(QByteArray(1000, 's'));
    slow.chunkSize = 100;
    slow.pauseMs = 20;
    server.route("/slow", slow);
    auto cb = ComPtr<RecordingCallback>::adopt(new RecordingCallback);
    ASSERT_TRUE(SUCCEEDED(startBinding(cb.get(), server.url("/slow"))));
    // Ten pieces, each after almost a whole span: far more than one span in all.
    ULONGLONG seen = 0;
    int spans = 0;
    while (!cb->stopped) {
        if (!runEventsUntil([&] { return cb->stopped || cb->bytesRead > seen; }))
            break;
        seen = cb->bytesRead;
        manual.clock->advance(limitMs - 1);
        ++spans;
    }
    ASSERT_TRUE(cb->waitStopped());
    EXPECT_EQ(cb->result, S_OK);
    EXPECT_EQ(cb->body, QByteArray(1000, 's'));
    EXPECT_GT(spans, 2);
}

TEST(ReadTimeout, TimeHeldPausedForTheReaderDoesNotCount)
{
    ManualClockInPlace manual;
    HttpTestServer server;
    const QByteArray big(32 * 1024 * 1024, 'p');
    server.route("/big", Reply::text(big));
    auto cb = ComPtr<RecordingCallback>::adopt(new RecordingCallback);
    cb->leaveUnread = true;
    cb->keepBody = false;
    ASSERT_TRUE(SUCCEEDED(startBinding(cb.get(), server.url("/big"))));
    // The reader is behind: the connection pauses and the watch with it.
    ASSERT_TRUE(runEventsUntil(
        [&] { return cb->bytesRead == 0 && !cb->dataSizes.isEmpty() && !manual.clock->armed(); }));
    manual.clock->advance(10 * limitMs);
    settle();
    EXPECT_FALSE(cb->stopped);
    cb->leaveUnread = false;
    cb->readHeld();
    ASSERT_TRUE(cb->waitStopped());
    EXPECT_EQ(cb->result, S_OK);
    EXPECT_EQ(cb->bytesRead, ULONGLONG(big.size()));
}

// A challenge whose body fills the binding's queue before the caller has
// answered it: the connection pauses, and once the answer is known the body
// is nobody's, so it is read on to its end (not held paused for a reader that
// will never come) and the request goes again with the credentials.
TEST(ReadTimeout, AChallengeHeldPausedIsReadOnOnceAnswered)
{
    ManualClockInPlace manual;
    HttpTestServer server;
    server.route("/secret", [](const Request& r) {
        if (r.header("Authorization") == "Basic " + QByteArray("korva:pa55").toBase64())
            return Reply::text("inside");
        Reply challenge = Reply::text(QByteArray(24 * 1024 * 1024, 'c'));
        challenge.status = 401;
        challenge.addHeader("WWW-Authenticate", "Basic realm=\"korva\"");
        return challenge;
    });
    auto cb = ComPtr<RecordingCallback>::adopt(new RecordingCallback);
    cb->user = "korva";
    cb->password = "pa55";
    bool paused = false;
    // The caller takes its time to answer: meanwhile the body fills the queue.
    cb->onAuthenticate = [&] { paused = runEventsUntil([&] { return !manual.clock->armed(); }); };
    ASSERT_TRUE(SUCCEEDED(startBinding(cb.get(), server.url("/secret"))));
    ASSERT_TRUE(cb->waitStopped(10000));
    EXPECT_TRUE(paused) << "the challenge's body never paused its connection";
    EXPECT_EQ(cb->result, S_OK);
    EXPECT_EQ(cb->body, "inside");
    EXPECT_EQ(server.requests().size(), 2);
}

// Under a rate limit libcurl reads nothing until the bytes it has are due at
// that rate: that wait is not the server's silence. The span runs from then,
// so a server that really falls silent still ends the request.
TEST(ReadTimeout, TheWaitOfARateLimitDoesNotCount)
{
    constexpr qint64 rate = 1024;
    constexpr int sent = 20000;
    ManualClockInPlace manual;
    setReceiveRateLimit(rate);
    HttpTestServer server;
    Reply burst = Reply::text(QByteArray(100000, 'r'));
    burst.stallAfterBytes = sent;
    server.route("/burst", burst);
    auto cb = ComPtr<RecordingCallback>::adopt(new RecordingCallback);
    cb->keepBody = false;
    ASSERT_TRUE(SUCCEEDED(startBinding(cb.get(), server.url("/burst"))));
    const bool arrived = runEventsUntil([&] { return cb->bytesRead > 0; });
    setReceiveRateLimit(0);
    ASSERT_TRUE(arrived);
    settle();
    // What came at once would take this long at the rate.
    const qint64 heldMs = qint64(cb->bytesRead) * 1000 / rate;
    ASSERT_GT(heldMs, 2 * limitMs);
    manual.clock->advance(heldMs + limitMs - 1);
    settle();
    EXPECT_FALSE(cb->stopped);
    manual.clock->advance(1);
    ASSERT_TRUE(cb->waitStopped());
    EXPECT_EQ(cb->result, INET_E_CONNECTION_TIMEOUT);
}
