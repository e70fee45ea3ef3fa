/*
 * Turns byte counts and timestamps into progress texts. Durations travel as fractions of a day and
 * speeds as bytes per millisecond; downloadingFigures computes one speed and uses it for both the
 * speed and the remaining time.
 */
#include "progressfigures.h"

#include "sizetext.h"

namespace korva
{

namespace
{

constexpr double msecsPerDay = 86400.0 * 1000.0;

} // namespace

double spanInDays(const QDateTime& from, const QDateTime& to)
{
    return static_cast<double>(from.msecsTo(to)) / msecsPerDay;
}

QString timeText(double days, const platform::FormatSettings& settings)
{
    return platform::formatTimeOfDay(days, settings);
}

float averageSpeed(quint64 bytes, qint64 spanMs)
{
    if (bytes == 0 || spanMs <= 0)
        return 0;
    return static_cast<float>(static_cast<double>(bytes) / static_cast<double>(spanMs));
}

QString speedText(float speed, const platform::FormatSettings& settings)
{
    return platform::formatFixed(speed, 1, settings) + QStringLiteral(" kb/sec");
}

QString remainingTimeText(quint64 received, quint64 total, float speed,
                          const platform::FormatSettings& settings)
{
    // The last test also keeps the unsigned subtraction below from wrapping when more than total
    // has arrived.
    if (total == 0 || speed <= 0 || total <= received)
        return timeText(0, settings);
    // Bytes divided by bytes per millisecond give milliseconds: 500000 bytes left at speed 250
    // take 2000 ms, which msecsPerDay scales to days.
    return timeText(static_cast<double>(total - received) / (speed * msecsPerDay), settings);
}

DownloadingFigures downloadingFigures(quint64 received, quint64 total, quint64 resumeOffset,
                                      const QDateTime& dataStart, const QDateTime& now,
                                      const platform::FormatSettings& settings)
{
    // A span of 0 makes averageSpeed return 0, which in turn selects the zero remaining time.
    const qint64 spanMs = dataStart.isValid() ? dataStart.msecsTo(now) : 0;
    const float speed = averageSpeed(received, spanMs);
    return {SizeToText(static_cast<double>(resumeOffset + received)), speedText(speed, settings),
            remainingTimeText(received, total, speed, settings)};
}

} // namespace korva
