// net::Request on its own against the scripted server: what it tells its
// listener and in which order, a listener that destroys the request inside
// any of its calls, and a listener running a nested event loop while another
// request goes on.
#include "httptestserver.h"
#include "request.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace net = korva::net;
using korva::platform::ByteQueue;
using net::NetOutcome;
using net::NetResult;
using net::RequestSpec;
using namespace korva::test;

namespace
{

// Runs the event loop (a nested one inside a listener call) until done() or
// the limit; false at the limit.
bool spinUntil(const std::function<bool()>& done, int limitMs = 10000)
{
    const QDeadlineTimer deadline(limitMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return done();
}

RequestSpec specFor(const QString& url)
{
    RequestSpec spec;
    spec.url = url.toUtf8();
    spec.settings = std::make_shared<const korva::net::NetSettings>();
    return spec;
}

// One request and what its listener heard: each call's name, the body taken
// from the queue as it came, and the end. inside runs within every call.
class Probe final : public korva::net::RequestListener
{
public:
    explicit Probe(const QString& url) : spec_(specFor(url)) {}
    RequestSpec& spec()
    {
        return spec_;
    }
    bool start()
    {
        request.emplace(spec_, *this, queue);
        return request->start();
    }

    std::optional<net::Request> request;
    ByteQueue queue;
    QStringList calls;
    QByteArray body;
    std::optional<NetResult> end;
    std::function<void(const QString& call)> inside;

private:
    void requestConnected(net::Request&) override
    {
        heard("connected");
    }
    void requestHead(net::Request& r) override
    {
        heard(QStringLiteral("head %1").arg(r.headers().status()));
    }
    void requestBody(net::Request&, std::uint64_t fresh) override
    {
        const qsizetype before = body.size();
        body.resize(before + static_cast<qsizetype>(queue.size()));
        queue.read(body.data() + before, queue.size());
        EXPECT_EQ(static_cast<std::uint64_t>(body.size() - before), fresh);
        heard("body");
    }
    void requestEnded(net::Request&, const NetResult& result) override
    {
        end = result;
        heard("ended");
    }
    void heard(const QString& call)
    {
        if (calls.isEmpty() || calls.back() != call)
            calls << call; // runs of body calls count once
        if (inside)
            inside(call);
    }

    RequestSpec spec_;
};

TEST(NetRequest, TellsConnectionHeadBodyAndEndInOrder)
{
    HttpTestServer server;
    Reply pieces = Reply::text(QByteArray(300 * 1024, 'p'));
    pieces.chunkSize = 64 * 1024;
    pieces.pauseMs = 5;
    server.route("/pieces", pieces);
    server.route("/empty", Reply::text(""));
    Reply cut = Reply::text(QByteArray(4000, 'c'));
    cut.disconnectAfterBytes = 1000;
    server.route("/cut", cut);
    Reply huge = Reply::text("x");
    // Past the request's limit on a head, each line within libcurl's own.
    for (int i = 0; i < 40; ++i)
        huge.addHeader("X-Filler", QByteArray(8 * 1024, 'f'));
    server.route("/huge-head", huge);
    Reply gone = Reply::text("no such file");
    gone.status = 404;
    server.route("/gone", gone);
    struct Row {
        const char* path;
        QStringList calls;
        qsizetype bodyBytes;
        NetOutcome outcome;
        CURLcode code;
    };
    // clang-format off
    const Row rows[] = {
        {"/pieces",    {"connected", "head 200", "body", "ended"}, 300 * 1024, NetOutcome::Done,           CURLE_OK},
        {"/empty",     {"connected", "head 200", "ended"},         0,          NetOutcome::Done,           CURLE_OK},
        {"/gone",      {"connected", "head 404", "body", "ended"}, 12,         NetOutcome::Done,           CURLE_OK},
        {"/cut",       {"connected", "head 200", "body", "ended"}, 1000,       NetOutcome::CurlFailure,    CURLE_PARTIAL_FILE},
        {"/huge-head", {"connected", "ended"},                     0,          NetOutcome::HeaderTooLarge, CURLE_WRITE_ERROR},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        Probe probe(server.url(row.path));
        ASSERT_TRUE(probe.start());
        EXPECT_TRUE(probe.calls.isEmpty()) << "nothing is told from inside start()";
        ASSERT_TRUE(spinUntil([&] { return probe.end.has_value(); }));
        EXPECT_EQ(probe.calls, row.calls);
        EXPECT_EQ(probe.body.size(), row.bodyBytes);
        EXPECT_EQ(probe.end->outcome, row.outcome);
        EXPECT_EQ(probe.end->code, row.code);
        // Nothing more follows the end.
        const QStringList heard = probe.calls;
        spinUntil([] { return false; }, 50);
        EXPECT_EQ(probe.calls, heard);
    }
}

// Each call is made after libcurl has returned: the listener may destroy the
// request there (its handle cleaned up at once), and the request then makes
// no further call and touches nothing of itself. The thread's next request
// goes as usual.
TEST(NetRequest, AListenerMayDestroyTheRequestInsideAnyCall)
{
    HttpTestServer server;
    server.route("/small", Reply::text("small body"));
    Reply slow = Reply::text(QByteArray(2000, 's'));
    slow.chunkSize = 500;
    slow.pauseMs = 20;
    server.route("/slow", slow);
    struct Row {
        const char* path;
        const char* destroyIn;
    };
    // clang-format off
    const Row rows[] = {
        {"/small", "connected"}, {"/small", "head 200"}, {"/small", "body"}, {"/small", "ended"},
        {"/slow",  "connected"}, {"/slow",  "head 200"}, {"/slow",  "body"}, {"/slow",  "ended"},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(
            QStringLiteral("%1, destroyed in %2").arg(row.path, row.destroyIn).toStdString());
        Probe probe(server.url(row.path));
        bool destroyed = false;
        probe.inside = [&](const QString& call) {
            if (call == row.destroyIn) {
                probe.request.reset();
                destroyed = true;
            }
        };
        ASSERT_TRUE(probe.start());
        ASSERT_TRUE(spinUntil([&] { return destroyed; }));
        const QStringList heard = probe.calls;
        EXPECT_EQ(heard.back(), row.destroyIn);
        spinUntil([] { return false; }, 100);
        EXPECT_EQ(probe.calls, heard) << "no call after the request was destroyed";

        Probe next(server.url("/small"));
        ASSERT_TRUE(next.start());
        ASSERT_TRUE(spinUntil([&] { return next.end.has_value(); }));
        EXPECT_TRUE(next.end->ok());
        EXPECT_EQ(next.body, "small body");
    }
}

// A listener call that runs a nested event loop (a modal dialog) holds up
// its own request only: another request of the thread is told everything to
// its end meanwhile, and the first is told nothing until its call returns.
TEST(NetRequest, ANestedLoopInAListenerCallHoldsUpNoOtherRequest)
{
    HttpTestServer server;
    // Its body comes on while its listener is in the nested loop.
    Reply firstReply = Reply::text(QByteArray(100 * 1024, 'f'));
    firstReply.chunkSize = 10 * 1024;
    firstReply.pauseMs = 10;
    server.route("/first", firstReply);
    Reply second = Reply::text(QByteArray(3000, 's'));
    second.chunkSize = 1000;
    second.pauseMs = 20;
    server.route("/second", second);

    Probe first(server.url("/first"));
    Probe other(server.url("/second"));
    bool nested = false;
    bool otherEndedInside = false;
    QStringList firstCallsInside;
    first.inside = [&](const QString& call) {
        if (nested) {
            firstCallsInside << call;
            return;
        }
        if (call != "head 200")
            return;
        nested = true;
        EXPECT_TRUE(other.start());
        otherEndedInside = spinUntil([&] { return other.end.has_value(); });
        nested = false;
    };
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(spinUntil([&] { return first.end.has_value(); }));
    EXPECT_TRUE(otherEndedInside);
    EXPECT_TRUE(firstCallsInside.isEmpty()) << firstCallsInside.join(", ").toStdString();
    EXPECT_EQ(other.calls, (QStringList{"connected", "head 200", "body", "ended"}));
    EXPECT_EQ(other.body, QByteArray(3000, 's'));
    EXPECT_EQ(first.calls, (QStringList{"connected", "head 200", "body", "ended"}));
    EXPECT_EQ(first.body, QByteArray(100 * 1024, 'f'));
    EXPECT_TRUE(first.end->ok());
}

} // namespace
