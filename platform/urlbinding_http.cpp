// A binding's answers to its request's questions, from the callback: a
// redirect (OnProgress REDIRECTING, GetBindInfo), credentials (IAuthenticate,
// once per binding) and certificate problems (IHttpSecurity).
#include "basicorigins.h"
#include "bytestext.h"
#include "curlresult.h"
#include "httpextras.h"
#include "originscope.h"
#include "parsedurl.h"
#include "urlbinding.h"

namespace korva::platform
{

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

bool UrlBinding::answered(bool answer)
{
    if (stopping())
        requestMoved();
    return answer;
}

void UrlBinding::noteHead()
{
    if (notes_.headNoted)
        return;
    notes_.headNoted = true;
    rememberAcceptedBasic();
    traceResponseHead();
}

bool UrlBinding::requestRedirect(net::Request&, const net::Redirect& redirect)
{
    noteHead();
    if (redirect.toPlainHttp && !securityAllows(ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR))
        return answered(false);
    if (!progress(BINDSTATUS_REDIRECTING, 0, 0, QString::fromUtf8(redirect.target)))
        return answered(false);
    url_ = redirect.target;
    http_ = redirect.http;
    // The callback's bind information says the verb and body from here on.
    return answered(accepted(askBindInfo()));
}

bool UrlBinding::requestCredentials(net::Request&, const net::Challenge& challenge)
{
    noteHead();
    // IAuthenticate is asked once per binding; after that a challenge is the
    // response.
    if (authAsked_)
        return false;
    QByteArray user;
    QByteArray password;
    if (!askCredentials(user, password))
        return answered(false);
    if (user.isEmpty() || challenge.scheme == 0)
        return false;
    credentials_.keep(user, password, challenge.scheme, challenge.proxy, url_,
                      settings_->transport);
    return true;
}

bool UrlBinding::requestCertificate(net::Request&, net::CertificateProblem problem)
{
    return answered(securityAllows(securityProblemCode(problem)));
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
        settings_->httpExtras.completeCredentials(net::ParsedUrl::of(url_).hostName(), user,
                                                  password);
    CoTaskMemFree(userSlot);
    CoTaskMemFree(passwordSlot);
    return !stopping();
}

bool UrlBinding::offerAcceptedBasic()
{
    if (authAsked_ || !http_ ||
        !(settings_->httpExtras.basicWithoutChallenge || net::acceptedBasic(addressOrigin(url_))))
        return true;
    QByteArray user;
    QByteArray password;
    if (!askCredentials(user, password))
        return false;
    if (!user.isEmpty())
        credentials_.keep(user, password, CURLAUTH_BASIC, false, url_, settings_->transport);
    return true;
}

void UrlBinding::rememberAcceptedBasic()
{
    if (request_->credentialsSent() && credentials_.basicForOrigin() &&
        request_->headers().status() < 400)
        net::noteBasicAccepted(addressOrigin(url_));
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
