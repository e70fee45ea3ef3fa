/*
 * Picks a proxy by the URL's scheme, then drops it when the host matches a no-proxy entry; an
 * empty answer means that no proxy applies.
 */
#include "proxyrules.h"

#include "parsedaddress.h"

#include <QUrl>

namespace korva::platform
{

QList<QByteArray> splitNoProxy(const QByteArray& text)
{
    QList<QByteArray> entries;
    for (const QByteArray& part : text.split(','))
        if (const QByteArray entry = part.trimmed(); !entry.isEmpty())
            entries.append(entry);
    return entries;
}

bool bypassesProxy(const QByteArray& host, const QList<QByteArray>& noProxy)
{
    const QByteArray name = host.toLower();
    for (const QByteArray& given : noProxy) {
        const QByteArray entry = given.toLower();
        if (entry.isEmpty() || !name.endsWith(entry))
            continue;
        // Index of the character ahead of the matched tail, which must start at a label. For
        // "example.com", host "a.example.com" gives 13 - 11 - 1 = 1, a dot, and matches;
        // "notexample.com" gives 2, a 't', and does not. -1 means the names are equal.
        const qsizetype before = name.size() - entry.size() - 1;
        if (before < 0 || name[before] == '.' || entry.startsWith('.'))
            return true;
    }
    return false;
}

QByteArray chooseProxy(const ProxyRules& rules, const QByteArray& url)
{
    const QUrl parsed = parsedAddress(url);
    const QString scheme = parsed.scheme().toLower();
    QByteArray proxy;
    if (scheme == QLatin1String("http"))
        proxy = rules.httpProxy;
    else if (scheme == QLatin1String("https"))
        proxy = rules.httpsProxy;
    else if (scheme == QLatin1String("ftp") || scheme == QLatin1String("ftps"))
        proxy = rules.ftpProxy;
    if (proxy.isEmpty() || bypassesProxy(parsed.host(QUrl::FullyEncoded).toUtf8(), rules.noProxy))
        return {};
    return proxy;
}

} // namespace korva::platform
