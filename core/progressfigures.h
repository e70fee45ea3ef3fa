// The figures a progress notification shows the user: the elapsed and the
// remaining time, the average speed and the downloaded size, as texts.
#pragma once

#include "localeformats.h"

#include <QDateTime>
#include <QString>

namespace korva
{

// The texts that stand for the figures once the data has all arrived.
inline const QString doneText = QStringLiteral("Done.");
inline const QString doneSpeedText = QStringLiteral("0/00  кб/сек");
inline const QString doneRemainingTimeText = QStringLiteral("00.00.00");

// The span from `from` to `to` in days (the fraction of a day is the time),
// at millisecond resolution; negative when `to` is earlier.
double spanInDays(const QDateTime& from, const QDateTime& to);

// The time text of a span of days: its time of day in the long time format of
// `settings`, so that 25 hours show as 1 hour. A span below 0 shows as 0.
QString timeText(double days, const platform::FormatSettings& settings);

// The average speed in bytes per millisecond (read as thousands of bytes per
// second) of `bytes` received over `spanMs`; 0 unless both are above 0.
float averageSpeed(quint64 bytes, qint64 spanMs);

// The speed as "%.1f kb/sec": one decimal place, the locale's decimal
// separator, no thousands separator.
QString speedText(float speed, const platform::FormatSettings& settings);

// The time text of the time it takes to receive the rest of `total` bytes at
// `speed` after `received`. The zero time text when total is 0, the speed is
// 0 or the total is reached.
QString remainingTimeText(quint64 received, quint64 total, float speed,
                          const platform::FormatSettings& settings);

// The texts of a notification that data is arriving.
struct DownloadingFigures {
    QString downloaded;
    QString speed;
    QString remainingTime;
};

// The figures after `received` of `total` bytes of this transfer, its first
// data having arrived at `dataStart` (null before the first data), of a file
// whose first `resumeOffset` bytes came from an earlier attempt. The speed
// counts the bytes of this transfer only, averaged over the time since its
// first data; before that it is 0. The downloaded size is the file's, written
// with the number formats of the process (SizeToText).
DownloadingFigures downloadingFigures(quint64 received, quint64 total, quint64 resumeOffset,
                                      const QDateTime& dataStart, const QDateTime& now,
                                      const platform::FormatSettings& settings);

} // namespace korva
