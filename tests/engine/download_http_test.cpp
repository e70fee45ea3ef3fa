// Whole downloads through the platform's binding against the local test server.
#include "bscb.h"
#include "challengeserver.h"
#include "downloader.h"
#include "enginefixture.h"
#include "eventlog.h"
#include "heapusage.h"
#include "httptestserver.h"
#include "texts.h"

#include <QBuffer>
#include <memory>

#include <gtest/gtest.h>

using namespace korva;
using namespace korva::test;

namespace
{

// The log is bound to the component that the pointer holds, so downloader has to be declared
// before it. Tests may reset the pointer later and then read the log's own counters. The fixture's
// members are built anew for each test, so counts start from zero every time.
class HttpDownload : public EngineTest
{
protected:
    HttpTestServer server;
    std::unique_ptr<TDownloader> downloader = std::make_unique<TDownloader>();
    EventLog log{*downloader};
    // Taken before the test starts its first transfer. Later checks compare with this number
    // instead of zero, so they hold even when the process already had live transfers.
    const int transfersBefore = TBSCB::liveCount();

    // The count is a running total for the whole test, not the number of further completions: a
    // second download is awaited with 2, not 1. Reaching more than the count also ends the wait
    // with true.
    bool waitForCompletions(int count, int timeoutMs = 10000)
    {
        return runEventsUntil([&] { return log.completions >= count; }, timeoutMs);
    }

    // Lets the platform give back its last references.
    bool waitForNoTransfers()
    {
        // Equality is needed here, so a test that still holds a ComPtr to its transfer must reset
        // it first or the wait runs out.
        return runEventsUntil([&] { return TBSCB::liveCount() == transfersBefore; });
    }
};

// Spreads the body over time so that a test can act while the transfer is still running: 10000
// bytes in chunks of 1000 with 50 ms pauses take about half a second.
Reply paced(const QByteArray& body, int chunkSize, int pauseMs)
{
    Reply reply = Reply::text(body);
    reply.chunkSize = chunkSize;
    reply.pauseMs = pauseMs;
    return reply;
}

TEST_F(HttpDownload, DownloadsIntoMemoryAndReportsItsCourse)
{
    server.route("/page", Reply::text("hello world"));
    // The reference is kept because the component drops the transfer from its list on completion,
    // while state and response code are read after that.
    ComPtr<TBSCB> transfer = downloader->StartDownload(server.url("/page"));
    // The event loop has not run since the start, so both checks see the transfer before it can
    // complete.
    EXPECT_TRUE(downloader->busy());
    EXPECT_TRUE(downloader->bscbList().contains(transfer.get()));

    ASSERT_TRUE(waitForCompletions(1));
    EXPECT_EQ(log.lastResult, S_OK);
    EXPECT_EQ(log.completedData, "hello world");
    EXPECT_EQ(transfer->state(), TransferState::Completed);
    EXPECT_EQ(transfer->responseCode(), 200u);
    EXPECT_FALSE(downloader->busy());
    EXPECT_EQ(downloader->bscbList().count(), 0);
    EXPECT_EQ(log.lines.first(), "busy 1");
    EXPECT_TRUE(log.lines.contains("status Соединение..."));
    // The completion closes the log: whatever else is reported for the transfer has to come before
    // it. The 0 is S_OK.
    EXPECT_EQ(log.lines.last(), "complete 0");

    ASSERT_EQ(server.requests().size(), 1);
    const Request request = server.requests().first();
    EXPECT_EQ(request.header("User-Agent"),
              "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1)");
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");

    // This test's own reference counts as a live transfer, so it goes before the wait.
    transfer.reset();
    EXPECT_TRUE(waitForNoTransfers());
}

TEST_F(HttpDownload, SynchronousBindingHasEndedWhenStartDownloadReturns)
{
    server.route("/sync", Reply::text("synchronous"));
    // The empty set clears every bind flag, the asynchronous one included. StartDownload then
    // returns with the transfer finished, which is why the checks follow without running the event
    // loop.
    downloader->setOptions({});
    const ComPtr<TBSCB> transfer = downloader->StartDownload(server.url("/sync"));
    EXPECT_EQ(log.completions, 1);
    EXPECT_EQ(log.lastResult, S_OK);
    EXPECT_EQ(log.completedData, "synchronous");
    EXPECT_EQ(transfer->state(), TransferState::Completed);
    EXPECT_EQ(downloader->bscbList().count(), 0);
    EXPECT_FALSE(downloader->busy());
}

TEST_F(HttpDownload, FailedTransferReportsTheResultText)
{
    Reply reply = Reply::text(QByteArray(5000, 'x'));
    // The connection ends after 1000 of the 5000 bytes, so the transfer starts well and fails in
    // the middle of its body.
    reply.disconnectAfterBytes = 1000;
    server.route("/cut", reply);
    downloader->StartDownload(server.url("/cut"));
    ASSERT_TRUE(waitForCompletions(1));
    EXPECT_EQ(log.lastResult, INET_E_DOWNLOAD_FAILURE);
    EXPECT_EQ(log.lastProgress.status, ResultCodeToText(INET_E_DOWNLOAD_FAILURE));
    // Pins the wording itself, since the comparison above would also hold if the function returned
    // some other text.
    EXPECT_TRUE(log.lines.contains("status Ошибка загрузки"));
}

TEST_F(HttpDownload, ManyDownloadsReturnMemoryToItsBaseline)
{
    server.route("/item", Reply::text(QByteArray(20000, 'k')));
    // Runs count downloads in rounds of atOnce, each round finishing before the next begins: 30
    // and 3 give ten rounds. ASSERT_TRUE returns without a value, so the lambda has to return
    // void.
    const auto downloadAll = [&](int count, int atOnce) {
        for (int done = 0; done < count; done += atOnce) {
            for (int j = 0; j < atOnce; ++j)
                downloader->StartDownload(server.url("/item"));
            // The target is worked out after the round's starts but before the event loop runs.
            // That relies on no completion arriving inside StartDownload, which holds for the
            // asynchronous default options.
            ASSERT_TRUE(waitForCompletions(log.completions + atOnce));
            // The lists keep their capacity: cleared often, they stay small.
            log.lines.clear();
            server.clearRequests();
        }
        EXPECT_EQ(log.lastResult, S_OK);
        EXPECT_EQ(downloader->bscbList().count(), 0);
        EXPECT_TRUE(waitForNoTransfers());
    };
    // The first downloads allocate what then lives as long as the program: the
    // pool of spare data blocks (256 KiB each), which keeps as many as were
    // ever in use at once, is filled by more downloads at once than follow;
    // then the driver's connection cache settles to three at a time.
    downloadAll(9, 9);
    downloadAll(30, 3);
    // Read after both warm-up runs, so that the pool and the connection cache are already part of
    // the figure.
    const qint64 baseline = heapBytesInUse();
    downloadAll(150, 3);
    EXPECT_EQ(TBSCB::liveCount(), transfersBefore);
    // Freed chunks that glibc keeps in its per-thread caches count as in use,
    // so the figure moves by some KiB with the order of the last allocations,
    // leak or none: that noise stays below 10 KiB, and 150 downloads that each
    // keep 220 bytes exceed 32 KiB.
    EXPECT_LE(heapBytesInUse() - baseline, 32 * 1024);
}

TEST_F(HttpDownload, ComponentDestroyedMidTransferIsNeverReachedAgain)
{
    Reply reply = Reply::text(QByteArray(100000, 's'));
    // With 98000 bytes outstanding the transfer cannot finish by itself, so the component is
    // certain to be destroyed in the middle of it.
    reply.stallAfterBytes = 2000;
    server.route("/stall", reply);
    bool gotData = false;
    // Once set, the flag stays set, even if a later call brings a length of zero.
    downloader->OnData = [&](TBSCB*, char*&, quint64& length) { gotData = gotData || length; };
    downloader->StartDownload(server.url("/stall"));
    ASSERT_TRUE(runEventsUntil([&] { return gotData; }));

    // Destroying the component must not report a completion. The transfer may outlive it while the
    // platform holds references, and the event loop has to run on for those to be given back.
    downloader.reset();
    EXPECT_EQ(log.completions, 0);
    EXPECT_TRUE(waitForNoTransfers());
}

TEST_F(HttpDownload, StopEndsARunningTransferAtItsNextCallback)
{
    server.route("/paced", paced(QByteArray(10000, 's'), 1000, 50));
    // Stop is called from inside the transfer's own data callback, so the component has to cope
    // with being stopped while it is still handling that data. Calls without data are passed over,
    // which puts the stop after the first bytes.
    downloader->OnData = [this](TBSCB*, char*&, quint64& length) {
        if (length > 0)
            downloader->Stop();
    };
    downloader->StartDownload(server.url("/paced"));
    ASSERT_TRUE(waitForCompletions(1));
    EXPECT_EQ(log.lastResult, E_ABORT);
    // 2147500036 is E_ABORT, 0x80004004, printed as an unsigned number.
    EXPECT_TRUE(log.lines.contains("progress 2147500036 Отменено"));
    EXPECT_FALSE(downloader->busy());
}

TEST_F(HttpDownload, StopEndsATransferWhoseServerSendsNothing)
{
    Reply silent;
    // Without a response there is no further callback at which the transfer could notice the stop,
    // so Stop has to end it by itself.
    silent.noResponse = true;
    server.route("/silent", silent);
    Reply stalled = Reply::text(QByteArray(1000, 's'));
    stalled.stallAfterBytes = 10;
    server.route("/stalled", stalled);
    downloader->StartDownload(server.url("/silent"));
    downloader->StartDownload(server.url("/stalled"));
    // Both requests must have reached the server before the stop, or the test would cover
    // transfers that had not yet got that far.
    ASSERT_TRUE(runEventsUntil([&] { return server.requests().size() == 2; }));
    // The stalled one has its binding: its first data came.
    ASSERT_TRUE(runEventsUntil([&] { return !log.linesStartingWith("progress 5 ").isEmpty(); }));

    downloader->Stop();
    // Both are ended at once; their bindings stop from the event loop.
    EXPECT_FALSE(downloader->busy());
    // Both lines are there before the event loop runs again, so Stop reports the cancellation
    // itself, while the completions are awaited afterwards.
    EXPECT_EQ(log.lines.count("progress 2147500036 Отменено"), 2);
    ASSERT_TRUE(waitForCompletions(2));
    EXPECT_EQ(log.lastResult, E_ABORT);
    EXPECT_EQ(downloader->bscbList().count(), 0);
}

TEST_F(HttpDownload, CompletionHandlerMayStartTheNextDownload)
{
    server.route("/first", Reply::text("first"));
    server.route("/second", Reply::text("second"));
    // This handler does the log's bookkeeping itself, because waitForCompletions reads
    // log.completions. The second download starts while the first is still reporting its end, and
    // the check for the first completion keeps the chain from going on without end.
    downloader->OnComplete = [this](TBSCB*, const TMemoryStreamPtr& stream, HRESULT result) {
        ++log.completions;
        log.lastResult = result;
        log.completedData = stream->data();
        if (log.completions == 1)
            downloader->StartDownload(server.url("/second"));
    };
    downloader->StartDownload(server.url("/first"));
    ASSERT_TRUE(waitForCompletions(2));
    EXPECT_EQ(log.lastResult, S_OK);
    EXPECT_EQ(log.completedData, "second");
}

TEST_F(HttpDownload, BadAddressesAreReportedWithoutCompletion)
{
    // clang-format off
    const QString addresses[] = {
        "",
        "http://[::1",
        QString::fromLatin1("\x01\x02\x7f binary"),
        "mailto:someone@example.com",
        "http://" + QString(300, QChar(0xD800)),
    };
    // clang-format on
    for (const QString& address : addresses) {
        // Shortens the trace, as the last address is 307 characters long.
        SCOPED_TRACE(address.left(40).toStdString());
        log.lines.clear();
        // The error is reported before StartDownload returns, so the checks need no event loop.
        downloader->StartDownload(address);
        EXPECT_FALSE(downloader->busy());
        EXPECT_EQ(log.lastProgress.status, "Ошибка в синтаксисе.");
        // MK_E_SYNTAX is a negative HRESULT while the status code is unsigned, hence the cast.
        EXPECT_EQ(log.lastProgress.statusCode, static_cast<ULONG>(MK_E_SYNTAX));
    }
    // Gives a completion that was merely queued the time to show up before the count is checked.
    runEventsFor(100);
    EXPECT_EQ(log.completions, 0);
    // The component keeps the last address as it was given, even though it was refused.
    EXPECT_EQ(downloader->url(), "http://" + QString(300, QChar(0xD800)));
}

TEST_F(HttpDownload, OverlongAddressEndsLikeAnyOtherRequest)
{
    server.route("*", Reply::text("any"));
    const QString address = server.url("/" + QString(100000, 'a'));
    downloader->StartDownload(address);
    // Whether the request succeeds or fails is left open; what counts is that the component
    // becomes idle and the transfer is released.
    ASSERT_TRUE(runEventsUntil([&] { return !downloader->busy(); }));
    downloader.reset();
    EXPECT_TRUE(waitForNoTransfers());
}

TEST_F(HttpDownload, CredentialsAnswerTheServersChallenge)
{
    // The reply is worked out for each request, so the same route can challenge a request without
    // credentials and serve the page to one that has them.
    server.route("/private", [](const Request& request) {
        return Reply::basicAuth(request, "user", "secret", Reply::text("inside"));
    });
    downloader->UserName = "user";
    downloader->Password = "secret";
    downloader->StartDownload(server.url("/private"));
    ASSERT_TRUE(waitForCompletions(1));
    EXPECT_EQ(log.lastResult, S_OK);
    EXPECT_EQ(log.completedData, "inside");
}

// A challenge that only a close would end, on a connection the server keeps
// open: the component's credentials answer it with one more request, and a
// refused answer ends at once with the 401 instead of waiting for the close.
TEST_F(HttpDownload, ChallengeWithoutALengthNeverWaitsForItsClose)
{
    // One row pairs the server's offer and the password with the expected outcome. A refused row
    // expects the 401 as its result and no data.
    struct Case {
        const char* name;
        Offer offer;
        const char* password;
        HRESULT result;
        const char* data;
    };
    // clang-format off
    const Case cases[] = {
        {"Basic",          {.basic = true, .digest = false, .noLength = true}, "pa55", S_OK, "inside"},
        {"Basic refused",  {.basic = true, .digest = false, .noLength = true}, "nope", hresultFromHttpStatus(401), ""},
        {"Digest",         {.noLength = true},                                 "pa55", S_OK, "inside"},
        {"Digest refused", {.noLength = true},                                 "nope", hresultFromHttpStatus(401), ""},
    };
    // clang-format on
    int completions = 0;
    // The component and its log are shared by all rows, so the awaited total grows by one each
    // time. The server is new in each row, so its request count starts at zero.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChallengeServer challenger(c.offer);
        downloader->UserName = "korva";
        downloader->Password = QString::fromLatin1(c.password);
        downloader->StartDownload(challenger.url());
        ASSERT_TRUE(waitForCompletions(++completions));
        EXPECT_EQ(log.lastResult, c.result);
        EXPECT_EQ(log.completedData, c.data);
        // One request draws the challenge and one answers it. A third would mean that refused
        // credentials were sent again.
        EXPECT_EQ(challenger.server.requests().size(), 2);
    }
}

// Adds a TLS server with a self-signed certificate beside the plain one that it inherits.
class HttpsDownload : public HttpDownload
{
protected:
    HttpTestServer selfSigned{TlsMode::SelfSigned};
};

TEST_F(HttpsDownload, UnverifiedServerIsRefusedUnlessTheHandlerAcceptsIt)
{
    selfSigned.route("/secure", Reply::text("trusted anyway"));
    downloader->StartDownload(selfSigned.url("/secure"));
    ASSERT_TRUE(waitForCompletions(1));
    // This is the plain WinINet number 12045, not a negative HRESULT, and the progress line below
    // shows the same number.
    EXPECT_EQ(log.lastResult, static_cast<HRESULT>(ERROR_INTERNET_INVALID_CA));
    EXPECT_TRUE(log.lines.contains("progress 12045 Проблема защиты"));
    EXPECT_EQ(log.completedData, "");

    // Returning S_OK accepts the certificate problem. The refused transfer has already ended, so
    // the page needs a new download, and the awaited total becomes 2.
    downloader->OnSecurityProblem = [](TBSCB*, DWORD) { return S_OK; };
    downloader->StartDownload(selfSigned.url("/secure"));
    ASSERT_TRUE(waitForCompletions(2));
    EXPECT_EQ(log.lastResult, S_OK);
    EXPECT_EQ(log.completedData, "trusted anyway");
}

} // namespace
