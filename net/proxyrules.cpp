#include "proxyrules.h"

#include "parsedurl.h"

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
        const qsizetype before = name.size() - entry.size() - 1;
        if (before < 0 || name[before] == '.' || entry.startsWith('.'))
            return true;
    }
    return false;
}

QByteArray chooseProxy(const ProxyRules& rules, const QByteArray& url)
{
    // Without a proxy for any scheme the address need not be read.
    if (rules.httpProxy.isEmpty() && rules.httpsProxy.isEmpty() && rules.ftpProxy.isEmpty())
        return {};
    const net::ParsedUrl parsed = net::ParsedUrl::of(url);
    QByteArray proxy;
    if (parsed.scheme == "http")
        proxy = rules.httpProxy;
    else if (parsed.scheme == "https")
        proxy = rules.httpsProxy;
    else if (parsed.scheme == "ftp" || parsed.scheme == "ftps")
        proxy = rules.ftpProxy;
    if (proxy.isEmpty() || bypassesProxy(parsed.hostName(), rules.noProxy))
        return {};
    return proxy;
}

} // namespace korva::platform
