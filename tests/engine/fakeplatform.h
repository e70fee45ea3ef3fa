// The platform's side of a binding, played by the test: fake entry points for
// starting a binding and a fake binding that calls the transfer back in the
// order a test chooses.
#pragma once

#include "comptr.h"
#include "refcounted.h"
#include "urlmon.h"
#include "urlmonservices.h"

#include <QByteArray>
#include <QMap>
#include <QString>

namespace korva::test
{

// The platform's reference count, and a count of the fakes alive, with which a
// test sees that the engine let go of every object it was handed.
class FakeObject : public platform::RefCounted
{
public:
    static int alive()
    {
        return alive_;
    }

protected:
    FakeObject()
    {
        ++alive_;
    }
    ~FakeObject() override
    {
        --alive_;
    }

private:
    static inline int alive_ = 0;
};

// A data stream whose bytes the test appends.
class FakeStream final : public IStream, private FakeObject
{
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override
    {
        return addRefImpl();
    }
    ULONG Release() override
    {
        return releaseImpl();
    }
    // Copies what is there (up to cb); E_PENDING with 0 bytes when nothing is.
    HRESULT Read(void* pv, ULONGLONG cb, ULONGLONG* pcbRead) override;

    QByteArray pending;
};

// A running binding: holds the platform's reference on the callback until
// finish(), records Abort calls and answers header queries from its tables.
class FakeBinding final : public IBinding, public IWinInetHttpInfo, private FakeObject
{
public:
    explicit FakeBinding(IBindStatusCallback* callback);
    ~FakeBinding() override;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override
    {
        return addRefImpl();
    }
    ULONG Release() override
    {
        return releaseImpl();
    }
    HRESULT Abort() override;
    HRESULT Suspend() override
    {
        return S_OK;
    }
    HRESULT Resume() override
    {
        return S_OK;
    }
    HRESULT SetPriority(LONG) override
    {
        return S_OK;
    }
    HRESULT GetPriority(LONG* p) override
    {
        *p = 0;
        return S_OK;
    }
    HRESULT QueryOption(DWORD, void*, DWORD*) override
    {
        return E_FAIL;
    }
    HRESULT QueryInfo(DWORD dwOption, void* pBuffer, DWORD* pcbBuf, DWORD* pdwFlags,
                      DWORD* pdwReserved) override;

    // The callbacks, as the platform makes them.
    HRESULT start();
    // Appends bytes to the data stream and announces them (the first call with
    // BSCF_FIRSTDATANOTIFICATION and the stream).
    HRESULT deliver(const QByteArray& bytes);
    // OnStopBinding with result, then lets go of the callback.
    HRESULT finish(HRESULT result);

    IBindStatusCallback* callback() const
    {
        return callback_.get();
    }
    // Calls of start(), deliver() and finish() in progress, in all bindings.
    static int callbacksRunning()
    {
        return callbacksRunning_;
    }

    int abortCount = 0;
    bool answersHttpInfo = true;
    QMap<DWORD, QByteArray> textHeaders;
    QMap<DWORD, quint64> numberHeaders;

private:
    // Counts one call into the callback for its duration.
    struct InCallback {
        InCallback()
        {
            ++callbacksRunning_;
        }
        ~InCallback()
        {
            --callbacksRunning_;
        }
    };

    ComPtr<IBindStatusCallback> callback_;
    ComPtr<FakeStream> stream_;
    quint64 delivered_ = 0;
    static inline int callbacksRunning_ = 0;
};

// Entry points whose answers the test sets. The bind context, like the
// platform's, holds a reference on its callback for as long as it lives.
class FakePlatform
{
public:
    UrlMonServices services();

    HRESULT monikerResult = S_OK;
    HRESULT bindCtxResult = S_OK;
    HRESULT validResult = S_OK;
    HRESULT bindResult = MK_S_ASYNCHRONOUS;

    int monikersCreated = 0;
    int bindCalls = 0;
    QString lastAddress;
    // The callback handed to the last bind context.
    IBindStatusCallback* lastCallback = nullptr;
};

} // namespace korva::test
