#include "hiddensecrets.h"

#include "outsidetext.h"

#include <QStringList>
#include <algorithm>

namespace korva::cli
{

namespace
{

const QString hiddenPassword = QStringLiteral("*password*");
const QString hiddenCredentials = QStringLiteral("*hidden*");

bool isNamed(QStringView name, const char* wanted)
{
    return name.trimmed().compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0;
}

// "Basic *hidden*" for "Basic dTpw", "*hidden*" for a value without a scheme.
QString hiddenValue(QStringView value)
{
    const QStringView trimmed = value.trimmed();
    const qsizetype blank = trimmed.indexOf(QLatin1Char(' '));
    if (blank <= 0)
        return hiddenCredentials;
    return trimmed.left(blank).toString() + QLatin1Char(' ') + hiddenCredentials;
}

// Where the authority of url begins: after "://", or after the "//" of an
// address without its scheme (a Location may leave it out); -1 for none.
qsizetype authorityStart(const QString& url)
{
    if (url.startsWith(QLatin1String("//")))
        return 2;
    const qsizetype slashes = url.indexOf(QLatin1String("://"));
    return slashes < 0 ? -1 : slashes + 3;
}

// One line of a head as the messages show it.
QString maskedLine(const QString& line)
{
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return line;
    const QStringView name = QStringView(line).left(colon);
    const QStringView value = QStringView(line).mid(colon + 1);
    if (isNamed(name, "Authorization") || isNamed(name, "Proxy-Authorization"))
        return line.left(colon + 1) + QLatin1Char(' ') + hiddenValue(value);
    if (isNamed(name, "Location") || isNamed(name, "Content-Location"))
        return line.left(colon + 1) + maskedAddress(value.toString());
    return line;
}

} // namespace

QString maskedAddress(const QString& url)
{
    const qsizetype start = authorityStart(url);
    if (start < 0)
        return url;
    // The authority ends where the path, the query or the fragment begins;
    // its user information at its last '@', so that a stray '@' in a
    // password is hidden with the rest of it.
    qsizetype end = start;
    while (end < url.size() && url[end] != u'/' && url[end] != u'?' && url[end] != u'#')
        ++end;
    const qsizetype at = url.lastIndexOf(QLatin1Char('@'), end - 1);
    if (at < start)
        return url;
    const qsizetype colon = url.indexOf(QLatin1Char(':'), start);
    if (colon < 0 || colon > at)
        return url;
    return url.left(colon + 1) + hiddenPassword + url.mid(at);
}

QString shownAddress(const QString& url)
{
    return escapedAddress(maskedAddress(url));
}

QString maskedHead(const QString& block)
{
    // Most heads carry nothing to hide: they are not split.
    static const QStringList names = {QStringLiteral("authorization:"),
                                      QStringLiteral("location:")};
    if (std::none_of(names.cbegin(), names.cend(), [&block](const QString& name) {
            return block.contains(name, Qt::CaseInsensitive);
        }))
        return block;
    QString out;
    out.reserve(block.size());
    qsizetype start = 0;
    while (start < block.size()) {
        qsizetype end = block.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = block.size();
        qsizetype lineEnd = end;
        if (lineEnd > start && block[lineEnd - 1] == u'\r')
            --lineEnd;
        out += maskedLine(block.mid(start, lineEnd - start));
        out +=
            QStringView(block).mid(lineEnd, end < block.size() ? end + 1 - lineEnd : end - lineEnd);
        start = end + 1;
    }
    return out;
}

} // namespace korva::cli
