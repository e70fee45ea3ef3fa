// Until the main window exists: a small demo that downloads the address given
// on the command line into the current folder through the URL moniker layer.
#include "com.h"
#include "refcounted.h"
#include "urlmon.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <cstdio>
#include <vector>

namespace
{

class SaveToFile final : public IBindStatusCallback, private korva::platform::RefCounted
{
public:
    explicit SaveToFile(const QString& path) : file_(path) {}
    HRESULT result = S_OK;
    bool done = false;

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IBindStatusCallback) {
            *ppv = static_cast<IBindStatusCallback*>(this);
            AddRef();
            return S_OK;
        }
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
    HRESULT OnStartBinding(DWORD, IBinding*) override
    {
        return file_.open(QIODevice::WriteOnly | QIODevice::Truncate) ? S_OK : E_FAIL;
    }
    HRESULT GetPriority(LONG*) override
    {
        return S_OK;
    }
    HRESULT OnLowResource(DWORD) override
    {
        return S_OK;
    }
    HRESULT OnProgress(ULONGLONG done, ULONGLONG total, ULONG code, LPCWSTR) override
    {
        if (code == BINDSTATUS_DOWNLOADINGDATA)
            std::fprintf(stderr, "\r%llu / %llu bytes", static_cast<unsigned long long>(done),
                         static_cast<unsigned long long>(total));
        return S_OK;
    }
    HRESULT OnStopBinding(HRESULT hr, LPCWSTR) override
    {
        file_.close();
        result = hr;
        done = true;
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
        while (medium->pstm->Read(buffer_.data(), buffer_.size(), &n) == S_OK && n > 0)
            if (file_.write(buffer_.data(), static_cast<qint64>(n)) != static_cast<qint64>(n))
                return E_FAIL;
        return S_OK;
    }
    HRESULT OnObjectAvailable(REFIID, IUnknown*) override
    {
        return S_OK;
    }

private:
    QFile file_;
    std::vector<char> buffer_ = std::vector<char>(1 << 20);
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: korvalink URL\n");
        return 2;
    }
    CoInitialize(nullptr);
    const QString address = QString::fromLocal8Bit(argv[1]);
    QString name = QFileInfo(QUrl(address).path()).fileName();
    if (name.isEmpty())
        name = QStringLiteral("index.html");
    auto* callback = new SaveToFile(name);
    IMoniker* moniker = nullptr;
    IBindCtx* context = nullptr;
    const std::u16string wide = address.toStdU16String();
    int status = 1;
    if (CreateURLMoniker(nullptr, wide.c_str(), &moniker) == S_OK &&
        CreateAsyncBindCtx(0, callback, nullptr, &context) == S_OK &&
        IsValidURL(context, wide.c_str(), 0) == S_OK) {
        void* stream = nullptr;
        const HRESULT started = moniker->BindToStorage(context, nullptr, IID_IStream, &stream);
        if (SUCCEEDED(started) && !callback->done)
            app.exec();
        status = SUCCEEDED(started) && callback->result == S_OK ? 0 : 1;
        std::fprintf(stderr, "\n%s: result 0x%08X\n", qPrintable(name),
                     static_cast<unsigned>(FAILED(started) ? started : callback->result));
    } else {
        std::fprintf(stderr, "not a valid address: %s\n", argv[1]);
    }
    if (context)
        context->Release();
    if (moniker)
        moniker->Release();
    callback->Release();
    CoUninitialize();
    return status;
}
