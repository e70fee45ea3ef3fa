// What a Request tells its owner and asks it. Every call is made after
// libcurl has returned, never from inside one of its calls: from a job of the
// driver's queue, one job per pass of the event loop, so a listener may run a
// nested event loop and the other requests of the thread go on meanwhile (its
// own request tells and asks nothing until the call returns). A request made
// direct (RequestSpec::direct) is told instead as soon as libcurl has returned
// to the socket or timer event that brought the news, or from one pass of the
// event loop when the news came outside one (its owner's own call), never
// inside the owner's call that caused it. Any call may close or destroy the
// request, or its owner: the request then makes no further call and touches
// nothing of itself.
#pragma once

#include "netresult.h"
#include "requestspec.h"

#include <QByteArray>
#include <cstdint>

namespace korva::net
{

class Request;

// A redirect the request is about to follow.
struct Redirect {
    QByteArray target;        // the absolute address, the user information of the old one kept
    bool http = true;         // an http or https address (else FTP)
    Verb verb = Verb::Get;    // the verb it goes with: GET after a 303, and after
                              // a 301 or 302 to a POST; otherwise the same
    bool toPlainHttp = false; // from https to plain http
};

// A challenge (401, or 407 from the proxy) the request may answer.
struct Challenge {
    bool proxy = false;
    // The one scheme the answer would use: the strongest the server offered
    // (CURLAUTH_* bit; NTLM, then Digest, then Basic; never Negotiate), so
    // that a password never crosses in the clear when the server can do
    // better. 0 when nothing offered can be answered.
    long scheme = 0;
};

// Before it goes on past a response, a request asks its listener, and the
// answer decides. After a true answer to requestRedirect, requestCredentials
// or requestCertificate the request asks requestAgain for what its next
// sending goes by; a false answer ends it (see each).
class RequestListener
{
public:
    // The connection is made and the request goes out on it (once for each
    // time it is sent).
    virtual void requestConnected(Request& request) = 0;
    // The head of the response is in (request.headers()): not a 1xx, not a
    // challenge libcurl answers on the same handle with credentials it was
    // given, not a redirect or challenge the request asks about first.
    virtual void requestHead(Request& request) = 0;
    // The body queue holds fresh bytes more than when last told.
    virtual void requestBody(Request& request, std::uint64_t fresh) = 0;
    // The transfer is over and every byte of its body is in the queue (or the
    // body failed): nothing more comes until the request is sent again.
    virtual void requestEnded(Request& request, const NetResult& result) = 0;

    // The response is a redirect (its head is request.headers()) within the
    // schemes and the count the request may follow. True: it is followed;
    // false: the request closes and tells nothing more.
    virtual bool requestRedirect(Request& request, const Redirect& redirect) = 0;
    // The response is a challenge, the first this request meets. True: the
    // listener has credentials for challenge.scheme and hands them over in
    // requestAgain; the challenge's body is dropped and the request goes again
    // on the same handle once it is read. False: the challenge is the final
    // response (requestHead follows).
    virtual bool requestCredentials(Request& request, const Challenge& challenge) = 0;
    // The peer's certificate failed a check the request has not skipped yet.
    // True: the request goes again without that check; false: it ends with
    // CertificateRefused.
    virtual bool requestCertificate(Request& request, CertificateProblem problem) = 0;
    // The request is about to go again: next holds what it went by, with the
    // redirect's address and verb; the listener sets what the next sending
    // goes by (the header lines, verb, body, credentials, ...; skipped checks
    // stay skipped). False: the request closes and tells nothing more.
    virtual bool requestAgain(Request& request, RequestSpec& next) = 0;

protected:
    ~RequestListener() = default;
};

} // namespace korva::net
