/*
 * Checks how time spans and numbers are turned into text by a set of locale settings, and how
 * those settings are read from a QLocale. The formatting tables use hand-written settings, so
 * their expected texts don't depend on the locale data of the machine. The tables for real locales
 * then go the whole way, from locale name through settings to a formatted time. Expected texts are
 * kept as UTF-8 and decoded before they are compared.
 */
#include "localeformats.h"

#include <gtest/gtest.h>

#include <QLocale>

using korva::platform::formatFixed;
using korva::platform::formatNumber;
using korva::platform::FormatSettings;
using korva::platform::formatTimeOfDay;

namespace
{

const QString kNoBreakSpace = QStringLiteral("\u00a0");

FormatSettings englishUs()
{
    // In order: decimal, thousands and time separators, long time format, the texts for morning
    // and afternoon, and whether the clock has twelve hours.
    return {".", ",", ":", "h:mm:ss AP", "AM", "PM", true};
}

FormatSettings englishUk()
{
    return {".", ",", ":", "HH:mm:ss", "am", "pm", false};
}

FormatSettings russian()
{
    // A single H leaves the hour unpadded, so nine o'clock shows as 9 here and as 09 with the HH
    // of englishUk.
    return {",", kNoBreakSpace, ":", "H:mm:ss", "AM", "PM", false};
}

// Takes the settings by value, so the caller's preset is not changed. The format is written with
// ':' whatever the separator: "H:mm:ss" with "." shows 9.05.07.
FormatSettings withFormat(FormatSettings settings, const char* format, const char* separator = ":")
{
    settings.longTimeFormat = QString::fromUtf8(format);
    settings.timeSeparator = QString::fromUtf8(separator);
    return settings;
}

double at(int hour, int minute, int second)
{
    // A time of day as a fraction of a day: 12:00:00 is 43200 / 86400 = 0.5, and 13:05:09 is 47109
    // / 86400.
    return (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

struct TimeCase {
    FormatSettings settings;
    // A span in days; whole days are dropped, so 25/24 of a day shows as 1:00:00.
    double days;
    const char* expected;
};

class TimeOfDay : public testing::TestWithParam<TimeCase>
{
};

// The rounding rows guard both edges: 4 seconds divided into a day must not come back as 3, and
// 86399.9999 seconds rounds to 86400.000, a full day, which wraps to 0:00:00 rather than showing
// 24:00:00.
TEST_P(TimeOfDay, FollowsTheLongTimeFormat)
{
    const TimeCase& c = GetParam();
    EXPECT_EQ(formatTimeOfDay(c.days, c.settings), QString::fromUtf8(c.expected));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Spans, TimeOfDay, testing::Values(
    TimeCase{russian(), 0, "0:00:00"},
    TimeCase{englishUk(), 0, "00:00:00"},
    TimeCase{englishUs(), 0, "12:00:00 AM"},
    TimeCase{englishUs(), at(12, 0, 0), "12:00:00 PM"},
    TimeCase{englishUs(), at(13, 5, 9), "1:05:09 PM"},
    TimeCase{englishUk(), at(13, 5, 9), "13:05:09"},
    TimeCase{russian(), at(9, 5, 7), "9:05:07"},
    // Only the time of day of the span counts; negative spans count as 0.
    TimeCase{russian(), 25.0 / 24.0, "1:00:00"},
    TimeCase{russian(), 3 + at(2, 0, 0), "2:00:00"},
    TimeCase{russian(), -0.5, "0:00:00"},
    // Rounded to the millisecond before the seconds are taken, and wrapped.
    TimeCase{russian(), 4.0 / 86400.0, "0:00:04"},
    TimeCase{russian(), 1 - 0.0001 / 86400.0, "0:00:00"},
    // Separator, marker placement and quoted text as the format gives them.
    TimeCase{withFormat(russian(), "H:mm:ss", "."), at(9, 5, 7), "9.05.07"},
    TimeCase{withFormat(englishUs(), "AP hh:mm:ss"), at(21, 5, 7), "PM 09:05:07"},
    TimeCase{withFormat(russian(), "H:mm:ss 'Uhr'"), at(9, 5, 7), "9:05:07 Uhr"}
));
// clang-format on

struct NumberCase {
    FormatSettings settings;
    double value;
    // Digits after the separator, padded with zeros: 999.5 with 2 gives 999.50. With 0 the
    // separator is left out as well.
    int decimals;
    const char* fixed;
    const char* grouped;
};

class NumberTexts : public testing::TestWithParam<NumberCase>
{
};

// Both functions get the same value, and only the second groups by thousands. Rounding comes
// first: 1023.999 with 2 decimals becomes 1024.00 and then 1,024.00. A minus sign stays in front
// of the first group.
TEST_P(NumberTexts, UseTheLocalesSeparators)
{
    const NumberCase& c = GetParam();
    EXPECT_EQ(formatFixed(c.value, c.decimals, c.settings), QString::fromUtf8(c.fixed));
    EXPECT_EQ(formatNumber(c.value, c.decimals, c.settings), QString::fromUtf8(c.grouped));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Values, NumberTexts, testing::Values(
    NumberCase{englishUs(), 0, 1, "0.0", "0.0"},
    NumberCase{englishUs(), 50, 1, "50.0", "50.0"},
    NumberCase{russian(), 50, 1, "50,0", "50,0"},
    NumberCase{englishUs(), 999.5, 2, "999.50", "999.50"},
    NumberCase{englishUs(), 1023.999, 2, "1024.00", "1,024.00"},
    NumberCase{englishUs(), 1234567.891, 2, "1234567.89", "1,234,567.89"},
    NumberCase{russian(), 1234567.891, 2, "1234567,89", "1\u00a0234\u00a0567,89"},
    NumberCase{englishUs(), -1234.5, 2, "-1234.50", "-1,234.50"},
    NumberCase{englishUs(), 123456, 0, "123456", "123,456"}
));
// clang-format on

struct LocaleCase {
    const char* name;
    const char* decimal;
    const char* timeSeparator;
    bool twelveHour;
    const char* afternoon; // 13:05:09 as the locale shows it
};

class FromLocale : public testing::TestWithParam<LocaleCase>
{
};

TEST_P(FromLocale, TakesSeparatorsAndATimeFormatWithoutZone)
{
    const LocaleCase& c = GetParam();
    const QLocale locale(QString::fromUtf8(c.name));
    const FormatSettings settings = FormatSettings::fromLocale(locale);
    EXPECT_EQ(settings.decimalSeparator, QString::fromUtf8(c.decimal));
    // Compared with what QLocale itself reports, as the exact group character may differ between
    // versions of the locale data.
    EXPECT_EQ(settings.thousandSeparator, locale.groupSeparator());
    // If both were the same character, a grouped number could not be told from one with decimals.
    EXPECT_NE(settings.thousandSeparator, settings.decimalSeparator);
    EXPECT_EQ(settings.timeSeparator, QString::fromUtf8(c.timeSeparator));
    EXPECT_EQ(settings.twelveHour, c.twelveHour);
    // The whole text is compared, so a time zone left in the format would show. An afternoon time
    // also tells a twelve-hour clock from a 24-hour one.
    EXPECT_EQ(formatTimeOfDay(at(13, 5, 9), settings), QString::fromUtf8(c.afternoon));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Locales, FromLocale, testing::Values(
    LocaleCase{"en_US", ".", ":", true, "1:05:09 PM"},
    LocaleCase{"en_GB", ".", ":", false, "13:05:09"},
    LocaleCase{"C", ".", ":", false, "13:05:09"},
    LocaleCase{"ru_RU", ",", ":", false, "13:05:09"},
    LocaleCase{"fi_FI", ",", ".", false, "13.05.09"}
));
// clang-format on

TEST(FromLocale, RussianGroupsWithABlank)
{
    const FormatSettings settings = FormatSettings::fromLocale(QLocale("ru_RU"));
    // Asserted, since the next line reads the first character.
    ASSERT_EQ(settings.thousandSeparator.size(), 1);
    // isSpace() accepts an ordinary blank as well as the no-break kinds, so the test doesn't
    // depend on which one the locale data names.
    EXPECT_TRUE(settings.thousandSeparator[0].isSpace());
}

TEST(UserDefault, IsReadOnceFromTheSystemLocale)
{
    const FormatSettings& first = FormatSettings::userDefault();
    // The same address twice means one shared object, not settings built anew at each call.
    EXPECT_EQ(&first, &FormatSettings::userDefault());
    const FormatSettings system = FormatSettings::fromLocale(QLocale::system());
    EXPECT_EQ(first.decimalSeparator, system.decimalSeparator);
    EXPECT_EQ(first.longTimeFormat, system.longTimeFormat);
}

} // namespace
