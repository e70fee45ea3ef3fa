// Progress notifications: the figures and texts of the progress event, read
// against the test's clock.
#include "progressfigures.h"
#include "sizetext.h"
#include "transferfixture.h"

#include <gtest/gtest.h>

using namespace korva;
using namespace korva::test;
using korva::platform::FormatSettings;

namespace
{

// The ull factor makes the type 64 bits wide, which products such as 4 * GiB (4294967296) need.
constexpr quint64 GiB = 1024ull * 1024 * 1024;

// A group separator is given, yet the speed texts expected below carry none: 25000 kb/sec is
// written 25000,0.
const FormatSettings russian{",", QStringLiteral("\u00a0"), ":", "H:mm:ss", "AM", "PM", false};
const FormatSettings english{".", ",", ":", "HH:mm:ss", "AM", "PM", false};
// With AP in the pattern, hour 0 of a duration reads as 12: four seconds become 12:00:04 AM.
const FormatSettings twelveHour{".", ",", ":", "h:mm:ss AP", "AM", "PM", true};

// The size text the event carries: the process's number formats, not the
// transfer's.
QString sizeText(quint64 bytes)
{
    // Calls the same converter with the default formats instead of spelling the text out, so the
    // expectation holds whatever those formats are.
    return SizeToText(static_cast<double>(bytes), FormatSettings::userDefault());
}

// Each test starts a transfer with startAt, may let data arrive with firstData, moves the clock
// and then calls OnProgress itself. The event's figures are size, elapsed time, speed and
// remaining time, in that order.
class ProgressTest : public TransferTest
{
protected:
    // A running transfer, continuing a file at resumeOffset, that writes with
    // formats; the clock is set to its start time.
    Running startAt(quint64 resumeOffset, const FormatSettings& formats = russian)
    {
        downloader->Range.RangeBegin = static_cast<qint64>(resumeOffset);
        Running running = startRunning();
        running.transfer->setFormatSettings(formats);
        // Puts the elapsed time at zero, so a later advance(61000) shows as exactly 0:01:01.
        clock->setTime(running.transfer->startTime());
        return running;
    }

    // Delivers the first data; answers the time the transfer took for it.
    static QDateTime firstData(const Running& running)
    {
        // One byte is enough to set the data start time. It does not add to the figures: they come
        // from the counts passed to OnProgress.
        running.binding->deliver("x");
        return running.transfer->dataStartTime();
    }
};

TEST_F(ProgressTest, DownloadingDataShowsSizeSpeedAndRemainingTime)
{
    // clang-format off
    const struct {
        const char* what;
        quint64 resumeOffset;
        bool dataArrived;
        // May be 0 or negative; both must give zero speed and zero remaining time rather than a
        // division by zero or a negative figure.
        qint64 msSinceData;
        quint64 progress;
        // 0 means the total is unknown; the event then reports 100 times the count, so 2000 bytes
        // give 200000, and the remaining time is worked out from that: 198000 bytes at 1000 a
        // second, 0:03:18.
        quint64 progressMax;
        // expected
        quint64 eventMax;
        const char* speed;
        // Written as a time of day, so whole days fall away: 90000 s is 25 hours and shows as
        // 1:00:00.
        const char* remaining;
    } cases[] = {
        {"total missing: 100 times the count",   0,           true,  2000,    2000,     0,                   200000,             "1,0 kb/sec",     "0:03:18"},
        {"first data in the same millisecond",   0,           true,  0,       1000,     5000,                5000,               "0,0 kb/sec",     "0:00:00"},
        {"2 s and 100000 bytes of 300000",       0,           true,  2000,    100000,   300000,              300000,             "50,0 kb/sec",    "0:00:04"},
        {"before the first data",                0,           false, 2000,    1000,     300000,              300000,             "0,0 kb/sec",     "0:00:00"},
        {"clock set back before the first data", 0,           true,  -5000,   1000,     5000,                5000,               "0,0 kb/sec",     "0:00:00"},
        {"total reached",                        0,           true,  1000,    5000,     5000,                5000,               "5,0 kb/sec",     "0:00:00"},
        {"25 hours left show as 1",              0,           true,  1000,    1000,     1000 + 90000000ull,  1000 + 90000000ull, "1,0 kb/sec",     "1:00:00"},
        // The speed counts the bytes of this transfer; the event and the size
        // text count the file.
        {"resumed at 1000000",                   1000000,     true,  2000,    24288,    100000,              1100000,            "12,1 kb/sec",    "0:00:06"},
        {"missing total beyond 4 GiB",           0,           true,  2000,    50000000, 0,                   5000000000ull,      "25000,0 kb/sec", "0:03:18"},
        {"resumed at 4 GiB",                     4 * GiB,     true,  1048576, GiB,      2 * GiB,             6 * GiB,            "1024,0 kb/sec",  "0:17:28"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Running running = startAt(c.resumeOffset);
        const QDateTime dataStart = c.dataArrived ? firstData(running) : clock->now();
        ASSERT_TRUE(dataStart.isValid());
        clock->setTime(dataStart.addMSecs(c.msSinceData));
        // Drops the events of the start and the first data, so the comparison below sees what this
        // one OnProgress call raises.
        log.lines.clear();

        EXPECT_EQ(running.transfer->OnProgress(c.progress, c.progressMax,
                                               BINDSTATUS_DOWNLOADINGDATA, u"http://x/"),
                  S_OK);
        EXPECT_EQ(log.lines,
                  (QStringList{"status Скачивание данных...", "progress 5 Скачивание данных..."}));
        const EventLog::Progress& event = log.lastProgress;
        EXPECT_EQ(event.progress, c.resumeOffset + c.progress);
        EXPECT_EQ(event.progressMax, c.eventMax);
        EXPECT_EQ(event.statusTextW, "http://x/");
        EXPECT_EQ(event.figures[0], sizeText(c.resumeOffset + c.progress));
        EXPECT_EQ(event.figures[2], c.speed);
        EXPECT_EQ(event.figures[3], c.remaining);
        EXPECT_EQ(event.status, "Скачивание данных...");
        running.binding->finish(S_OK);
    }
}

TEST_F(ProgressTest, SpeedAndTimesFollowTheTransfersLocale)
{
    // clang-format off
    const struct {
        const char* what;
        const FormatSettings* formats;
        const char* speed;
        const char* remaining;
        const char* elapsed;
        const char* zero;
    } cases[] = {
        {"English",     &english,    "50.0 kb/sec", "00:00:04",    "01:00:02",   "00:00:00"},
        {"Russian",     &russian,    "50,0 kb/sec", "0:00:04",     "1:00:02",    "0:00:00"},
        {"twelve-hour", &twelveHour, "50.0 kb/sec", "12:00:04 AM", "1:00:02 AM", "12:00:00 AM"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Running running = startAt(0, *c.formats);
        // Without this the speed and the remaining time would stay at zero.
        firstData(running);
        clock->advance(2000);
        running.transfer->OnProgress(100000, 300000, BINDSTATUS_DOWNLOADINGDATA, nullptr);
        EXPECT_EQ(log.lastProgress.figures[2], c.speed);
        EXPECT_EQ(log.lastProgress.figures[3], c.remaining);

        // The elapsed time runs from the transfer's start; a day and more
        // shows only what is left of the last day.
        clock->setTime(running.transfer->startTime().addMSecs((25 * 3600 + 2) * 1000));
        // 90002 s after the start is 25:00:02, of which 1:00:02 is shown. The count equals the
        // total here, so the remaining time is zero, which the twelve-hour format writes as
        // 12:00:00 AM.
        running.transfer->OnProgress(300000, 300000, BINDSTATUS_DOWNLOADINGDATA, nullptr);
        EXPECT_EQ(log.lastProgress.figures[1], c.elapsed);
        EXPECT_EQ(log.lastProgress.figures[3], c.zero);
        running.binding->finish(S_OK);
    }
}

// For these codes the counts pass through unchanged and the size, speed and remaining texts are
// empty. The status text comes from the code, not from the text argument, which lands in
// statusTextW.
TEST_F(ProgressTest, OtherCodesCarryOnlyTheElapsedTimeAndTheirStatus)
{
    const QString redirecting = "Server redirecting client...";
    // clang-format off
    const struct {
        ULONG code;
        QStringList lines;
        QString status;
    } cases[] = {
        {BINDSTATUS_CONNECTING,  {"status Соединение...", "progress 2 Соединение..."},                          "Соединение..."},
        // Outside the status table: no status-text event.
        {40,                     {"progress 40 Unknown Bindstatus: 40"},                                        "Unknown Bindstatus: 40"},
        // A redirect is announced twice and marked.
        {BINDSTATUS_REDIRECTING, {"status " + redirecting, "status " + redirecting, "progress 3 " + redirecting}, redirecting},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Running running = startAt(0);
        clock->advance(61000);
        log.lines.clear();
        EXPECT_EQ(running.transfer->OnProgress(10, 20, c.code, u"text"), S_OK);
        EXPECT_EQ(log.lines, c.lines);
        EXPECT_EQ(log.lastProgress.progress, 10u);
        EXPECT_EQ(log.lastProgress.progressMax, 20u);
        EXPECT_EQ(log.lastProgress.statusTextW, "text");
        EXPECT_EQ(log.lastProgress.figures, (QStringList{"", "0:01:01", "", ""}));
        EXPECT_EQ(log.lastProgress.status, c.status);
        EXPECT_EQ(running.transfer->redirected(), c.code == BINDSTATUS_REDIRECTING);
        running.binding->finish(S_OK);
    }
}

TEST_F(ProgressTest, EndOfDataShowsDoneAndTheTotalAsProgress)
{
    // clang-format off
    const struct {
        quint64 resumeOffset;
        quint64 progress;
        quint64 progressMax;
        // Goes into both counts of the event. With a total it is offset plus total, whatever the
        // count says: 4 GiB + 1 GiB is 5 GiB. Without one it is 100 times the count, 500 giving
        // 50000.
        quint64 eventCount;
    } cases[] = {
        {0,       500, 0,   50000},
        {0,       500, 700, 700},
        {4 * GiB, 500, GiB, 5 * GiB},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eventCount);
        Running running = startAt(c.resumeOffset);
        clock->advance(3000);
        log.lines.clear();
        running.transfer->OnProgress(c.progress, c.progressMax, BINDSTATUS_ENDDOWNLOADDATA,
                                     nullptr);
        EXPECT_EQ(log.lines, (QStringList{"status Ending data download...", "progress 6 Done."}));
        EXPECT_EQ(log.lastProgress.progress, c.eventCount);
        EXPECT_EQ(log.lastProgress.progressMax, c.eventCount);
        // Only the elapsed time is worked out with the transfer's formats; the other three are
        // fixed texts, which is why the last has dots where these formats use colons.
        EXPECT_EQ(log.lastProgress.figures,
                  (QStringList{"Done.", "0:00:03", "0/00  кб/сек", "00.00.00"}));
        running.binding->finish(S_OK);
    }
}

TEST_F(ProgressTest, WithoutFigureTextsTheCountsAndStatusStillCome)
{
    // clang-format off
    const struct {
        ULONG code;
        QString status;
    } cases[] = {
        {BINDSTATUS_CONNECTING,        "Соединение..."},
        {BINDSTATUS_DOWNLOADINGDATA,   "Скачивание данных..."},
        {BINDSTATUS_ENDDOWNLOADDATA,   "Done."},
    };
    // clang-format on
    downloader->ProgressFigures = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Running running = startAt(0);
        // Data has arrived and 2 s have passed, so with the texts switched on a speed could be
        // shown; the empty ones are due to the switch.
        firstData(running);
        clock->advance(2000);
        running.transfer->OnProgress(10, 20, c.code, nullptr);
        EXPECT_EQ(log.lastProgress.progressMax, 20u);
        // Still four entries, so code that reads a figure by index stays within the list.
        EXPECT_EQ(log.lastProgress.figures, (QStringList{"", "", "", ""}));
        EXPECT_EQ(log.lastProgress.status, c.status);
        running.binding->finish(S_OK);
    }
}

} // namespace
