// Where a secret given for one address may go: Authorization and Cookie lines
// and credentials go only to the origin (scheme, host and port) of the address
// they were given for, proxy credentials only to the proxy they were given
// for. Pure decisions, but for the proxy of a request, which the process's
// settings name.
#pragma once

#include "transportsettings.h"

#include <QByteArray>
#include <QStringView>
#include <optional>

namespace korva::platform
{

// "http://host:80": the scheme and host of url in lower case and its port,
// the scheme's own when url names none; empty when url does not parse.
QByteArray addressOrigin(const QByteArray& url);

// Whether both addresses parse and have one origin.
bool sameOrigin(const QByteArray& a, const QByteArray& b);

// Whether a header line ("Name: value") is one that goes only to the origin
// it was given for: Authorization and Cookie.
bool isOriginBoundHeader(QStringView line);

// target, a redirect's address, with the user information (user and
// password) of from, the address redirected, when target names none and has
// from's origin: credentials in an address follow it within its origin and
// no further.
QByteArray withUserInfoOf(const QByteArray& target, const QByteArray& from);

// Whether a header line is one for the proxy alone: Proxy-Authorization.
bool isProxyBoundHeader(QStringView line);

// The proxy a request to url goes through ("host:port", empty for none), as
// the request's settings choose it: the transport settings' rules, else the
// proxy variables of the environment.
QByteArray requestProxy(const QByteArray& url, const TransportSettings& settings);
// The same where the owner's own proxy choice (given: "host:port", empty for
// none) comes between the rules and the environment.
QByteArray requestProxy(const QByteArray& url, const TransportSettings& settings,
                        const std::optional<QByteArray>& given);
// The proxy the environment's variables choose for url.
QByteArray environmentProxy(const QByteArray& url);

} // namespace korva::platform
