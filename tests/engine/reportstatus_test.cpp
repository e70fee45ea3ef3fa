#include "transferfixture.h"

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

TEST_F(ReportStatusTest, CodeRangeDecidesWhichTextEventsAreRaised)
{
    const ComPtr<TBSCB> transfer = start();
    const QString failed = "status Ошибка загрузки";
    // clang-format off
    const struct {
        HRESULT code;
        QStringList texts; // between "busy 0" and the progress line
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
        const QStringList expected =
            QStringList{"busy 0"} + c.texts +
            QStringList{QStringLiteral("progress %1 S").arg(static_cast<ULONG>(c.code))};
        EXPECT_EQ(log.lines, expected);
    }
}

TEST_F(ReportStatusTest, ErrorCodeWithoutErrorHandlerRaisesOnlyBusyAndProgress)
{
    const ComPtr<TBSCB> transfer = start();
    downloader->OnErrorText = nullptr;
    log.lines.clear();
    transfer->ReportStatus(INET_E_CANNOT_CONNECT, false, 0, 0, "W", "", "", "", "", "S");
    EXPECT_EQ(log.lines, (QStringList{"busy 0", "progress 2148270084 S"}));
}

TEST_F(ReportStatusTest, EveryReportSetsBusyAndPassesItsArgumentsToProgress)
{
    const ComPtr<TBSCB> transfer = start();
    log.lines.clear();
    transfer->ReportStatus(99, false, 0, 0, "", "", "", "", "", "");
    transfer->ReportStatus(99, false, 0, 0, "", "", "", "", "", "");
    EXPECT_EQ(log.linesStartingWith("busy"), (QStringList{"busy 0", "busy 0"}));
    EXPECT_FALSE(downloader->busy());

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

} // namespace
