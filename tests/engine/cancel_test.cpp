/*
 * Drives single transfers by hand through a fake binding to check how they react when the
 * downloader is stopped: while running, before the binding is handed over, inside a data handler
 * and during the preparation report. The stop request is held by the downloader, so it reaches its
 * transfers through the cancel check in their callbacks until another transfer is started. Each
 * check compares the callback's answer, the binding's abort count and the lines collected in the
 * log. Clearing the log after Stop leaves only what the later callbacks report.
 */
#include "transferfixture.h"

#include <functional>

#include <gtest/gtest.h>

using namespace korva;
using namespace korva::test;

namespace
{

using CancelTest = TransferTest;

// The number is E_ABORT, 0x80004004, printed as an unsigned value; the same code printed as signed
// is the -2147467260 in the completion line below.
const QString cancelledLine = "progress 2147500036 Отменено";

TEST_F(CancelTest, EveryCheckingCallbackAbortsAndAnswersItsCancelAnswer)
{
    Running running = startRunning();
    TBSCB* transfer = running.transfer.get();
    // Stop itself ends the running transfer at once.
    downloader->Stop();
    EXPECT_EQ(running.binding->abortCount, 1);

    // The -7 is a marker: if it is still there after the calls, the slot was never written. The
    // null pointers below serve the same end.
    LONG priority = -7;
    LPWSTR headers = nullptr;
    LPWSTR user = nullptr;
    LPWSTR password = nullptr;
    HWND window = nullptr;
    // clang-format off
    const struct {
        const char* callback;
        std::function<HRESULT()> call;
        HRESULT answer;
    } cases[] = {
        {"GetPriority",          [&] { return transfer->GetPriority(&priority); },                                 E_ABORT},
        {"OnProgress",           [&] { return transfer->OnProgress(1, 2, BINDSTATUS_DOWNLOADINGDATA, nullptr); },  E_ABORT},
        {"OnDataAvailable",      [&] { return running.binding->deliver("data"); },                                 E_ABORT},
        {"BeginningTransaction", [&] { return transfer->BeginningTransaction(u"http://x/", u"", 0, &headers); },   E_ABORT},
        {"OnResponse",           [&] { return transfer->OnResponse(200, u"", u"", nullptr); },                     E_ABORT},
        {"Authenticate",         [&] { return transfer->Authenticate(&window, &user, &password); },                S_OK},
        {"CheckCancel",          [&] { return transfer->CheckCancel(); },                                          E_ABORT},
    };
    // clang-format on
    int aborts = 1;
    // Stop already caused one abort and each row adds exactly one, so the seven rows end at a
    // count of 8. Authenticate aborts as well, although it answers S_OK.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.callback);
        log.lines.clear();
        EXPECT_EQ(c.call(), c.answer);
        EXPECT_EQ(running.binding->abortCount, ++aborts);
        EXPECT_EQ(log.lines.last(), cancelledLine);
        EXPECT_TRUE(log.lines.contains("error Cancelled ..."));
    }
    // Nothing else happened: output slots and the priority stay as they were.
    EXPECT_EQ(priority, -7);
    EXPECT_EQ(headers, nullptr);
    EXPECT_EQ(user, nullptr);
    EXPECT_EQ(password, nullptr);
    // The rows above delivered four bytes and reported a 200, yet neither is recorded: a cancelled
    // callback leaves before doing its own work.
    EXPECT_EQ(transfer->bytesRead(), 0u);
    EXPECT_EQ(transfer->responseCode(), 0u);
    EXPECT_EQ(log.completions, 0);

    // The platform then ends the binding: the failure report and the completion.
    log.lines.clear();
    EXPECT_EQ(running.binding->finish(E_ABORT), S_OK);
    EXPECT_EQ(log.lines,
              (QStringList{"busy 0", "error Cancelled ...", "respond ", "status Ошибка загрузки",
                           "progress 2147500036 Cancelled ...", "complete -2147467260"}));
    EXPECT_EQ(transfer->state(), TransferState::Failed);
}

TEST_F(CancelTest, CallbacksWithoutCancelCheckAnswerNormallyAfterStop)
{
    Running running = startRunning();
    TBSCB* transfer = running.transfer.get();
    downloader->Stop();
    const int abortsByStop = running.binding->abortCount;
    log.lines.clear();

    DWORD flags = 0;
    BINDINFO bindInfo{};
    EXPECT_EQ(transfer->GetBindInfo(&flags, &bindInfo), S_OK);
    ReleaseBindInfo(&bindInfo);
    HWND window = nullptr;
    EXPECT_EQ(transfer->GetWindow(IID_IHttpSecurity, &window), S_OK);
    EXPECT_EQ(transfer->OnLowResource(0), S_OK);
    EXPECT_EQ(transfer->OnObjectAvailable(IID_IUnknown, nullptr), S_OK);
    EXPECT_EQ(running.binding->abortCount, abortsByStop);
    EXPECT_TRUE(log.lines.isEmpty());
    running.binding->finish(E_ABORT);
}

TEST_F(CancelTest, StopBeforeTheBindingIsHandedOverCancelsWithoutAbort)
{
    // Unlike startRunning, start leaves the binding unstarted, so Stop finds nothing to abort. The
    // call of binding->start() below is what offers the binding to the transfer.
    const ComPtr<TBSCB> transfer = start();
    const ComPtr<FakeBinding> binding = bindingFor(transfer.get());
    downloader->Stop();
    log.lines.clear();

    // The binding is refused and not kept, so later cancellations abort nothing.
    EXPECT_EQ(binding->start(), E_FAIL);
    EXPECT_EQ(log.lines.last(), cancelledLine);
    EXPECT_EQ(transfer->CheckCancel(), E_ABORT);
    EXPECT_EQ(binding->abortCount, 0);
    EXPECT_EQ(transfer->state(), TransferState::Created);
    binding->finish(E_FAIL);
}

TEST_F(CancelTest, StartDownloadClearsTheStopRequestForEveryTransfer)
{
    Running first = startRunning();
    downloader->Stop();
    EXPECT_EQ(first.transfer->CheckCancel(), E_ABORT);

    Running second = startRunning("http://example.com/second");
    EXPECT_FALSE(downloader->stopRequested());
    EXPECT_EQ(second.transfer->CheckCancel(), S_OK);
    // The transfer started before the stop no longer sees it either.
    EXPECT_EQ(first.transfer->CheckCancel(), S_OK);
    EXPECT_EQ(first.binding->deliver("abc"), S_OK);
    first.binding->finish(S_OK);
    second.binding->finish(S_OK);
    EXPECT_EQ(log.completions, 2);
}

TEST_F(CancelTest, StopInsideAHandlerEndsTheTransferAtOnce)
{
    Running running = startRunning();
    // The closing chunk comes with length 0, so the guard lets only a chunk with data call Stop.
    downloader->OnData = [this](TBSCB*, char*&, quint64& length) {
        if (length > 0)
            downloader->Stop();
    };
    // The stop comes from inside this delivery, so it still answers S_OK while the binding is
    // already aborted; the next delivery gets E_ABORT.
    EXPECT_EQ(running.binding->deliver("first"), S_OK);
    EXPECT_EQ(running.binding->abortCount, 1);
    // A callback that still comes aborts again.
    EXPECT_EQ(running.binding->deliver("second"), E_ABORT);
    EXPECT_EQ(running.binding->abortCount, 2);
    running.binding->finish(E_ABORT);
    EXPECT_EQ(log.lastResult, E_ABORT);
    EXPECT_EQ(log.completedData, "first");
}

TEST_F(CancelTest, StopDuringThePreparationReportSkipsTheBindingStart)
{
    downloader->OnStatusText = [this](TBSCB*, const QString&) { downloader->Stop(); };
    const ComPtr<TBSCB> transfer = start();
    EXPECT_EQ(platform.monikersCreated, 0);
    EXPECT_EQ(log.lines.last(), cancelledLine);
    EXPECT_FALSE(downloader->busy());
    EXPECT_EQ(log.completions, 0);
}

} // namespace
