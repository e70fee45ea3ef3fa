// Fetches one address through the URL moniker layer and drops the data: the
// layer's own cost, for the benchmark beside curl.
#include "refcounted.h"
#include "urlmon.h"

#include <QCoreApplication>
#include <cstdio>
#include <vector>

namespace
{

// Receives the binding's calls, adds up the bytes it reads without keeping them, and holds the
// final result. Its lifetime is counted by reference; main keeps a reference of its own so that
// both figures can still be read after the transfer ends.
class DropData final : public IBindStatusCallback, private korva::platform::RefCounted
{
public:
    HRESULT result = S_OK;
    ULONGLONG bytes = 0;

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        return answerInterface(riid, ppv, {{IID_IBindStatusCallback, this}});
    }
    ULONG AddRef() override
    {
        return addRefImpl();
    }
    ULONG Release() override
    {
        return releaseImpl();
    }
    HRESULT OnStartBinding(DWORD, IBinding*) override
    {
        return S_OK;
    }
    HRESULT GetPriority(LONG*) override
    {
        return S_OK;
    }
    HRESULT OnLowResource(DWORD) override
    {
        return S_OK;
    }
    HRESULT OnProgress(ULONGLONG, ULONGLONG, ULONG, LPCWSTR) override
    {
        return S_OK;
    }
    HRESULT OnStopBinding(HRESULT hr, LPCWSTR) override
    {
        // Stored before the event loop is told to end, because main reads it once exec returns.
        result = hr;
        QCoreApplication::quit();
        return S_OK;
    }
    HRESULT GetBindInfo(DWORD* flags, BINDINFO*) override
    {
        *flags = BINDF_ASYNCHRONOUS;
        return S_OK;
    }
    HRESULT OnDataAvailable(DWORD, ULONGLONG, FORMATETC*, STGMEDIUM* medium) override
    {
        ULONGLONG n = 0;
        // Takes what the stream has ready: a result other than S_OK, or a read of zero bytes, ends
        // the loop, and the count carries over to the next call.
        while (medium->pstm->Read(buffer_.data(), buffer_.size(), &n) == S_OK && n > 0)
            bytes += n;
        return S_OK;
    }
    HRESULT OnObjectAvailable(REFIID, IUnknown*) override
    {
        return S_OK;
    }

private:
    // One block of 1 << 20 = 1,048,576 bytes, allocated with the object and reused by each read.
    std::vector<char> buffer_ = std::vector<char>(1 << 20);
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: korva_fetch URL\n");
        return 2;
    }
    const std::u16string url = QString::fromLocal8Bit(argv[1]).toStdU16String();
    auto* callback = new DropData;
    IMoniker* moniker = nullptr;
    IBindCtx* context = nullptr;
    CreateURLMoniker(nullptr, url.c_str(), &moniker);
    CreateAsyncBindCtx(0, callback, nullptr, &context);
    void* stream = nullptr;
    // Only a binding that goes on asynchronously needs the event loop; OnStopBinding ends it.
    if (moniker->BindToStorage(context, nullptr, IID_IStream, &stream) == MK_S_ASYNCHRONOUS)
        app.exec();
    std::printf("%llu bytes, result 0x%08X\n", static_cast<unsigned long long>(callback->bytes),
                static_cast<unsigned>(callback->result));
    // Taken before the releases, since the last one may free the callback.
    const int status = callback->result == S_OK ? 0 : 1;
    context->Release();
    moniker->Release();
    callback->Release();
    return status;
}
