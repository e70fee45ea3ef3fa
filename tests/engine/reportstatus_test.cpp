/*
 * Checks which component events a transfer's status reports raise, and how long the component
 * counts as busy. Tests start one or more transfers, drive them through ReportStatus, their
 * bindings or Stop, and compare the lines gathered in the log. Starting a transfer already raises
 * events, so a test that compares exact lines after that clears the log first. A report and the
 * end of a transfer are separate things: reporting even E_ABORT leaves the component busy until
 * the transfer itself ends.
 */
#include "transferfixture.h"

#include <functional>

#include <gtest/gtest.h>

using namespace korva;
using namespace korva::test;

namespace
{

using ReportStatusTest = TransferTest;

TEST_F(ReportStatusTest, ConstructionReportsPreparationAndMakesTheComponentBusy)
{
    const ComPtr<TBSCB> transfer = start();
    EXPECT_EQ(log.lines,
              (QStringList{"busy 1", "status OK", "respond OK", "progress 0 Подготовка..."}));
    EXPECT_TRUE(downloader->busy());
    EXPECT_EQ(log.lastProgress.statusTextW, "Подготовка...");
    EXPECT_EQ(log.lastProgress.figures, QStringList(4, QString()));
    EXPECT_EQ(transfer->state(), TransferState::Created);
    EXPECT_TRUE(downloader->bscbList().contains(transfer.get()));
}

// The table sits on the edges of the ranges: 505 still raises a response text and 506 none, 12000
// is silent and 12001 is an error, and likewise -10000 and -10001. Code 0 raises both a status and
// a response text. An error code raises three events, with the error text first.
TEST_F(ReportStatusTest, CodeRangeDecidesWhichTextEventsAreRaised)
{
    const ComPtr<TBSCB> transfer = start();
    const QString failed = "status Ошибка загрузки";
    // clang-format off
    const struct {
        HRESULT code;
        QStringList texts; // between "busy 1" and the progress line
    } cases[] = {
        {0,       {"status OK", "respond OK"}},
        {5,       {"status Скачивание данных..."}},
        {98,      {"status Unknown Bindstatus: 98"}},
        {99,      {}},
        {100,     {"respond Continue"}},
        {404,     {"respond Не найдено"}},
        {505,     {"respond HTTP Version Not Supported"}},
        {506,     {}},
        {12000,   {}},
        {12001,   {"error Ошибка: 12001 ", "respond ", failed}},
        {12045,   {"error " + ResultCodeToText(12045), "respond ", failed}},
        {-10000,  {}},
        {-10001,  {"error Ошибка: -10001 ", "respond ", failed}},
        {E_ABORT, {"error Cancelled ...", "respond ", failed}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        log.lines.clear();
        transfer->ReportStatus(c.code, false, 0, 0, "W", "", "", "", "", "S");
        // The transfer has not ended: the component stays busy.
        const QStringList expected =
            QStringList{"busy 1"} + c.texts +
            QStringList{QStringLiteral("progress %1 S").arg(static_cast<ULONG>(c.code))};
        // The code is signed in the table but printed unsigned in the progress line, so -10001 is
        // expected as 4294957295.
        EXPECT_EQ(log.lines, expected);
    }
}

TEST_F(ReportStatusTest, ErrorCodeWithoutErrorHandlerRaisesOnlyBusyAndProgress)
{
    const ComPtr<TBSCB> transfer = start();
    downloader->OnErrorText = nullptr;
    log.lines.clear();
    transfer->ReportStatus(INET_E_CANNOT_CONNECT, false, 0, 0, "W", "", "", "", "", "S");
    // Without the handler the response and failure texts disappear as well, not just the error
    // text. The number is INET_E_CANNOT_CONNECT, 0x800C0004, as an unsigned decimal.
    EXPECT_EQ(log.lines, (QStringList{"busy 1", "progress 2148270084 S"}));
}

TEST_F(ReportStatusTest, EveryReportRaisesTheBusyStateAndPassesItsArgumentsToProgress)
{
    const ComPtr<TBSCB> transfer = start();
    log.lines.clear();
    transfer->ReportStatus(99, false, 0, 0, "", "", "", "", "", "");
    transfer->ReportStatus(99, false, 0, 0, "", "", "", "", "", "");
    // Two identical reports raise the event twice: the busy state is announced with each report,
    // not only when it changes.
    EXPECT_EQ(log.linesStartingWith("busy"), (QStringList{"busy 1", "busy 1"}));

    // Both sizes exceed 4294967295, so a cut to 32 bits anywhere on the way to the progress event
    // would show.
    transfer->ReportStatus(E_ABORT, true, 5000000000, 6000000000, "wide", "1", "2", "3", "4",
                           "status");
    EXPECT_TRUE(downloader->busy());
    EXPECT_EQ(log.lastProgress.progress, 5000000000u);
    EXPECT_EQ(log.lastProgress.progressMax, 6000000000u);
    EXPECT_EQ(log.lastProgress.statusCode, 0x80004004u);
    EXPECT_EQ(log.lastProgress.statusTextW, "wide");
    EXPECT_EQ(log.lastProgress.figures, (QStringList{"1", "2", "3", "4"}));
    EXPECT_EQ(log.lastProgress.status, "status");
}

// The component is busy while any transfer runs, from its construction report
// to its final one, however each ends; every report raises the busy state.
TEST_F(ReportStatusTest, BusyLastsUntilTheLastRunningTransferEnds)
{
    const QString second = "http://example.com/second";
    // clang-format off
    const struct {
        const char* what;
        // Each function must bring its transfer to its end before returning, or the checks for an
        // idle component after the first one finishes would fail.
        std::function<void()> run; // a second transfer from its start to its end
    } cases[] = {
        {"completes",     [&] { startRunning(second).binding->finish(S_OK); }},
        {"fails",         [&] { startRunning(second).binding->finish(INET_E_CANNOT_CONNECT); }},
        {"start fails",   [&] { platform.validResult = INET_E_INVALID_URL;
                                start(second);
                                platform.validResult = S_OK; }},
        {"refused, then its binding stops", [&] {
             Running r = startRunning(second);
             // The refusal is returned to the caller, but the binding still has to finish, and the
             // transfer counts as running until it does.
             EXPECT_EQ(r.transfer->OnSecurityProblem(ERROR_INTERNET_INVALID_CA), E_ABORT);
             EXPECT_TRUE(downloader->busy()) << "reported, but its binding has not stopped";
             r.binding->finish(E_ABORT); }},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Runs throughout the case and is therefore what keeps the component busy once the second
        // transfer has ended.
        Running first = startRunning("http://example.com/first");
        log.lines.clear();
        c.run();
        EXPECT_TRUE(downloader->busy());
        // At least the construction report and the final one of the second transfer.
        EXPECT_GE(log.linesStartingWith("busy").size(), 2);
        EXPECT_FALSE(log.linesStartingWith("busy").contains("busy 0"));

        log.lines.clear();
        first.binding->finish(S_OK);
        EXPECT_EQ(log.linesStartingWith("busy"), QStringList{"busy 0"});
        EXPECT_FALSE(downloader->busy());
    }
}

// Stop ends every running transfer, not a listed one whose start failed.
TEST_F(ReportStatusTest, StopEndsEveryRunningTransferAndLeavesTheComponentIdle)
{
    Running first = startRunning("http://example.com/first");
    platform.validResult = INET_E_INVALID_URL;
    // Held so that the failed transfer stays alive during Stop; the count of 3 below shows that it
    // is listed beside the two running ones.
    const ComPtr<TBSCB> failed = start("http://example.com/bad");
    platform.validResult = S_OK;
    Running second = startRunning("http://example.com/second");
    ASSERT_EQ(downloader->bscbList().count(), 3);
    log.lines.clear();

    downloader->Stop();
    EXPECT_EQ(first.binding->abortCount, 1);
    EXPECT_EQ(second.binding->abortCount, 1);
    // Two lines for three listed transfers: the failed one is not reported again. 2147500036 is
    // E_ABORT, 0x80004004, unsigned.
    EXPECT_EQ(log.linesStartingWith("progress"),
              QStringList(2, QStringLiteral("progress 2147500036 Отменено")));
    // When the first transfer is stopped the other still runs, hence busy 1; the second stop
    // leaves none running.
    EXPECT_EQ(log.linesStartingWith("busy"), (QStringList{"busy 1", "busy 0"}));
    EXPECT_FALSE(downloader->busy());
    // The bindings confirm the abort only after Stop has reported it. These late ends must neither
    // make the component busy again nor raise the number of completions above two.
    first.binding->finish(E_ABORT);
    second.binding->finish(E_ABORT);
    EXPECT_FALSE(downloader->busy());
    EXPECT_EQ(log.completions, 2);
}

} // namespace
