// One more connection of a transfer whose file is fetched in parts: a binding
// of its own that asks for one byte range of the same version of the resource
// and hands what arrives to its transfer, which writes it in place.
//
// It raises none of the component's events itself: its transfer reports the
// download as one. Credentials and security questions go to the transfer.
#pragma once

#include "comptr.h"
#include "outputdecision.h"
#include "rangesplit.h"
#include "urlmon.h"

#include <QString>
#include <atomic>

namespace korva
{

class SplitOwner;

class RangeConnection final : public IHttpNegotiate, public IBindStatusCallback
{
public:
    // What the connection asks for: bytes [range.begin, range.end) of a
    // resource of total bytes whose strong validator is validator (sent as
    // If-Range, and compared with the response's).
    struct Request {
        QString address;
        ByteRange range;
        quint64 total = 0;
        QString validator;
        // A server that answers with the whole resource (of the same version)
        // is read from range.begin on: the fall-back once ranges were refused.
        bool wholeAllowed = false;
        // How the range is asked for (a Whole request takes only the whole
        // resource).
        PartRequest ask = PartRequest::Bounded;
    };

    // What a response carries: the part asked for, or the whole resource, of
    // the same version and unencoded; a part that does not prove its version
    // (the file's strong validator missing or another); anything else.
    enum class Answer { Part, Whole, Unproven, Refused };
    static Answer judge(const Request& request, const ResponseFacts& facts);
    // The Range header's value for request; empty for a Whole request.
    static QString rangeValue(const Request& request);

    // Starts the binding of request for owner's connection id. Null when the
    // binding cannot be started; otherwise owner hears of its data through
    // SplitOwner::rangeData and of its end, always, through
    // SplitOwner::rangeStopped.
    static ComPtr<RangeConnection> start(SplitOwner& owner, int id, const Request& request);

    RangeConnection(const RangeConnection&) = delete;
    RangeConnection& operator=(const RangeConnection&) = delete;

    // Ends the binding; its stop is reported as ever.
    void abort();
    // The response was the part or the resource asked for: bytes of it came,
    // or would have. False before the response and after a refusal.
    bool answered() const
    {
        return accepted_;
    }
    // The response was refused as a part that does not prove its version.
    bool unproven() const
    {
        return unproven_;
    }

    // ---- IUnknown: IBindStatusCallback and IHttpNegotiate, and the
    // transfer's IAuthenticate, IHttpSecurity and IBindNetSettings.
    HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // ---- IHttpNegotiate
    HRESULT BeginningTransaction(LPCWSTR szURL, LPCWSTR szHeaders, DWORD dwReserved,
                                 LPWSTR* pszAdditionalHeaders) override;
    HRESULT OnResponse(DWORD dwResponseCode, LPCWSTR szResponseHeaders, LPCWSTR szRequestHeaders,
                       LPWSTR* pszAdditionalRequestHeaders) override;

    // ---- IBindStatusCallback
    HRESULT OnStartBinding(DWORD dwReserved, IBinding* pib) override;
    HRESULT GetPriority(LONG* pnPriority) override;
    HRESULT OnLowResource(DWORD reserved) override;
    HRESULT OnProgress(ULONGLONG ulProgress, ULONGLONG ulProgressMax, ULONG ulStatusCode,
                       LPCWSTR szStatusText) override;
    HRESULT OnStopBinding(HRESULT hresult, LPCWSTR szError) override;
    HRESULT GetBindInfo(DWORD* grfBINDF, BINDINFO* pbindinfo) override;
    HRESULT OnDataAvailable(DWORD grfBSCF, ULONGLONG dwSize, FORMATETC* pformatetc,
                            STGMEDIUM* pstgmed) override;
    HRESULT OnObjectAvailable(REFIID riid, IUnknown* punk) override;

private:
    RangeConnection(SplitOwner& owner, int id, Request request);
    ~RangeConnection() = default;

    bool bind();
    // The facts of the binding's response that judge() reads.
    ResponseFacts responseFacts(DWORD status) const;
    // Hands what the stream holds to the transfer; false once the transfer
    // wants no more of this connection.
    bool readAvailable();

    std::atomic<ULONG> refCount_{1};
    // The transfer; held until the binding has stopped, then let go.
    ComPtr<SplitOwner> owner_;
    // The transfer's name for this connection.
    int id_ = 0;
    Request request_;
    ComPtr<IMoniker> moniker_;
    ComPtr<IBindCtx> bindCtx_;
    ComPtr<IBinding> binding_;
    ComPtr<IStream> stream_;
    // The response was checked and found to be the part asked for.
    bool accepted_ = false;
    // The response was refused as a part that does not prove its version.
    bool unproven_ = false;
    // Leading bytes of a whole resource that come before the range.
    quint64 skip_ = 0;
    // The transfer wants no more data: the binding is being ended.
    bool ending_ = false;
    bool stopped_ = false;
};

} // namespace korva
