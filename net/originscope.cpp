/*
 * Reduces addresses to a comparable origin text and picks the proxy of a request. Addresses are
 * parsed first, so the case of a host or a default port left out makes no difference to the
 * comparison. An address with no origin matches nothing, itself included, so user information is
 * never copied on the strength of two failed parses.
 */
#include "originscope.h"

#include "parsedurl.h"
#include "proxyrules.h"
#include "transportsettings.h"

namespace korva::platform
{

namespace
{

bool hasName(QStringView line, QLatin1String name)
{
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    // Above 0 rules out a line with no colon or an empty name; "cookie : a=b" matches Cookie,
    // "Cookie2: a" does not.
    return colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0;
}

} // namespace

QByteArray addressOrigin(const QByteArray& url)
{
    const net::ParsedUrl u = net::ParsedUrl::of(url);
    if (!u.valid || u.host.isEmpty())
        return {};
    return u.scheme + "://" + u.host + ':' + QByteArray::number(u.port);
}

bool sameOrigin(const QByteArray& a, const QByteArray& b)
{
    const QByteArray origin = addressOrigin(a);
    return !origin.isEmpty() && origin == addressOrigin(b);
}

bool isOriginBoundHeader(QStringView line)
{
    return hasName(line, QLatin1String("Authorization")) || hasName(line, QLatin1String("Cookie"));
}

bool isProxyBoundHeader(QStringView line)
{
    return hasName(line, QLatin1String("Proxy-Authorization"));
}

QByteArray withUserInfoOf(const QByteArray& target, const QByteArray& from)
{
    const QByteArray userInfo = net::ParsedUrl::of(from).userInfo;
    const qsizetype slashes = target.indexOf("://");
    // A target that names its own user keeps it, and one without "://" has no place to insert the
    // text, so both come back unchanged.
    if (userInfo.isEmpty() || slashes < 0 || !net::ParsedUrl::of(target).userInfo.isEmpty() ||
        !sameOrigin(target, from))
        return target;
    // Put in as it was written: the rest of the address stays byte for byte.
    return target.left(slashes + 3) + userInfo + '@' + target.mid(slashes + 3);
}

QByteArray requestProxy(const QByteArray& url, const TransportSettings& settings)
{
    if (const auto& rules = settings.proxies)
        return chooseProxy(*rules, url);
    return environmentProxy(url);
}

QByteArray requestProxy(const QByteArray& url, const TransportSettings& settings,
                        const std::optional<QByteArray>& given)
{
    // Rules win even over a given proxy; a given but empty one means none, and the environment is
    // not asked.
    if (settings.proxies || !given)
        return requestProxy(url, settings);
    return *given;
}

QByteArray environmentProxy(const QByteArray& url)
{
    const ProxyRules environment{qgetenv("http_proxy"), qgetenv("https_proxy"),
                                 qgetenv("ftp_proxy"), splitNoProxy(qgetenv("no_proxy"))};
    return chooseProxy(environment, url);
}

} // namespace korva::platform
