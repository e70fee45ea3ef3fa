#include "loglist.h"

#include <gtest/gtest.h>

namespace korva
{
namespace
{

struct DisplayCase {
    const char* entry;
    const char* shown;
};

class LogListDisplay : public testing::TestWithParam<DisplayCase>
{
};

TEST_P(LogListDisplay, CutsFromLastFullStopAfterColonAndBackslash)
{
    EXPECT_EQ(LogList::displayText(QString::fromUtf8(GetParam().entry)),
              QString::fromUtf8(GetParam().shown));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, LogListDisplay, testing::Values(
    DisplayCase{"Закачка завершена...", "Закачка завершена.."},
    DisplayCase{"Скачивание с: http://host/file.zip", "Скачивание с: http://host/file"},
    DisplayCase{"Скачивание с: http://host:8080", "Скачивание с: http://host:8080"},
    DisplayCase{"C:\\dir.d\\name", "C:\\dir.d\\name"},
    DisplayCase{"C:\\dir\\name.txt", "C:\\dir\\name"},
    DisplayCase{"Загрузка данных (4096/10000)", "Загрузка данных (4096/10000)"},
    DisplayCase{"", ""}
));
// clang-format on

// Entries are kept as given; only their display follows the rule, unnumbered.
TEST(LogList, KeepsEntriesAndShowsThemByTheRule)
{
    LogList log;
    log.appendEntry(QStringLiteral("Закачка завершена..."));
    log.appendEntry(QStringLiteral("Ошибка 404"));
    EXPECT_EQ(log.entries(),
              QStringList({QStringLiteral("Закачка завершена..."), QStringLiteral("Ошибка 404")}));
    ASSERT_EQ(log.count(), 2);
    EXPECT_EQ(log.item(0)->text(), QStringLiteral("Закачка завершена.."));
    EXPECT_EQ(log.item(1)->text(), QStringLiteral("Ошибка 404"));
    EXPECT_EQ(log.item(1)->sizeHint().height(), 13);
}

// A long download adds a line per progress report: the log keeps the last
// 10,000 and drops the oldest from the front.
TEST(LogList, KeepsTheLastTenThousandEntries)
{
    LogList log;
    for (int i = 0; i < 10005; ++i)
        log.appendEntry(QString::number(i));
    const QStringList kept = log.entries();
    ASSERT_EQ(kept.size(), 10000);
    EXPECT_EQ(kept.first(), QStringLiteral("5"));
    EXPECT_EQ(kept.last(), QStringLiteral("10004"));
    EXPECT_EQ(log.count(), 10000);
}

} // namespace
} // namespace korva
