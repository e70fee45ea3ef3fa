// Sending one request of a binding: the caller's headers, the verb and body of
// the bind information, credentials and TLS checks, and the libcurl callbacks
// that collect the response.
#include "curlresult.h"
#include "httpextras.h"
#include "originscope.h"
#include "parsedaddress.h"
#include "requestheaders.h"
#include "transportsettings.h"
#include "urlbinding.h"
#include "urlsettings.h"

#include <QUrl>

namespace korva::platform
{

namespace
{

constexpr long receiveBufferBytes = 512 * 1024;
constexpr qsizetype maxHeaderBytes = 256 * 1024;

QByteArray hostOf(const QByteArray& url)
{
    return parsedAddress(url).host().toUtf8();
}

bool isToken(const QByteArray& text)
{
    if (text.isEmpty())
        return false;
    for (char c : text)
        if (c <= ' ' || c >= 127 || QByteArray("()<>@,;:\\\"/[]?={}").contains(c))
            return false;
    return true;
}

} // namespace

bool UrlBinding::startRequest()
{
    resetResponse();
    if (!offerAcceptedBasic())
        return false;
    QByteArray headerBlock;
    if (http_ && !beginTransaction(headerBlock))
        return false;
    if (!http_ && !askResumeOffset())
        return false;
    const QString host = QString::fromUtf8(hostOf(url_));
    // SENDINGREQUEST follows once the connection is made (onPrereq).
    if (!progress(BINDSTATUS_FINDINGRESOURCE, 0, 0, host) ||
        !progress(BINDSTATUS_CONNECTING, 0, 0, host))
        return false;
    if (!openEasy(headerBlock)) {
        stop(E_OUTOFMEMORY);
        return false;
    }
    enter(Phase::Requesting);
    return true;
}

bool UrlBinding::askResumeOffset()
{
    auto resume = queryInterface<IResumeOffset>(callback_.get(), IID_IResumeOffset);
    if (!resume)
        return true;
    ULONGLONG offset = 0;
    const HRESULT answer = inCallback([&] { return resume->GetResumeOffset(&offset); });
    request_.resumeFrom = SUCCEEDED(answer) ? offset : 0;
    return accepted(answer);
}

bool UrlBinding::beginTransaction(QByteArray& headerBlock)
{
    auto negotiate = queryInterface<IHttpNegotiate>(callback_.get(), IID_IHttpNegotiate);
    if (!negotiate)
        return true;
    const QString url = QString::fromUtf8(url_);
    const QString sent = QStringLiteral("Accept: */*\r\n");
    LPWSTR extra = nullptr;
    const HRESULT answer = inCallback([&] {
        return negotiate->BeginningTransaction(reinterpret_cast<LPCWSTR>(url.utf16()),
                                               reinterpret_cast<LPCWSTR>(sent.utf16()), 0, &extra);
    });
    if (extra) {
        headerBlock = QString::fromUtf16(extra).toUtf8();
        CoTaskMemFree(extra);
    }
    return accepted(answer);
}

bool UrlBinding::openEasy(const QByteArray& headerBlock)
{
    closeEasy();
    request_.easy = curl_easy_init();
    if (!request_.easy)
        return false;
    CURL* e = request_.easy;
    curl_easy_setopt(e, CURLOPT_URL, url_.constData());
    curl_easy_setopt(e, CURLOPT_PRIVATE, static_cast<CurlTransfer*>(this));
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    static const bool verbose = qEnvironmentVariableIsSet("KORVA_CURL_VERBOSE");
    curl_easy_setopt(e, CURLOPT_VERBOSE, verbose ? 1L : 0L);
    request_.errorText[0] = '\0';
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, request_.errorText);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &UrlBinding::onWrite);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &UrlBinding::onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, receiveBufferBytes);
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(settings_->effectiveConnectTimeoutMs()));
    // The read time-out is the binding's own (readWatch_): libcurl's low-speed
    // check averages over seconds and counts our pauses.
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &UrlBinding::onPrereq);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, this);
    if (const qint64 limit = settings_->receiveRateLimit; limit > 0)
        curl_easy_setopt(e, CURLOPT_MAX_RECV_SPEED_LARGE, curl_off_t(limit));
    const bool ignoreCerts = bindFlags_ & BINDF_IGNORESECURITYPROBLEM;
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, (ignoreCerts || skipPeerCheck_) ? 0L : 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, (ignoreCerts || skipHostCheck_) ? 0L : 2L);
    const QByteArray caFile = settings_->caBundlePath.toLocal8Bit();
    if (!caFile.isEmpty())
        curl_easy_setopt(e, CURLOPT_CAINFO, caFile.constData());
    applyProxySettings(e, url_);
    applyTransportSettings(e, url_, settings_->transport);
    applyHttpExtras(e, url_, settings_->httpExtras);
    if (http_ && !verbose && settings_->traceRequestHeads &&
        queryInterface<IHttpHeadTrace>(callback_.get(), IID_IHttpHeadTrace)) {
        curl_easy_setopt(e, CURLOPT_DEBUGFUNCTION, &UrlBinding::onTrace);
        curl_easy_setopt(e, CURLOPT_DEBUGDATA, this);
        curl_easy_setopt(e, CURLOPT_VERBOSE, 1L);
    }

    applyRequestHead(e, headerBlock);
    if (!http_) {
        // A reused FTP control connection can leave libcurl 7.88 waiting for
        // a data connection it never opens; one login per file avoids it.
        curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
        // Active mode: the server connects back to the address libcurl
        // listens on ("-": the control connection's own).
        if (settings_->ftpActiveMode)
            curl_easy_setopt(e, CURLOPT_FTPPORT, "-");
        // The file's folder is entered with one CWD of its whole path, as wget
        // enters it (a server that refuses it is asked by the whole path).
        curl_easy_setopt(
            e, CURLOPT_FTP_FILEMETHOD,
            long(settings_->ftpWholePaths ? CURLFTPMETHOD_NOCWD : CURLFTPMETHOD_SINGLECWD));
        if (request_.resumeFrom > 0)
            curl_easy_setopt(e, CURLOPT_RESUME_FROM_LARGE, curl_off_t(request_.resumeFrom));
    }
    return driver_ && driver_->add(e);
}

void UrlBinding::applyRequestHead(CURL* e, const QByteArray& headerBlock)
{
    const RequestHeaders parsed = parseRequestHeaders(headerBlock);
    request_.sentHeaders = headerBlock;
    struct curl_slist* list = nullptr;
    struct curl_slist* proxyList = nullptr;
    for (const QByteArray& field : parsed.fields) {
        // A proxy's credentials go to the proxy the request goes through,
        // whatever the origin, and never to a server.
        curl_slist*& to = isProxyBoundHeader(QString::fromLatin1(field)) ? proxyList : list;
        to = curl_slist_append(to, field.constData());
    }
    list = curl_slist_append(list, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(e, CURLOPT_PROXYHEADER, proxyList);
    curl_slist_free_all(request_.headerList);
    request_.headerList = list;
    curl_slist_free_all(request_.proxyHeaderList);
    request_.proxyHeaderList = proxyList;
    if (!parsed.userAgent.isEmpty())
        curl_easy_setopt(e, CURLOPT_USERAGENT, parsed.userAgent.constData());
    // A part must come as the bytes of the resource: a request for a range
    // asks for them unencoded (as wget asks), whatever else is accepted.
    if (http_ && !settings_->httpExtras.acceptEncoding.isEmpty() && asksForRange(parsed))
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "identity");
    if (http_) {
        applyBody(e);
        applyCredentials(e);
    }
}

void UrlBinding::applyBody(CURL* e)
{
    request_.headOnly = false;
    const DWORD verb = bindInfo_.dwBindVerb;
    const bool hasBody =
        bindInfo_.stgmedData.tymed == TYMED_HGLOBAL && bindInfo_.stgmedData.hGlobal;
    const ULONGLONG size = hasBody ? std::min<ULONGLONG>(bindInfo_.cbstgmedData,
                                                         GlobalSize(bindInfo_.stgmedData.hGlobal))
                                   : 0;
    if (verb == BINDVERB_GET) {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        return;
    }
    if (verb == BINDVERB_PUT) {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "PUT");
    } else if (verb == BINDVERB_CUSTOM) {
        const QByteArray custom =
            bindInfo_.szCustomVerb ? QString::fromUtf16(bindInfo_.szCustomVerb).toUtf8() : "";
        request_.customVerb = isToken(custom) ? custom : QByteArray("GET");
        if (request_.customVerb.compare("HEAD", Qt::CaseInsensitive) == 0) {
            // libcurl's own HEAD request ends with the head; sent as a custom
            // verb it would wait for the body Content-Length announces.
            request_.headOnly = true;
            curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
            return;
        }
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request_.customVerb.constData());
        if (!hasBody)
            return;
    }
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &UrlBinding::onTransferInfo);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS,
                     hasBody ? static_cast<const char*>(bindInfo_.stgmedData.hGlobal) : "");
}

void UrlBinding::applyCredentials(CURL* e)
{
    request_.credentialsSent = false;
    // Credentials given for one origin (or proxy) never go to another: not
    // after a redirect, not to another port of the same host.
    if (authUser_.isEmpty() || authScope_.isEmpty() || credentialScope() != authScope_)
        return;
    request_.credentialsSent = true;
    if (proxyAuth_) {
        curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, authUser_.constData());
        curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, authPassword_.constData());
        curl_easy_setopt(e, CURLOPT_PROXYAUTH, authScheme_);
    } else {
        curl_easy_setopt(e, CURLOPT_USERNAME, authUser_.constData());
        curl_easy_setopt(e, CURLOPT_PASSWORD, authPassword_.constData());
        curl_easy_setopt(e, CURLOPT_HTTPAUTH, authScheme_);
    }
}

QByteArray UrlBinding::credentialScope() const
{
    return proxyAuth_ ? QByteArrayLiteral("proxy ") + requestProxy(url_, settings_->transport)
                      : addressOrigin(url_);
}

void UrlBinding::closeEasy()
{
    readWatch_.stop();
    if (request_.easy) {
        if (driver_)
            driver_->remove(request_.easy);
        curl_easy_cleanup(request_.easy);
        request_.easy = nullptr;
    }
    curl_slist_free_all(request_.headerList);
    request_.headerList = nullptr;
    curl_slist_free_all(request_.proxyHeaderList);
    request_.proxyHeaderList = nullptr;
    request_.paused = false;
}

// The result of a transfer libcurl ended with a failure.
HRESULT UrlBinding::transferFailure() const
{
    if (request_.headerOverflow)
        return resultHeaderTooLarge;
    long requestBytes = 0;
    if (request_.easy)
        curl_easy_getinfo(request_.easy, CURLINFO_REQUEST_SIZE, &requestBytes);
    const bool readingHead = http_ && !request_.headersComplete && requestBytes > 0;
    return resultFromCurl(request_.doneCode,
                          readingHead ? TransferStage::ReadingHead : TransferStage::Other);
}

void UrlBinding::finished(CURLcode code)
{
    // A challenge that libcurl could not answer is the final response.
    if (http_ && !request_.headersComplete && code == CURLE_OK && request_.headers.status() >= 200)
        request_.headersComplete = true;
    readWatch_.stop();
    request_.done = true;
    request_.doneCode = request_.endedAtHead ? CURLE_OK : code;
    if (request_.headerOverflow)
        request_.doneCode = CURLE_WRITE_ERROR;
    schedulePump();
}

size_t UrlBinding::onWrite(char* data, size_t size, size_t count, void* self)
{
    auto* b = static_cast<UrlBinding*>(self);
    const size_t len = size * count;
    if (b->request_.discardBody) {
        b->readWatch_.received(len);
        return len;
    }
    if (b->heldBytes() >= pauseAbove) {
        b->request_.paused = true;
        b->readWatch_.pause();
        return CURL_WRITEFUNC_PAUSE;
    }
    b->readWatch_.received(len);
    b->takeBody(data, len);
    b->schedulePump();
    return len;
}

size_t UrlBinding::onHeader(char* data, size_t size, size_t count, void* self)
{
    auto* b = static_cast<UrlBinding*>(self);
    const size_t len = size * count;
    b->readWatch_.received();
    if (!b->http_)
        return len;
    size_t end = len;
    while (end > 0 && (data[end - 1] == '\n' || data[end - 1] == '\r'))
        --end;
    return b->takeHeaderLine(QByteArray(data, static_cast<qsizetype>(end))) ? len : 0;
}

int UrlBinding::onTrace(CURL*, curl_infotype type, char* data, size_t size, void* self)
{
    if (type != CURLINFO_HEADER_OUT)
        return 0;
    QByteArray& head = static_cast<UrlBinding*>(self)->request_.requestHead;
    // A head that is complete was an earlier request on this handle (one that
    // answered a challenge): the new one replaces it.
    if (head.endsWith("\r\n\r\n"))
        head.clear();
    head.append(data, static_cast<qsizetype>(size));
    return 0;
}

int UrlBinding::onPrereq(void* self, char*, char*, int, int)
{
    auto* b = static_cast<UrlBinding*>(self);
    b->readWatch_.start(b->settings_->receiveTimeoutMs, b->settings_->receiveRateLimit);
    b->request_.connected = true;
    b->schedulePump();
    return CURL_PREREQFUNC_OK;
}

int UrlBinding::onTransferInfo(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent)
{
    auto* b = static_cast<UrlBinding*>(self);
    if (sent != b->request_.sent) {
        b->request_.sent = sent;
        b->readWatch_.received();
    }
    return 0;
}

void UrlBinding::silence()
{
    if (!request_.easy || request_.done)
        return;
    if (driver_)
        driver_->remove(request_.easy);
    finished(CURLE_OPERATION_TIMEDOUT);
}

bool UrlBinding::takeHeaderLine(const QByteArray& line)
{
    if (line.startsWith("HTTP/")) {
        request_.headers.begin(line);
        request_.headText.clear();
        request_.headersComplete = false;
        request_.discardBody = false;
        return true;
    }
    if (line.isEmpty()) {
        if (isChallengeToAnswer(request_.headers.status())) {
            if (closeDelimited()) {
                // Refused credentials: nothing but a close would end the
                // body, which nobody keeps. The answer ends here, and libcurl
                // closes its connection.
                request_.endedAtHead = true;
                request_.headersComplete = true;
                schedulePump();
                return false;
            }
            // libcurl answers the challenge on this handle and a new response
            // follows; when none does, the transfer's end settles this one.
            request_.discardBody = true;
            return true;
        }
        if (request_.headers.status() >= 200) {
            request_.headersComplete = true;
            request_.discardBody = isRedirect();
            rememberAcceptedBasic();
            schedulePump();
        }
        return true;
    }
    if (request_.headers.byteCount() + line.size() > maxHeaderBytes) {
        request_.headerOverflow = true;
        return false;
    }
    request_.headers.addLine(line);
    request_.headText.clear();
    return true;
}

void UrlBinding::resetResponse()
{
    closeEasy();
    request_ = RequestState();
    receive_->queue.clear();
    receive_->announced = 0;
}

} // namespace korva::platform
