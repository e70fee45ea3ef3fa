// The moniker and bind context objects behind CreateURLMoniker and
// CreateAsyncBindCtx.
#pragma once

#include "refcounted.h"
#include "urlmon.h"

#include <QByteArray>
#include <QString>

namespace korva::platform
{

struct NormalizedUrl {
    HRESULT result = S_OK; // S_OK, INET_E_UNKNOWN_PROTOCOL or INET_E_INVALID_URL
    QByteArray url;        // the address as sent: encoded, and parsed by libcurl
};

// Checks an address and brings it to the form libcurl sends: non-ASCII text
// and blanks percent-encoded, international host names converted. Control
// characters make it invalid.
NormalizedUrl normalizeUrl(const QString& address);

class UrlBindCtx final : public IBindCtx, private RefCounted
{
public:
    explicit UrlBindCtx(IBindStatusCallback* callback);
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override
    {
        return addRefImpl();
    }
    ULONG Release() override
    {
        return releaseImpl();
    }
    IBindStatusCallback* callback() const
    {
        return callback_.get();
    }
    // The binding last started with this context; null before the first.
    ComPtr<IBinding>& binding()
    {
        return binding_;
    }

private:
    ComPtr<IBindStatusCallback> callback_;
    ComPtr<IBinding> binding_;
};

class UrlMoniker final : public IMoniker, private RefCounted
{
public:
    explicit UrlMoniker(const QString& address);
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override
    {
        return addRefImpl();
    }
    ULONG Release() override
    {
        return releaseImpl();
    }
    HRESULT BindToStorage(IBindCtx* pbc, IMoniker* pmkToLeft, REFIID riid, void** ppvObj) override;
    HRESULT GetDisplayName(IBindCtx* pbc, IMoniker* pmkToLeft, LPWSTR* ppszDisplayName) override;

private:
    QString address_;
};

} // namespace korva::platform
