#include "request.h"

#include "httpextras.h"
#include "originscope.h"
#include "parsedurl.h"
#include "requestheaders.h"
#include "transportsettings.h"

namespace korva::net
{

namespace
{

constexpr long receiveBufferBytes = 512 * 1024;
constexpr qsizetype maxHeaderBytes = 256 * 1024;

bool isToken(const QByteArray& text)
{
    if (text.isEmpty())
        return false;
    for (char c : text)
        if (c <= ' ' || c >= 127 || QByteArray("()<>@,;:\\\"/[]?={}").contains(c))
            return false;
    return true;
}

QByteArray schemeOf(const QByteArray& url)
{
    return ParsedUrl::of(url).scheme;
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

unsigned redirectSchemeOf(const QByteArray& scheme)
{
    if (scheme == "http")
        return RedirectHttp;
    if (scheme == "https")
        return RedirectHttps;
    if (scheme == "ftp")
        return RedirectFtp;
    return 0;
}

long strongestScheme(long offered)
{
    for (const long scheme : {CURLAUTH_NTLM, CURLAUTH_DIGEST, CURLAUTH_BASIC})
        if (offered & scheme)
            return scheme;
    return 0;
}

} // namespace

Request::Request(RequestSpec requestSpec, RequestListener& listener, platform::ByteQueue& body)
    : spec_(std::move(requestSpec)), direct_(spec_.direct), listener_(listener), body_(body),
      driver_(&platform::CurlDriver::forThisThread())
{
}

Request::~Request()
{
    if (gone_)
        *gone_ = true;
    if (passQueued_ && driver_)
        driver_->forget(this);
    closeHandle();
}

bool Request::start()
{
    easy_ = curl_easy_init();
    if (!easy_)
        return false;
    CURL* e = easy_;
    const NetSettings& settings = *spec_.settings;
    curl_easy_setopt(e, CURLOPT_URL, spec_.url.constData());
    curl_easy_setopt(e, CURLOPT_PRIVATE, static_cast<platform::CurlTransfer*>(this));
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_VERBOSE, spec_.verbose ? 1L : 0L);
    errorText_[0] = '\0';
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorText_);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Request::onWrite);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Request::onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, receiveBufferBytes);
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(settings.effectiveConnectTimeoutMs()));
    // The read time-out is the request's own (readWatch_): libcurl's low-speed
    // check averages over seconds and counts our pauses.
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &Request::onPrereq);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, this);
    if (const qint64 limit = settings.receiveRateLimit; limit > 0)
        curl_easy_setopt(e, CURLOPT_MAX_RECV_SPEED_LARGE, curl_off_t(limit));
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, (spec_.skipPeerCheck || skipPeer_) ? 0L : 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, (spec_.skipHostCheck || skipHost_) ? 0L : 2L);
    const QByteArray caFile = settings.caBundlePath.toLocal8Bit();
    if (!caFile.isEmpty())
        curl_easy_setopt(e, CURLOPT_CAINFO, caFile.constData());
    // An empty text turns the proxy off, the environment's included.
    if (spec_.proxy)
        curl_easy_setopt(e, CURLOPT_PROXY, spec_.proxy->constData());
    platform::applyTransportSettings(e, spec_.url, settings.transport);
    platform::applyHttpExtras(e, spec_.url, settings.httpExtras);
    if (spec_.http && !spec_.verbose && spec_.traceRequestHead) {
        curl_easy_setopt(e, CURLOPT_DEBUGFUNCTION, &Request::onTrace);
        curl_easy_setopt(e, CURLOPT_DEBUGDATA, this);
        curl_easy_setopt(e, CURLOPT_VERBOSE, 1L);
    }

    applyRequestHead(spec_.headerBlock);
    if (spec_.http) {
        applyBody();
        applyCredentials(spec_.credentials);
    } else {
        // A reused FTP control connection can leave libcurl 7.88 waiting for
        // a data connection it never opens; one login per file avoids it.
        curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
        // Active mode: the server connects back to the address libcurl
        // listens on ("-": the control connection's own).
        if (settings.ftpActiveMode)
            curl_easy_setopt(e, CURLOPT_FTPPORT, "-");
        // The file's folder is entered with one CWD of its whole path, as wget
        // enters it (a server that refuses it is asked by the whole path).
        curl_easy_setopt(
            e, CURLOPT_FTP_FILEMETHOD,
            long(settings.ftpWholePaths ? CURLFTPMETHOD_NOCWD : CURLFTPMETHOD_SINGLECWD));
        if (spec_.resumeFrom > 0)
            curl_easy_setopt(e, CURLOPT_RESUME_FROM_LARGE, curl_off_t(spec_.resumeFrom));
    }
    return driver_ && driver_->add(e);
}

void Request::applyRequestHead(const QByteArray& headerBlock)
{
    CURL* e = easy_;
    const platform::RequestHeaders parsed = platform::parseRequestHeaders(headerBlock);
    struct curl_slist* list = nullptr;
    struct curl_slist* proxyList = nullptr;
    for (const QByteArray& field : parsed.fields) {
        // A proxy's credentials go to the proxy the request goes through,
        // whatever the origin, and never to a server.
        curl_slist*& to =
            platform::isProxyBoundHeader(QString::fromLatin1(field)) ? proxyList : list;
        to = curl_slist_append(to, field.constData());
    }
    list = curl_slist_append(list, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(e, CURLOPT_PROXYHEADER, proxyList);
    curl_slist_free_all(headerList_);
    headerList_ = list;
    curl_slist_free_all(proxyHeaderList_);
    proxyHeaderList_ = proxyList;
    if (!parsed.userAgent.isEmpty())
        curl_easy_setopt(e, CURLOPT_USERAGENT, parsed.userAgent.constData());
    // A part must come as the bytes of the resource: a request for a range
    // asks for them unencoded (as wget asks), whatever else is accepted.
    if (spec_.http && !spec_.settings->httpExtras.acceptEncoding.isEmpty() &&
        platform::asksForRange(parsed))
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "identity");
}

void Request::applyBody()
{
    CURL* e = easy_;
    headOnly_ = false;
    const bool hasBody = spec_.body != nullptr;
    if (spec_.verb == Verb::Get) {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        return;
    }
    if (spec_.verb == Verb::Put) {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "PUT");
    } else if (spec_.verb == Verb::Custom) {
        customVerb_ = isToken(spec_.customVerb) ? spec_.customVerb : QByteArray("GET");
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
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Request::onTransferInfo);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(hasBody ? spec_.bodySize : 0));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, hasBody ? spec_.body : "");
}

void Request::applyCredentials(const Credentials& credentials)
{
    CURL* e = easy_;
    credentialsSent_ = !credentials.user.isEmpty();
    if (!credentialsSent_)
        return;
    // libcurl copies the texts.
    if (credentials.proxy) {
        curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, credentials.user.constData());
        curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, credentials.password.constData());
        curl_easy_setopt(e, CURLOPT_PROXYAUTH, credentials.schemes);
    } else {
        curl_easy_setopt(e, CURLOPT_USERNAME, credentials.user.constData());
        curl_easy_setopt(e, CURLOPT_PASSWORD, credentials.password.constData());
        curl_easy_setopt(e, CURLOPT_HTTPAUTH, credentials.schemes);
    }
}

void Request::close()
{
    closeHandle();
    closed_ = true;
}

void Request::closeHandle()
{
    readWatch_.stop();
    if (easy_) {
        if (driver_)
            driver_->remove(easy_);
        curl_easy_cleanup(easy_);
        easy_ = nullptr;
    }
    curl_slist_free_all(headerList_);
    headerList_ = nullptr;
    curl_slist_free_all(proxyHeaderList_);
    proxyHeaderList_ = nullptr;
    paused_ = false;
}

bool Request::resend()
{
    if (!easy_)
        return false;
    errorText_[0] = '\0';
    applyRequestHead(spec_.headerBlock);
    applyBody();
    applyCredentials(spec_.credentials);
    return driver_ && driver_->add(easy_);
}

void Request::release()
{
    if (--holds_ == 0 && passAgain_ && !inPass_) {
        passAgain_ = false;
        wake();
    }
}

void Request::resetResponse()
{
    requestHead_.clear();
    headOnly_ = false;
    headers_ = platform::ResponseHeaders();
    ++headRevision_;
    headComplete_ = false;
    settled_ = false;
    repeatWhenDone_ = false;
    verdict_.reset();
    headerOverflow_ = false;
    discardBody_ = false;
    credentialsSent_ = false;
    endedAtHead_ = false;
    connected_ = false;
    done_ = false;
    doneCode_ = CURLE_OK;
    errorText_[0] = '\0';
    received_ = 0;
    paused_ = false;
    codingChosen_ = false;
    decoder_.reset();
    sent_ = 0;
    toldConnected_ = false;
    toldHead_ = false;
    toldEnd_ = false;
    toldBody_ = 0;
}

// ---- Telling the listener ---------------------------------------------------

void Request::wake()
{
    if (passQueued_ || closed_ || !driver_)
        return;
    if (inPass_ || holds_ > 0) {
        // Queued once the listener's call has returned or its hold ends,
        // behind what it posted meanwhile.
        passAgain_ = true;
        return;
    }
    passQueued_ = true;
    auto job = [this] {
        passQueued_ = false;
        pass();
    };
    if (direct_)
        driver_->runAfterCurl(std::move(job), this);
    else
        driver_->post(std::move(job), this);
}

void Request::pass()
{
    if (closed_)
        return;
    if (inPass_ || holds_ > 0) {
        passAgain_ = true;
        return;
    }
    bool gone = false;
    gone_ = &gone;
    inPass_ = true;
    // Destroyed: nothing of the request is touched any more.
    if (!tellAll())
        return;
    gone_ = nullptr;
    inPass_ = false;
    if (passAgain_) {
        passAgain_ = false;
        wake();
    }
}

bool Request::tellAll()
{
    // After each call the listener may have destroyed the request or closed
    // it (nothing more is told then).
    if (connected_ && !toldConnected_) {
        toldConnected_ = true;
        if (!survives([&] { listener_.requestConnected(*this); }))
            return false;
        if (closed_)
            return true;
    }
    if (headComplete_ && !toldHead_) {
        toldHead_ = true;
        const int status = headers_.status();
        if (spec_.http && isRedirect())
            return followRedirect();
        if (spec_.http && (status == 401 || status == 407) && !credentialsAsked_) {
            credentialsAsked_ = true;
            const bool proxy = status == 407;
            const Challenge challenge{proxy, strongestScheme(offeredSchemes(proxy))};
            bool answer = false;
            if (!survives([&] { answer = listener_.requestCredentials(*this, challenge); }))
                return false;
            if (closed_)
                return true;
            if (answer)
                return answerChallenge();
        }
        settled_ = true;
        if (!survives([&] { listener_.requestHead(*this); }))
            return false;
        if (closed_)
            return true;
    }
    if (repeatWhenDone_) {
        if (!done_)
            return true;
        repeatWhenDone_ = false;
        return sendAgain(Handle::Same);
    }
    // Encoded bytes came after the reader had taken all it was given: it
    // makes no room for them, so they are inflated here.
    if (settled_ && decoder_ && decoder_->hasWork() && body_.empty())
        makeRoom();
    if (received_ > toldBody_) {
        const std::uint64_t fresh = received_ - toldBody_;
        toldBody_ = received_;
        if (!survives([&] { listener_.requestBody(*this, fresh); }))
            return false;
        if (closed_)
            return true;
    }
    if (toldEnd_)
        return true;
    if (done_ && doneCode_ == CURLE_PEER_FAILED_VERIFICATION)
        return checkCertificate();
    if (const std::optional<NetResult> end = bodyEnd()) {
        toldEnd_ = true;
        return survives([&] { listener_.requestEnded(*this, *end); });
    }
    return true;
}

// ---- Questions ----------------------------------------------------------------

bool Request::followRedirect()
{
    const QByteArray location = *headers_.value("Location");
    const LocationConverter& convert = spec_.settings->locationConverter;
    Redirect redirect;
    redirect.target = platform::withUserInfoOf(
        resolveLocation(spec_.url, convert ? convert(location) : location), spec_.url);
    const QByteArray scheme = schemeOf(redirect.target);
    if (redirect.target.isEmpty() || !(redirectSchemeOf(scheme) & spec_.redirectSchemes))
        return endWith(NetResult::of(NetOutcome::RedirectFailed));
    if (++redirects_ > spec_.settings->maxRedirects)
        return endWith(NetResult::of(NetOutcome::TooManyRedirects));
    redirect.http = scheme != "ftp";
    redirect.verb = redirectVerb();
    redirect.toPlainHttp = scheme == "http" && schemeOf(spec_.url) == "https";
    closeHandle();
    bool follow = false;
    if (!survives([&] { follow = listener_.requestRedirect(*this, redirect); }))
        return false;
    if (closed_)
        return true;
    if (!follow) {
        close();
        return true;
    }
    spec_.url = redirect.target;
    spec_.http = redirect.http;
    spec_.verb = redirect.verb;
    return sendAgain(Handle::New);
}

Verb Request::redirectVerb() const
{
    const int status = headers_.status();
    if (headOnly_)
        return spec_.verb;
    if (status == 303 || ((status == 301 || status == 302) && spec_.verb == Verb::Post))
        return Verb::Get;
    return spec_.verb;
}

bool Request::answerChallenge()
{
    // The challenge's body is nobody's.
    dropBody();
    if (done_)
        return sendAgain(Handle::Same);
    if (!closeDelimited()) {
        // Read to its end, so that its connection carries the answer (NTLM
        // needs that).
        repeatWhenDone_ = true;
        return true;
    }
    // Only the close would end the body: the connection goes now.
    if (easy_ && driver_)
        driver_->remove(easy_);
    return sendAgain(Handle::Same);
}

bool Request::checkCertificate()
{
    NetResult refused = NetResult::of(NetOutcome::CertificateRefused, doneCode_);
    refused.certificate = certificateProblemOf(verifyResult(), errorText_);
    refused.errorText = QByteArray(errorText_);
    bool& skipped = isHostCheck(refused.certificate) ? skipHost_ : skipPeer_;
    if (skipped)
        return endWith(refused);
    bool allow = false;
    if (!survives([&] { allow = listener_.requestCertificate(*this, refused.certificate); }))
        return false;
    if (closed_)
        return true;
    if (!allow)
        return endWith(refused);
    skipped = true;
    return sendAgain(Handle::New);
}

bool Request::sendAgain(Handle handle)
{
    // The answer's silence counts once it is on its connection (onPrereq).
    if (handle == Handle::New)
        closeHandle();
    else
        readWatch_.stop();
    resetResponse();
    body_.clear();
    RequestSpec next = spec_;
    bool go = false;
    if (!survives([&] { go = listener_.requestAgain(*this, next); }))
        return false;
    if (closed_)
        return true;
    if (!go) {
        close();
        return true;
    }
    spec_ = std::move(next);
    if (!(handle == Handle::New ? start() : resend()))
        return endWith(NetResult::of(NetOutcome::NoHandle));
    return true;
}

bool Request::endWith(NetResult result)
{
    closeHandle();
    verdict_ = std::move(result);
    done_ = true;
    toldEnd_ = true;
    const NetResult told = *verdict_;
    return survives([&] { listener_.requestEnded(*this, told); });
}

// ---- libcurl's callbacks: they only record ----------------------------------

void Request::finished(CURLcode code)
{
    // A challenge that libcurl could not answer is the final response.
    if (spec_.http && !headComplete_ && code == CURLE_OK && headers_.status() >= 200)
        headComplete_ = true;
    readWatch_.stop();
    done_ = true;
    doneCode_ = endedAtHead_ ? CURLE_OK : code;
    if (headerOverflow_)
        doneCode_ = CURLE_WRITE_ERROR;
    wake();
}

size_t Request::onWrite(char* data, size_t size, size_t count, void* self)
{
    auto* r = static_cast<Request*>(self);
    const size_t len = size * count;
    if (r->discardBody_) {
        r->readWatch_.received(len);
        return len;
    }
    if (r->heldBytes() >= pauseAbove) {
        r->paused_ = true;
        r->readWatch_.pause();
        return CURL_WRITEFUNC_PAUSE;
    }
    r->readWatch_.received(len);
    r->takeBody(data, len);
    r->wake();
    return len;
}

size_t Request::onHeader(char* data, size_t size, size_t count, void* self)
{
    auto* r = static_cast<Request*>(self);
    const size_t len = size * count;
    r->readWatch_.received();
    if (!r->spec_.http)
        return len;
    size_t end = len;
    while (end > 0 && (data[end - 1] == '\n' || data[end - 1] == '\r'))
        --end;
    return r->takeHeaderLine(QByteArray(data, static_cast<qsizetype>(end))) ? len : 0;
}

int Request::onTrace(CURL*, curl_infotype type, char* data, size_t size, void* self)
{
    if (type != CURLINFO_HEADER_OUT)
        return 0;
    QByteArray& head = static_cast<Request*>(self)->requestHead_;
    // A head that is complete was an earlier request on this handle (one that
    // answered a challenge): the new one replaces it.
    if (head.endsWith("\r\n\r\n"))
        head.clear();
    head.append(data, static_cast<qsizetype>(size));
    return 0;
}

int Request::onPrereq(void* self, char*, char*, int, int)
{
    auto* r = static_cast<Request*>(self);
    r->readWatch_.start(r->spec_.settings->receiveTimeoutMs, r->spec_.settings->receiveRateLimit);
    r->connected_ = true;
    r->wake();
    return CURL_PREREQFUNC_OK;
}

int Request::onTransferInfo(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent)
{
    auto* r = static_cast<Request*>(self);
    if (sent != r->sent_) {
        r->sent_ = sent;
        r->readWatch_.received();
    }
    return 0;
}

void Request::silence()
{
    if (!easy_ || done_)
        return;
    if (driver_)
        driver_->remove(easy_);
    finished(CURLE_OPERATION_TIMEDOUT);
}

bool Request::takeHeaderLine(const QByteArray& line)
{
    if (line.startsWith("HTTP/")) {
        headers_.begin(line);
        ++headRevision_;
        headComplete_ = false;
        discardBody_ = false;
        return true;
    }
    if (line.isEmpty()) {
        if (isChallengeToAnswer(headers_.status())) {
            if (closeDelimited()) {
                // Refused credentials: nothing but a close would end the
                // body, which nobody keeps. The answer ends here, and libcurl
                // closes its connection.
                endedAtHead_ = true;
                headComplete_ = true;
                wake();
                return false;
            }
            // libcurl answers the challenge on this handle and a new response
            // follows; when none does, the transfer's end settles this one.
            discardBody_ = true;
            return true;
        }
        if (headers_.status() >= 200) {
            headComplete_ = true;
            discardBody_ = isRedirect();
            wake();
        }
        return true;
    }
    if (headers_.byteCount() + line.size() > maxHeaderBytes) {
        headerOverflow_ = true;
        return false;
    }
    headers_.addLine(line);
    ++headRevision_;
    return true;
}

// ---- The body ---------------------------------------------------------------

// A body the run wants decoded. libcurl would inflate a whole network read at
// once, whatever the reader has taken, and hold what it cannot hand over;
// instead it gives the encoded bytes, and they are inflated here only into the
// room the reader has left below the pause limit.
void Request::takeBody(const char* data, size_t length)
{
    if (!codingChosen_) {
        codingChosen_ = true;
        const QByteArray coding = headers_.value("Content-Encoding").value_or(QByteArray());
        if (platform::decodedBody(spec_.settings->httpExtras, coding))
            decoder_ = std::make_unique<platform::BodyDecoder>(platform::bodyCoding(coding));
    }
    if (!decoder_) {
        body_.append(data, length);
        received_ += length;
    } else if (!decoder_->failed()) {
        // After a broken stream the rest is of no use: the request ends.
        decoder_->append(data, length);
    }
}

std::uint64_t Request::heldBytes() const
{
    return body_.size() + (decoder_ ? decoder_->waiting() : 0);
}

void Request::makeRoom()
{
    if (decoder_)
        received_ += decoder_->decodeInto(body_, pauseAbove, stepBytes);
    if (heldBytes() < pauseAbove / 2)
        resumeReading();
}

void Request::resumeReading()
{
    if (!paused_ || !easy_ || !driver_)
        return;
    paused_ = false;
    readWatch_.resume();
    driver_->unpause(easy_);
}

void Request::dropBody()
{
    discardBody_ = true;
    body_.clear();
    decoder_.reset();
    received_ = 0;
    toldBody_ = 0;
    // Resuming may end the transfer: its last bytes were held.
    resumeReading();
}

std::optional<NetResult> Request::bodyEnd() const
{
    if (verdict_)
        return verdict_;
    const platform::BodyDecoder* decoder = decoder_.get();
    if (decoder && decoder->failed())
        return NetResult::of(NetOutcome::UndecodableBody);
    // Bytes that came before a failure of the connection are decoded first.
    if (!done_ || (decoder && decoder->hasWork()))
        return std::nullopt;
    if (doneCode_ != CURLE_OK)
        return failure();
    // The end of the stream did not come: a body its length or its chunks
    // show whole was sent so (not a stream of its coding); one that only the
    // close ends was cut short, as libcurl's own decoding would fail it.
    if (decoder && !decoder->complete()) {
        const bool framed =
            headers_.value("Content-Length").has_value() ||
            headers_.value("Transfer-Encoding").value_or(QByteArray()).contains("chunked");
        if (framed)
            return NetResult::of(NetOutcome::UndecodableBody);
        return NetResult::of(NetOutcome::CurlFailure, CURLE_BAD_CONTENT_ENCODING);
    }
    return NetResult{};
}

NetResult Request::failure() const
{
    if (verdict_)
        return *verdict_;
    if (headerOverflow_)
        return NetResult::of(NetOutcome::HeaderTooLarge, doneCode_);
    long requestBytes = 0;
    if (easy_)
        curl_easy_getinfo(easy_, CURLINFO_REQUEST_SIZE, &requestBytes);
    NetResult result = NetResult::of(NetOutcome::CurlFailure, doneCode_);
    result.readingHead = spec_.http && !headComplete_ && requestBytes > 0;
    result.errorText = QByteArray(errorText_);
    return result;
}

// ---- Queries ----------------------------------------------------------------

bool Request::isRedirect() const
{
    const int s = headers_.status();
    const bool redirectCode = s == 301 || s == 302 || s == 303 || s == 307 || s == 308;
    return redirectCode && headers_.value("Location").has_value();
}

bool Request::closeDelimited() const
{
    if (headOnly_ || headers_.value("Content-Length").has_value())
        return false;
    const QByteArray coding = headers_.value("Transfer-Encoding").value_or(QByteArray()).toLower();
    return !coding.contains("chunked");
}

bool Request::isChallengeToAnswer(int status) const
{
    return credentialsSent_ && (status == 401 || status == 407);
}

curl_off_t Request::contentLength() const
{
    curl_off_t length = -1;
    if (easy_)
        curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    return length;
}

long Request::offeredSchemes(bool proxy) const
{
    long offered = 0;
    if (easy_)
        curl_easy_getinfo(easy_, proxy ? CURLINFO_PROXYAUTH_AVAIL : CURLINFO_HTTPAUTH_AVAIL,
                          &offered);
    return offered;
}

long Request::verifyResult() const
{
    long result = 0;
    if (easy_)
        curl_easy_getinfo(easy_, CURLINFO_SSL_VERIFYRESULT, &result);
    return result;
}

} // namespace korva::net
