#include "rangeconnection.h"

#include "bindingquery.h"
#include "codepage.h"
#include "outputdecision.h"
#include "splitowner.h"

#include <algorithm>
#include <string>
#include <utility>

namespace korva
{

namespace
{

// The most one read asks for when the stream cannot lend its bytes.
constexpr ULONGLONG readChunk = 256 * 1024;

} // namespace

RangeConnection::RangeConnection(SplitOwner& owner, int id, Request request)
    : owner_(&owner), id_(id), request_(std::move(request))
{
}

ComPtr<RangeConnection> RangeConnection::start(SplitOwner& owner, int id, const Request& request)
{
    auto connection = ComPtr<RangeConnection>::adopt(new RangeConnection(owner, id, request));
    if (!connection->bind()) {
        connection->moniker_.reset();
        connection->bindCtx_.reset();
        connection->owner_.reset();
        return {};
    }
    return connection;
}

bool RangeConnection::bind()
{
    const UrlMonServices& services = owner_->bindServices();
    const std::u16string address = throughCodePage(request_.address).toStdU16String();
    if (services.createUrlMoniker(nullptr, address.c_str(), moniker_.put()) != S_OK)
        return false;
    if (services.createAsyncBindCtx(0, static_cast<IBindStatusCallback*>(this), nullptr,
                                    bindCtx_.put()) != S_OK)
        return false;
    // The binding may end inside this call: both are kept for its duration.
    const ComPtr<IMoniker> moniker = moniker_;
    const ComPtr<IBindCtx> bindCtx = bindCtx_;
    const ComPtr<RangeConnection> self(this);
    ComPtr<IStream> stream;
    const HRESULT hr =
        moniker->BindToStorage(bindCtx.get(), nullptr, IID_IStream, stream.putVoid());
    return hr == S_OK || hr == MK_S_ASYNCHRONOUS;
}

void RangeConnection::abort()
{
    ending_ = true;
    if (binding_)
        binding_->Abort();
    else if (bindCtx_ && owner_ && owner_->bindServices().abortBinding)
        owner_->bindServices().abortBinding(bindCtx_.get());
}

HRESULT RangeConnection::QueryInterface(REFIID riid, void** ppvObject)
{
    if (riid == IID_IAuthenticate || riid == IID_IHttpSecurity || riid == IID_IWindowForBindingUI ||
        riid == IID_IBindNetSettings) {
        if (owner_)
            return owner_->transferInterface(riid, ppvObject);
    }
    return answerInterface(riid, ppvObject,
                           {{IID_IHttpNegotiate, static_cast<IHttpNegotiate*>(this)},
                            {IID_IBindStatusCallback, static_cast<IBindStatusCallback*>(this)}});
}

ULONG RangeConnection::AddRef()
{
    return ++refCount_;
}

ULONG RangeConnection::Release()
{
    const ULONG count = --refCount_;
    if (count == 0)
        delete this;
    return count;
}

HRESULT RangeConnection::BeginningTransaction(LPCWSTR, LPCWSTR, DWORD, LPWSTR* pszAdditionalHeaders)
{
    if (!owner_ || ending_)
        return E_ABORT;
    const QString block =
        owner_->rangeHeaderBlock(rangeValue(request_), request_.validator, request_.address);
    LPWSTR headers = coTaskStrDupUtf8(block.toUtf8().constData());
    if (!headers)
        return E_OUTOFMEMORY;
    if (pszAdditionalHeaders)
        *pszAdditionalHeaders = headers;
    else
        CoTaskMemFree(headers);
    return S_OK;
}

ResponseFacts RangeConnection::responseFacts(DWORD status) const
{
    ResponseFacts facts;
    facts.status = status;
    QString encoding;
    facts.encoded = queryInfoText(binding_.get(), HTTP_QUERY_CONTENT_ENCODING, encoding) &&
                    !encoding.trimmed().isEmpty() &&
                    encoding.trimmed().compare(QLatin1String("identity"), Qt::CaseInsensitive) != 0;
    QString etag;
    QString lastModified;
    queryInfoText(binding_.get(), HTTP_QUERY_ETAG, etag);
    queryInfoText(binding_.get(), HTTP_QUERY_LAST_MODIFIED, lastModified);
    facts.validator = strongValidator(etag, lastModified);
    quint64 length = 0;
    if (queryInfoNumber(binding_.get(), HTTP_QUERY_CONTENT_LENGTH, length))
        facts.contentLength = length;
    QString text;
    ContentRange range;
    if (queryInfoText(binding_.get(), HTTP_QUERY_CONTENT_RANGE, text) &&
        parseContentRange(text, range)) {
        facts.rangeFirst = range.first;
        facts.rangeLast = range.last;
        facts.rangeTotal = range.total;
    }
    return facts;
}

RangeConnection::Answer RangeConnection::judge(const Request& request, const ResponseFacts& facts)
{
    if ((facts.status != 206 && facts.status != 200) || facts.encoded)
        return Answer::Refused;
    const bool sameVersion = partOfVersion(request.validator, facts.validator);
    if (facts.status == 200) {
        // The whole resource proves its version only by its validator.
        const bool whole = request.wholeAllowed || request.ask == PartRequest::Whole;
        return whole && sameVersion && facts.contentLength == request.total ? Answer::Whole
                                                                            : Answer::Refused;
    }
    if (request.ask == PartRequest::Whole || !facts.rangeFirst ||
        facts.rangeFirst != request.range.begin || facts.rangeTotal != request.total)
        return Answer::Refused;
    // Bytes of another version beside the file's would mix the two.
    return sameVersion ? Answer::Part : Answer::Unproven;
}

QString RangeConnection::rangeValue(const Request& request)
{
    const QString first =
        QStringLiteral("bytes=") + QString::number(request.range.begin) + QLatin1Char('-');
    switch (request.ask) {
    case PartRequest::Bounded:
        return first + QString::number(request.range.end - 1);
    case PartRequest::OpenEnded:
        return first;
    case PartRequest::Whole:
        break;
    }
    return {};
}

HRESULT RangeConnection::OnResponse(DWORD dwResponseCode, LPCWSTR, LPCWSTR, LPWSTR*)
{
    if (!owner_ || ending_)
        return E_ABORT;
    // Anything but what was asked for (a refusal, another version, the whole
    // resource before ranges were found refused) ends this connection; its
    // transfer takes the range back.
    const Answer answer = judge(request_, responseFacts(dwResponseCode));
    accepted_ = answer == Answer::Part || answer == Answer::Whole;
    unproven_ = answer == Answer::Unproven;
    if (!accepted_) {
        abort();
        return E_ABORT;
    }
    skip_ = answer == Answer::Whole ? request_.range.begin : 0;
    return S_OK;
}

HRESULT RangeConnection::OnStartBinding(DWORD, IBinding* pib)
{
    if (!owner_ || ending_)
        return E_ABORT;
    binding_ = ComPtr<IBinding>(pib);
    return S_OK;
}

HRESULT RangeConnection::GetPriority(LONG*)
{
    return S_OK;
}

HRESULT RangeConnection::OnLowResource(DWORD)
{
    return S_OK;
}

HRESULT RangeConnection::OnProgress(ULONGLONG, ULONGLONG, ULONG ulStatusCode, LPCWSTR)
{
    if (!owner_ || ending_)
        return E_ABORT;
    if (ulStatusCode == BINDSTATUS_DOWNLOADINGDATA && accepted_)
        owner_->rangeProgress();
    return S_OK;
}

HRESULT RangeConnection::GetBindInfo(DWORD* grfBINDF, BINDINFO* pbindinfo)
{
    if (!owner_)
        return E_ABORT;
    return owner_->rangeBindInfo(grfBINDF, pbindinfo);
}

bool RangeConnection::readAvailable()
{
    ComPtr<IStreamInPlace> inPlace;
    if (stream_->QueryInterface(IID_IStreamInPlace, inPlace.putVoid()) == S_OK && inPlace) {
        while (!ending_ && owner_) {
            const char* data = nullptr;
            ULONGLONG n = 0;
            if (FAILED(inPlace->Peek(&data, readChunk, &n)) || n == 0 || !data)
                return true;
            const quint64 skipped = std::min<quint64>(skip_, n);
            skip_ -= skipped;
            const bool more = skipped == n || owner_->rangeData(id_, data + skipped, n - skipped);
            inPlace->Consume(n);
            if (!more)
                return false;
        }
        return !ending_;
    }
    std::string block(readChunk, '\0');
    while (!ending_ && owner_) {
        ULONGLONG n = 0;
        if (FAILED(stream_->Read(block.data(), readChunk, &n)) || n == 0)
            return true;
        const quint64 skipped = std::min<quint64>(skip_, n);
        skip_ -= skipped;
        if (skipped < n && !owner_->rangeData(id_, block.data() + skipped, n - skipped))
            return false;
    }
    return !ending_;
}

HRESULT RangeConnection::OnDataAvailable(DWORD grfBSCF, ULONGLONG, FORMATETC*, STGMEDIUM* pstgmed)
{
    if (!owner_ || ending_ || !accepted_)
        return E_ABORT;
    if ((grfBSCF & BSCF_FIRSTDATANOTIFICATION) && !stream_ && pstgmed &&
        pstgmed->tymed == TYMED_ISTREAM)
        stream_ = ComPtr<IStream>(pstgmed->pstm);
    if (!stream_)
        return S_OK;
    // The handlers may end the transfer: this connection lives to the end of
    // the call.
    const ComPtr<RangeConnection> self(this);
    const bool more = readAvailable();
    if (owner_)
        owner_->rangeDeliveryEnded(id_);
    if (more)
        return S_OK;
    abort();
    return E_ABORT;
}

HRESULT RangeConnection::OnObjectAvailable(REFIID, IUnknown*)
{
    return S_OK;
}

HRESULT RangeConnection::OnStopBinding(HRESULT hresult, LPCWSTR)
{
    if (stopped_)
        return S_OK;
    stopped_ = true;
    const ComPtr<RangeConnection> self(this);
    // The bind context holds this connection: both let go of each other here.
    binding_.reset();
    stream_.reset();
    moniker_.reset();
    bindCtx_.reset();
    const ComPtr<SplitOwner> owner = std::move(owner_);
    if (owner)
        owner->rangeStopped(id_, accepted_ ? hresult : INET_E_DOWNLOAD_FAILURE);
    return S_OK;
}

} // namespace korva
