// What a program may add to every HTTP request of the process: a Referer, the
// body encodings it accepts, early Basic credentials, credentials completed
// per host, and the cookie jar its requests share.
#pragma once

#include "cookiejar.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <curl/curl.h>
#include <functional>

namespace korva::platform
{

// Fills in what the caller of a binding left out of the credentials for host
// (a missing user name or password); the caller's own stay as they are
// unless the function replaces them.
using CredentialsCompleter =
    std::function<void(const QByteArray& host, QByteArray& user, QByteArray& password)>;

struct HttpExtras {
    QByteArray referer; // sent as Referer with every request; empty: none
    // The Accept-Encoding sent (a request for a range sends "identity");
    // empty sends none. With decodeBodies, gzip and
    // deflate bodies are decoded as the caller reads them (a body of any other
    // coding fails); without, every body is kept as it comes.
    QByteArray acceptEncoding;
    bool decodeBodies = false;
    // Credentials go with the first request to any server, as Basic, instead
    // of waiting for the server's challenge.
    bool basicWithoutChallenge = false;
    CredentialsCompleter completeCredentials;
    // Every request sends the jar's cookies and keeps the ones it is given.
    bool cookies = false;
    // The jar, which also notes the port of every request; the process's
    // unless a program gives its run one of its own.
    std::shared_ptr<CookieJar> cookieJar = CookieJar::process();
};

// The process's extras (urlsettings.h): what a binding takes unless its
// caller hands it settings of its own.
void setHttpExtras(const HttpExtras& extras);
// A copy: a later setter replaces the value it was read from.
HttpExtras httpExtras();

// Sets up easy, a request to url, as extras say.
void applyHttpExtras(CURL* easy, const QByteArray& url, const HttpExtras& extras);

// Whether a response with this Content-Encoding reaches the caller decoded,
// so that its Content-Length no longer counts what the caller receives.
bool decodedBody(const HttpExtras& extras, const QByteArray& contentEncoding);

} // namespace korva::platform
