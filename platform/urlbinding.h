// One binding of an address to a stream: the state machine that runs a
// download on libcurl and calls the caller's IBindStatusCallback back in the
// order the URL moniker contract gives (see urlmon.h).
#pragma once

#include "bodydecoder.h"
#include "curldriver.h"
#include "datastream.h"
#include "netsettings.h"
#include "readwatch.h"
#include "refcounted.h"
#include "responseheaders.h"
#include "urlmon.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace korva::platform
{

class UrlBinding final : public IBinding,
                         public IWinInetHttpInfo,
                         private CurlTransfer,
                         private RefCounted
{
public:
    // Binds url for callback, as IMoniker::BindToStorage does.
    // When started sets *started to the binding (a counted reference).
    static HRESULT bindToStorage(const QByteArray& url, IBindStatusCallback* callback,
                                 void** ppvObj, ComPtr<IBinding>* started = nullptr);

    // IUnknown
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override
    {
        return addRefImpl();
    }
    ULONG Release() override
    {
        return releaseImpl();
    }
    // IBinding
    HRESULT Abort() override;
    HRESULT Suspend() override
    {
        return E_NOTIMPL;
    }
    HRESULT Resume() override
    {
        return E_NOTIMPL;
    }
    HRESULT SetPriority(LONG) override
    {
        return S_OK;
    }
    HRESULT GetPriority(LONG* p) override;
    // IWinInetHttpInfo
    HRESULT QueryOption(DWORD, void*, DWORD*) override
    {
        return E_NOTIMPL;
    }
    HRESULT QueryInfo(DWORD dwOption, void* pBuffer, DWORD* pcbBuf, DWORD* pdwFlags,
                      DWORD* pdwReserved) override;

private:
    // The course of one binding. Each phase has its own step function; a step
    // answers whether the binding should be pumped on at once.
    enum class Phase {
        Created,    // bind information known; nothing sent yet
        Requesting, // a request is out; waiting for its final response
        Responded,  // final response in: OnStartBinding and OnResponse next
        Receiving,  // the body flows to the callback
        Stopping,   // OnStopBinding next
        Stopped,    // finished; every reference given back
    };

    UrlBinding(const QByteArray& url, IBindStatusCallback* callback);
    ~UrlBinding() override;

    // Driving.
    void schedulePump();
    void pump();
    bool stepCreated();
    bool stepRequesting();
    bool stepResponded();
    bool stepReceiving();
    void stepStopping();
    void stop(HRESULT result);
    bool stopping() const
    {
        return phase_ >= Phase::Stopping;
    }

    // Callbacks to the caller; each notes a failure answer as the result.
    bool accepted(HRESULT answer);
    HRESULT askBindInfo();
    bool progress(ULONG code, ULONGLONG done, ULONGLONG total, const QString& text);
    // Announces the next slice of received data (the last notification when
    // endOfData and the slice ends it) and queues a pump for what is left.
    bool deliverData(bool endOfData);

    // Requests (urlbinding_request.cpp).
    bool startRequest();
    bool beginTransaction(QByteArray& headerBlock);
    // FTP: asks the caller (IResumeOffset) where the data should start.
    bool askResumeOffset();
    bool openEasy(const QByteArray& headerBlock);
    // What each request of a handle sets anew: the header lines, the verb and
    // body, the credentials.
    void applyRequestHead(CURL* easy, const QByteArray& headerBlock);
    void applyBody(CURL* easy);
    void applyCredentials(CURL* easy);
    // Where the kept credentials may go on the next request: the origin of
    // the address, or for a proxy's credentials the proxy it goes through.
    QByteArray credentialScope() const;
    void closeEasy();
    HRESULT transferFailure() const;
    void finished(CURLcode code) override;
    void abandon() override;
    static size_t onWrite(char* data, size_t size, size_t count, void* self);
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    // libcurl's trace, set only for a callback that traces heads: keeps the
    // request head as it went out.
    static int onTrace(CURL* easy, curl_infotype type, char* data, size_t size, void* self);
    // The connection is ready for the request: the read time-out starts.
    static int onPrereq(void* self, char*, char*, int, int);
    // libcurl's progress, set only for a request with a body: what goes out
    // counts against the read time-out as what comes in does.
    static int onTransferInfo(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent);
    // The read time-out has passed: the request ends as libcurl's own
    // time-out would end it.
    void silence();
    bool takeHeaderLine(const QByteArray& line);

    // Body bytes on their way to the reader (urlbinding_decode.cpp).
    // Queues bytes of the body, or keeps them for the decoder.
    void takeBody(const char* data, size_t length);
    // What is held for the reader: decoded or plain bytes and encoded ones.
    ULONGLONG heldBytes() const;
    // Inflates into the room the queue has below the pause limit.
    void decodeHeld();
    // Whether the decoder waits for the reader to make room.
    bool decodeWaits() const;
    // Lets a paused connection read on.
    void resumeReading();
    // How the body has ended: S_OK or a failure; nothing while more is to come.
    std::optional<HRESULT> bodyEnd() const;

    // Decisions on a response (urlbinding_http.cpp).
    bool isRedirect() const;
    bool wantsCredentials() const;
    bool followRedirect();
    // Tells a callback that traces heads of the response just completed.
    void traceResponseHead();
    // The complete response head as text, for OnResponse and the trace.
    const QString& responseHeadText();
    bool retryWithCredentials();
    // Sends the request again on the same handle, with the credentials: libcurl
    // keeps what the challenge said (a Digest nonce), so the answer needs no
    // probe of its own.
    bool repeatWithCredentials();
    // Whether only the close of its connection would end the response's body
    // (no Content-Length, no chunked coding).
    bool closeDelimited() const;
    // The body of the response that came is nobody's: what is held of it goes,
    // and a connection paused while it filled the queue reads on.
    void dropBody();
    bool handleCertificateFailure();
    // Asks IAuthenticate (once per binding); user stays empty when it gives
    // none. False when the binding stopped meanwhile.
    bool askCredentials(QByteArray& user, QByteArray& password);
    void keepCredentials(const QByteArray& user, const QByteArray& password);
    // Before a first request to an origin that accepted Basic credentials
    // from this thread: the caller's credentials go with the request.
    bool offerAcceptedBasic();
    // Notes the origin when Basic credentials were just accepted.
    void rememberAcceptedBasic();
    // Whether a response with status is a challenge libcurl answers itself.
    bool isChallengeToAnswer(int status) const;

    bool securityAllows(DWORD problem);
    void resetResponse();

    // Runs one call of the caller's callback with inCallback_ set, so that a
    // nested event loop inside it does not pump this binding again.
    template <typename Call> auto inCallback(Call call)
    {
        struct Guard {
            bool& flag;
            explicit Guard(bool& f) : flag(f)
            {
                flag = true;
            }
            ~Guard()
            {
                flag = false;
            }
        } guard(inCallback_);
        return call();
    }
    // The one place where the phase changes (traced in the korva.binding
    // logging category).
    void enter(Phase next);

    // ---- The binding, for its whole life
    ComPtr<IBindStatusCallback> callback_; // the caller; dropped once stopped
    ComPtr<UrlBinding> self_;              // keeps the binding alive until it has stopped
    QPointer<CurlDriver> driver_;          // the thread's driver; null once it has gone
    QByteArray url_;                       // the address now asked for (changes on redirects)
    bool http_ = false;                    // url_ is http or https
    Phase phase_ = Phase::Created;         // where the binding is; changed by enter() only
    HRESULT result_ = S_OK;                // what OnStopBinding will report
    bool inCallback_ = false;              // a callback of this binding is running
    bool pumpQueued_ = false;              // a pump job waits in the driver's queue
    bool pumping_ = false;                 // pump() is running its steps
    bool pumpAgain_ = false;               // a pump came during a pump: queue one once it ends
    std::function<void()> onStopped_;      // a synchronous bind's wait, ended at the stop
    const int number_;                     // this binding's number, for the trace

    // What every request of the binding goes by, taken when it was made.
    net::NetSettingsPtr settings_;

    BINDINFO bindInfo_{}; // the caller's bind information, asked again per redirect
    DWORD bindFlags_ = 0; // the caller's bind flags

    // ---- One request; a new request starts from a fresh one
    struct RequestState {
        CURL* easy = nullptr;                         // libcurl's handle; null once closed
        struct curl_slist* headerList = nullptr;      // the header lines handed to libcurl
        struct curl_slist* proxyHeaderList = nullptr; // those for the proxy alone
        QByteArray sentHeaders;                       // the caller's header block, for OnResponse
        QByteArray requestHead;                       // the head libcurl sent, when traced
        QByteArray customVerb;                // the verb of a custom request, kept for libcurl
        bool headOnly = false;                // a HEAD request: the response has no body
        ULONGLONG resumeFrom = 0;             // FTP: the first byte asked for (REST)
        ResponseHeaders headers;              // the response as far as it came
        QString headText;                     // the complete head as text, made on first use
        bool headersComplete = false;         // the final response's headers are in
        bool headerOverflow = false;          // the headers passed the binding's limit
        bool discardBody = false;             // the body is not the caller's (a redirect)
        bool credentialsSent = false;         // carries IAuthenticate's credentials
        bool endedAtHead = false;             // ended at its head: only a close delimited it
        bool repeatWhenDone = false;          // credentials go once the challenge is read
        bool connected = false;               // the connection is made: the request goes
        bool sendingReported = false;         // SENDINGREQUEST was given for it
        bool done = false;                    // libcurl has finished the transfer
        CURLcode doneCode = CURLE_OK;         // how it finished
        char errorText[CURL_ERROR_SIZE] = {}; // libcurl's words on a failure
        ULONGLONG received = 0;               // body bytes queued since the request
        ULONGLONG notified = 0;               // body bytes announced to the caller
        bool paused = false;                  // libcurl paused: the queue is full
        bool codingChosen = false;            // the body's Content-Encoding was looked at
        std::unique_ptr<BodyDecoder> decoder; // inflates the body when decoding is asked for
        curl_off_t sent = 0;                  // body bytes sent, as libcurl last told
    };
    RequestState request_;
    ReadWatch readWatch_{[this] { silence(); }}; // the read time-out of the request out

    // ---- Decisions that outlive one request
    int redirects_ = 0;      // redirects followed
    bool authAsked_ = false; // IAuthenticate was asked (once per binding)
    QByteArray authScope_;   // where the credentials may go (credentialScope())
    QByteArray authUser_;    // credentials IAuthenticate gave
    QByteArray authPassword_;
    bool proxyAuth_ = false;     // the credentials answer a proxy (407)
    long authScheme_ = 0;        // the schemes libcurl may answer with
    bool skipPeerCheck_ = false; // the caller accepted an unverified certificate
    bool skipHostCheck_ = false; // the caller accepted a certificate for another name

    // ---- Data towards the caller
    // Above this much unread data (decoded or not, with encoded bytes not yet
    // inflated) the connection pauses; below half of it, it resumes. A decoded
    // body is inflated only up to it.
    static constexpr ULONGLONG pauseAbove = 8 * 1024 * 1024;
    // The most one notification announces: data received beyond it is
    // announced on the next passes of the event loop, so that no pass holds
    // the thread long (a caller writing to a slow disk) however fast it came.
    static constexpr ULONGLONG sliceBytes = 1024 * 1024;
    std::shared_ptr<ReceiveState> receive_; // the queue shared with the stream
    ComPtr<DataStream> stream_;             // the stream the caller reads from
    ULONGLONG total_ = 0;                   // the announced length; 0 when unknown
    bool firstDataSent_ = false;            // BSCF_FIRSTDATANOTIFICATION was given
    QElapsedTimer clock_;                   // since the binding started
    qint64 lastProgressMs_ = -1;            // when the last DOWNLOADINGDATA went out
};

} // namespace korva::platform
