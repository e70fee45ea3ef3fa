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
    const int s = request_.headers.status();
    const bool redirectCode = s == 301 || s == 302 || s == 303 || s == 307 || s == 308;
    return redirectCode && request_.headers.value("Location").has_value();
}

bool UrlBinding::wantsCredentials() const
{
    const int s = request_.headers.status();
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
    const QString request = QString::fromUtf8(
        request_.requestHead.isEmpty() ? request_.sentHeaders : request_.requestHead);
    inCallback([&] {
        return trace->OnResponseHead(static_cast<DWORD>(request_.headers.status()),
                                     reinterpret_cast<LPCWSTR>(response.utf16()),
                                     reinterpret_cast<LPCWSTR>(request.utf16()));
    });
}

const QString& UrlBinding::responseHeadText()
{
    // Bytes that are not UTF-8 are kept (as textFromBytes keeps them), so
    // that a program can show each of them as it was sent.
    if (request_.headText.isNull())
        request_.headText = textFromBytes(request_.headers.rawCrlf());
    return request_.headText;
}

bool UrlBinding::followRedirect()
{
    const QByteArray location = *request_.headers.value("Location");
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
    if (SUCCEEDED(answer) && request_.headers.status() != 407 &&
        settings_->httpExtras.completeCredentials)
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
    proxyAuth_ = request_.headers.status() == 407;
    long offered = 0;
    if (request_.easy)
        curl_easy_getinfo(request_.easy,
                          proxyAuth_ ? CURLINFO_PROXYAUTH_AVAIL : CURLINFO_HTTPAUTH_AVAIL,
                          &offered);
    const long scheme = strongestScheme(offered);
    if (user.isEmpty() || scheme == 0) {
        enter(Phase::Responded);
        return true;
    }
    authScheme_ = scheme;
    keepCredentials(user, password);
    // The challenge's body is nobody's.
    dropBody();
    if (request_.done)
        return repeatWithCredentials();
    if (!closeDelimited()) {
        // Read to its end, so that its connection carries the answer (NTLM
        // needs that).
        request_.repeatWhenDone = true;
        return false;
    }
    // Only the close would end the body: the connection goes now.
    if (driver_)
        driver_->remove(request_.easy);
    return repeatWithCredentials();
}

bool UrlBinding::repeatWithCredentials()
{
    // The answer's silence counts once it is on its connection (onPrereq).
    readWatch_.stop();
    RequestState fresh;
    std::swap(fresh.easy, request_.easy);
    std::swap(fresh.headerList, request_.headerList);
    std::swap(fresh.proxyHeaderList, request_.proxyHeaderList);
    fresh.customVerb = request_.customVerb;
    request_ = std::move(fresh);
    receive_->queue.clear();
    receive_->announced = 0;
    CURL* e = request_.easy;
    QByteArray headerBlock;
    if (!beginTransaction(headerBlock))
        return false;
    const QString host = parsedAddress(url_).host();
    if (!progress(BINDSTATUS_FINDINGRESOURCE, 0, 0, host) ||
        !progress(BINDSTATUS_CONNECTING, 0, 0, host))
        return false;
    request_.errorText[0] = '\0';
    applyRequestHead(e, headerBlock);
    if (!driver_ || !driver_->add(e)) {
        stop(E_OUTOFMEMORY);
        return false;
    }
    enter(Phase::Requesting);
    return true;
}

void UrlBinding::dropBody()
{
    request_.discardBody = true;
    receive_->queue.clear();
    request_.decoder.reset();
    request_.received = 0;
    // Resuming may end the transfer: its last bytes were held.
    resumeReading();
}

bool UrlBinding::closeDelimited() const
{
    if (request_.headOnly || request_.headers.value("Content-Length").has_value())
        return false;
    const QByteArray coding =
        request_.headers.value("Transfer-Encoding").value_or(QByteArray()).toLower();
    return !coding.contains("chunked");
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
    if (request_.credentialsSent && !proxyAuth_ && authScheme_ == CURLAUTH_BASIC &&
        request_.headers.status() < 400)
        basicOrigins().insert(addressOrigin(url_));
}

bool UrlBinding::isChallengeToAnswer(int status) const
{
    return request_.credentialsSent && (status == 401 || status == 407);
}

bool UrlBinding::handleCertificateFailure()
{
    long verifyResult = 0;
    if (request_.easy)
        curl_easy_getinfo(request_.easy, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
    const DWORD problem = certificateProblem(verifyResult, request_.errorText);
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
