// Number and time formats of a locale, and the texts made with them: figures
// with the locale's separators and times of day in its long time format.
#pragma once

#include <QLocale>
#include <QString>

namespace korva::platform
{

// The formats a locale gives for numbers and times.
//
// longTimeFormat is a pattern read as follows:
//   h or H   the hour; hh or HH with a leading zero below 10. The clock is the
//            twelve-hour one when twelveHour is set, else the 24-hour one.
//   m, mm    the minutes, always two digits; s, ss the seconds, likewise.
//   AP, A, ap, a   timeAMString before noon, timePMString from noon on.
//   :        timeSeparator.
//   '...'    the quoted text as it stands; '' is one quote.
//   t        nothing (a time zone is never shown).
//   any other character stands for itself.
struct FormatSettings {
    QString decimalSeparator = QStringLiteral(".");
    QString thousandSeparator = QStringLiteral(",");
    QString timeSeparator = QStringLiteral(":");
    QString longTimeFormat = QStringLiteral("H:mm:ss");
    QString timeAMString = QStringLiteral("AM");
    QString timePMString = QStringLiteral("PM");
    bool twelveHour = false;

    bool operator==(const FormatSettings&) const = default;

    // The formats of the locale: its decimal point and group separator, its
    // long time format with any time-zone part removed, seconds added when it
    // has none and its separator between the hour and the minutes taken out as
    // timeSeparator; its AM/PM texts in the case the format asks for.
    // twelveHour is set when the time format shows an AM/PM marker.
    static FormatSettings fromLocale(const QLocale& locale);

    // The formats of the user's locale as the process found it when this was
    // first called; the same object on every later call, from any thread.
    static const FormatSettings& userDefault();
};

// The time of day of a span of days: its fraction of a day (the integer part
// dropped, so 25 hours show as 1 hour), rounded to the millisecond, written in
// settings.longTimeFormat. A negative or non-finite span counts as 0.
QString formatTimeOfDay(double days, const FormatSettings& settings);

// value with exactly `decimals` decimal places, the locale's decimal separator
// and no thousands separator ("%.1f"-like). A negative `decimals` counts as 0.
QString formatFixed(double value, int decimals, const FormatSettings& settings);

// As formatFixed, with the locale's thousands separator between every three
// digits of the integer part ("%.2n"-like).
QString formatNumber(double value, int decimals, const FormatSettings& settings);

} // namespace korva::platform
