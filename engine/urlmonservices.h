// The entry points of the URL moniker services through which a transfer starts
// its binding. The component uses the platform's own; tests replace them to
// play the platform's side.
#pragma once

#include "urlmon.h"

#include <functional>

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

} // namespace korva
