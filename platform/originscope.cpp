/*
 * Compares addresses by origin (scheme, host and port), sorts header lines by what they are bound
 * to and picks the proxy for a request. An origin is reduced to one normal text, so comparing
 * origins is comparing bytes, and user info is copied only between addresses that pass this
 * comparison. Header names are matched up to the colon, whatever their case.
 */
#include "originscope.h"

#include "internetoptions.h"
#include "parsedaddress.h"
#include "proxyrules.h"
#include "transportsettings.h"

namespace korva::platform
{

namespace
{

int defaultPortOf(const QString& scheme)
{
    if (scheme == QLatin1String("https"))
        return 443;
    if (scheme == QLatin1String("ftp"))
        return 21;
    if (scheme == QLatin1String("ftps"))
        return 990;
    return 80;
}

bool hasName(QStringView line, QLatin1String name)
{
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    return colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0;
}

} // namespace

QByteArray addressOrigin(const QByteArray& url)
{
    const QUrl u = parsedAddress(url);
    if (!u.isValid() || u.scheme().isEmpty() || u.host().isEmpty())
        return {};
    // Lower case is needed by defaultPortOf, which compares exactly. The port is written out even
    // when the address has none, so https without a port equals https with 443.
    const QString scheme = u.scheme().toLower();
    return scheme.toUtf8() + "://" + u.host(QUrl::FullyEncoded).toLower().toUtf8() + ':' +
           QByteArray::number(u.port(defaultPortOf(scheme)));
}

bool sameOrigin(const QByteArray& a, const QByteArray& b)
{
    const QByteArray origin = addressOrigin(a);
    // Two addresses without a host both give an empty origin; this test keeps them from counting
    // as equal.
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
    const QByteArray userInfo = parsedAddress(from).userInfo(QUrl::FullyEncoded).toUtf8();
    const qsizetype slashes = target.indexOf("://");
    if (userInfo.isEmpty() || slashes < 0 || !QUrl::fromEncoded(target).userInfo().isEmpty() ||
        !sameOrigin(target, from))
        return target;
    // Put in as it was written: the rest of the address stays byte for byte.
    return target.left(slashes + 3) + userInfo + '@' + target.mid(slashes + 3);
}

QByteArray requestProxy(const QByteArray& url, const TransportSettings& settings)
{
    // Rules in the settings decide alone; the environment variables count only when proxyFor has
    // no answer either.
    if (const auto& rules = settings.proxies)
        return chooseProxy(*rules, url);
    if (const auto proxy = proxyFor(url))
        return *proxy;
    const ProxyRules environment{qgetenv("http_proxy"), qgetenv("https_proxy"),
                                 qgetenv("ftp_proxy"), splitNoProxy(qgetenv("no_proxy"))};
    return chooseProxy(environment, url);
}

} // namespace korva::platform
