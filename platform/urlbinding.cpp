#include "urlbinding.h"

#include "curlresult.h"
#include "headerquery.h"
#include "httpextras.h"
#include "parsedurl.h"
#include "urlsettings.h"

#include <QEventLoop>
#include <QLoggingCategory>
#include <atomic>

// The binding's trace: every phase change with the binding's number. Quiet
// unless enabled, e.g. QT_LOGGING_RULES="korva.binding.debug=true".
Q_LOGGING_CATEGORY(bindingLog, "korva.binding", QtWarningMsg)

namespace korva::platform
{

namespace
{

constexpr qint64 progressIntervalMs = 100;

// Bindings numbered in the order they start, for the trace.
int nextBindingNumber()
{
    static std::atomic<int> last{0};
    return ++last;
}

const char* phaseName(int phase)
{
    static const char* const names[] = {"Created",   "Requesting", "Responded",
                                        "Receiving", "Stopping",   "Stopped"};
    return names[phase];
}

bool isHttpScheme(const QByteArray& url)
{
    const QByteArray lower = url.left(8).toLower();
    return lower.startsWith("http://") || lower.startsWith("https://");
}

} // namespace

HRESULT UrlBinding::bindToStorage(const QByteArray& url, IBindStatusCallback* callback,
                                  void** ppvObj, ComPtr<IBinding>* started)
{
    if (!callback)
        return E_INVALIDARG;
    auto* binding = new UrlBinding(url, callback);
    binding->self_ = ComPtr<UrlBinding>::adopt(binding);
    if (started)
        *started = ComPtr<IBinding>::share(binding);
    const HRESULT info = binding->askBindInfo();
    const bool async = binding->bindFlags_ & BINDF_ASYNCHRONOUS;
    if (!async) {
        QEventLoop loop;
        binding->onStopped_ = [&loop] { loop.quit(); };
        binding->AddRef();
        if (FAILED(info))
            binding->stop(info);
        binding->schedulePump();
        loop.exec();
        binding->onStopped_ = nullptr;
        if (ppvObj) {
            binding->stream_->AddRef();
            *ppvObj = static_cast<IStream*>(binding->stream_.get());
        }
        binding->Release();
        return S_OK;
    }
    if (FAILED(info))
        binding->stop(info);
    binding->schedulePump();
    if (ppvObj)
        *ppvObj = nullptr;
    return MK_S_ASYNCHRONOUS;
}

UrlBinding::UrlBinding(const QByteArray& url, IBindStatusCallback* callback)
    : callback_(ComPtr<IBindStatusCallback>::share(callback)), url_(url), http_(isHttpScheme(url)),
      number_(nextBindingNumber()), settings_(netSettingsFor(callback)),
      receive_(std::make_shared<ReceiveState>())
{
    stream_ = ComPtr<DataStream>::adopt(new DataStream(receive_));
    receive_->onRead = [this] {
        if (request_ && request_->wantsRoom())
            schedulePump();
    };
    clock_.start();
    driver_ = &CurlDriver::forThisThread();
    driver_->enrol(this);
}

UrlBinding::~UrlBinding()
{
    request_.reset();
    if (driver_)
        driver_->leave(this);
    ReleaseBindInfo(&bindInfo_);
    receive_->onRead = nullptr;
}

HRESULT UrlBinding::QueryInterface(REFIID riid, void** ppv)
{
    // Only an HTTP binding answers the header queries.
    IWinInetHttpInfo* httpInfo = http_ ? static_cast<IWinInetHttpInfo*>(this) : nullptr;
    return answerInterface(riid, ppv,
                           {{IID_IBinding, static_cast<IBinding*>(this)},
                            {IID_IWinInetHttpInfo, httpInfo},
                            {IID_IWinInetInfo, httpInfo}});
}

HRESULT UrlBinding::Abort()
{
    if (stopping())
        return S_FALSE;
    stop(E_ABORT);
    schedulePump();
    return S_OK;
}

HRESULT UrlBinding::GetPriority(LONG* p)
{
    if (!p)
        return E_POINTER;
    *p = 0;
    return S_OK;
}

HRESULT UrlBinding::QueryInfo(DWORD dwOption, void* pBuffer, DWORD* pcbBuf, DWORD*, DWORD*)
{
    if (!request_ || !request_->headComplete())
        return S_FALSE;
    const ResponseHeaders& headers = request_->headers();
    // A decoded body is longer or shorter than the length the server gave.
    if ((dwOption & HTTP_QUERY_HEADER_MASK) == HTTP_QUERY_CONTENT_LENGTH &&
        decodedBody(settings_->httpExtras,
                    headers.value("Content-Encoding").value_or(QByteArray())))
        return S_FALSE;
    return queryHeader(headers, dwOption, pBuffer, pcbBuf);
}

// ---- Driving ---------------------------------------------------------------

void UrlBinding::schedulePump()
{
    if (pumpQueued_ || phase_ == Phase::Stopped || !driver_)
        return;
    if (pumping_) {
        // Queued once this pump ends, behind what its callbacks posted (the
        // user's input among it), so that no two passes run back to back.
        pumpAgain_ = true;
        return;
    }
    pumpQueued_ = true;
    // Until the pump has run, the request tells nothing: the pump looks at
    // all it recorded, and what it records meanwhile is told after the pump,
    // behind what the callbacks posted (a request's pass queued earlier would
    // otherwise run a second pump before that input).
    net::Request* held = request_ ? &*request_ : nullptr;
    if (held)
        held->hold();
    driver_->post([keep = ComPtr<UrlBinding>::share(this), held] {
        keep->pumpQueued_ = false;
        keep->pump();
        // The request lives as long as the binding, which keep holds.
        if (held)
            held->release();
    });
}

void UrlBinding::requestMoved()
{
    // A pump in the queue comes in its turn (after the slices it waits to
    // announce): this pass leaves the binding to it.
    if (!pumpQueued_)
        pump();
}

void UrlBinding::pump()
{
    if (inCallback_) {
        // A callback of this binding is still running (a nested event loop):
        // the binding goes on once it has returned.
        pumpAgain_ = true;
        return;
    }
    ComPtr<UrlBinding> keep = ComPtr<UrlBinding>::share(this);
    // What the request records meanwhile is told after this pump, behind what
    // its callbacks posted, as the pump queued after it would be.
    const net::Request::Held held(request_ ? &*request_ : nullptr);
    pumping_ = true;
    bool more = true;
    while (more) {
        switch (phase_) {
        case Phase::Created:
            more = stepCreated();
            break;
        case Phase::Requesting:
            more = stepRequesting();
            break;
        case Phase::Responded:
            more = stepResponded();
            break;
        case Phase::Receiving:
            more = stepReceiving();
            break;
        case Phase::Stopping:
            stepStopping();
            more = false;
            break;
        case Phase::Stopped:
            more = false;
            break;
        }
    }
    pumping_ = false;
    if (pumpAgain_) {
        pumpAgain_ = false;
        schedulePump();
    }
}

bool UrlBinding::stepCreated()
{
    LONG priority = 0;
    const HRESULT answer = inCallback([&] { return callback_->GetPriority(&priority); });
    if (!accepted(answer))
        return true;
    startRequest();
    return true;
}

bool UrlBinding::stepRequesting()
{
    const net::Request& request = *request_;
    if (request.connected() && !notes_.sendingReported) {
        notes_.sendingReported = true;
        if (!progress(BINDSTATUS_SENDINGREQUEST, 0, 0, QString()))
            return true;
    }
    if (const std::optional<net::NetResult>& verdict = request.verdict()) {
        // The request ended itself (a redirect it may not follow, a
        // certificate refused): the head that led there is traced first.
        if (http_ && request.headComplete())
            noteHead();
        stop(resultFromNet(*verdict));
        return true;
    }
    if (http_ && request.headComplete()) {
        // A redirect or a challenge: the request asks first.
        if (!request.settled())
            return false;
        noteHead();
        enter(Phase::Responded);
        return true;
    }
    if (!http_ && (request.received() > 0 || (request.done() && request.doneCode() == CURLE_OK))) {
        enter(Phase::Responded);
        return true;
    }
    if (!request.ended())
        return false;
    stop(request.doneCode() == CURLE_OK ? INET_E_DOWNLOAD_FAILURE
                                        : resultFromNet(request.failure()));
    return true;
}

bool UrlBinding::stepResponded()
{
    HRESULT answer = inCallback([&] { return callback_->OnStartBinding(0, this); });
    if (!accepted(answer))
        return true;
    if (http_) {
        if (auto negotiate = queryInterface<IHttpNegotiate>(callback_.get(), IID_IHttpNegotiate)) {
            // A share of the text: trailers that come in during the callback
            // replace the binding's.
            const QString response = responseHeadText();
            const QString request = QString::fromUtf8(request_->requestSpec().headerBlock);
            LPWSTR extra = nullptr;
            answer = inCallback([&] {
                return negotiate->OnResponse(static_cast<DWORD>(request_->headers().status()),
                                             reinterpret_cast<LPCWSTR>(response.utf16()),
                                             reinterpret_cast<LPCWSTR>(request.utf16()), &extra);
            });
            CoTaskMemFree(extra);
            if (!accepted(answer))
                return true;
        }
    }
    const QByteArray type = request_->headers().value("Content-Type").value_or(QByteArray());
    if (!progress(BINDSTATUS_MIMETYPEAVAILABLE, 0, 0, QString::fromUtf8(type)) ||
        !progress(BINDSTATUS_BEGINDOWNLOADDATA, 0, 0, QString::fromUtf8(url_)))
        return true;
    const curl_off_t length = request_->contentLength();
    // The length of an encoded body does not count the decoded bytes announced.
    const bool decoded =
        decodedBody(settings_->httpExtras,
                    request_->headers().value("Content-Encoding").value_or(QByteArray()));
    total_ = length > 0 && !request_->headOnly() && !decoded ? static_cast<ULONGLONG>(length) : 0;
    enter(Phase::Receiving);
    return true;
}

bool UrlBinding::stepReceiving()
{
    request_->makeRoom();
    const bool fresh = request_->received() > notes_.notified;
    const std::optional<net::NetResult> end = request_->bodyEnd();
    if (!end) {
        if (fresh)
            deliverData(false);
        return false;
    }
    if (!end->ok()) {
        if (fresh && !deliverData(false))
            return true;
        // What came before the failure is announced whole before the stop.
        if (request_->received() > notes_.notified)
            return false;
        stop(resultFromNet(*end));
        return true;
    }
    if (!deliverData(true))
        return true;
    const ULONGLONG received = request_->received();
    if (received > notes_.notified)
        return false;
    if (progress(BINDSTATUS_ENDDOWNLOADDATA, received, total_, QString::fromUtf8(url_)))
        stop(S_OK);
    return true;
}

void UrlBinding::stepStopping()
{
    closeEasy();
    receive_->ended = true;
    receive_->onRead = nullptr;
    ComPtr<IBindStatusCallback> callback = std::move(callback_);
    enter(Phase::Stopped);
    inCallback([&] { return callback->OnStopBinding(result_, nullptr); });
    callback.reset();
    ReleaseBindInfo(&bindInfo_);
    if (onStopped_)
        onStopped_();
    self_.reset();
}

void UrlBinding::enter(Phase next)
{
    qCDebug(bindingLog).nospace() << "binding " << number_ << ": "
                                  << phaseName(static_cast<int>(phase_)) << " -> "
                                  << phaseName(static_cast<int>(next)) << " "
                                  << net::ParsedUrl::withoutCredentials(url_);
    phase_ = next;
}

void UrlBinding::abandon()
{
    ComPtr<UrlBinding> keep = ComPtr<UrlBinding>::share(this);
    closeEasy();
    enter(Phase::Stopped);
    receive_->ended = true;
    receive_->onRead = nullptr;
    callback_.reset();
    self_.reset();
}

void UrlBinding::stop(HRESULT result)
{
    if (stopping())
        return;
    result_ = result;
    enter(Phase::Stopping);
    closeEasy();
}

// ---- Callbacks -------------------------------------------------------------

bool UrlBinding::accepted(HRESULT answer)
{
    if (phase_ == Phase::Stopping && FAILED(answer)) {
        // The callback aborted and then answered its own failure: that
        // answer says more than the abort.
        result_ = answer;
        return false;
    }
    if (FAILED(answer))
        stop(answer);
    return !stopping();
}

HRESULT UrlBinding::askBindInfo()
{
    ReleaseBindInfo(&bindInfo_);
    bindInfo_ = BINDINFO{};
    bindInfo_.cbSize = sizeof(BINDINFO);
    DWORD flags = 0;
    const HRESULT answer = inCallback([&] { return callback_->GetBindInfo(&flags, &bindInfo_); });
    // The flags count even with a failure answer: they decide whether the
    // failure is reported from the event loop or before BindToStorage returns.
    bindFlags_ = flags;
    return answer;
}

bool UrlBinding::progress(ULONG code, ULONGLONG done, ULONGLONG total, const QString& text)
{
    const HRESULT answer = inCallback([&] {
        return callback_->OnProgress(done, total, code, reinterpret_cast<LPCWSTR>(text.utf16()));
    });
    return accepted(answer);
}

bool UrlBinding::deliverData(bool endOfData)
{
    const ULONGLONG received = request_->received();
    const ULONGLONG slice = std::min(received - notes_.notified, sliceBytes);
    const bool last = endOfData && notes_.notified + slice == received;
    const qint64 now = clock_.elapsed();
    if (last || lastProgressMs_ < 0 || now - lastProgressMs_ >= progressIntervalMs) {
        lastProgressMs_ = now;
        if (!progress(BINDSTATUS_DOWNLOADINGDATA, notes_.notified + slice, total_,
                      QString::fromUtf8(url_)))
            return false;
    }
    DWORD flags = firstDataSent_ ? BSCF_INTERMEDIATEDATANOTIFICATION : BSCF_FIRSTDATANOTIFICATION;
    if (last)
        flags |= BSCF_LASTDATANOTIFICATION | BSCF_DATAFULLYAVAILABLE;
    firstDataSent_ = true;
    notes_.notified += slice;
    receive_->announced += slice;
    FORMATETC format{0, nullptr, 1, -1, TYMED_ISTREAM};
    STGMEDIUM medium{};
    medium.tymed = TYMED_ISTREAM;
    medium.pstm = stream_.get();
    const HRESULT answer = inCallback(
        [&] { return callback_->OnDataAvailable(flags, notes_.notified, &format, &medium); });
    if (!accepted(answer))
        return false;
    // The rest waits for the next pass, after the input that came meanwhile.
    if (request_ && notes_.notified < request_->received())
        schedulePump();
    return true;
}

} // namespace korva::platform
