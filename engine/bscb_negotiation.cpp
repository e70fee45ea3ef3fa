// A transfer's answers to the request and response negotiation, credentials
// and security questions of its binding.
#include "bscb.h"

#include "downloader.h"

namespace korva
{

namespace
{

const QString lineEnd = QStringLiteral("\r\n");

// A task-allocator wide copy of text, or nullptr for an empty text.
LPWSTR wideCopyOrNull(const QString& text)
{
    return text.isEmpty() ? nullptr : coTaskStrDupUtf8(text.toUtf8().constData());
}

} // namespace

HRESULT TBSCB::GetBindInfo(DWORD* grfBINDF, BINDINFO* pbindinfo)
{
    if (isDetached())
        return E_ABORT;
    if (!grfBINDF || !pbindinfo)
        return E_INVALIDARG;
    *grfBINDF = Info.BindFlags;
    pbindinfo->cbSize = sizeof(BINDINFO);
    pbindinfo->dwBindVerb = Redirected ? BINDVERB_GET : Info.BindVerb;
    pbindinfo->grfBindInfoF = Info.BindInfoFlags;
    pbindinfo->dwCodePage = Info.CodePage;
    pbindinfo->securityAttributes.nLength = sizeof(SECURITY_ATTRIBUTES);
    pbindinfo->securityAttributes.bInheritHandle = Info.InheritHandle ? ~BOOL{0} : 0;
    pbindinfo->securityAttributes.lpSecurityDescriptor = nullptr;
    pbindinfo->szExtraInfo = wideCopyOrNull(Info.ExtraInfo);
    pbindinfo->szCustomVerb =
        pbindinfo->dwBindVerb == BINDVERB_CUSTOM ? wideCopyOrNull(Info.CustomVerb) : nullptr;
    pbindinfo->stgmedData = STGMEDIUM{};
    pbindinfo->stgmedData.tymed = TYMED_NULL;
    pbindinfo->cbstgmedData = 0;
    return S_OK;
}

QString TBSCB::headerBlock() const
{
    // The agent text alone on the first line; the platform sends it as the
    // user agent.
    QString block = Download->FullUserAgent + lineEnd;
    if (Info.RangeBegin != 0 || Info.RangeEnd != 0) {
        block +=
            QStringLiteral("Range: bytes=") + QString::number(Info.RangeBegin) + QLatin1Char('-');
        if (Info.RangeEnd != 0)
            block += QString::number(Info.RangeEnd);
        block += lineEnd;
    }
    for (const QString& line : Info.AdditionalHeader)
        block += line + lineEnd;
    return block;
}

HRESULT TBSCB::BeginningTransaction(LPCWSTR szURL, LPCWSTR szHeaders, DWORD dwReserved,
                                    LPWSTR* pszAdditionalHeaders)
{
    if (isDetached())
        return E_ABORT;
    if (CheckCancel() == E_ABORT)
        return E_ABORT;
    LPWSTR headers = coTaskStrDupUtf8(headerBlock().toUtf8().constData());
    HRESULT answer = S_OK;
    if (Download->OnBeginningTransaction)
        answer = Download->OnBeginningTransaction(this, szURL, szHeaders, dwReserved, headers);
    if (pszAdditionalHeaders)
        *pszAdditionalHeaders = headers;
    else
        CoTaskMemFree(headers);
    // The time-out counts from the start of the request.
    switchOnTimeOut();
    TimedOut = false;
    return answer;
}

HRESULT TBSCB::OnResponse(DWORD dwResponseCode, LPCWSTR szResponseHeaders, LPCWSTR szRequestHeaders,
                          LPWSTR* pszAdditionalRequestHeaders)
{
    if (isDetached())
        return E_ABORT;
    if (CheckCancel() == E_ABORT)
        return E_ABORT;
    Download->EnsureDownloadDir();
    ResponseCode = dwResponseCode;
    if (!Download->OnResponse)
        return S_OK;
    LPWSTR unused = nullptr;
    LPWSTR& slot = pszAdditionalRequestHeaders ? *pszAdditionalRequestHeaders : unused;
    const HRESULT answer =
        Download->OnResponse(this, dwResponseCode, szResponseHeaders, szRequestHeaders, slot);
    CoTaskMemFree(unused);
    return answer;
}

HRESULT TBSCB::Authenticate(HWND* phwnd, LPWSTR* pszUsername, LPWSTR* pszPassword)
{
    if (isDetached())
        return E_ABORT;
    if (CheckCancel() == E_ABORT)
        return S_OK;
    if (!phwnd || !pszUsername || !pszPassword)
        return E_INVALIDARG;
    if (Download->OnAuthenticate)
        return Download->OnAuthenticate(this, *phwnd, *pszUsername, *pszPassword);
    const QString outOfMemory = QStringLiteral("Out of memory.");
    const QString zero = QStringLiteral("0");
    *pszUsername = wideCopyOrNull(Info.UserName);
    if (!Info.UserName.isEmpty() && !*pszUsername) {
        ReportStatus(E_OUTOFMEMORY, false, 0, 0, outOfMemory, zero, zero, zero, zero, outOfMemory);
        return S_OK;
    }
    *pszPassword = wideCopyOrNull(Info.Password);
    if (!Info.Password.isEmpty() && !*pszPassword)
        ReportStatus(E_OUTOFMEMORY, false, 0, 0, outOfMemory, zero, zero, zero, zero, outOfMemory);
    return S_OK;
}

HRESULT TBSCB::GetWindow(REFGUID rguidReason, HWND* phwnd)
{
    if (isDetached())
        return E_ABORT;
    if (!Download->OnGetWindow)
        return S_OK;
    HWND unused = nullptr;
    return Download->OnGetWindow(this, rguidReason, phwnd ? *phwnd : unused);
}

HRESULT TBSCB::OnSecurityProblem(DWORD dwProblem)
{
    if (isDetached())
        return E_ABORT;
    const QString problem = QStringLiteral("Проблема защиты");
    const QString zero = QStringLiteral("0");
    ReportStatus(static_cast<HRESULT>(dwProblem), false, 0, 0, problem, zero, zero, zero, zero,
                 problem);
    if (Download && Download->OnSecurityProblem)
        return Download->OnSecurityProblem(this, dwProblem);
    // Without a handler a certificate problem ends the binding: going on would
    // silently trust a server that could not be verified.
    return E_ABORT;
}

} // namespace korva
