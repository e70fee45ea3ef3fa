// Decisions a binding takes on an HTTP response before the caller sees it:
// following redirects, asking for credentials, and certificate problems.
#include "bytestext.h"
#include "curlresult.h"
#include "httpextras.h"
#include "originscope.h"
#include "parsedaddress.h"
#include "urlbinding.h"
#include "urlsettings.h"

#include <QSet>
#include <QUrl>

namespace korva::platform
{

namespace
{

QByteArray schemeOf(const QByteArray& url)
{
    return parsedAddress(url).scheme().toLower().toUtf8();
}

// The absolute address of location, resolved against base; empty when it
// does not parse.
QByteArray resolveLocation(const QByteArray& base, const QByteArray& location)
{
    CURLU* u = curl_url();
    QByteArray out;
    char* text = nullptr;
    if (curl_url_set(u, CURLUPART_URL, base.constData(), 0) == CURLUE_OK &&
        curl_url_set(u, CURLUPART_URL, location.constData(), CURLU_URLENCODE | CURLU_ALLOW_SPACE) ==
            CURLUE_OK &&
        curl_url_get(u, CURLUPART_URL, &text, 0) == CURLUE_OK)
        out = text;
    curl_free(text);
    curl_url_cleanup(u);
    return out;
}

// The one scheme a challenge is answered with: the strongest of those the
// server offered (every challenge of every header counts), so that the
// password never crosses the wire in the clear when the server can do better.
// Negotiate is never answered; 0 when nothing offered can be answered.
long strongestScheme(long offered)
{
    for (const long scheme : {CURLAUTH_NTLM, CURLAUTH_DIGEST, CURLAUTH_BASIC})
        if (offered & scheme)
            return scheme;
    return 0;
}

// The origins (scheme, host, port) of this thread that accepted Basic
// credentials. No credentials are kept here: a later binding to such an
// origin asks its own caller for them before the first request and sends
// them with it, instead of waiting for the challenge. Basic has no nonce, so
// nothing is lost by sending it at once.
QSet<QByteArray>& basicOrigins()
{
    thread_local QSet<QByteArray> origins;
    return origins;
}

} // namespace

bool UrlBinding::isRedirect() const
{
    return request_->isRedirect();
}

bool UrlBinding::wantsCredentials() const
{
    const int s = request_->headers().status();
    return (s == 401 || s == 407) && !authAsked_;
}

void UrlBinding::traceResponseHead()
{
    auto trace = queryInterface<IHttpHeadTrace>(callback_.get(), IID_IHttpHeadTrace);
    if (!trace)
        return;
    // A share of the text: trailers that come in during the callback
    // replace the binding's.
    const QString response = responseHeadText();
    const QString request = QString::fromUtf8(request_->requestHead());
    inCallback([&] {
        return trace->OnResponseHead(static_cast<DWORD>(request_->headers().status()),
                                     reinterpret_cast<LPCWSTR>(response.utf16()),
                                     reinterpret_cast<LPCWSTR>(request.utf16()));
    });
}

const QString& UrlBinding::responseHeadText()
{
    // Bytes that are not UTF-8 are kept (as textFromBytes keeps them), so
    // that a program can show each of them as it was sent.
    if (notes_.headText.isNull() || notes_.headRevision != request_->headRevision()) {
        notes_.headText = textFromBytes(request_->headers().rawCrlf());
        notes_.headRevision = request_->headRevision();
    }
    return notes_.headText;
}

bool UrlBinding::followRedirect()
{
    const QByteArray location = *request_->headers().value("Location");
    const net::LocationConverter& convert = settings_->locationConverter;
    const QByteArray target =
        withUserInfoOf(resolveLocation(url_, convert ? convert(location) : location), url_);
    const QByteArray scheme = schemeOf(target);
    if (target.isEmpty() || (scheme != "http" && scheme != "https" && scheme != "ftp")) {
        stop(INET_E_REDIRECT_FAILED);
        return false;
    }
    if (++redirects_ > settings_->maxRedirects) {
        stop(resultTooManyRedirects);
        return false;
    }
    if (schemeOf(url_) == "https" && scheme == "http" &&
        !securityAllows(ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR))
        return false;
    closeEasy();
    if (!progress(BINDSTATUS_REDIRECTING, 0, 0, QString::fromUtf8(target)))
        return false;
    url_ = target;
    http_ = scheme != "ftp";
    if (!accepted(askBindInfo()))
        return false;
    return startRequest();
}

bool UrlBinding::askCredentials(QByteArray& user, QByteArray& password)
{
    authAsked_ = true;
    auto authenticate = queryInterface<IAuthenticate>(callback_.get(), IID_IAuthenticate);
    if (!authenticate)
        return true;
    HWND window = nullptr;
    LPWSTR userSlot = nullptr;
    LPWSTR passwordSlot = nullptr;
    const HRESULT answer =
        inCallback([&] { return authenticate->Authenticate(&window, &userSlot, &passwordSlot); });
    // A password may come without a user name: the completion below may
    // find the name for the host (wget's --password with ~/.netrc's login).
    if (SUCCEEDED(answer)) {
        user = userSlot ? QString::fromUtf16(userSlot).toUtf8() : QByteArray();
        password = passwordSlot ? QString::fromUtf16(passwordSlot).toUtf8() : QByteArray();
    }
    // Before a request (Basic offered at once) there is no status yet.
    const int status = request_ ? request_->headers().status() : 0;
    if (SUCCEEDED(answer) && status != 407 && settings_->httpExtras.completeCredentials)
        settings_->httpExtras.completeCredentials(parsedAddress(url_).host().toUtf8(), user,
                                                  password);
    CoTaskMemFree(userSlot);
    CoTaskMemFree(passwordSlot);
    return !stopping();
}

void UrlBinding::keepCredentials(const QByteArray& user, const QByteArray& password)
{
    authScope_ = credentialScope();
    authUser_ = user;
    authPassword_ = password;
}

bool UrlBinding::retryWithCredentials()
{
    QByteArray user;
    QByteArray password;
    if (!askCredentials(user, password))
        return false;
    proxyAuth_ = request_->headers().status() == 407;
    const long scheme = strongestScheme(request_->offeredSchemes(proxyAuth_));
    if (user.isEmpty() || scheme == 0) {
        enter(Phase::Responded);
        return true;
    }
    authScheme_ = scheme;
    keepCredentials(user, password);
    // The challenge's body is nobody's.
    request_->dropBody();
    if (request_->done())
        return repeatWithCredentials();
    if (!request_->closeDelimited()) {
        // Read to its end, so that its connection carries the answer (NTLM
        // needs that).
        notes_.repeatWhenDone = true;
        return false;
    }
    // Only the close would end the body: the connection goes now.
    request_->detach();
    return repeatWithCredentials();
}

bool UrlBinding::repeatWithCredentials()
{
    request_->restart();
    notes_ = RequestNotes();
    receive_->announced = 0;
    QByteArray headerBlock;
    if (!beginTransaction(headerBlock))
        return false;
    const QString host = parsedAddress(url_).host();
    if (!progress(BINDSTATUS_FINDINGRESOURCE, 0, 0, host) ||
        !progress(BINDSTATUS_CONNECTING, 0, 0, host))
        return false;
    if (!request_->resend(headerBlock, credentialsToSend())) {
        stop(E_OUTOFMEMORY);
        return false;
    }
    enter(Phase::Requesting);
    return true;
}

bool UrlBinding::offerAcceptedBasic()
{
    if (authAsked_ || !http_ ||
        !(settings_->httpExtras.basicWithoutChallenge ||
          (!basicOrigins().isEmpty() && basicOrigins().contains(addressOrigin(url_)))))
        return true;
    QByteArray user;
    QByteArray password;
    if (!askCredentials(user, password))
        return false;
    if (!user.isEmpty()) {
        proxyAuth_ = false;
        authScheme_ = CURLAUTH_BASIC;
        keepCredentials(user, password);
    }
    return true;
}

void UrlBinding::rememberAcceptedBasic()
{
    if (request_->credentialsSent() && !proxyAuth_ && authScheme_ == CURLAUTH_BASIC &&
        request_->headers().status() < 400)
        basicOrigins().insert(addressOrigin(url_));
}

bool UrlBinding::handleCertificateFailure()
{
    const DWORD problem = certificateProblem(request_->verifyResult(), request_->errorText());
    const bool alreadySkipped =
        problem == ERROR_INTERNET_SEC_CERT_CN_INVALID ? skipHostCheck_ : skipPeerCheck_;
    if (alreadySkipped) {
        stop(static_cast<HRESULT>(problem));
        return false;
    }
    if (!securityAllows(problem))
        return false;
    if (problem == ERROR_INTERNET_SEC_CERT_CN_INVALID)
        skipHostCheck_ = true;
    else
        skipPeerCheck_ = true;
    return startRequest();
}

bool UrlBinding::securityAllows(DWORD problem)
{
    auto security = queryInterface<IHttpSecurity>(callback_.get(), IID_IHttpSecurity);
    HRESULT answer = E_ABORT;
    if (security) {
        answer = inCallback([&] { return security->OnSecurityProblem(problem); });
    }
    if (stopping())
        return false;
    if (answer == S_OK || answer == RPC_E_RETRY)
        return true;
    stop(static_cast<HRESULT>(problem));
    return false;
}

} // namespace korva::platform
