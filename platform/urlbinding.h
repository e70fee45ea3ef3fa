// One binding of an address to a stream: the state machine that runs a
// download on libcurl and calls the caller's IBindStatusCallback back in the
// order the URL moniker contract gives (see urlmon.h).
#pragma once

#include "curldriver.h"
#include "datastream.h"
#include "internetoptions.h"
#include "netsettings.h"
#include "refcounted.h"
#include "request.h"
#include "scopedcredentials.h"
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
                         private net::RequestListener,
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
    // The caller's part before each request: credentials offered at once,
    // BeginningTransaction (or the FTP offset), FINDINGRESOURCE, CONNECTING.
    bool prepareRequest(QByteArray& headerBlock, ULONGLONG& resumeFrom);
    bool beginTransaction(QByteArray& headerBlock);
    // FTP: asks the caller (IResumeOffset) where the data should start.
    bool askResumeOffset(ULONGLONG& offset);
    // What the request to url_ goes by, from the bind information and the
    // decisions the binding has taken so far.
    net::RequestSpec requestSpec(const QByteArray& headerBlock, ULONGLONG resumeFrom) const;
    // The request's handle goes; its head stays for the caller's queries.
    void closeEasy();
    // The request ends and the next starts from nothing.
    void resetResponse();
    // The request's handle belongs to the request; the binding is enrolled
    // with the driver only to be abandoned with it.
    void finished(CURLcode) override {}
    void abandon() override;
    // net::RequestListener: what the request recorded moves the binding on,
    // unless a pump already waits to do it in its turn.
    void requestConnected(net::Request&) override
    {
        requestMoved();
    }
    void requestHead(net::Request&) override
    {
        requestMoved();
    }
    void requestBody(net::Request&, std::uint64_t) override
    {
        requestMoved();
    }
    void requestEnded(net::Request&, const net::NetResult&) override
    {
        requestMoved();
    }
    void requestMoved();
    // The request's questions, answered from the callback (urlbinding_http.cpp).
    bool requestRedirect(net::Request&, const net::Redirect& redirect) override;
    bool requestCredentials(net::Request&, const net::Challenge& challenge) override;
    bool requestCertificate(net::Request&, net::CertificateProblem problem) override;
    bool requestAgain(net::Request&, net::RequestSpec& next) override;
    // An answer; when it stopped the binding, the binding goes on to its stop.
    // The binding may be gone when it returns.
    bool answered(bool answer);

    // Decisions on a response (urlbinding_http.cpp).
    // Once per response head: notes accepted Basic credentials and tells a
    // callback that traces heads.
    void noteHead();
    void traceResponseHead();
    // The complete response head as text, for OnResponse and the trace.
    const QString& responseHeadText();
    // Asks IAuthenticate (once per binding); user stays empty when it gives
    // none. False when the binding stopped meanwhile.
    bool askCredentials(QByteArray& user, QByteArray& password);
    // Before a first request to an origin that accepted Basic credentials
    // from this thread: the caller's credentials go with the request.
    bool offerAcceptedBasic();
    // Notes the origin when Basic credentials were just accepted.
    void rememberAcceptedBasic();

    bool securityAllows(DWORD problem);

    // Runs one call of the caller's callback with inCallback_ set and the
    // request held, so that a nested event loop inside it neither pumps this
    // binding again nor lets its request ask or tell anything meanwhile.
    template <typename Call> auto inCallback(Call call)
    {
        struct Guard {
            bool& flag;
            // The request is made outside any callback and lives as long as
            // the binding.
            net::Request::Held held;
            Guard(bool& f, net::Request* request) : flag(f), held(request)
            {
                flag = true;
            }
            ~Guard()
            {
                flag = false;
            }
        } guard(inCallback_, request_ ? &*request_ : nullptr);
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
    // Made at the first request; follows redirects. Apart from the binding,
    // so that neither object reaches the allocator's large sizes (each of
    // those first sweeps its free small blocks together).
    std::unique_ptr<net::Request> request_;
    // What the binding has told of the request, replaced with it.
    struct RequestNotes {
        bool sendingReported = false;   // SENDINGREQUEST was given for it
        bool headNoted = false;         // noteHead() ran for its head
        ULONGLONG notified = 0;         // body bytes announced to the caller
        QString headText;               // the complete head as text, made on first use
        std::uint64_t headRevision = 0; // the head's revision headText shows
    };
    RequestNotes notes_;

    // ---- Decisions that outlive one request
    bool authAsked_ = false; // IAuthenticate was asked (once per binding)
    // What it gave, for where they may go.
    net::ScopedCredentials credentials_{&bindingProxy};

    // ---- Data towards the caller
    // The most one notification announces: data received beyond it is
    // announced on the next passes of the event loop, so that no pass holds
    // the thread long (a caller writing to a slow disk) however fast it came.
    static constexpr ULONGLONG sliceBytes = net::Request::stepBytes;
    std::shared_ptr<ReceiveState> receive_; // the queue shared with the stream
    ComPtr<DataStream> stream_;             // the stream the caller reads from
    ULONGLONG total_ = 0;                   // the announced length; 0 when unknown
    bool firstDataSent_ = false;            // BSCF_FIRSTDATANOTIFICATION was given
    QElapsedTimer clock_;                   // since the binding started
    qint64 lastProgressMs_ = -1;            // when the last DOWNLOADINGDATA went out
};

} // namespace korva::platform
