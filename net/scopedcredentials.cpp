/*
 * Ties one set of credentials to a text naming where they apply, and releases them only while a
 * later request yields the same text. Both keep and toSend build that text through scopeOf, so a
 * change there affects the two sides alike.
 */
#include "scopedcredentials.h"

namespace korva::net
{

void ScopedCredentials::keep(const QByteArray& user, const QByteArray& password, long scheme,
                             bool proxy, const QByteArray& url,
                             const platform::TransportSettings& transport)
{
    credentials_ = Credentials{user, password, scheme, proxy};
    scope_ = scopeOf(proxy, url, transport);
}

Credentials ScopedCredentials::toSend(const QByteArray& url,
                                      const platform::TransportSettings& transport) const
{
    // The kept proxy flag picks the kind of scope, so changed proxy settings can withhold proxy
    // credentials even for the same url.
    if (credentials_.user.isEmpty() || scope_.isEmpty() ||
        scopeOf(credentials_.proxy, url, transport) != scope_)
        return {};
    return credentials_;
}

QByteArray ScopedCredentials::scopeOf(bool proxy, const QByteArray& url,
                                      const platform::TransportSettings& transport) const
{
    return proxy ? QByteArrayLiteral("proxy ") + proxyChoice_(url, transport)
                 : platform::addressOrigin(url);
}

} // namespace korva::net
