// The entry points of the URL moniker services through which a transfer starts
// its binding. The component uses the platform's own; tests replace them to
// play the platform's side.
#pragma once

#include "urlmon.h"

#include <functional>
#include <memory>

namespace korva
{

struct UrlMonServices {
    std::function<HRESULT(IMoniker* pmkContext, LPCWSTR szURL, IMoniker** ppmk)> createUrlMoniker =
        CreateURLMoniker;
    std::function<HRESULT(DWORD reserved, IBindStatusCallback* pBSCb, IEnumFORMATETC* pEFetc,
                          IBindCtx** ppBC)>
        createAsyncBindCtx = CreateAsyncBindCtx;
    std::function<HRESULT(IBindCtx* pBC, LPCWSTR szURL, DWORD dwReserved)> isValidUrl = IsValidURL;
    std::function<HRESULT(IBindCtx* pBC)> abortBinding = AbortBinding;
};

// Shared by a component and its transfers, so that a transfer does not carry
// a copy of every entry point.
using UrlMonServicesPtr = std::shared_ptr<const UrlMonServices>;

// The platform's own entry points.
inline const UrlMonServicesPtr& platformUrlMonServices()
{
    static const UrlMonServicesPtr services = std::make_shared<const UrlMonServices>();
    return services;
}

} // namespace korva
