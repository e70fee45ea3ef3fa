// Sending one request of a binding: the caller's headers, the verb and body of
// the bind information, credentials and TLS checks, and the libcurl callbacks
// that collect the response.
#include "curlresult.h"
#include "requestheaders.h"
#include "urlbinding.h"
#include "urlsettings.h"

#include <QUrl>

namespace korva::platform
{

namespace
{

constexpr long receiveBufferBytes = 512 * 1024;
constexpr qsizetype maxHeaderBytes = 256 * 1024;
constexpr ULONGLONG pauseAbove = 8 * 1024 * 1024;

QByteArray hostOf(const QByteArray& url)
{
    return QUrl::fromEncoded(url).host().toUtf8();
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
    QByteArray headerBlock;
    if (http_ && !beginTransaction(headerBlock))
        return false;
    const QString host = QString::fromUtf8(hostOf(url_));
    if (!progress(BINDSTATUS_FINDINGRESOURCE, 0, 0, host) ||
        !progress(BINDSTATUS_CONNECTING, 0, 0, host) ||
        !progress(BINDSTATUS_SENDINGREQUEST, 0, 0, QString()))
        return false;
    if (!openEasy(headerBlock)) {
        stop(E_OUTOFMEMORY);
        return false;
    }
    phase_ = Phase::Requesting;
    return true;
}

bool UrlBinding::beginTransaction(QByteArray& headerBlock)
{
    auto negotiate = queryInterface<IHttpNegotiate>(callback_.get(), IID_IHttpNegotiate);
    if (!negotiate)
        return true;
    const QString url = QString::fromUtf8(url_);
    const QString sent = QStringLiteral("Accept: */*\r\n");
    LPWSTR extra = nullptr;
    inCallback_ = true;
    const HRESULT answer = negotiate->BeginningTransaction(
        reinterpret_cast<LPCWSTR>(url.utf16()), reinterpret_cast<LPCWSTR>(sent.utf16()), 0, &extra);
    inCallback_ = false;
    if (extra) {
        headerBlock = QString::fromUtf16(extra).toUtf8();
        CoTaskMemFree(extra);
    }
    return accepted(answer);
}

bool UrlBinding::openEasy(const QByteArray& headerBlock)
{
    closeEasy();
    easy_ = curl_easy_init();
    if (!easy_)
        return false;
    CURL* e = easy_;
    curl_easy_setopt(e, CURLOPT_URL, url_.constData());
    curl_easy_setopt(e, CURLOPT_PRIVATE, static_cast<CurlTransfer*>(this));
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    static const bool verbose = qEnvironmentVariableIsSet("KORVA_CURL_VERBOSE");
    curl_easy_setopt(e, CURLOPT_VERBOSE, verbose ? 1L : 0L);
    errorText_[0] = '\0';
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorText_);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &UrlBinding::onWrite);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &UrlBinding::onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, receiveBufferBytes);
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    const long timeoutMs = receiveTimeoutMs();
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, std::max(1L, (timeoutMs + 999) / 1000));
    const bool ignoreCerts = bindFlags_ & BINDF_IGNORESECURITYPROBLEM;
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, (ignoreCerts || skipPeerCheck_) ? 0L : 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, (ignoreCerts || skipHostCheck_) ? 0L : 2L);
    const QByteArray caFile = caBundlePath().toLocal8Bit();
    if (!caFile.isEmpty())
        curl_easy_setopt(e, CURLOPT_CAINFO, caFile.constData());
    applyProxySettings(e, url_);

    const RequestHeaders parsed = parseRequestHeaders(headerBlock);
    requestHeaders_ = headerBlock;
    for (const QByteArray& field : parsed.fields)
        headerList_ = curl_slist_append(headerList_, field.constData());
    headerList_ = curl_slist_append(headerList_, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headerList_);
    if (!parsed.userAgent.isEmpty())
        curl_easy_setopt(e, CURLOPT_USERAGENT, parsed.userAgent.constData());
    if (http_) {
        applyBody(e);
        applyCredentials(e);
    } else {
        // A reused FTP control connection can leave libcurl 7.88 waiting for
        // a data connection it never opens; one login per file avoids it.
        curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    }
    return driver_ && driver_->add(e);
}

void UrlBinding::applyBody(CURL* e)
{
    headOnly_ = false;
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
        customVerb_ = isToken(custom) ? custom : QByteArray("GET");
        if (customVerb_.compare("HEAD", Qt::CaseInsensitive) == 0) {
            // libcurl's own HEAD request ends with the head; sent as a custom
            // verb it would wait for the body Content-Length announces.
            headOnly_ = true;
            curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
            return;
        }
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, customVerb_.constData());
        if (!hasBody)
            return;
    }
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS,
                     hasBody ? static_cast<const char*>(bindInfo_.stgmedData.hGlobal) : "");
}

void UrlBinding::applyCredentials(CURL* e)
{
    credentialsSent_ = false;
    if (authUser_.isEmpty() || hostOf(url_) != authHost_)
        return;
    credentialsSent_ = true;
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

void UrlBinding::closeEasy()
{
    if (easy_) {
        if (driver_)
            driver_->remove(easy_);
        curl_easy_cleanup(easy_);
        easy_ = nullptr;
    }
    curl_slist_free_all(headerList_);
    headerList_ = nullptr;
    paused_ = false;
}

// The result of a transfer libcurl ended with a failure.
HRESULT UrlBinding::transferFailure() const
{
    if (headerOverflow_)
        return resultHeaderTooLarge;
    long requestBytes = 0;
    if (easy_)
        curl_easy_getinfo(easy_, CURLINFO_REQUEST_SIZE, &requestBytes);
    const bool readingHead = http_ && !headersComplete_ && requestBytes > 0;
    return resultFromCurl(doneCode_,
                          readingHead ? TransferStage::ReadingHead : TransferStage::Other);
}

void UrlBinding::finished(CURLcode code)
{
    // A challenge that libcurl could not answer is the final response.
    if (http_ && !headersComplete_ && code == CURLE_OK && headers_.status() >= 200)
        headersComplete_ = true;
    transferDone_ = true;
    doneCode_ = code;
    if (headerOverflow_)
        doneCode_ = CURLE_WRITE_ERROR;
    schedulePump();
}

size_t UrlBinding::onWrite(char* data, size_t size, size_t count, void* self)
{
    auto* b = static_cast<UrlBinding*>(self);
    const size_t len = size * count;
    if (b->discardBody_)
        return len;
    if (b->receive_->queue.size() >= pauseAbove) {
        b->paused_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    b->receive_->queue.append(data, len);
    b->received_ += len;
    b->schedulePump();
    return len;
}

size_t UrlBinding::onHeader(char* data, size_t size, size_t count, void* self)
{
    auto* b = static_cast<UrlBinding*>(self);
    const size_t len = size * count;
    if (!b->http_)
        return len;
    QByteArray line(data, static_cast<qsizetype>(len));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return b->takeHeaderLine(line) ? len : 0;
}

bool UrlBinding::takeHeaderLine(const QByteArray& line)
{
    if (line.startsWith("HTTP/")) {
        headers_.begin(line);
        headersComplete_ = false;
        discardBody_ = false;
        return true;
    }
    if (line.isEmpty()) {
        if (isChallengeToAnswer(headers_.status())) {
            // libcurl answers the challenge on this handle and a new response
            // follows; when none does, the transfer's end settles this one.
            discardBody_ = true;
            return true;
        }
        if (headers_.status() >= 200) {
            headersComplete_ = true;
            discardBody_ = isRedirect();
            schedulePump();
        }
        return true;
    }
    if (headers_.byteCount() + line.size() > maxHeaderBytes) {
        headerOverflow_ = true;
        return false;
    }
    headers_.addLine(line);
    return true;
}

void UrlBinding::resetResponse()
{
    closeEasy();
    headers_ = ResponseHeaders();
    headersComplete_ = false;
    headerOverflow_ = false;
    discardBody_ = false;
    transferDone_ = false;
    doneCode_ = CURLE_OK;
    receive_->queue.clear();
    received_ = 0;
    notified_ = 0;
}

} // namespace korva::platform
