// One binding of an address to a stream: the state machine that runs a
// download on libcurl and calls the caller's IBindStatusCallback back in the
// order the URL moniker contract gives (see urlmon.h).
#pragma once

#include "curldriver.h"
#include "datastream.h"
#include "refcounted.h"
#include "responseheaders.h"
#include "urlmon.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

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
    bool deliverData(bool last);

    // Requests (urlbinding_request.cpp).
    bool startRequest();
    bool beginTransaction(QByteArray& headerBlock);
    bool openEasy(const QByteArray& headerBlock);
    void applyBody(CURL* easy);
    void applyCredentials(CURL* easy);
    void closeEasy();
    HRESULT transferFailure() const;
    void finished(CURLcode code) override;
    void abandon() override;
    static size_t onWrite(char* data, size_t size, size_t count, void* self);
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    bool takeHeaderLine(const QByteArray& line);

    // Decisions on a response (urlbinding_http.cpp).
    bool isRedirect() const;
    bool wantsCredentials() const;
    bool followRedirect();
    bool retryWithCredentials();
    bool handleCertificateFailure();
    // Whether a response with status is a challenge libcurl answers itself.
    bool isChallengeToAnswer(int status) const;

    bool securityAllows(DWORD problem);
    void resetResponse();

    ComPtr<IBindStatusCallback> callback_;
    ComPtr<UrlBinding> self_; // keeps the binding alive until it has stopped
    QPointer<CurlDriver> driver_;
    QByteArray url_;
    bool http_ = false;
    Phase phase_ = Phase::Created;
    HRESULT result_ = S_OK;
    bool inCallback_ = false;
    bool pumpQueued_ = false;
    bool pumpAgain_ = false;
    std::function<void()> onStopped_;

    BINDINFO bindInfo_{};
    DWORD bindFlags_ = 0;

    CURL* easy_ = nullptr;
    struct curl_slist* headerList_ = nullptr;
    QByteArray requestHeaders_;
    QByteArray customVerb_;
    bool headOnly_ = false; // a HEAD request: the response has no body
    ResponseHeaders headers_;
    bool headersComplete_ = false;
    bool headerOverflow_ = false;
    bool discardBody_ = false;
    bool transferDone_ = false;
    CURLcode doneCode_ = CURLE_OK;
    char errorText_[CURL_ERROR_SIZE] = {};

    int redirects_ = 0;
    // IAuthenticate was asked (once per binding).
    bool authAsked_ = false;
    // This request carries the credentials IAuthenticate gave: a 401 or 407
    // to it is libcurl's to answer, not yet the final response.
    bool credentialsSent_ = false;
    QByteArray authHost_, authUser_, authPassword_;
    bool proxyAuth_ = false;
    long authScheme_ = 0;
    bool skipPeerCheck_ = false;
    bool skipHostCheck_ = false;

    std::shared_ptr<ReceiveState> receive_;
    ComPtr<DataStream> stream_;
    ULONGLONG received_ = 0;
    ULONGLONG notified_ = 0;
    ULONGLONG total_ = 0;
    bool firstDataSent_ = false;
    bool paused_ = false;
    QElapsedTimer clock_;
    qint64 lastProgressMs_ = -1;
};

} // namespace korva::platform
