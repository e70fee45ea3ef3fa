// The order and content of a binding's callbacks against a scripted server.
#include "httptestserver.h"
#include "recordingcallback.h"

#include <QEventLoop>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

using korva::platform::ComPtr;
using namespace korva::test;

namespace
{

ComPtr<RecordingCallback> newCallback()
{
    return ComPtr<RecordingCallback>::adopt(new RecordingCallback);
}

// The index has to be below the number of requests received, so assert that number before calling
// this.
QString bodyRequestVerb(const HttpTestServer& server, int index)
{
    return QString::fromLatin1(server.requests().at(index).method);
}

} // namespace

TEST(BindingOrder, PlainResponseFollowsTheContract)
{
    HttpTestServer server;
    server.route("/a.txt", Reply::text("hello world"));
    auto cb = newCallback();
    // The start only sets the binding going. Everything after GetBindInfo comes from the event
    // loop, so the list of events can be checked here before waitStopped lets the loop run.
    ASSERT_EQ(startBinding(cb.get(), server.url("/a.txt")), MK_S_ASYNCHRONOUS);
    EXPECT_EQ(cb->events, QStringList{"GetBindInfo"}) << "only GetBindInfo before returning";
    ASSERT_TRUE(cb->waitStopped());
    // The list is compared as a whole, so a missing, additional or swapped milestone fails the
    // test. The short body fits into one notification, which is therefore first and last at once.
    const QStringList expected = {
        "GetBindInfo", "GetPriority",       "BeginningTransaction", "Progress 1",
        "Progress 2",  "Progress 11",       "OnStartBinding",       "OnResponse 200",
        "Progress 13", "Progress 4",        "Progress 5",           "OnDataAvailable first last",
        "Progress 6",  "OnStopBinding S_OK"};
    EXPECT_EQ(cb->milestones(), expected);
    EXPECT_EQ(cb->body, "hello world");
    // The size counts the 11 bytes of "hello world", and the total agrees because the server
    // announced the length.
    EXPECT_EQ(cb->dataSizes.back(), 11u);
    EXPECT_EQ(cb->lastTotal, 11u);
}

TEST(BindingOrder, BodyInPiecesCountsEveryByteSinceTheStart)
{
    HttpTestServer server;
    // Five pieces of 1000 bytes with pauses of 30 ms between them make the body arrive over
    // several notifications. How many there are depends on timing, so the test asks for at least
    // two.
    Reply reply = Reply::text(QByteArray(5000, 'x'));
    reply.chunkSize = 1000;
    reply.pauseMs = 30;
    server.route("/slow", reply);
    auto cb = newCallback();
    startBinding(cb.get(), server.url("/slow"));
    ASSERT_TRUE(cb->waitStopped());
    EXPECT_EQ(cb->result, S_OK);
    EXPECT_EQ(cb->body, QByteArray(5000, 'x'));
    ASSERT_GE(cb->dataSizes.size(), 2);
    // The sizes are running totals and not the size of each piece: with one notification per piece
    // they would read 1000, 2000 and so on up to 5000. They may repeat but never fall.
    EXPECT_TRUE(std::is_sorted(cb->dataSizes.begin(), cb->dataSizes.end()));
    EXPECT_EQ(cb->dataSizes.back(), 5000u);
    // The flags are masked before comparing, since a notification may carry others besides the one
    // looked for.
    EXPECT_EQ(cb->dataFlags.front() & BSCF_FIRSTDATANOTIFICATION, BSCF_FIRSTDATANOTIFICATION);
    EXPECT_EQ(cb->dataFlags.back() & BSCF_LASTDATANOTIFICATION, BSCF_LASTDATANOTIFICATION);
    EXPECT_EQ(cb->events.filter("first").size(), 1);
}

// Every head of the chain is traced, before the binding acts on it, with the
// request line that asked for it.
TEST(BindingOrder, RedirectChainAsksAgainPerHopAndSendsTheVerbGivenThen)
{
    HttpTestServer server;
    server.route("/one", Reply::redirect(302, "/two"));
    server.route("/two", Reply::redirect(307, server.url("/three").toUtf8()));
    server.route("/three", Reply::text("landed"));
    auto cb = newCallback();
    cb->traceHeads = true;
    // The request heads as libcurl sent them, request lines included.
    setTraceRequestHeads(true);
    // Tracing is switched on through a free function and outlasts the binding, so the guard
    // switches it off even when an ASSERT leaves the test early.
    const auto untrace = qScopeGuard([] { setTraceRequestHeads(false); });
    // GetBindInfo is called again for each hop, with call counting from 1. Only the first answer
    // is a POST with the 3 bytes of "a=1"; later hops get a GET without a body.
    cb->fillBindInfo = [](BINDINFO& info, int call) {
        info.dwBindVerb = call == 1 ? BINDVERB_POST : BINDVERB_GET;
        if (call == 1) {
            info.stgmedData.tymed = TYMED_HGLOBAL;
            info.stgmedData.hGlobal = globalBlock("a=1");
            info.cbstgmedData = 3;
        }
    };
    startBinding(cb.get(), server.url("/one"));
    ASSERT_TRUE(cb->waitStopped());
    EXPECT_EQ(cb->result, S_OK);
    EXPECT_EQ(cb->body, "landed");
    // Three requests mean three rounds of GetBindInfo and BeginningTransaction, but OnStartBinding
    // comes once, for the response that is not a redirect.
    EXPECT_EQ(cb->events.count("GetBindInfo"), 3);
    EXPECT_EQ(cb->events.count("BeginningTransaction"), 3);
    EXPECT_EQ(cb->events.count("OnStartBinding"), 1);
    // The first Location was the relative "/two". The caller is told the full address it resolves
    // to.
    EXPECT_EQ(cb->redirectTexts, (QStringList{server.url("/two"), server.url("/three")}));
    EXPECT_EQ(cb->beginUrls.last(), server.url("/three"));
    EXPECT_EQ(cb->heads, (QStringList{"302 302 Found <- POST /one HTTP/1.1",
                                      "307 307 Temporary Redirect <- GET /two HTTP/1.1",
                                      "200 200 OK <- GET /three HTTP/1.1"}));
    EXPECT_LT(cb->events.indexOf("OnResponseHead 302"), cb->events.indexOf("Progress 3"));
    ASSERT_EQ(server.requests().size(), 3);
    EXPECT_EQ(bodyRequestVerb(server, 0), "POST");
    EXPECT_EQ(server.requests().at(0).body, "a=1");
    // The verb of the second request is the one the callback gave when asked again, not one
    // carried over from the first.
    EXPECT_EQ(bodyRequestVerb(server, 1), "GET");
    EXPECT_EQ(bodyRequestVerb(server, 2), "GET");
}

// A binding follows 20 redirects. The loop therefore makes 21 requests, the first one and 20 more,
// before it gives up. A target with a scheme that cannot be used ends it after the one request
// that named it.
TEST(BindingOrder, RedirectsEndAtTheLimitOrAnUnusableTarget)
{
    HttpTestServer server;
    server.route("/loop", Reply::redirect(302, "/loop"));
    server.route("/gopher", Reply::redirect(302, "gopher://127.0.0.1/x"));
    struct Case {
        const char* path;
        HRESULT result;
        int requests;
    };
    // clang-format off
    const Case cases[] = {
        {"/loop",   resultTooManyRedirects, 21},
        {"/gopher", INET_E_REDIRECT_FAILED, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        server.clearRequests();
        auto cb = newCallback();
        startBinding(cb.get(), server.url(c.path));
        ASSERT_TRUE(cb->waitStopped());
        EXPECT_EQ(cb->result, c.result);
        EXPECT_EQ(server.requests().size(), c.requests);
        // A redirect is not the response the caller asked for, so a chain that never lands must
        // not report a start.
        EXPECT_FALSE(cb->events.contains("OnStartBinding"));
    }
}

// An HTTP error status is no failure of the binding. The body is delivered and the result is S_OK,
// so a caller has to look at the status given to OnResponse.
TEST(BindingOrder, ErrorResponsesAreDeliveredWithTheirBody)
{
    for (int status : {404, 500}) {
        SCOPED_TRACE(status);
        HttpTestServer server;
        Reply reply = Reply::text("oops");
        reply.status = status;
        server.route("/x", reply);
        auto cb = newCallback();
        startBinding(cb.get(), server.url("/x"));
        ASSERT_TRUE(cb->waitStopped());
        EXPECT_TRUE(cb->events.contains(QStringLiteral("OnResponse %1").arg(status)));
        EXPECT_EQ(cb->result, S_OK);
        EXPECT_EQ(cb->body, "oops");
    }
}

TEST(BindingOrder, FailureAnswersEndTheBindingWithoutData)
{
    struct Case {
        const char* name;
        // A pointer to the member that holds one callback's answer, so that a single loop can make
        // a different callback refuse in each case.
        HRESULT RecordingCallback::*answer;
        HRESULT value;
    };
    // clang-format off
    const Case cases[] = {
        {"BeginningTransaction", &RecordingCallback::beginAnswer, E_ABORT},
        {"OnStartBinding", &RecordingCallback::startAnswer, E_FAIL},
        {"OnResponse", &RecordingCallback::responseAnswer, E_ABORT},
        {"OnResponse", &RecordingCallback::responseAnswer, E_FAIL},
    };
    // clang-format on
    HttpTestServer server;
    server.route("/x", Reply::text(QByteArray(100000, 'y')));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto cb = newCallback();
        (*cb.get()).*(c.answer) = c.value;
        startBinding(cb.get(), server.url("/x"));
        ASSERT_TRUE(cb->waitStopped());
        // The refusing callback's own code comes back unchanged as the result, E_ABORT and E_FAIL
        // alike, and no byte of the 100000 is read.
        EXPECT_EQ(cb->result, c.value);
        EXPECT_EQ(cb->events.filter("OnDataAvailable").size(), 0);
        EXPECT_EQ(cb->bytesRead, 0u);
        // The cast keeps the code to 32 bits without a sign, so that E_ABORT is written as
        // 80004004, just as the event records it.
        EXPECT_EQ(cb->events.last(),
                  QStringLiteral("OnStopBinding %1").arg(QString::number(quint32(c.value), 16)));
    }
}

TEST(BindingOrder, AbortMidBodyStopsFromTheEventLoop)
{
    HttpTestServer server;
    // Twenty pieces of 10000 bytes, 20 ms apart, take about 400 ms. An abort after 20000 bytes
    // thus falls well inside the body.
    Reply reply = Reply::text(QByteArray(200000, 'z'));
    reply.chunkSize = 10000;
    reply.pauseMs = 20;
    server.route("/long", reply);
    auto cb = newCallback();
    RecordingCallback* raw = cb.get();
    bool stoppedInsideAbort = false;
    cb->onData = [raw, &stoppedInsideAbort] {
        if (raw->binding && raw->bytesRead >= 20000) {
            // Abort is called from within a callback of the same binding. The flag read right
            // after it shows whether OnStopBinding ran inside the call, which would surprise a
            // caller still busy with its data.
            raw->binding->Abort();
            stoppedInsideAbort = raw->stopped;
        }
    };
    startBinding(cb.get(), server.url("/long"));
    ASSERT_TRUE(cb->waitStopped());
    EXPECT_FALSE(stoppedInsideAbort);
    EXPECT_EQ(cb->result, E_ABORT);
    EXPECT_LT(cb->bytesRead, 200000u);
    EXPECT_EQ(cb->events.filter("OnDataAvailable").size(), cb->dataSizes.size());
    // Only the stop may follow the last data notification, with no progress in between. 80004004
    // is E_ABORT in hexadecimal.
    const qsizetype abortAt = cb->events.lastIndexOf(QRegularExpression("OnDataAvailable.*"));
    EXPECT_EQ(cb->events.mid(abortAt + 1), QStringList{"OnStopBinding 80004004"});
}

TEST(BindingOrder, NestedEventLoopDelaysOnlyItsOwnBinding)
{
    HttpTestServer server;
    // Ten pieces 10 ms apart take about 100 ms, so the other binding has ample time to finish
    // within the 1500 ms of the nested loop.
    Reply reply = Reply::text(QByteArray(50000, 'n'));
    reply.chunkSize = 5000;
    reply.pauseMs = 10;
    server.route("/n", reply);
    auto blocked = newCallback();
    auto other = newCallback();
    RecordingCallback* blockedRaw = blocked.get();
    RecordingCallback* otherRaw = other.get();
    bool nested = false;
    bool otherFinishedWhileNested = false;
    int reentered = 0;
    blocked->onData = [&] {
        // A call that arrives while the nested loop runs would be a second callback inside the
        // first. It is counted and left at once, so that a failure shows as a number and not as
        // loops within loops.
        if (nested) {
            ++reentered;
            return;
        }
        nested = true;
        // The number of events is compared before and after the loop, which also catches callbacks
        // other than data notifications.
        const int eventsBefore = blockedRaw->events.size();
        QEventLoop modal;
        QTimer::singleShot(1500, &modal, &QEventLoop::quit);
        modal.exec();
        otherFinishedWhileNested = otherRaw->stopped;
        EXPECT_EQ(blockedRaw->events.size(), eventsBefore) << "no callback of this binding";
        // Once cleared, a later notification opens a loop of its own. The flag for the other
        // binding is then set again, but stays true because a stopped binding remains stopped.
        nested = false;
    };
    // Both are started before the event loop runs, so the other binding is already under way when
    // the first one blocks.
    startBinding(blocked.get(), server.url("/n"));
    startBinding(other.get(), server.url("/n"));
    ASSERT_TRUE(blocked->waitStopped());
    ASSERT_TRUE(other->waitStopped());
    EXPECT_TRUE(otherFinishedWhileNested);
    EXPECT_EQ(reentered, 0);
    EXPECT_EQ(blocked->body, QByteArray(50000, 'n'));
    EXPECT_EQ(blocked->result, S_OK);
}

TEST(BindingOrder, SynchronousBindingReturnsAfterTheStop)
{
    HttpTestServer server;
    server.route("/s", Reply::text("sync"));
    auto cb = newCallback();
    // Without the asynchronous flag the start itself waits for the end. It returns S_OK instead of
    // MK_S_ASYNCHRONOUS, and the checks need no waitStopped.
    cb->bindFlags = 0;
    EXPECT_EQ(startBinding(cb.get(), server.url("/s")), S_OK);
    EXPECT_TRUE(cb->stopped);
    EXPECT_EQ(cb->result, S_OK);
    EXPECT_EQ(cb->body, "sync");
}

TEST(BindingOrder, PostAndPutSendTheBlockAndTheCallersHeaders)
{
    struct Case {
        DWORD verb;
        const char* method;
    };
    for (const Case c : {Case{BINDVERB_POST, "POST"}, Case{BINDVERB_PUT, "PUT"}}) {
        SCOPED_TRACE(c.method);
        HttpTestServer server;
        server.route("/up", Reply::text("ok"));
        auto cb = newCallback();
        // The first line has no colon, so it is taken as the name of the agent: it goes out as
        // User-Agent with its two trailing spaces removed. The lines after it are sent as ordinary
        // headers.
        cb->additionalHeaders = "Korva Agent 1.0  \r\nContent-Type: text/plain\r\nX-One: 1\r\n";
        cb->fillBindInfo = [c](BINDINFO& info, int) {
            info.dwBindVerb = c.verb;
            info.stgmedData.tymed = TYMED_HGLOBAL;
            info.stgmedData.hGlobal = globalBlock("payload-bytes");
            // The size has to match the data: "payload-bytes" has 13 characters, and the zero that
            // ends the string is not part of the body.
            info.cbstgmedData = 13;
        };
        startBinding(cb.get(), server.url("/up"));
        ASSERT_TRUE(cb->waitStopped());
        ASSERT_EQ(server.requests().size(), 1);
        const Request r = server.requests().first();
        EXPECT_EQ(r.method, c.method);
        EXPECT_EQ(r.body, "payload-bytes");
        EXPECT_EQ(r.header("User-Agent"), "Korva Agent 1.0");
        EXPECT_EQ(r.header("Content-Type"), "text/plain");
        EXPECT_EQ(r.header("X-One"), "1");
    }
}

TEST(BindingOrder, CustomVerbIsSent)
{
    HttpTestServer server;
    server.route("/c", Reply::text("ok"));
    auto cb = newCallback();
    // A verb outside the fixed set is named by its text, which counts only together with
    // BINDVERB_CUSTOM.
    cb->fillBindInfo = [](BINDINFO& info, int) {
        info.dwBindVerb = BINDVERB_CUSTOM;
        info.szCustomVerb = coTaskStrDupUtf8("PROPFIND");
    };
    startBinding(cb.get(), server.url("/c"));
    ASSERT_TRUE(cb->waitStopped());
    EXPECT_EQ(server.requests().first().method, "PROPFIND");
}

TEST(BindingOrder, HeadEndsWithTheHeadersWhateverTheContentLength)
{
    // The server answers HEAD with the head alone and keeps the connection
    // open, so a binding waiting for the announced body would never end.
    HttpTestServer server;
    server.route("/h", Reply::text(QByteArray(1000, 'b')));
    // The lower-case spelling must be recognised too. It goes out as HEAD, and the binding must
    // know that no body follows, or it would wait for 1000 bytes.
    for (const char* verb : {"HEAD", "head"}) {
        SCOPED_TRACE(verb);
        server.clearRequests();
        auto cb = newCallback();
        cb->fillBindInfo = [verb](BINDINFO& info, int) {
            info.dwBindVerb = BINDVERB_CUSTOM;
            info.szCustomVerb = coTaskStrDupUtf8(verb);
        };
        startBinding(cb.get(), server.url("/h"));
        ASSERT_TRUE(cb->waitStopped());
        EXPECT_EQ(cb->result, S_OK);
        EXPECT_TRUE(cb->events.contains("OnResponse 200"));
        // The announced length stays visible in the headers, while the total reported with the
        // progress is 0 because nothing will be downloaded.
        EXPECT_TRUE(cb->responseHeaders.contains("Content-Length: 1000"));
        EXPECT_TRUE(cb->body.isEmpty());
        EXPECT_EQ(cb->lastTotal, 0u);
        ASSERT_EQ(server.requests().size(), 1);
        EXPECT_EQ(server.requests().first().method, "HEAD");
    }
}

TEST(BindingOrder, LineBreaksInHeaderTextNeverReachTheWire)
{
    HttpTestServer server;
    server.route("/h", Reply::text("ok"));
    auto cb = newCallback();
    // The text mixes a lone CR, a lone LF, a line without a colon and a last line without a line
    // break. X-A must end at the CR with the value "one", and X-B must still be sent.
    cb->additionalHeaders = "X-A: one\rX-Injected: two\nnot a header line\r\nX-B: three";
    startBinding(cb.get(), server.url("/h"));
    ASSERT_TRUE(cb->waitStopped());
    const Request r = server.requests().first();
    for (const auto& [name, value] : r.headers) {
        EXPECT_FALSE(value.contains('\r') || value.contains('\n')) << name.constData();
    }
    EXPECT_EQ(r.header("X-A"), "one");
    EXPECT_EQ(r.header("X-B"), "three");
}
