/*
 * Lets a test play the platform's part in a download by hand. The entry points from services()
 * hand out a fake moniker and bind context and note the callback, but binding to the moniker
 * starts no transfer. The test builds a FakeBinding on a callback and drives it with start,
 * deliver and finish. Delivered bytes wait in the binding's stream until the callback's side reads
 * them.
 */
#include "fakeplatform.h"

#include <cstring>

namespace korva::test
{

namespace
{

// Does nothing but hold its reference, so a context that is never released keeps the callback
// alive and shows in the count of living fakes.
class FakeBindCtx final : public IBindCtx, private FakeObject
{
public:
    explicit FakeBindCtx(IBindStatusCallback* callback) : callback_(callback) {}
    HRESULT QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override
    {
        return addRefImpl();
    }
    ULONG Release() override
    {
        return releaseImpl();
    }

private:
    ComPtr<IBindStatusCallback> callback_;
};

class FakeMoniker final : public IMoniker, private FakeObject
{
public:
    // Keeps a plain reference to the platform, which must therefore outlive its monikers.
    explicit FakeMoniker(FakePlatform& platform) : platform_(platform) {}
    HRESULT QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override
    {
        return addRefImpl();
    }
    ULONG Release() override
    {
        return releaseImpl();
    }
    HRESULT BindToStorage(IBindCtx*, IMoniker*, REFIID, void** ppvObj) override
    {
        // Counted before the result is known, so attempts that are set to fail count too.
        ++platform_.bindCalls;
        *ppvObj = nullptr;
        return platform_.bindResult;
    }
    HRESULT GetDisplayName(IBindCtx*, IMoniker*, LPWSTR*) override
    {
        return E_NOTIMPL;
    }

private:
    FakePlatform& platform_;
};

} // namespace

HRESULT FakeStream::QueryInterface(REFIID riid, void** ppv)
{
    return answerInterface(riid, ppv, {{IID_IStream, this}});
}

HRESULT FakeStream::Read(void* pv, ULONGLONG cb, ULONGLONG* pcbRead)
{
    // Takes what fits and keeps the rest. With 5 bytes pending and room for 3, the first read
    // gives 3, the next 2, both with S_OK, and a third gives 0 with E_PENDING.
    const auto n = static_cast<qsizetype>(std::min<ULONGLONG>(cb, pending.size()));
    std::memcpy(pv, pending.constData(), static_cast<size_t>(n));
    pending.remove(0, n);
    *pcbRead = static_cast<ULONGLONG>(n);
    return n > 0 ? S_OK : E_PENDING;
}

FakeBinding::FakeBinding(IBindStatusCallback* callback)
    : callback_(callback), stream_(ComPtr<FakeStream>::adopt(new FakeStream))
{
}

FakeBinding::~FakeBinding() = default;

HRESULT FakeBinding::QueryInterface(REFIID riid, void** ppv)
{
    // Read at each query, so a test can switch the header interface off at any time. The casts
    // choose the right base, because the two interfaces sit at different addresses within the
    // object.
    IWinInetHttpInfo* httpInfo = answersHttpInfo ? static_cast<IWinInetHttpInfo*>(this) : nullptr;
    return answerInterface(riid, ppv,
                           {{IID_IBinding, static_cast<IBinding*>(this)},
                            {IID_IWinInetHttpInfo, httpInfo},
                            {IID_IWinInetInfo, httpInfo}});
}

HRESULT FakeBinding::Abort()
{
    // Just counts. No OnStopBinding follows by itself; the test has to call finish for that.
    ++abortCount;
    return S_OK;
}

HRESULT FakeBinding::QueryInfo(DWORD dwOption, void* pBuffer, DWORD* pcbBuf, DWORD*, DWORD*)
{
    // The option carries the header's number and the flags together, so the flags are masked off
    // before the tables are searched.
    const DWORD header = dwOption & HTTP_QUERY_HEADER_MASK;
    if (dwOption & (HTTP_QUERY_FLAG_NUMBER | HTTP_QUERY_FLAG_NUMBER64)) {
        // Both number flags need room for eight bytes and write eight.
        if (!numberHeaders.contains(header) || *pcbBuf < sizeof(quint64))
            return E_FAIL;
        const quint64 value = numberHeaders.value(header);
        std::memcpy(pBuffer, &value, sizeof value);
        *pcbBuf = sizeof value;
        return S_OK;
    }
    const QByteArray text = textHeaders.value(header);
    // Room for the closing zero is required but not counted in the length reported: "gzip" needs 5
    // bytes and reports 4. contains() tells an absent header from an empty one.
    if (!textHeaders.contains(header) || *pcbBuf < static_cast<DWORD>(text.size()) + 1)
        return E_FAIL;
    std::memcpy(pBuffer, text.constData(), static_cast<size_t>(text.size()) + 1);
    *pcbBuf = static_cast<DWORD>(text.size());
    return S_OK;
}

HRESULT FakeBinding::start()
{
    const InCallback inCallback;
    return callback_->OnStartBinding(0, this);
}

HRESULT FakeBinding::deliver(const QByteArray& bytes)
{
    const bool first = delivered_ == 0;
    // The bytes are in the stream before the announcement, so the callback can read them within
    // the call. The total announced is a running one: pieces of 5 and 3 bytes are told as 5, then
    // 8.
    stream_->pending += bytes;
    delivered_ += static_cast<quint64>(bytes.size());
    STGMEDIUM medium{};
    medium.tymed = TYMED_ISTREAM;
    // The medium borrows the stream without adding a reference, so a callback that keeps the
    // stream must take its own.
    medium.pstm = stream_.get();
    FORMATETC format{};
    const DWORD flags = first ? BSCF_FIRSTDATANOTIFICATION : BSCF_INTERMEDIATEDATANOTIFICATION;
    const InCallback inCallback;
    return callback_->OnDataAvailable(flags, delivered_, &format, &medium);
}

HRESULT FakeBinding::finish(HRESULT result)
{
    const InCallback inCallback;
    const HRESULT answer = callback_->OnStopBinding(result, nullptr);
    // The answer is saved first, since this may release the last reference to the callback. No
    // start or deliver may follow, as callback_ is null from here on.
    callback_.reset();
    return answer;
}

// The functions capture this and read the result fields at each call, so answers can be changed
// later, but the platform must outlive them.
UrlMonServices FakePlatform::services()
{
    UrlMonServices fake;
    fake.createUrlMoniker = [this](IMoniker*, LPCWSTR address, IMoniker** moniker) {
        lastAddress = QString::fromUtf16(address);
        *moniker = nullptr;
        // The address is already noted at this point, while a failed call leaves the pointer null
        // and the count unchanged.
        if (monikerResult != S_OK)
            return monikerResult;
        ++monikersCreated;
        *moniker = new FakeMoniker(*this);
        return S_OK;
    };
    fake.createAsyncBindCtx = [this](DWORD, IBindStatusCallback* callback, IEnumFORMATETC*,
                                     IBindCtx** bindCtx) {
        *bindCtx = nullptr;
        if (bindCtxResult != S_OK)
            return bindCtxResult;
        // A plain pointer without a reference, good just while something else holds the callback.
        lastCallback = callback;
        *bindCtx = new FakeBindCtx(callback);
        return S_OK;
    };
    fake.isValidUrl = [this](IBindCtx*, LPCWSTR, DWORD) { return validResult; };
    return fake;
}

} // namespace korva::test
