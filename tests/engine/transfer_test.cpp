#include "transferfixture.h"

#include <QBuffer>
#include <functional>

#include <gtest/gtest.h>

using namespace korva;
using namespace korva::test;

namespace
{

using TransferStart = TransferTest;
using TransferCompletion = TransferTest;
using TransferCallbacks = TransferTest;
using TransferTimeOut = TransferTest;

TEST_F(TransferStart, FailedStartsReportWithoutCompletion)
{
    const struct {
        const char* what;
        std::function<void(FakePlatform&)> fail;
        HRESULT code;
        QString statusTextW;
        QString status;
    } cases[] = {
        {"moniker", [](FakePlatform& p) { p.monikerResult = E_OUTOFMEMORY; }, E_OUTOFMEMORY,
         "Error creating Moniker.", "Error creating Moniker."},
        {"bind context", [](FakePlatform& p) { p.bindCtxResult = E_FAIL; }, E_FAIL,
         "Error creating Async Bind.", "Error creating Async Bind."},
        {"address check", [](FakePlatform& p) { p.validResult = INET_E_INVALID_URL; }, MK_E_SYNTAX,
         "Ошибка в синтаксисе.", "Ошибка в синтаксисе."},
        {"bind call", [](FakePlatform& p) { p.bindResult = INET_E_UNKNOWN_PROTOCOL; }, MK_E_SYNTAX,
         "Ошибка при скачивании", "Ошибка! Невозможно скачать файл"},
    };
    for (const auto& c : cases) {
        platform = FakePlatform{};
        downloader->setUrlMonServices(platform.services());
        c.fail(platform);
        log.lines.clear();

        const ComPtr<TBSCB> transfer = start();
        EXPECT_EQ(log.lastProgress.statusCode, static_cast<ULONG>(c.code)) << c.what;
        EXPECT_EQ(log.lastProgress.statusTextW, c.statusTextW) << c.what;
        EXPECT_EQ(log.lastProgress.status, c.status) << c.what;
        EXPECT_EQ(log.lastProgress.figures, QStringList(4, "0")) << c.what;
        EXPECT_TRUE(log.lines.contains("error " + ResultCodeToText(c.code))) << c.what;
        EXPECT_FALSE(downloader->busy()) << c.what;
        EXPECT_EQ(transfer->state(), TransferState::Created) << c.what;
        // An asynchronous transfer stays listed until the component goes.
        EXPECT_TRUE(downloader->bscbList().contains(transfer.get())) << c.what;
    }
    EXPECT_EQ(log.completions, 0);
    EXPECT_EQ(platform.bindCalls, 1);

    // Nothing is left behind: the bind contexts of the failed starts no longer
    // hold their transfers.
    downloader.reset();
    EXPECT_EQ(TBSCB::liveCount(), transfersBefore);
    EXPECT_EQ(FakeRefCount::alive(), fakesBefore);
}

TEST_F(TransferCompletion, WithoutFileNameDataIsKeptInMemory)
{
    Running running = startRunning("http://example.com/dir/");
    EXPECT_EQ(running.transfer->state(), TransferState::BindingAccepted);
    EXPECT_TRUE(running.transfer->info().FileName.isEmpty());
    running.binding->deliver("hello ");
    running.binding->deliver("world");
    log.lines.clear();

    EXPECT_EQ(running.binding->finish(S_OK), S_OK);
    EXPECT_EQ(log.lines, (QStringList{"busy 0", "status OK", "respond OK", "progress 0 Завершено",
                                      "complete 0"}));
    EXPECT_EQ(log.lastProgress.statusTextW, "Готово");
    EXPECT_EQ(log.completedData, "hello world");
    EXPECT_EQ(running.transfer->state(), TransferState::Completed);
    EXPECT_EQ(running.transfer->bytesRead(), 0u); // cleared with the binding
    EXPECT_FALSE(downloader->bscbList().contains(running.transfer.get()));
    EXPECT_FALSE(downloader->busy());
}

TEST_F(TransferCompletion, StreamMethodKeepsDataOfAFileNamedAddressInMemory)
{
    const ComPtr<TBSCB> transfer = start("http://example.com/dir/a.zip?x=1");
    EXPECT_EQ(transfer->info().FileName, "a.zip");
    EXPECT_EQ(transfer->memoryStream(), nullptr);

    const ComPtr<FakeBinding> binding = bindingFor(transfer.get());
    binding->start();
    EXPECT_TRUE(transfer->info().FileName.isEmpty());
    ASSERT_NE(transfer->memoryStream(), nullptr);
    binding->deliver("zip bytes");
    binding->finish(S_OK);
    EXPECT_EQ(log.lastProgress.status, "Завершено");
    EXPECT_TRUE(log.completedWithStream);
    EXPECT_EQ(log.completedData, "zip bytes");
}

TEST_F(TransferCompletion, WithFileNameReportsLoadingCompleteAndNoStream)
{
    downloader->DownloadMethod = TDownloadMethod::dlFile;
    Running running = startRunning("http://example.com/dir/a.zip");
    EXPECT_EQ(running.transfer->info().FileName, "a.zip");
    running.binding->finish(S_OK);
    EXPECT_EQ(log.lastProgress.status, "Загрузка завершена");
    EXPECT_EQ(log.lastProgress.statusTextW, "Готово");
    EXPECT_EQ(log.lastResult, S_OK);
    EXPECT_FALSE(log.completedWithStream);
}

TEST_F(TransferCompletion, FileMethodNamesAPathWithoutDotAtBindingStart)
{
    downloader->DownloadMethod = TDownloadMethod::dlBoth;
    const ComPtr<TBSCB> transfer = start("http://example.com/files/setup");
    EXPECT_TRUE(transfer->info().FileName.isEmpty());
    EXPECT_NE(transfer->memoryStream(), nullptr);
    const ComPtr<FakeBinding> binding = bindingFor(transfer.get());
    binding->start();
    EXPECT_EQ(transfer->info().FileName, "index.html");
    EXPECT_EQ(transfer->FullFileName(), "index.html");
    binding->finish(S_OK);
}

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
        seen = sender;
        EXPECT_FALSE(cancel);
        sender = nullptr; // changes nothing else
        cancel = true;
    };
    const ComPtr<TBSCB> transfer = start();
    const ComPtr<FakeBinding> binding = bindingFor(transfer.get());
    EXPECT_EQ(binding->start(), E_FAIL);
    EXPECT_EQ(seen, transfer.get());
    EXPECT_EQ(transfer->state(), TransferState::Created);
    binding->finish(E_FAIL);
    EXPECT_EQ(log.lastResult, E_FAIL);
}

TEST_F(TransferCallbacks, AnswersItsFourInterfacesAndIUnknownOnly)
{
    const ComPtr<TBSCB> transfer = start();
    const struct {
        const IID* iid;
        HRESULT answer;
    } cases[] = {
        {&IID_IUnknown, S_OK},
        {&IID_IHttpSecurity, S_OK},
        {&IID_IAuthenticate, S_OK},
        {&IID_IHttpNegotiate, S_OK},
        {&IID_IBindStatusCallback, S_OK},
        {&IID_IWindowForBindingUI, E_NOINTERFACE},
        {&IID_IStream, E_NOINTERFACE},
        {&IID_IBinding, E_NOINTERFACE},
    };
    for (const auto& c : cases) {
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(transfer->QueryInterface(*c.iid, &object), c.answer);
        if (c.answer == S_OK)
            static_cast<IUnknown*>(object)->Release();
        else
            EXPECT_EQ(object, nullptr);
    }
    void* unknown = nullptr;
    void* security = nullptr;
    transfer->QueryInterface(IID_IUnknown, &unknown);
    transfer->QueryInterface(IID_IHttpSecurity, &security);
    EXPECT_EQ(unknown, security);
    static_cast<IUnknown*>(unknown)->Release();
    static_cast<IUnknown*>(security)->Release();
}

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
    downloader->OnData = [&](TBSCB*, char*& buffer, quint64& length) {
        lengths << length;
        EXPECT_EQ(buffer[length], '\0');
        if (QByteArray(buffer) == "secret")
            length = 0;
    };
    running.binding->deliver("public");
    running.binding->deliver("secret");
    EXPECT_EQ(lengths, (QList<quint64>{6, 0, 6, 0}));
    EXPECT_EQ(running.transfer->bytesRead(), 12u);
    EXPECT_EQ(running.transfer->memoryStream()->data(), "public");
    running.binding->finish(S_OK);
}

TEST_F(TransferCallbacks, ProgressRaisesTheStatusTextAndMarksARedirect)
{
    Running running = startRunning();
    log.lines.clear();
    EXPECT_EQ(running.transfer->OnProgress(10, 20, BINDSTATUS_CONNECTING, u"host"), S_OK);
    EXPECT_EQ(running.transfer->OnProgress(0, 0, 40, nullptr), S_OK);
    EXPECT_EQ(log.lines, (QStringList{"status Соединение...", "progress 2 Соединение...",
                                      "progress 40 Unknown Bindstatus: 40"}));
    EXPECT_FALSE(running.transfer->redirected());

    running.transfer->OnProgress(0, 0, BINDSTATUS_REDIRECTING, u"http://example.com/moved");
    EXPECT_TRUE(running.transfer->redirected());
    DWORD flags = 0;
    BINDINFO bindInfo{};
    downloader->setMethod(TBindVerbOption::Post); // not seen by the running transfer
    EXPECT_EQ(running.transfer->GetBindInfo(&flags, &bindInfo), S_OK);
    EXPECT_EQ(flags, 0xB3u);
    EXPECT_EQ(bindInfo.dwBindVerb, BINDVERB_GET);
    EXPECT_EQ(bindInfo.cbSize, sizeof(BINDINFO));
    ReleaseBindInfo(&bindInfo);
    running.binding->finish(S_OK);
}

TEST_F(TransferCallbacks, BeginningTransactionHandsOverAgentRangeAndHeaderLines)
{
    downloader->UserAgent = "Korvalink";
    downloader->Loaded();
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
    CoTaskMemFree(headers);

    // A handler's answer and what it leaves in the slot go to the platform.
    downloader->OnBeginningTransaction = [](TBSCB*, LPCWSTR, LPCWSTR, DWORD, LPWSTR& slot) {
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

TEST_F(TransferCallbacks, AuthenticateHandsOverCopiesOfTheCredentials)
{
    downloader->UserName = "user";
    Running running = startRunning();
    HWND window = reinterpret_cast<HWND>(0x1234);
    LPWSTR user = nullptr;
    LPWSTR password = reinterpret_cast<LPWSTR>(0x1);
    EXPECT_EQ(running.transfer->Authenticate(&window, &user, &password), S_OK);
    EXPECT_EQ(QString::fromUtf16(user), "user");
    EXPECT_EQ(password, nullptr); // empty password: no string
    EXPECT_EQ(window, reinterpret_cast<HWND>(0x1234));
    CoTaskMemFree(user);
    running.binding->finish(S_OK);
}

TEST_F(TransferCallbacks, SecurityProblemIsReportedAndRefusedWithoutHandler)
{
    Running running = startRunning();
    log.lines.clear();
    EXPECT_EQ(running.transfer->OnSecurityProblem(ERROR_INTERNET_INVALID_CA), E_ABORT);
    EXPECT_EQ(log.lines, (QStringList{"busy 0", "error " + ResultCodeToText(12045), "respond ",
                                      "status Ошибка загрузки", "progress 12045 Проблема защиты"}));

    downloader->OnSecurityProblem = [](TBSCB*, DWORD problem) {
        return problem == ERROR_INTERNET_SEC_CERT_DATE_INVALID ? S_OK : E_ABORT;
    };
    EXPECT_EQ(running.transfer->OnSecurityProblem(ERROR_INTERNET_SEC_CERT_DATE_INVALID), S_OK);
    EXPECT_EQ(running.transfer->OnSecurityProblem(ERROR_INTERNET_SEC_CERT_CN_INVALID), E_ABORT);
    running.binding->finish(S_OK);
}

TEST_F(TransferTimeOut, PauseLongerThanTheTimeOutEndsTheTransferFailed)
{
    const struct {
        qint32 timeOut;
        HRESULT result;
    } cases[] = {
        {200, INET_E_CONNECTION_TIMEOUT},
        {0, S_OK},
    };
    for (const auto& c : cases) {
        downloader->TimeOut = c.timeOut;
        Running running = startRunning();
        LPWSTR headers = nullptr;
        running.transfer->BeginningTransaction(u"http://example.com/", u"", 0, &headers);
        CoTaskMemFree(headers);
        running.binding->deliver("a");
        runEventsFor(300);
        // The transfer goes on receiving data after the time-out.
        EXPECT_EQ(running.binding->deliver("b"), S_OK);
        EXPECT_EQ(running.transfer->timedOut(), c.result != S_OK) << c.timeOut;
        running.binding->finish(S_OK);
        EXPECT_EQ(log.lastResult, c.result) << c.timeOut;
        EXPECT_EQ(log.completedData, "ab") << c.timeOut;
        EXPECT_EQ(running.transfer->state(),
                  c.result == S_OK ? TransferState::Completed : TransferState::Failed);
    }
}

TEST_F(TransferTimeOut, DataInTimeKeepsTheTransferAlive)
{
    downloader->TimeOut = 300;
    Running running = startRunning();
    for (int i = 0; i < 8; ++i) {
        running.binding->deliver("x");
        runEventsFor(50);
    }
    running.binding->finish(S_OK);
    EXPECT_EQ(log.lastResult, S_OK);
}

} // namespace
