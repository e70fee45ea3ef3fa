// The origins (scheme, host, port) of this thread that accepted Basic
// credentials. No credentials are kept here: a later request to such an
// origin asks its owner for them before it goes and sends them with it,
// instead of waiting for the challenge. Basic has no nonce, so nothing is lost
// by sending it at once.
#pragma once

#include <QByteArray>

namespace korva::net
{

// origin accepted the Basic credentials a request sent it.
void noteBasicAccepted(const QByteArray& origin);
// Whether origin accepted Basic credentials before.
bool acceptedBasic(const QByteArray& origin);
// Whether the origin of url did; its origin is worked out only once some
// origin has.
bool acceptedBasicAt(const QByteArray& url);

} // namespace korva::net
