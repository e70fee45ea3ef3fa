/*
 * Answers requests for one path with the body "inside" when the Authorization header proves the
 * right credentials, and with a 401 challenge otherwise. A request goes from the route to
 * answer(), which records the header, has valid() check it, and on refusal issues a nonce that
 * valid() looks up when the client tries again. One mutex guards the nonces, their counter and the
 * recorded headers, so a test can read the headers while requests are being served.
 */
#include "challengeserver.h"

#include <QByteArrayList>
#include <QCryptographicHash>
#include <QMutexLocker>
#include <QRegularExpression>

namespace korva::test
{

namespace
{

QByteArray md5(const QByteArray& text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

// Gives an empty result for a missing parameter as well as for an empty one. The name goes into
// the pattern unescaped, so it must hold no characters special to regular expressions.
QByteArray param(const QByteArray& header, const QByteArray& name)
{
    // The name whole (never the end of "cnonce"), then a quoted or a plain value.
    const QRegularExpression re(QStringLiteral("(?:^|[\\s,])") + QString::fromLatin1(name) +
                                QStringLiteral("=(?:\"([^\"]*)\"|([^,\\s]*))"));
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(header));
    if (!m.hasMatch())
        return {};
    return (m.captured(1).isEmpty() ? m.captured(2) : m.captured(1)).toLatin1();
}

} // namespace

ChallengeServer::ChallengeServer(const Offer& offer) : offer_(offer)
{
    server.route("/secret", [this](const Request& r) { return answer(r); });
}

QString ChallengeServer::url() const
{
    return server.url("/secret");
}

QList<QByteArray> ChallengeServer::authorizations() const
{
    QMutexLocker lock(&mutex_);
    return seen_;
}

// Takes no lock itself: answer() calls it with mutex_ already held, and locking again would
// deadlock.
bool ChallengeServer::valid(const Request& r, const QByteArray& auth) const
{
    if (offer_.basic && auth == "Basic " + QByteArray("korva:pa55").toBase64())
        return true;
    const QByteArray nonce = param(auth, "nonce");
    // The nonce must be known before its connection is compared, because value() gives 0 for an
    // unknown one.
    if (!offer_.digest || !auth.startsWith("Digest ") || !nonces_.contains(nonce) ||
        (offer_.nonceBound && nonces_.value(nonce) != r.connectionId))
        return false;
    const QByteArray ha1 = md5("korva:korva:pa55");
    const QByteArray ha2 = md5(r.method + ':' + param(auth, "uri"));
    // The Digest response for qop "auth": the hash of HA1, nonce, nc, cnonce, qop and HA2, joined
    // by colons.
    const QByteArray expected = md5(ha1 + ':' + nonce + ':' + param(auth, "nc") + ':' +
                                    param(auth, "cnonce") + ":auth:" + ha2);
    return param(auth, "username") == "korva" && param(auth, "response") == expected;
}

Reply ChallengeServer::answer(const Request& r)
{
    QMutexLocker lock(&mutex_);
    const QByteArray auth = r.header("Authorization");
    if (!auth.isEmpty())
        seen_.append(auth);
    if (valid(r, auth))
        return Reply::text("inside");
    // The counter rises before use, so each challenge gets a new nonce; the first is the hash of
    // "1". Earlier nonces stay good.
    const QByteArray nonce = md5(QByteArray::number(++issued_));
    nonces_.insert(nonce, r.connectionId);
    QByteArrayList offered;
    if (offer_.basic)
        offered.append("Basic realm=\"korva\"");
    if (offer_.digest)
        offered.append("Digest realm=\"korva\", nonce=\"" + nonce +
                       "\", qop=\"auth\", algorithm=MD5");
    if (offer_.oneHeader)
        offered = {offered.join(", ")};
    const QByteArray body = "who are you";
    Reply challenge;
    if (offer_.noLength) {
        // Nothing but a close would end this body, and none comes.
        QByteArray head = "HTTP/1.1 401 Unauthorized\r\n";
        for (const QByteArray& each : offered)
            head += "WWW-Authenticate: " + each + "\r\n";
        challenge.rawResponse = head + "\r\n" + body;
        // Stalling after the full length sends everything and then keeps the connection open.
        challenge.stallAfterBytes = challenge.rawResponse.size();
        return challenge;
    }
    challenge = Reply::text(body);
    challenge.status = 401;
    for (const QByteArray& each : offered)
        challenge.addHeader("WWW-Authenticate", each);
    return challenge;
}

} // namespace korva::test
