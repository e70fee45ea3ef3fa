// A server that asks for the credentials korva:pa55, as the standard has it:
// Digest (qop "auth", MD5) with a fresh nonce every challenge, and Basic when
// offered, framed as the test wants.
#pragma once

#include "httptestserver.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

namespace korva::test
{

// What a challenging server offers, and how it frames its challenges.
struct Offer {
    bool basic = false;      // Basic realm="korva"
    bool digest = true;      // Digest realm="korva"
    bool oneHeader = false;  // every scheme in one WWW-Authenticate, comma-separated
    bool noLength = false;   // challenges without a length, the connection left open
    bool nonceBound = false; // a nonce is good only on the connection it was issued on
};

// Answers "/secret" with "inside" to the right credentials, with a 401 to
// anything else. Every Authorization header it sees is kept.
class ChallengeServer
{
public:
    explicit ChallengeServer(const Offer& offer);
    QString url() const;
    QList<QByteArray> authorizations() const;

    HttpTestServer server;

private:
    bool valid(const Request& r, const QByteArray& auth) const;
    Reply answer(const Request& r);

    const Offer offer_;
    mutable QMutex mutex_;
    QHash<QByteArray, int> nonces_; // each nonce issued, with its connection
    QList<QByteArray> seen_;
    int issued_ = 0;
};

} // namespace korva::test
