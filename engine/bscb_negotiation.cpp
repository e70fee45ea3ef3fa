// A transfer's answers to the request and response negotiation, credentials
// and security questions of its binding.
#include "bscb.h"

#include "downloader.h"
#include "fileblock.h"
#include "originscope.h"
#include "requestlines.h"
#include "texts.h"

#include <cstring>

namespace korva
{

namespace
{

// A task-allocator wide copy of text, or nullptr for an empty text.
LPWSTR wideCopyOrNull(const QString& text)
{
    return text.isEmpty() ? nullptr : coTaskStrDupUtf8(text.toUtf8().constData());
}

// A zero-initialised fixed block holding bytes and one more zero byte.
HGLOBAL terminatedBlock(const QByteArray& bytes)
{
    const HGLOBAL block =
        GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, static_cast<SIZE_T>(bytes.size()) + 1);
    if (block)
        std::memcpy(GlobalLock(block), bytes.constData(), static_cast<size_t>(bytes.size()));
    GlobalUnlock(block);
    return block;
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
    // After a redirect every request of the transfer is a GET.
    pbindinfo->dwBindVerb = Redirected ? BINDVERB_GET : Info.BindVerb;
    pbindinfo->grfBindInfoF = Info.BindInfoFlags;
    pbindinfo->dwCodePage = Info.CodePage;
    pbindinfo->securityAttributes.nLength = sizeof(SECURITY_ATTRIBUTES);
    pbindinfo->securityAttributes.bInheritHandle = Info.InheritHandle ? ~BOOL{0} : 0;
    if (descriptorBytes_.isEmpty())
        descriptorBytes_ = Info.Descriptor.toUtf8();
    pbindinfo->securityAttributes.lpSecurityDescriptor =
        descriptorBytes_.isEmpty() ? nullptr : descriptorBytes_.data();
    pbindinfo->szExtraInfo = wideCopyOrNull(Info.ExtraInfo);
    pbindinfo->szCustomVerb =
        pbindinfo->dwBindVerb == BINDVERB_CUSTOM ? wideCopyOrNull(Info.CustomVerb) : nullptr;
    pbindinfo->stgmedData = STGMEDIUM{};
    pbindinfo->cbstgmedData = 0;

    HRESULT built = S_OK;
    if ((!Info.ExtraInfo.isEmpty() && !pbindinfo->szExtraInfo) ||
        (!Info.CustomVerb.isEmpty() && pbindinfo->dwBindVerb == BINDVERB_CUSTOM &&
         !pbindinfo->szCustomVerb)) {
        reportOutOfMemory();
        built = E_OUTOFMEMORY;
    } else {
        built = buildPostData();
    }
    if (FAILED(built)) {
        // Nothing is handed over with a failure: the platform ends the
        // binding with it before any request is sent.
        CoTaskMemFree(pbindinfo->szExtraInfo);
        CoTaskMemFree(pbindinfo->szCustomVerb);
        pbindinfo->szExtraInfo = nullptr;
        pbindinfo->szCustomVerb = nullptr;
        return built;
    }

    // A GET sends no body: the block stays the transfer's, which frees it.
    if (pbindinfo->dwBindVerb != BINDVERB_GET) {
        pbindinfo->stgmedData.tymed = TYMED_HGLOBAL;
        pbindinfo->stgmedData.hGlobal = PostDataHandle;
        postDataHandedOver_ = PostDataHandle != nullptr;
    } else {
        pbindinfo->stgmedData.tymed = TYMED_NULL;
    }
    pbindinfo->cbstgmedData = PostDataSize;
    return S_OK;
}

HRESULT TBSCB::buildPostData()
{
    if (!Info.PutFileName.isEmpty()) {
        const FileBlock file = readFileBlock(Info.PutFileName);
        if (FAILED(file.result)) {
            const QString text = ResultCodeToText(file.result);
            reportEnd(file.result, text);
            return file.result;
        }
        replacePostData(file.handle, file.size);
        return S_OK;
    }
    if (!Info.PostData.isEmpty()) {
        const QByteArray bytes = Info.PostData.toUtf8();
        const HGLOBAL block = terminatedBlock(bytes);
        if (!block) {
            reportOutOfMemory();
            return E_OUTOFMEMORY;
        }
        replacePostData(block, static_cast<quint64>(bytes.size()));
    }
    return S_OK;
}

void TBSCB::replacePostData(HGLOBAL handle, quint64 size)
{
    releasePostData();
    PostDataHandle = handle;
    PostDataSize = size;
}

void TBSCB::releasePostData()
{
    // A block handed over in a medium is the platform's, which frees it with
    // the bind information.
    if (PostDataHandle && !postDataHandedOver_)
        GlobalFree(PostDataHandle);
    PostDataHandle = nullptr;
    postDataHandedOver_ = false;
}

bool TBSCB::isGivenOrigin(const QString& address) const
{
    return core::isGivenOrigin(address, Info.Url);
}

QString TBSCB::headerBlock(const QString& requestUrl) const
{
    // The part asked for is the job's.
    const core::DownloadJob::RangeLines range = job_.rangeLines(Info.RangeBegin, Info.RangeEnd);
    return core::requestHeaderBlock(Download->FullUserAgent, range.lines, range.ranged,
                                    Info.AdditionalHeader, isGivenOrigin(requestUrl));
}

HRESULT TBSCB::BeginningTransaction(LPCWSTR szURL, LPCWSTR szHeaders, DWORD dwReserved,
                                    LPWSTR* pszAdditionalHeaders)
{
    if (isDetached())
        return E_ABORT;
    if (CheckCancel() == E_ABORT)
        return E_ABORT;
    // A transfer of the stream method writes no file (its name is cleared when
    // the binding starts): a file of that name in the folder is not its own
    // to continue.
    const bool writesFile = Download->DownloadMethod != TDownloadMethod::dlStream;
    if (writesFile && CheckResume() == E_ABORT)
        return E_ABORT;
    // OnResume may have destroyed the component.
    if (isDetached())
        return E_ABORT;
    // A request whose address the platform does not name goes to the given one.
    const QString requestUrl = szURL && *szURL ? QString::fromUtf16(szURL) : Info.Url;
    LPWSTR headers = coTaskStrDupUtf8(headerBlock(requestUrl).toUtf8().constData());
    HRESULT answer = S_OK;
    if (!headers) {
        // Without its headers the request would go out without its range.
        reportOutOfMemory();
        answer = E_OUTOFMEMORY;
    } else {
        if (Download && Download->OnBeginningTransaction)
            answer = Download->OnBeginningTransaction(this, szURL, szHeaders, dwReserved, headers);
        // The other connections of a split ask as this request did.
        requestHeaders_ = headers ? QString::fromUtf16(headers) : QString();
        if (pszAdditionalHeaders)
            *pszAdditionalHeaders = headers;
        else
            CoTaskMemFree(headers);
    }
    // The time-out counts from the start of the request.
    switchOnTimeOut();
    TimedOut = false;
    return answer;
}

HRESULT TBSCB::GetResumeOffset(ULONGLONG* pullOffset)
{
    if (pullOffset)
        *pullOffset = 0;
    if (isDetached() || CheckCancel() == E_ABORT)
        return E_ABORT;
    if (Download->DownloadMethod == TDownloadMethod::dlStream)
        return S_OK;
    // OnResume may destroy the component.
    if (CheckResume() == E_ABORT || isDetached())
        return E_ABORT;
    if (pullOffset)
        *pullOffset = Info.RangeBegin;
    return S_OK;
}

HRESULT TBSCB::OnResponseHead(DWORD dwResponseCode, LPCWSTR szResponseHeaders,
                              LPCWSTR szRequestHeaders)
{
    if (isDetached() || !Download->OnResponseHead)
        return S_OK;
    const auto text = [](LPCWSTR s) { return s ? QString::fromUtf16(s) : QString(); };
    Download->OnResponseHead(this, dwResponseCode, text(szResponseHeaders), text(szRequestHeaders));
    return S_OK;
}

HRESULT TBSCB::OnResponse(DWORD dwResponseCode, LPCWSTR szResponseHeaders, LPCWSTR szRequestHeaders,
                          LPWSTR* pszAdditionalRequestHeaders)
{
    if (isDetached())
        return E_ABORT;
    if (CheckCancel() == E_ABORT)
        return E_ABORT;
    settleDownloadDir();
    ResponseCode = dwResponseCode;
    const auto code = static_cast<HRESULT>(dwResponseCode);
    if (dwResponseCode >= 300) {
        const QString error = QStringLiteral("Ошибка");
        reportEnd(code, error);
        if (isDetached())
            return E_ABORT;
    }
    // An empty resource is still a resource: the report is made, the file
    // is created. The length read here serves the output's facts too.
    std::optional<quint64> length;
    if (dwResponseCode < 300) {
        quint64 value = 0;
        if (QueryInfoNumber(HTTP_QUERY_CONTENT_LENGTH, value))
            length = value;
    }
    if (length == quint64(0)) {
        const QString text = QStringLiteral("File Size Error.");
        reportEnd(0, text);
    }
    const HRESULT serverFailure = hresultFromHttpStatus(static_cast<int>(dwResponseCode));
    if (dwResponseCode >= 400 && dwResponseCode <= 499) {
        // A client error reaches no handler. The output judges a 416 (a range
        // past the end may mean the file is complete) and keeps an error's
        // body when asked; otherwise the error ends the transfer.
        if (dwResponseCode == 416 || job_.jobSpec().keepErrorBody) {
            const HRESULT output = OpenOutput(dwResponseCode);
            // A failure of the file is the job's end already: the binding
            // ends with it.
            if (output != serverFailure) {
                if (FAILED(output) && output != E_ABORT && !isHttpStatusResult(output))
                    abortBinding();
                return output;
            }
        }
        reportEnd(serverFailure, QStringLiteral("Aborted."), HttpStatusToText(code));
        return serverFailure;
    }
    HRESULT answer = S_OK;
    if (Download && Download->OnResponse) {
        LPWSTR unused = nullptr;
        LPWSTR& slot = pszAdditionalRequestHeaders ? *pszAdditionalRequestHeaders : unused;
        answer =
            Download->OnResponse(this, dwResponseCode, szResponseHeaders, szRequestHeaders, slot);
        CoTaskMemFree(unused);
        // The handler may have destroyed the component: nothing more is written.
        if (isDetached())
            return E_ABORT;
    }
    // The output is settled whatever the handler answered.
    // (Read again when a handler of the reports destroyed the component,
    // which ended the binding.)
    const bool lengthRead = dwResponseCode < 300 && !isDetached();
    const HRESULT output = OpenOutput(dwResponseCode, lengthRead ? &length : nullptr);
    if (FAILED(output)) {
        // A failure of the response or of the file ends the binding with it.
        if (output != E_ABORT && !isHttpStatusResult(output))
            abortBinding();
        return output;
    }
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
    // The credentials are the given address's: a server that a redirect led
    // to elsewhere gets none.
    if (!isGivenOrigin(redirectTarget_.isEmpty() ? Info.Url : redirectTarget_))
        return S_OK;
    *pszUsername = wideCopyOrNull(Info.UserName);
    if (!Info.UserName.isEmpty() && !*pszUsername) {
        reportOutOfMemory();
        return S_OK;
    }
    *pszPassword = wideCopyOrNull(Info.Password);
    if (!Info.Password.isEmpty() && !*pszPassword)
        reportOutOfMemory();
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
    reportEnd(static_cast<HRESULT>(dwProblem), problem);
    if (Download && Download->OnSecurityProblem)
        return Download->OnSecurityProblem(this, dwProblem);
    // Without a handler a certificate problem ends the binding: going on would
    // silently trust a server that could not be verified.
    return E_ABORT;
}

} // namespace korva
