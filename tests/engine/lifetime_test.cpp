/*
 * Checks that transfers are freed once their last holder lets go, and not before. A running
 * transfer is held by the component's list, by the platform's binding and by the caller, and the
 * tests drop these in different orders. They measure by counting live objects against the numbers
 * taken before the test, so a leaked reference shows as a count that stays too high.
 */
#include "transferfixture.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace korva;
using namespace korva::test;

namespace
{

using TransferLifetime = TransferTest;

TEST_F(TransferLifetime, FreedOnceListPlatformAndCallerLetGoAfterCompletion)
{
    Running running = startRunning();
    running.binding->deliver("kept after the transfer");
    // A plain pointer holds no reference, so it can name the transfer in the list check below
    // without keeping it alive.
    TBSCB* const transfer = running.transfer.get();
    running.transfer.reset(); // the caller lets go first

    TMemoryStreamPtr kept;
    int aliveDuringCompletion = 0;
    // The count is taken inside the handler: with the caller's reference gone, the transfer must
    // still exist while its own completion is being reported.
    downloader->OnComplete = [&](TBSCB* sender, const TMemoryStreamPtr& stream, HRESULT) {
        aliveDuringCompletion = TBSCB::liveCount() - transfersBefore;
        EXPECT_EQ(sender->state(), TransferState::Completed);
        // The stream is shared, so the received data can be read after the transfer is freed.
        kept = stream;
    };
    running.binding->finish(S_OK);
    EXPECT_EQ(aliveDuringCompletion, 1);
    EXPECT_FALSE(downloader->bscbList().contains(transfer));

    running.binding.reset(); // the platform's last reference
    EXPECT_EQ(TBSCB::liveCount(), transfersBefore);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->data(), "kept after the transfer");
}

TEST_F(TransferLifetime, ManyDownloadsLeaveNothingBehind)
{
    // Odd rounds succeed and even ones fail, 250 of each, so both ways of ending must release
    // everything. Each round's references go when `running` leaves its scope.
    for (int i = 0; i < 500; ++i) {
        Running running = startRunning(QStringLiteral("http://example.com/%1").arg(i));
        running.binding->deliver(QByteArray(1000, 'x'));
        running.binding->finish(i % 2 ? S_OK : INET_E_DOWNLOAD_FAILURE);
    }
    EXPECT_EQ(log.completions, 500);
    EXPECT_EQ(downloader->bscbList().count(), 0);
    EXPECT_EQ(TBSCB::liveCount(), transfersBefore);
    EXPECT_EQ(FakeObject::alive(), fakesBefore);
}

TEST_F(TransferLifetime, ComponentDestroyedMidTransferDetachesIt)
{
    Running running = startRunning();
    running.binding->deliver("some");
    // Stays valid only while the binding holds the transfer; the count asserted below guards the
    // calls made through it.
    TBSCB* const transfer = running.transfer.get();
    running.transfer.reset();

    downloader.reset();
    // Destroying the component aborts the binding once. The same count is checked again after the
    // late callbacks, which must not abort it a second time.
    EXPECT_EQ(running.binding->abortCount, 1);
    // The platform still holds the transfer and goes on calling it back.
    ASSERT_EQ(TBSCB::liveCount(), transfersBefore + 1);
    EXPECT_TRUE(transfer->isDetached());
    EXPECT_EQ(transfer->download(), nullptr);

    LONG priority = 0;
    DWORD flags = 0;
    BINDINFO bindInfo{};
    // One slot serves all the calls that could hand over a string; it must still be null after
    // them, or a block would be left with no one to free it.
    LPWSTR slot = nullptr;
    HWND window = nullptr;
    EXPECT_EQ(running.binding->deliver("more"), E_ABORT);
    EXPECT_EQ(transfer->OnProgress(1, 2, BINDSTATUS_DOWNLOADINGDATA, nullptr), E_ABORT);
    EXPECT_EQ(transfer->GetPriority(&priority), E_ABORT);
    EXPECT_EQ(transfer->GetBindInfo(&flags, &bindInfo), E_ABORT);
    EXPECT_EQ(transfer->BeginningTransaction(u"", u"", 0, &slot), E_ABORT);
    EXPECT_EQ(transfer->OnResponse(200, u"", u"", &slot), E_ABORT);
    EXPECT_EQ(transfer->Authenticate(&window, &slot, &slot), E_ABORT);
    EXPECT_EQ(transfer->GetWindow(IID_IHttpSecurity, &window), E_ABORT);
    EXPECT_EQ(transfer->OnSecurityProblem(ERROR_INTERNET_INVALID_CA), E_ABORT);
    EXPECT_EQ(transfer->CheckCancel(), E_ABORT);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(running.binding->abortCount, 1);
    // The closing callback is the one that is still accepted, even though the component is gone.
    EXPECT_EQ(running.binding->finish(E_ABORT), S_OK);

    running.binding.reset();
    EXPECT_EQ(TBSCB::liveCount(), transfersBefore);
    EXPECT_EQ(FakeObject::alive(), fakesBefore);
}

TEST_F(TransferLifetime, FinishedTransferHeldByTheCallerOutlivesItsComponent)
{
    Running running = startRunning();
    running.binding->finish(S_OK);
    // With the platform's reference dropped first, the caller's is the last one when the component
    // goes.
    running.binding.reset();
    downloader.reset();
    EXPECT_TRUE(running.transfer->isDetached());
    EXPECT_EQ(running.transfer->state(), TransferState::Completed);
    running.transfer.reset();
    EXPECT_EQ(TBSCB::liveCount(), transfersBefore);
}

} // namespace
