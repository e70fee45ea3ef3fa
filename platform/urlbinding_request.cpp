// Sending one request of a binding: the caller's headers, the verb and body of
// the bind information, the credentials and TLS checks it decided on, handed
// to a net::Request.
#include "internetoptions.h"
#include "originscope.h"
#include "parsedurl.h"
#include "urlbinding.h"

namespace korva::platform
{

namespace
{

// A verb value outside the four known ones falls to the default and is sent as a POST, the same as
// BINDVERB_POST.
net::Verb verbOf(DWORD bindVerb)
{
    switch (bindVerb) {
    case BINDVERB_GET:
        return net::Verb::Get;
    case BINDVERB_PUT:
        return net::Verb::Put;
    case BINDVERB_CUSTOM:
        return net::Verb::Custom;
    default:
        return net::Verb::Post;
    }
}

} // namespace

// Sends the binding's first request. The callback's questions come before the net::Request is
// made, because requestSpec copies their answers into the spec; a refusal there leaves request_
// empty.
bool UrlBinding::startRequest()
{
    resetResponse();
    QByteArray headerBlock;
    ULONGLONG resumeFrom = 0;
    if (!prepareRequest(headerBlock, resumeFrom))
        return false;
    request_ =
        std::make_unique<net::Request>(requestSpec(headerBlock, resumeFrom),
                                       static_cast<net::RequestListener&>(*this), receive_->queue);
    if (!request_->start()) {
        stop(E_OUTOFMEMORY);
        return false;
    }
    enter(Phase::Requesting);
    return true;
}

// Credentials come first, since requestSpec later reads them from credentials_. After that just
// one of the two outputs can be filled: the header block for HTTP, the start offset for other
// protocols. The other keeps the caller's empty or zero value.
bool UrlBinding::prepareRequest(QByteArray& headerBlock, ULONGLONG& resumeFrom)
{
    if (!offerAcceptedBasic())
        return false;
    if (http_ && !beginTransaction(headerBlock))
        return false;
    if (!http_ && !askResumeOffset(resumeFrom))
        return false;
    const QString host = net::ParsedUrl::of(url_).shownHost();
    // SENDINGREQUEST follows once the connection is made (requestConnected).
    return progress(BINDSTATUS_FINDINGRESOURCE, 0, 0, host) &&
           progress(BINDSTATUS_CONNECTING, 0, 0, host);
}

// Clears the same state as resetResponse but leaves request_ in place: the next request goes out
// through the spec filled here, not through a new net::Request.
bool UrlBinding::requestAgain(net::Request&, net::RequestSpec& next)
{
    notes_ = RequestNotes();
    receive_->queue.clear();
    receive_->announced = 0;
    QByteArray headerBlock;
    ULONGLONG resumeFrom = 0;
    if (!prepareRequest(headerBlock, resumeFrom))
        return answered(false);
    // Everything as the callback and the binding now say (the verb and body
    // of the bind information asked again after a redirect).
    next = requestSpec(headerBlock, resumeFrom);
    enter(Phase::Requesting);
    return true;
}

net::RequestSpec UrlBinding::requestSpec(const QByteArray& headerBlock, ULONGLONG resumeFrom) const
{
    net::RequestSpec requestSpec;
    requestSpec.url = url_;
    requestSpec.http = http_;
    requestSpec.verb = verbOf(bindInfo_.dwBindVerb);
    if (requestSpec.verb == net::Verb::Custom && bindInfo_.szCustomVerb)
        requestSpec.customVerb = QString::fromUtf16(bindInfo_.szCustomVerb).toUtf8();
    if (bindInfo_.stgmedData.tymed == TYMED_HGLOBAL && bindInfo_.stgmedData.hGlobal) {
        requestSpec.body = static_cast<const char*>(bindInfo_.stgmedData.hGlobal);
        // The smaller of the stated size and the block's real size keeps the body inside the
        // block: 500 bytes stated for a block of 300 gives 300.
        requestSpec.bodySize =
            std::min<ULONGLONG>(bindInfo_.cbstgmedData, GlobalSize(bindInfo_.stgmedData.hGlobal));
    }
    requestSpec.headerBlock = headerBlock;
    if (http_)
        // Credentials given for one origin (or proxy) never go to another.
        requestSpec.credentials = credentials_.toSend(url_, settings_->transport);
    requestSpec.resumeFrom = resumeFrom;
    const bool ignoreCerts = bindFlags_ & BINDF_IGNORESECURITYPROBLEM;
    // Checks the caller let go on a problem stay skipped by the request.
    requestSpec.skipPeerCheck = ignoreCerts;
    requestSpec.skipHostCheck = ignoreCerts;
    requestSpec.proxy = proxyFor(url_);
    // Read once per process, at the first request; a later change to the environment has no
    // effect.
    static const bool verbose = qEnvironmentVariableIsSet("KORVA_CURL_VERBOSE");
    requestSpec.verbose = verbose;
    requestSpec.traceRequestHead =
        http_ && settings_->traceRequestHeads &&
        queryInterface<IHttpHeadTrace>(callback_.get(), IID_IHttpHeadTrace);
    requestSpec.settings = settings_;
    return requestSpec;
}

bool UrlBinding::askResumeOffset(ULONGLONG& offset)
{
    auto resume = queryInterface<IResumeOffset>(callback_.get(), IID_IResumeOffset);
    if (!resume)
        return true;
    ULONGLONG answered = 0;
    const HRESULT answer = inCallback([&] { return resume->GetResumeOffset(&answered); });
    // A failed answer may have left a number behind, so the offset goes back to 0 before accepted
    // judges the result.
    offset = SUCCEEDED(answer) ? answered : 0;
    return accepted(answer);
}

bool UrlBinding::beginTransaction(QByteArray& headerBlock)
{
    auto negotiate = queryInterface<IHttpNegotiate>(callback_.get(), IID_IHttpNegotiate);
    if (!negotiate)
        return true;
    // Both texts are held in locals because the callback gets bare pointers into them, which must
    // stay valid until it returns.
    const QString url = QString::fromUtf8(url_);
    const QString sent = QStringLiteral("Accept: */*\r\n");
    LPWSTR extra = nullptr;
    const HRESULT answer = inCallback([&] {
        return negotiate->BeginningTransaction(reinterpret_cast<LPCWSTR>(url.utf16()),
                                               reinterpret_cast<LPCWSTR>(sent.utf16()), 0, &extra);
    });
    // The block is taken and freed whatever the answer was, so a callback that fails after
    // allocating it leaks nothing.
    if (extra) {
        headerBlock = QString::fromUtf16(extra).toUtf8();
        CoTaskMemFree(extra);
    }
    return accepted(answer);
}

// Closes the transfer but keeps the net::Request object, so request_ stays set.
void UrlBinding::closeEasy()
{
    if (request_)
        request_->close();
}

// Fresh notes let noteHead run again for the next response, and drop the cached head text, whose
// revision number belongs to the request just destroyed.
void UrlBinding::resetResponse()
{
    request_.reset();
    notes_ = RequestNotes();
    receive_->queue.clear();
    receive_->announced = 0;
}

} // namespace korva::platform
