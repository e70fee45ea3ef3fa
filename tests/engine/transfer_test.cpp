/*
 * Runs download transfers from start to end against a fake platform and checks the events, results
 * and states they produce. A test starts a transfer through the component, makes the binding the
 * platform would make for it, starts that binding, delivers data and finishes it; the component's
 * handlers feed the shared log that the expectations read. The binding holds a reference on its
 * transfer until it finishes, so tests that make one finish it even when the result no longer
 * matters. The tables run their rows on one component, so state a row would pass on to the next is
 * cleared or replaced inside the loop.
 */
#include "transferfixture.h"

#include <QBuffer>
#include <QFile>
#include <functional>

#include <gtest/gtest.h>

using namespace korva;
using namespace korva::test;

namespace
{

using TransferStart = TransferTest;

// Files go to a folder of the test's own.
class TransferCompletion : public TransferTest
{
protected:
    TestFolder folder;

    void SetUp() override
    {
        // The base set-up hands the fake platform's services to the component, so it has to run
        // here too, or transfers would not bind through the fake.
        TransferTest::SetUp();
        downloader->DownloadDir = folder.path() + "/";
    }
};

using TransferCallbacks = TransferTest;
using TransferTimeOut = TransferTest;

// Each row makes a different step of the start fail and reads back the progress and error events.
// The code reported is not always the one the platform gave: INET_E_INVALID_URL from the address
// check and INET_E_UNKNOWN_PROTOCOL from the bind call both come out as MK_E_SYNTAX.
TEST_F(TransferStart, FailedStartsReportWithoutCompletion)
{
    using Fail = std::function<void(FakePlatform&)>;
    // clang-format off
    const struct {
        const char* what;
        Fail fail;
        HRESULT code;
        QString statusTextW;
        QString status;
    } cases[] = {
        {"moniker",       [](FakePlatform& p) { p.monikerResult = E_OUTOFMEMORY; },         E_OUTOFMEMORY, "Error creating Moniker.",    "Error creating Moniker."},
        {"bind context",  [](FakePlatform& p) { p.bindCtxResult = E_FAIL; },                E_FAIL,        "Error creating Async Bind.", "Error creating Async Bind."},
        {"address check", [](FakePlatform& p) { p.validResult = INET_E_INVALID_URL; },      MK_E_SYNTAX,   "Ошибка в синтаксисе.",       "Ошибка в синтаксисе."},
        {"bind call",     [](FakePlatform& p) { p.bindResult = INET_E_UNKNOWN_PROTOCOL; },  MK_E_SYNTAX,   "Ошибка при скачивании",      "Ошибка! Невозможно скачать файл"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh platform drops the failure set by the row before; otherwise the moniker failure
        // of the first row would also stop the later ones.
        platform = FakePlatform{};
        downloader->setUrlMonServices(platform.services());
        // The failure is set after the services are handed over, so a row works only because the
        // services look at the platform's fields when they are called.
        c.fail(platform);
        log.lines.clear();

        const ComPtr<TBSCB> transfer = start();
        // The status code is unsigned while an HRESULT is signed, so the cast compares the same 32
        // bits.
        EXPECT_EQ(log.lastProgress.statusCode, static_cast<ULONG>(c.code));
        EXPECT_EQ(log.lastProgress.statusTextW, c.statusTextW);
        EXPECT_EQ(log.lastProgress.status, c.status);
        EXPECT_EQ(log.lastProgress.figures, QStringList(4, "0"));
        EXPECT_TRUE(log.lines.contains("error " + ResultCodeToText(c.code)));
        EXPECT_FALSE(downloader->busy());
        EXPECT_EQ(transfer->state(), TransferState::Created);
        // An asynchronous transfer stays listed until the component goes.
        EXPECT_TRUE(downloader->bscbList().contains(transfer.get()));
    }
    // The loop clears only the log's lines, so this count covers all four rows: a start that fails
    // reports an error but no completion.
    EXPECT_EQ(log.completions, 0);
    // The platform is replaced for each row, so this counts the last row alone, the one that gets
    // as far as the bind call.
    EXPECT_EQ(platform.bindCalls, 1);

    // Nothing is left behind: the bind contexts of the failed starts no longer
    // hold their transfers.
    downloader.reset();
    // The component's list held the last references to these transfers, as each row's own pointer
    // went at the end of its pass. The counts are compared with those taken when the fixture was
    // made.
    EXPECT_EQ(TBSCB::liveCount(), transfersBefore);
    EXPECT_EQ(FakeObject::alive(), fakesBefore);
}

// Where the data of a finished transfer is, by the download method and the
// name the address gives.
TEST_F(TransferCompletion, MethodAndAddressDecideBetweenMemoryAndFile)
{
    // clang-format off
    const struct {
        const char* what;
        TDownloadMethod method;
        QString address;
        QString nameAtStart;   // from the address's path; none: a memory stream from the start
        QString nameAtBinding; // none: the data stays in memory
        QString status;
        bool withStream; // OnComplete is handed a stream
    } cases[] = {
        {"no name in the address",          TDownloadMethod::dlStream, "http://example.com/dir/",          "",      "",           "Завершено",          true},
        {"stream method drops the name",    TDownloadMethod::dlStream, "http://example.com/dir/a.zip?x=1", "a.zip", "",           "Завершено",          true},
        {"file method keeps the name",      TDownloadMethod::dlFile,   "http://example.com/dir/a.zip",     "a.zip", "a.zip",      "Загрузка завершена", false},
        {"file method, no dot in the path", TDownloadMethod::dlBoth,   "http://example.com/files/setup",   "",      "index.html", "Загрузка завершена", true},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        downloader->DownloadMethod = c.method;
        const ComPtr<TBSCB> transfer = start(c.address);
        EXPECT_EQ(transfer->info().FileName, c.nameAtStart);
        // A memory stream at the start does not settle where the data ends up. The last row has no
        // name yet and so has a stream, but its binding then picks index.html and the data goes to
        // that file.
        EXPECT_EQ(transfer->memoryStream() != nullptr, c.nameAtStart.isEmpty());

        const ComPtr<FakeBinding> binding = bindingFor(transfer.get());
        // The name is settled while the binding starts: the stream method drops a.zip here, and
        // the file method keeps it.
        EXPECT_EQ(binding->start(), S_OK);
        EXPECT_EQ(transfer->state(), TransferState::BindingAccepted);
        EXPECT_EQ(transfer->info().FileName, c.nameAtBinding);
        if (!c.nameAtBinding.isEmpty()) {
            EXPECT_EQ(transfer->FullFileName(), folder.pathOf(c.nameAtBinding));
        }
        binding->deliver("hello ");
        binding->deliver("world");
        // Leaves only the events of the finish in the log, so that their exact order can be
        // compared.
        log.lines.clear();

        EXPECT_EQ(binding->finish(S_OK), S_OK);
        EXPECT_EQ(log.lines, (QStringList{"busy 0", "status OK", "respond OK",
                                          "progress 0 " + c.status, "complete 0"}));
        EXPECT_EQ(log.lastProgress.statusTextW, "Готово");
        // Being handed a stream does not mean the data is in memory: the dlBoth row gets a stream
        // although its data is in the file and the recorded data is empty.
        EXPECT_EQ(log.completedWithStream, c.withStream);
        const bool inMemory = c.nameAtBinding.isEmpty();
        EXPECT_EQ(log.completedData, inMemory ? "hello world" : "");
        EXPECT_EQ(folder.entries(), inMemory ? QStringList() : QStringList{c.nameAtBinding});
        if (!inMemory) {
            EXPECT_EQ(folder.read(c.nameAtBinding), "hello world");
        }
        EXPECT_EQ(transfer->state(), TransferState::Completed);
        EXPECT_EQ(transfer->bytesRead(), 0u); // cleared with the binding
        // Unlike a start that failed, a transfer that completed leaves the component's list.
        EXPECT_FALSE(downloader->bscbList().contains(transfer.get()));
        EXPECT_FALSE(downloader->busy());
        // The next row expects only its own file in the folder; a.zip left from the third row
        // would show up beside index.html in the fourth.
        if (!inMemory)
            QFile::remove(folder.pathOf(c.nameAtBinding));
    }
}

// Data that came before the failure is not thrown away: the completion gets the failure code
// together with the seven bytes of "partial".
TEST_F(TransferCompletion, FailureReportsTheResultTextAndCompletesWithIt)
{
    Running running = startRunning();
    running.binding->deliver("partial");
    running.binding->finish(INET_E_DOWNLOAD_FAILURE);
    EXPECT_EQ(running.transfer->state(), TransferState::Failed);
    EXPECT_EQ(log.lastProgress.statusTextW, "Error");
    EXPECT_EQ(log.lastProgress.status, ResultCodeToText(INET_E_DOWNLOAD_FAILURE));
    EXPECT_EQ(log.lastResult, INET_E_DOWNLOAD_FAILURE);
    EXPECT_EQ(log.completedData, "partial");
}

TEST_F(TransferCallbacks, BindingHandlerMayRefuseTheBinding)
{
    TBSCB* seen = nullptr;
    downloader->OnBinding = [&](TBSCB*& sender, bool& cancel) {
        // The sender is noted before the handler overwrites its reference, so it can be compared
        // with the transfer afterwards.
        seen = sender;
        EXPECT_FALSE(cancel);
        sender = nullptr; // changes nothing else
        cancel = true;
    };
    const ComPtr<TBSCB> transfer = start();
    const ComPtr<FakeBinding> binding = bindingFor(transfer.get());
    // Setting cancel turns the answer to the platform into E_FAIL, and the transfer stays in the
    // Created state instead of going on to BindingAccepted.
    EXPECT_EQ(binding->start(), E_FAIL);
    EXPECT_EQ(seen, transfer.get());
    EXPECT_EQ(transfer->state(), TransferState::Created);
    // A refused binding still reports its end, and that is how the completion comes to carry
    // E_FAIL. It also lets go of the binding's reference on the transfer.
    binding->finish(E_FAIL);
    EXPECT_EQ(log.lastResult, E_FAIL);
}

// The head trace is answered only while the component listens for heads.
TEST_F(TransferCallbacks, AnswersItsFourInterfacesAndIUnknownOnly)
{
    const ComPtr<TBSCB> transfer = start();
    // clang-format off
    const struct {
        const char* name;
        const IID* iid;
        HRESULT answer;
    } cases[] = {
        {"IUnknown",            &IID_IUnknown,            S_OK},
        {"IHttpSecurity",       &IID_IHttpSecurity,       S_OK},
        {"IAuthenticate",       &IID_IAuthenticate,       S_OK},
        {"IHttpNegotiate",      &IID_IHttpNegotiate,      S_OK},
        {"IBindStatusCallback", &IID_IBindStatusCallback, S_OK},
        {"IWindowForBindingUI", &IID_IWindowForBindingUI, E_NOINTERFACE},
        {"IStream",             &IID_IStream,             E_NOINTERFACE},
        {"IBinding",            &IID_IBinding,            E_NOINTERFACE},
        {"IHttpHeadTrace",      &IID_IHttpHeadTrace,      E_NOINTERFACE},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as a non-null value, so a refused query passes only if it really writes null to
        // the slot.
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(transfer->QueryInterface(*c.iid, &object), c.answer);
        // A query that succeeds adds a reference, which has to be released or the transfer would
        // outlive the test.
        if (c.answer == S_OK)
            static_cast<IUnknown*>(object)->Release();
        else
            EXPECT_EQ(object, nullptr);
    }
    void* unknown = nullptr;
    void* security = nullptr;
    transfer->QueryInterface(IID_IUnknown, &unknown);
    transfer->QueryInterface(IID_IHttpSecurity, &security);
    // COM tells objects apart by their IUnknown pointer, so that answer must stay the same; here
    // it is the pointer of the IHttpSecurity interface.
    EXPECT_EQ(unknown, security);
    static_cast<IUnknown*>(unknown)->Release();
    static_cast<IUnknown*>(security)->Release();

    // The same transfer refused IHttpHeadTrace in the table above, so the handler is looked for at
    // each query and not once at the start.
    downloader->OnResponseHead = [](TBSCB*, DWORD, const QString&, const QString&) {};
    void* trace = nullptr;
    ASSERT_EQ(transfer->QueryInterface(IID_IHttpHeadTrace, &trace), S_OK);
    static_cast<IUnknown*>(trace)->Release();
}

// The call succeeds without writing to its out parameter, so the caller's 42 is still there
// afterwards.
TEST_F(TransferCallbacks, GetPriorityLeavesThePriorityAlone)
{
    Running running = startRunning();
    LONG priority = 42;
    EXPECT_EQ(running.transfer->GetPriority(&priority), S_OK);
    EXPECT_EQ(priority, 42);
    running.binding->finish(S_OK);
}

TEST_F(TransferCallbacks, HeaderQueriesAnswerOnlyWhatTheBindingAnswers)
{
    const ComPtr<TBSCB> transfer = start();
    quint64 number = 7;
    QString text = "untouched";
    // No binding yet.
    EXPECT_FALSE(transfer->QueryInfoNumber(HTTP_QUERY_CONTENT_LENGTH, number));
    EXPECT_FALSE(transfer->QueryInfoText(HTTP_QUERY_CONTENT_DISPOSITION, text));
    EXPECT_EQ(number, 7u);
    EXPECT_EQ(text, "untouched");

    const ComPtr<FakeBinding> binding = bindingFor(transfer.get());
    // More than 32 bits can hold (at most 4294967295), so a length cut to a DWORD on its way would
    // fail the comparison below.
    binding->numberHeaders[HTTP_QUERY_CONTENT_LENGTH] = 5000000000;
    binding->textHeaders[HTTP_QUERY_CONTENT_DISPOSITION] = "attachment; filename=\"a b.zip\"";
    binding->start();
    EXPECT_TRUE(transfer->QueryInfoNumber(HTTP_QUERY_CONTENT_LENGTH, number));
    EXPECT_EQ(number, 5000000000u);
    EXPECT_TRUE(transfer->QueryInfoText(HTTP_QUERY_CONTENT_DISPOSITION, text));
    EXPECT_EQ(text, "attachment; filename=\"a b.zip\"");
    // An absent header is not answered.
    EXPECT_FALSE(transfer->QueryInfoNumber(HTTP_QUERY_CONTENT_RANGE, number));
    EXPECT_FALSE(transfer->QueryInfoText(HTTP_QUERY_ACCEPT_RANGES, text));

    // A binding that is not HTTP answers nothing and leaves the values alone.
    binding->answersHttpInfo = false;
    // New values replace the answers of the earlier queries, so a failed query that wrote the old
    // answer again would be noticed.
    number = 9;
    text = "kept";
    EXPECT_FALSE(transfer->QueryInfoNumber(HTTP_QUERY_CONTENT_LENGTH, number));
    EXPECT_FALSE(transfer->QueryInfoText(HTTP_QUERY_CONTENT_DISPOSITION, text));
    EXPECT_EQ(number, 9u);
    EXPECT_EQ(text, "kept");
    binding->finish(S_OK);
}

TEST_F(TransferCallbacks, DataHandlerSeesZeroTerminatedChunksAndMayKeepThemOut)
{
    Running running = startRunning();
    QList<quint64> lengths;
    // The handler runs twice for each delivery, first with the chunk and then with length 0, hence
    // 6, 0, 6, 0. The buffer must be readable in the empty call too, since its terminator is
    // checked there.
    downloader->OnData = [&](TBSCB*, char*& buffer, quint64& length) {
        lengths << length;
        EXPECT_EQ(buffer[length], '\0');
        // Building the QByteArray from the bare pointer relies on the terminating zero. Setting
        // the length to 0 keeps the chunk out of the stored data.
        if (QByteArray(buffer) == "secret")
            length = 0;
    };
    running.binding->deliver("public");
    running.binding->deliver("secret");
    EXPECT_EQ(lengths, (QList<quint64>{6, 0, 6, 0}));
    // Bytes read counts what arrived, not what was kept: 6 + 6 = 12, although the stream holds
    // only the 6 bytes of "public".
    EXPECT_EQ(running.transfer->bytesRead(), 12u);
    EXPECT_EQ(running.transfer->memoryStream()->data(), "public");
    running.binding->finish(S_OK);
}

TEST_F(TransferCallbacks, BeginningTransactionHandsOverAgentRangeAndHeaderLines)
{
    downloader->UserAgent = "Korvalink";
    downloader->Loaded();
    // Both ends are included and go into the header as they are, giving bytes=100-199, which is
    // 100 bytes.
    downloader->Range = {100, 199};
    downloader->AdditionalHeader = QStringList{"X-One: 1", ""};
    Running running = startRunning();

    LPWSTR headers = nullptr;
    EXPECT_EQ(running.transfer->BeginningTransaction(u"http://example.com/", u"", 0, &headers),
              S_OK);
    ASSERT_NE(headers, nullptr);
    EXPECT_EQ(QString::fromUtf16(headers),
              "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1) Korvalink\r\n"
              "Range: bytes=100-199\r\n"
              "X-One: 1\r\n"
              "\r\n");
    // The header block is allocated for the caller, who frees it with CoTaskMemFree.
    CoTaskMemFree(headers);

    // A handler's answer and what it leaves in the slot go to the platform.
    downloader->OnBeginningTransaction = [](TBSCB*, LPCWSTR, LPCWSTR, DWORD, LPWSTR& slot) {
        // The slot already holds the block built by the transfer. A handler that puts in its own
        // text has to free that one first, and allocate the new one with the COM task allocator,
        // because the caller frees it that way.
        CoTaskMemFree(slot);
        slot = coTaskStrDupUtf8("X-Mine: 1\r\n");
        return E_ABORT;
    };
    EXPECT_EQ(running.transfer->BeginningTransaction(u"http://example.com/", u"", 0, &headers),
              E_ABORT);
    EXPECT_EQ(QString::fromUtf16(headers), "X-Mine: 1\r\n");
    CoTaskMemFree(headers);
    running.binding->finish(E_ABORT);
}

TEST_F(TransferCallbacks, SecurityProblemIsReportedAndRefusedWithoutHandler)
{
    Running running = startRunning();
    // Drops the events of the start, so the list below holds only what the security problem
    // causes.
    log.lines.clear();
    EXPECT_EQ(running.transfer->OnSecurityProblem(ERROR_INTERNET_INVALID_CA), E_ABORT);
    // Reported, but the transfer runs until its binding stops.
    EXPECT_EQ(log.lines, (QStringList{"busy 1", "error " + ResultCodeToText(12045), "respond ",
                                      "status Ошибка загрузки", "progress 12045 Проблема защиты"}));

    // With a handler set, its answer is returned as it is: the date problem is let through with
    // S_OK and the name problem is refused with E_ABORT.
    downloader->OnSecurityProblem = [](TBSCB*, DWORD problem) {
        return problem == ERROR_INTERNET_SEC_CERT_DATE_INVALID ? S_OK : E_ABORT;
    };
    EXPECT_EQ(running.transfer->OnSecurityProblem(ERROR_INTERNET_SEC_CERT_DATE_INVALID), S_OK);
    EXPECT_EQ(running.transfer->OnSecurityProblem(ERROR_INTERNET_SEC_CERT_CN_INVALID), E_ABORT);
    running.binding->finish(S_OK);
}

// The time-out counts from the start of the transfer and of each request, and
// every data notification starts it over. It never ends the binding: the data
// still arriving is kept, and only the result says the transfer timed out.
TEST_F(TransferTimeOut, PauseLongerThanTheTimeOutFailsTheTransferWithAllItsData)
{
    // clang-format off
    const struct {
        const char* what;
        qint32 timeOut;
        qint64 silenceMs;  // after the request begins, before the first data
        bool requestAgain; // a new request (a redirect) begins after the silence
        qint64 pauseMs;    // between data notifications
        HRESULT result;
    } cases[] = {
        {"silence before the data",        200,  300, false,  100, INET_E_CONNECTION_TIMEOUT},
        {"pause between the data",         200,    0, false,  300, INET_E_CONNECTION_TIMEOUT},
        {"data in time starts it over",    300,  250, false,  250, S_OK},
        {"a new request clears it",        200,  300, true,   100, S_OK},
        {"TimeOut 0 never times out",        0, 5000, false, 5000, S_OK},
    };
    // clang-format on
    const auto beginRequest = [](TBSCB* transfer) {
        LPWSTR headers = nullptr;
        transfer->BeginningTransaction(u"http://example.com/", u"", 0, &headers);
        CoTaskMemFree(headers);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the transfer starts, since the time-out already counts from there.
        downloader->TimeOut = c.timeOut;
        Running running = startRunning();
        beginRequest(running.transfer.get());
        // In the first row 300 ms pass against a time-out of 200, so the transfer has timed out
        // before any data comes. In the third, 250 ms stay below 300.
        clock->advance(c.silenceMs);
        // The fourth row has run past its 200 ms by now, and the new request takes the time-out
        // back, so it ends with S_OK.
        if (c.requestAgain)
            beginRequest(running.transfer.get());
        for (const char* chunk : {"a", "b", "c", "d"}) {
            EXPECT_EQ(running.binding->deliver(chunk), S_OK);
            // The third row lasts 250 + 4 * 250 = 1250 ms in all, far beyond its 300, yet passes
            // because no single gap reaches the limit. The second row fails at its first pause,
            // 300 ms against 200.
            clock->advance(c.pauseMs);
        }
        // Data arriving late does not take a time-out back: in the first row the chunks come 100
        // ms apart, within the limit, and the transfer still counts as timed out.
        EXPECT_EQ(running.transfer->timedOut(), c.result != S_OK);
        EXPECT_EQ(running.binding->abortCount, 0);

        // The binding ends with S_OK in every row, so a time-out result seen below was put in its
        // place by the transfer.
        running.binding->finish(S_OK);
        EXPECT_EQ(log.lastResult, c.result);
        EXPECT_EQ(log.completedData, "abcd");
        const bool completed = c.result == S_OK;
        EXPECT_EQ(running.transfer->state(),
                  completed ? TransferState::Completed : TransferState::Failed);
        EXPECT_EQ(log.lastProgress.statusTextW, completed ? "Готово" : "Error");
        EXPECT_EQ(log.lastProgress.status,
                  completed ? QString("Завершено") : ResultCodeToText(c.result));
        // The time-out ends with the transfer.
        clock->advance(c.timeOut + 1000);
        // A completed transfer must not time out afterwards, though the clock has moved a full
        // second past the limit; one that timed out keeps its mark.
        EXPECT_EQ(running.transfer->timedOut(), !completed);
    }
}

} // namespace
