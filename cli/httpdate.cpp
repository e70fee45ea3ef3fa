#include "httpdate.h"

#include <QLocale>
#include <QStringView>
#include <QTimeZone>
#include <QVarLengthArray>
#include <algorithm>

namespace korva::cli
{

QString httpDate(const QDateTime& time)
{
    return QLocale::c().toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
}

namespace
{

// The number of a three-letter English month name; 0 for none.
int monthNumber(QStringView name)
{
    static const char* const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto ascii = [](QChar c) { return c.unicode() < 0x80; };
    if (std::all_of(name.begin(), name.end(), ascii)) {
        // Letter by letter, ASCII case ignored: no folding needed.
        if (name.size() != 3)
            return 0;
        const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? c + 32 : c; };
        for (int i = 0; i < 12; ++i)
            if (lower(name[0].unicode()) == lower(names[i][0]) &&
                lower(name[1].unicode()) == lower(names[i][1]) &&
                lower(name[2].unicode()) == lower(names[i][2]))
                return i + 1;
        return 0;
    }
    for (int i = 0; i < 12; ++i)
        if (name.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return i + 1;
    return 0;
}

// The value of fewest to most decimal digits; -1 for anything else.
int digits(QStringView text, qsizetype fewest, qsizetype most)
{
    if (text.size() < fewest || text.size() > most)
        return -1;
    int value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// "HH:mm:ss"; invalid for anything else.
QTime clockTime(QStringView text)
{
    if (text.size() != 8 || text[2] != u':' || text[5] != u':')
        return {};
    return QTime(digits(text.mid(0, 2), 2, 2), digits(text.mid(3, 2), 2, 2),
                 digits(text.mid(6, 2), 2, 2));
}

// The parts of text between separators, empty ones too.
QVarLengthArray<QStringView, 8> fields(QStringView text, QChar separator)
{
    QVarLengthArray<QStringView, 8> parts;
    for (const QStringView part : text.tokenize(separator))
        parts.append(part);
    return parts;
}

} // namespace

QDateTime parseHttpDate(const QString& text)
{
    // The day name is checked by none of the forms: it is dropped first. The
    // fields are read by hand, in UTC: a local-time parser would look the time
    // zone up for every file.
    QString rest = text.simplified();
    const auto separator =
        std::find_if(rest.cbegin(), rest.cend(), [](QChar c) { return c == u' ' || c == u','; });
    const qsizetype dayEnd = separator - rest.cbegin();
    if (dayEnd <= 0 || separator == rest.cend())
        return {};
    // No comma comes before dayEnd: they go in place, and the fields are
    // views into what follows the day name.
    rest.remove(QLatin1Char(','));
    const QVarLengthArray<QStringView, 8> parts =
        fields(QStringView(rest).mid(dayEnd).trimmed(), QLatin1Char(' '));
    int day = -1;
    int month = 0;
    int year = -1;
    QTime time;
    if (parts.size() == 5 && parts[4] == QLatin1String("GMT")) {
        // IMF-fixdate: "dd MMM yyyy HH:mm:ss GMT"
        day = digits(parts[0], 1, 2);
        month = monthNumber(parts[1]);
        year = digits(parts[2], 4, 4);
        time = clockTime(parts[3]);
    } else if (parts.size() == 3 && parts[2] == QLatin1String("GMT")) {
        // RFC 850: "dd-MMM-yy HH:mm:ss GMT"; two-digit years before 70 are
        // this century's.
        const QVarLengthArray<QStringView, 8> date = fields(parts[0], QLatin1Char('-'));
        if (date.size() == 3) {
            day = digits(date[0], 1, 2);
            month = monthNumber(date[1]);
            year = digits(date[2], 2, 2);
            if (year >= 0)
                year += year < 70 ? 2000 : 1900;
        }
        time = clockTime(parts[1]);
    } else if (parts.size() == 4) {
        // asctime: "MMM d HH:mm:ss yyyy"
        month = monthNumber(parts[0]);
        day = digits(parts[1], 1, 2);
        time = clockTime(parts[2]);
        year = digits(parts[3], 4, 4);
    }
    const QDate date(year, month, day);
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

} // namespace korva::cli
