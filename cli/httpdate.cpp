#include "httpdate.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <QTimeZone>

namespace korva::cli
{

QString httpDate(const QDateTime& time)
{
    return QLocale::c().toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
}

QDateTime parseHttpDate(const QString& text)
{
    // The day name is checked by none of the forms: it is dropped first.
    QString rest = text.simplified();
    const qsizetype dayEnd = rest.indexOf(QRegularExpression(QStringLiteral("[ ,]")));
    if (dayEnd <= 0)
        return {};
    rest = rest.mid(dayEnd).remove(QLatin1Char(',')).trimmed();
    static const QStringList formats = {
        QStringLiteral("dd MMM yyyy HH:mm:ss 'GMT'"), // IMF-fixdate
        QStringLiteral("dd-MMM-yy HH:mm:ss 'GMT'"),   // RFC 850
        QStringLiteral("MMM d HH:mm:ss yyyy"),        // asctime
    };
    for (const QString& format : formats) {
        QDateTime time = QLocale::c().toDateTime(rest, format);
        if (!time.isValid())
            continue;
        // Two-digit years of RFC 850 are this century's.
        if (time.date().year() < 1970)
            time = time.addYears(100);
        time.setTimeZone(QTimeZone::utc());
        return time;
    }
    return {};
}

} // namespace korva::cli
