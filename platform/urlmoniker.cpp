/*
 * Puts the COM-style URL moniker calls on top of libcurl. A moniker keeps the address text and a
 * bind context keeps the caller's callback; BindToStorage brings the two together, normalizes the
 * address and starts a UrlBinding, giving it the context's binding slot. AbortBinding later reads
 * that slot, so it needs the same context the binding was started with. The interface identifiers
 * and the release functions for STGMEDIUM and BINDINFO are kept here too.
 */
#include "urlmoniker.h"

#include "urlbinding.h"

#include <QUrl>
#include <curl/curl.h>

namespace korva::platform
{

namespace
{

bool hasControlCharacter(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    return false;
}

bool isPlainAscii(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7F)
            return false;
    return true;
}

NormalizedUrl normalizeAddress(const QString& address)
{
    // Trimming comes before the control character check, so a tab or line break at either end is
    // forgiven while one inside the address makes it invalid.
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty() || hasControlCharacter(trimmed))
        return {INET_E_INVALID_URL, {}};
    const QByteArray encoded =
        isPlainAscii(trimmed) ? trimmed.toLatin1() : QUrl(trimmed, QUrl::TolerantMode).toEncoded();
    CURLU* u = curl_url();
    NormalizedUrl out;
    // With no flags libcurl neither guesses a scheme nor accepts one it doesn't support:
    // "example.com/a" ends as INET_E_INVALID_URL, an unsupported scheme as
    // INET_E_UNKNOWN_PROTOCOL.
    const CURLUcode set = curl_url_set(u, CURLUPART_URL, encoded.constData(), 0);
    char* text = nullptr;
    if (set == CURLUE_UNSUPPORTED_SCHEME)
        out.result = INET_E_UNKNOWN_PROTOCOL;
    else if (set != CURLUE_OK || curl_url_get(u, CURLUPART_URL, &text, 0) != CURLUE_OK)
        out.result = INET_E_INVALID_URL;
    else
        out.url = text;
    // out.url holds its own copy of the bytes by now. On the error paths text may still be null,
    // which curl_free accepts.
    curl_free(text);
    curl_url_cleanup(u);
    return out;
}

} // namespace

NormalizedUrl normalizeUrl(const QString& address)
{
    // A download asks twice for the same address (checked, then bound): the
    // last answer is kept for the repeat.
    thread_local QString lastAddress;
    thread_local NormalizedUrl lastAnswer;
    // Qt treats a null string as equal to an empty one. Without the isNull test an empty address
    // asked first on a thread would match the unused cache and return its initial S_OK with no
    // url.
    if (!lastAddress.isNull() && address == lastAddress)
        return lastAnswer;
    lastAnswer = normalizeAddress(address);
    lastAddress = address;
    return lastAnswer;
}

UrlBindCtx::UrlBindCtx(IBindStatusCallback* callback)
    : callback_(ComPtr<IBindStatusCallback>::share(callback))
{
}

HRESULT UrlBindCtx::QueryInterface(REFIID riid, void** ppv)
{
    return answerInterface(riid, ppv, {{IID_IBindCtx, this}});
}

UrlMoniker::UrlMoniker(const QString& address) : address_(address) {}

HRESULT UrlMoniker::QueryInterface(REFIID riid, void** ppv)
{
    return answerInterface(riid, ppv, {{IID_IMoniker, this}});
}

HRESULT UrlMoniker::BindToStorage(IBindCtx* pbc, IMoniker*, REFIID riid, void** ppvObj)
{
    // Cleared before the checks, so the early returns below leave the caller a null pointer.
    if (ppvObj)
        *ppvObj = nullptr;
    // The cast gives null for a null context as well as for one of another class; both lack the
    // callback and the binding slot needed here.
    auto* ctx = dynamic_cast<UrlBindCtx*>(pbc);
    if (!ctx || !ctx->callback())
        return E_INVALIDARG;
    if (riid != IID_IStream)
        return E_NOINTERFACE;
    const NormalizedUrl url = normalizeUrl(address_);
    if (FAILED(url.result))
        return url.result;
    // The slot's address is passed along so that the new binding can be reached through the
    // context afterwards.
    return UrlBinding::bindToStorage(url.url, ctx->callback(), ppvObj, &ctx->binding());
}

// Returns the address as it was given, neither trimmed nor encoded. The text comes from the COM
// task allocator, so the caller frees it with CoTaskMemFree.
HRESULT UrlMoniker::GetDisplayName(IBindCtx*, IMoniker*, LPWSTR* ppszDisplayName)
{
    if (!ppszDisplayName)
        return E_POINTER;
    *ppszDisplayName = coTaskStrDupUtf8(address_.toUtf8().constData());
    return *ppszDisplayName ? S_OK : E_OUTOFMEMORY;
}

} // namespace korva::platform

using korva::platform::UrlBindCtx;
using korva::platform::UrlMoniker;

// Identifiers of the interfaces this layer speaks.
const IID IID_IStream = {0x0000000C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IBindCtx = {0x0000000E, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IMoniker = {0x0000000F, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IBinding = {
    0x79EAC9C0, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};
const IID IID_IBindStatusCallback = {
    0x79EAC9C1, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};
const IID IID_IAuthenticate = {
    0x79EAC9D0, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};
const IID IID_IHttpNegotiate = {
    0x79EAC9D2, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};
// From here to IID_IWinInetHttpInfo the second field is 0xBAFA, not 0xBAF9 as in the four
// identifiers above, so the two groups differ in more than their first field.
const IID IID_IWindowForBindingUI = {
    0x79EAC9D5, 0xBAFA, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};
const IID IID_IWinInetInfo = {
    0x79EAC9D6, 0xBAFA, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};
const IID IID_IHttpSecurity = {
    0x79EAC9D7, 0xBAFA, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};
const IID IID_IWinInetHttpInfo = {
    0x79EAC9D8, 0xBAFA, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};
// Ours: "KorvaHeadTrace" in its bytes.
const IID IID_IHttpHeadTrace = {0x4B6F7276, 0x6148, 0x6561, {'d', 'T', 'r', 'a', 'c', 'e', 0, 1}};
// Ours: "KorvaResume" in its bytes.
const IID IID_IResumeOffset = {0x4B6F7276, 0x5261, 0x7365, {'u', 'm', 'e', 0, 0, 0, 0, 1}};
// Ours: "KorvaNetSet" in its bytes.
const IID IID_IBindNetSettings = {0x4B6F7276, 0x4E61, 0x7465, {'t', 'S', 'e', 't', 0, 0, 0, 1}};
// Ours: "KorvaInPlace" in its bytes.
const IID IID_IStreamInPlace = {0x4B6F7276, 0x4961, 0x506E, {'l', 'a', 'c', 'e', 0, 0, 0, 1}};

HRESULT CreateURLMoniker(IMoniker* pmkContext, LPCWSTR szURL, IMoniker** ppmk)
{
    if (!ppmk)
        return E_POINTER;
    *ppmk = nullptr;
    // Resolving against a context moniker isn't supported. The address itself isn't checked here:
    // a malformed one still gets a moniker and fails in BindToStorage.
    if (!szURL || pmkContext)
        return E_INVALIDARG;
    *ppmk = new UrlMoniker(QString::fromUtf16(szURL));
    return S_OK;
}

HRESULT CreateAsyncBindCtx(DWORD, IBindStatusCallback* pBSCb, IEnumFORMATETC*, IBindCtx** ppBC)
{
    if (!ppBC)
        return E_POINTER;
    *ppBC = nullptr;
    // BindToStorage refuses a context that has no callback, so such a context is turned down at
    // creation.
    if (!pBSCb)
        return E_INVALIDARG;
    *ppBC = new UrlBindCtx(pBSCb);
    return S_OK;
}

HRESULT AbortBinding(IBindCtx* pBC)
{
    auto* ctx = dynamic_cast<UrlBindCtx*>(pBC);
    // S_FALSE means there was nothing to abort: a null or foreign context, or one whose binding
    // slot is still empty.
    if (!ctx || !ctx->binding())
        return S_FALSE;
    return ctx->binding()->Abort();
}

HRESULT IsValidURL(IBindCtx*, LPCWSTR szURL, DWORD)
{
    if (!szURL)
        return E_INVALIDARG;
    // Callers get the INET_E code of the failure, not a plain yes or no. The answer also stays
    // cached for a BindToStorage of the same address on this thread.
    return korva::platform::normalizeUrl(QString::fromUtf16(szURL)).result;
}

// pUnkForRelease decides who owns a memory block or file name: when it is null the data is freed
// here, otherwise releasing that object hands the data back to its owner. The medium is then
// reset, so a second call finds nothing to free.
void ReleaseStgMedium(STGMEDIUM* medium)
{
    if (!medium)
        return;
    switch (medium->tymed) {
    case TYMED_HGLOBAL:
        if (!medium->pUnkForRelease)
            GlobalFree(medium->hGlobal);
        break;
    case TYMED_ISTREAM:
        // Unlike the other two kinds, the stream's reference is dropped whether or not
        // pUnkForRelease is set.
        if (medium->pstm)
            medium->pstm->Release();
        break;
    case TYMED_FILE:
        if (!medium->pUnkForRelease)
            CoTaskMemFree(medium->lpszFileName);
        break;
    default:
        break;
    }
    if (medium->pUnkForRelease)
        medium->pUnkForRelease->Release();
    *medium = STGMEDIUM{};
}

// Frees what the structure points to, not the structure itself. Pointers are nulled as they are
// given up, so a repeated call does no harm.
void ReleaseBindInfo(BINDINFO* info)
{
    if (!info)
        return;
    CoTaskMemFree(info->szExtraInfo);
    CoTaskMemFree(info->szCustomVerb);
    info->szExtraInfo = nullptr;
    info->szCustomVerb = nullptr;
    ReleaseStgMedium(&info->stgmedData);
    if (info->pUnk) {
        info->pUnk->Release();
        info->pUnk = nullptr;
    }
}
