// HTTP dates both ways.
#include "httpdate.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace korva::cli
{
namespace
{

TEST(HttpDate, ReadsTheThreeFormsAndWritesTheFirst)
{
    // The asctime form names no zone, so it must be read as UTC to equal this time.
    const QDateTime time(QDate(2026, 12, 16), QTime(10, 22, 29), QTimeZone::utc());
    EXPECT_EQ(httpDate(time).toStdString(), "Wed, 16 Dec 2026 10:22:29 GMT");
    struct Case {
        const char* text;
        QDateTime time; // invalid: not a date
    };
    // clang-format off
    const Case cases[] = {
        {"Wed, 16 Dec 2026 10:22:29 GMT",   time},
        {"Wednesday, 16-Dec-26 10:22:29 GMT", time},
        {"Wed Dec 16 10:22:29 2026",        time},
        {"Wed Dec  6 10:22:29 2026",        QDateTime(QDate(2026, 12, 6), QTime(10, 22, 29), QTimeZone::utc())},
        {"Wed,16 Dec 2026 10:22:29 GMT",    time},
        {"wed, 16 dEC 2026 10:22:29 GMT",   time},
        {"Sun, 01 Mar 2026 00:00:00 GMT",   QDateTime(QDate(2026, 3, 1), QTime(0, 0), QTimeZone::utc())},
        {"Wed, 16 Dez 2026 10:22:29 GMT",   {}},
        {"Wed, 16 Decem 2026 10:22:29 GMT", {}},
        {"Wed, 16 Dec 2026 10:22:29 , GMT", {}},
        {"yesterday",                       {}},
        {"",                                {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The day's name isn't checked against the date: 6 December 2026 is a Sunday, yet the row
        // that calls it Wed must be read.
        SCOPED_TRACE(c.text);
        // A refused text must give an invalid QDateTime, which equals the default-made one in its
        // row. Valid times are compared as points in time.
        EXPECT_EQ(parseHttpDate(QString::fromLatin1(c.text)), c.time);
    }
}

} // namespace
} // namespace korva::cli
