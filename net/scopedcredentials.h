// The credentials a request's owner was given, kept for the scope they were
// given for: the origin (scheme, host, port) of the request they answered, or
// the proxy that request went through. A later request carries them only
// within that scope: not after a redirect elsewhere, not to another port of
// the same host.
#pragma once

#include "originscope.h"
#include "requestspec.h"
#include "transportsettings.h"

#include <QByteArray>

namespace korva::net
{

class ScopedCredentials
{
public:
    // How the owner's requests choose their proxy ("host:port", empty for
    // none), the scope of a proxy's credentials.
    using ProxyChoice = QByteArray (*)(const QByteArray& url,
                                       const platform::TransportSettings& transport);
    explicit ScopedCredentials(ProxyChoice proxyChoice = &platform::requestProxy)
        : proxyChoice_(proxyChoice)
    {
    }

    // Kept for a request to url: the origin's, or with proxy the proxy's
    // that the request goes through, answered with scheme (CURLAUTH_* bits).
    void keep(const QByteArray& user, const QByteArray& password, long scheme, bool proxy,
              const QByteArray& url, const platform::TransportSettings& transport);
    // What a request to url sends: the kept credentials within their scope,
    // none elsewhere.
    Credentials toSend(const QByteArray& url, const platform::TransportSettings& transport) const;
    // They are Basic credentials for an origin (not a proxy's).
    bool basicForOrigin() const
    {
        return !credentials_.proxy && credentials_.schemes == CURLAUTH_BASIC;
    }

private:
    QByteArray scopeOf(bool proxy, const QByteArray& url,
                       const platform::TransportSettings& transport) const;

    ProxyChoice proxyChoice_;
    Credentials credentials_;
    QByteArray scope_;
};

} // namespace korva::net
