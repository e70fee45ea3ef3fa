// The URL moniker services: bind an address to a stream and call the caller
// back with the course of the transfer. Built on libcurl's multi interface and
// driven by the Qt event loop of the thread that creates the bind context.
//
// CONTRACT (what callers may rely on)
//
// Thread and re-entrance
//  - Callbacks arrive on the thread that created the bind context, from its
//    event loop, never concurrently and never from inside a libcurl call: the
//    layer queues them and dispatches after libcurl has returned.
//  - A callback may run a nested event loop (a modal dialog). Other bindings go
//    on meanwhile; the same binding gets its next callback only after the
//    current one has returned.
//
// Order of calls for one binding
//  GetBindInfo
//  -> for each request: BeginningTransaction (HTTP only)
//     -> OnProgress FINDINGRESOURCE, CONNECTING, and SENDINGREQUEST once the
//        connection is made (a connection that fails gives none)
//     -> on a redirect: OnProgress REDIRECTING (status text: the new address),
//        then GetBindInfo and BeginningTransaction again for the next request,
//        whose verb is the one GetBindInfo gives then
//  -> once the final response's headers are in (for protocols without headers:
//     once the resource is open), and before any of its body:
//     OnStartBinding, handing over the IBinding; header queries on it answer
//  -> OnResponse (HTTP only)
//  -> OnProgress MIMETYPEAVAILABLE, BEGINDOWNLOADDATA
//  -> OnProgress DOWNLOADINGDATA (bytes so far, total or 0 when unknown) and
//     OnDataAvailable (BSCF_FIRSTDATANOTIFICATION on the first,
//     BSCF_LASTDATANOTIFICATION on the last; dwSize counts every byte since the
//     start; a TYMED_ISTREAM medium)
//  -> OnProgress ENDDOWNLOADDATA
//  -> OnStopBinding, last, with the result. Also when the binding fails before
//     any response; then without OnStartBinding.
//  A failure answer from OnStartBinding, BeginningTransaction, OnResponse,
//  OnProgress, OnDataAvailable or GetPriority ends the binding: no further body
//  data, and OnStopBinding with that answer. Every reference taken on the
//  callback is given back.
//
// Request
//  - Verb from BINDINFO::dwBindVerb (GET, POST, PUT, or szCustomVerb); the body
//    from stgmedData when it is TYMED_HGLOBAL (cbstgmedData bytes).
//  - The custom verb HEAD (in any case) is sent as HEAD without a body, and its
//    response is taken to have none whatever its Content-Length says: the
//    binding completes once the headers are in, with no data, totals of 0 and
//    S_OK. Content-Length stays available through QueryInfo.
//  - The header block that BeginningTransaction hands back is sent line by line.
//    A line that is not a header field (token, colon, value) is the agent text
//    and is sent as User-Agent, trailing blanks trimmed. CR or LF never reach
//    the wire inside a header line.
//
// Redirects: followed by the layer, at most 20, relative locations resolved,
//  only to http, https and ftp. One too many ends with resultTooManyRedirects;
//  a location that does not resolve, or leads to another scheme, ends with
//  INET_E_REDIRECT_FAILED.
//
// Authentication: on 401 or 407 the layer asks IAuthenticate (QueryInterface on
//  the callback) once. With a user name given, the request is repeated with
//  those credentials: the strongest scheme offered wins (Digest or NTLM before
//  Basic; Basic, sent with the request, only when it is the only one offered;
//  never Negotiate), and challenges on the way are answered on the same
//  connection, so only the final response reaches OnResponse. Once a server
//  has accepted Basic credentials, a later binding of this thread to it asks
//  IAuthenticate before its first request and sends them with it. Credentials are
//  never sent to another host after a redirect. Without a user name, or when
//  the server refuses them, the 401 is delivered to OnResponse like any
//  response. 4xx and 5xx responses are delivered, never turned into
//  failures by the layer.
//
// TLS: certificate and host name are verified against the system's CA store. A
//  failure calls IHttpSecurity::OnSecurityProblem with its number: 12045
//  unknown authority or self-signed, 12037 expired, 12038 host name mismatch,
//  12055 other certificate errors, 12040 a redirect from https to http. S_OK or
//  RPC_E_RETRY lets the binding go on without that check; any other answer ends
//  it with the problem number as its result. BINDF_IGNORESECURITYPROBLEM
//  ignores certificate problems without asking.
//
// IBinding::Abort: the transfer ends; OnStopBinding(E_ABORT) follows from the
//  event loop, never from inside Abort.
//
// Synchronous binding (no BINDF_ASYNCHRONOUS): BindToStorage returns only after
//  OnStopBinding, running the event loop meanwhile. It answers S_OK once the
//  binding has run (its result went to OnStopBinding) and hands out the stream.
//  Asynchronous binding: BindToStorage answers MK_S_ASYNCHRONOUS at once. The
//  only callback made before it returns is the first GetBindInfo, whose flags
//  decide between the two; everything else comes from the event loop.
//
// Memory is bounded whatever the size: when the callback leaves more than a few
//  MiB unread, the connection pauses, and it resumes when the data is read.
//
// Notifications are coalesced: at most one OnDataAvailable per binding per pass
//  of the event loop, carrying all data that arrived; DOWNLOADINGDATA at most
//  every 100 ms per binding, plus the last one.
//
// A connection that receives nothing for its settings' receive time-out
//  (receiveTimeoutMs(), 5 minutes unless set otherwise) ends with
//  INET_E_CONNECTION_TIMEOUT; the span starts once the connection is made, and
//  the time it is held paused for a reader that is behind does not count.
//
// Failures map to results: name not resolved INET_E_RESOURCE_NOT_FOUND;
//  refused or unreachable INET_E_CANNOT_CONNECT; time-out
//  INET_E_CONNECTION_TIMEOUT; connection lost mid-body or body shorter than its
//  Content-Length INET_E_DOWNLOAD_FAILURE; file or FTP object missing
//  INET_E_OBJECT_NOT_FOUND; FTP login refused INET_E_AUTHENTICATION_REQUIRED;
//  scheme not fetchable INET_E_UNKNOWN_PROTOCOL; address not parsable
//  INET_E_INVALID_URL; out of memory E_OUTOFMEMORY; an FTP command the server
//  refuses (passive mode, type, data connection) resultServerRefused; an FTP
//  folder the server will not enter (CWD) resultFolderRefused; an FTP start
//  past the end of the file (REST) hresultFromHttpStatus(416), one the server
//  cannot make resultRestRefused; a body the caller asked to have decoded
//  that is not a stream of its coding resultUndecodableBody; a TLS
//  connection that cannot be set up resultTlsFailed; anything else
//  INET_E_DOWNLOAD_FAILURE. Once an HTTP request is out: a response head over
//  256 KiB, or a single header line over libcurl's limit (about 100 KB),
//  resultHeaderTooLarge; an answer without a valid HTTP status line (no
//  "HTTP/" at its start, or a status that does not parse)
//  resultMalformedResponse. These and the other results of our own are laid
//  out in com.h; the message table has a text for each.
//
// Byte counts (progress, sizes, dwSize, read counts) are 64-bit.
#pragma once

#include "com.h"

#include <QtGlobal>
#include <memory>

namespace korva::net
{
struct NetSettings;
}

// ---- Interface identifiers ------------------------------------------------
extern const IID IID_IStream;
extern const IID IID_IBinding;
extern const IID IID_IMoniker;
extern const IID IID_IBindCtx;
extern const IID IID_IBindStatusCallback;
extern const IID IID_IHttpNegotiate;
extern const IID IID_IAuthenticate;
extern const IID IID_IWindowForBindingUI;
extern const IID IID_IHttpSecurity;
extern const IID IID_IWinInetInfo;
extern const IID IID_IWinInetHttpInfo;
extern const IID IID_IHttpHeadTrace;
extern const IID IID_IResumeOffset;
extern const IID IID_IBindNetSettings;
extern const IID IID_IStreamInPlace;

// ---- Bind flags (BINDINFO / GetBindInfo's grfBINDF) -----------------------
constexpr DWORD BINDF_ASYNCHRONOUS = 0x1;
constexpr DWORD BINDF_ASYNCSTORAGE = 0x2;
constexpr DWORD BINDF_NOPROGRESSIVERENDERING = 0x4;
constexpr DWORD BINDF_OFFLINEOPERATION = 0x8;
constexpr DWORD BINDF_GETNEWESTVERSION = 0x10;
constexpr DWORD BINDF_NOWRITECACHE = 0x20;
constexpr DWORD BINDF_NEEDFILE = 0x40;
constexpr DWORD BINDF_PULLDATA = 0x80;
constexpr DWORD BINDF_IGNORESECURITYPROBLEM = 0x100;
constexpr DWORD BINDF_RESYNCHRONIZE = 0x200;
constexpr DWORD BINDF_HYPERLINK = 0x400;
constexpr DWORD BINDF_NO_UI = 0x800;
constexpr DWORD BINDF_SILENTOPERATION = 0x1000;
constexpr DWORD BINDF_PRAGMA_NO_CACHE = 0x2000;
constexpr DWORD BINDF_GETCLASSOBJECT = 0x4000;
constexpr DWORD BINDF_RESERVED_1 = 0x8000;
constexpr DWORD BINDF_FREE_THREADED = 0x10000;
constexpr DWORD BINDF_DIRECT_READ = 0x20000;
constexpr DWORD BINDF_FORMS_SUBMIT = 0x40000;
constexpr DWORD BINDF_GETFROMCACHE_IF_NET_FAIL = 0x80000;
constexpr DWORD BINDF_FROMURLMON = 0x100000;
constexpr DWORD BINDF_FWD_BACK = 0x200000;
constexpr DWORD BINDF_RESERVED_2 = 0x400000;
constexpr DWORD BINDF_RESERVED_3 = 0x800000;

// ---- Verbs ----------------------------------------------------------------
constexpr DWORD BINDVERB_GET = 0;
constexpr DWORD BINDVERB_POST = 1;
constexpr DWORD BINDVERB_PUT = 2;
constexpr DWORD BINDVERB_CUSTOM = 3;

// ---- Data notification flags (OnDataAvailable's grfBSCF) ------------------
constexpr DWORD BSCF_FIRSTDATANOTIFICATION = 0x1;
constexpr DWORD BSCF_INTERMEDIATEDATANOTIFICATION = 0x2;
constexpr DWORD BSCF_LASTDATANOTIFICATION = 0x4;
constexpr DWORD BSCF_DATAFULLYAVAILABLE = 0x8;
constexpr DWORD BSCF_AVAILABLEDATASIZEUNKNOWN = 0x10;

// ---- Storage medium kinds -------------------------------------------------
constexpr DWORD TYMED_NULL = 0;
constexpr DWORD TYMED_HGLOBAL = 1;
constexpr DWORD TYMED_FILE = 2;
constexpr DWORD TYMED_ISTREAM = 4;

// ---- Progress status codes (OnProgress's ulStatusCode) --------------------
enum : ULONG {
    BINDSTATUS_FINDINGRESOURCE = 1,
    BINDSTATUS_CONNECTING = 2,
    BINDSTATUS_REDIRECTING = 3,
    BINDSTATUS_BEGINDOWNLOADDATA = 4,
    BINDSTATUS_DOWNLOADINGDATA = 5,
    BINDSTATUS_ENDDOWNLOADDATA = 6,
    BINDSTATUS_BEGINDOWNLOADCOMPONENTS = 7,
    BINDSTATUS_INSTALLINGCOMPONENTS = 8,
    BINDSTATUS_ENDDOWNLOADCOMPONENTS = 9,
    BINDSTATUS_USINGCACHEDCOPY = 10,
    BINDSTATUS_SENDINGREQUEST = 11,
    BINDSTATUS_CLASSIDAVAILABLE = 12,
    BINDSTATUS_MIMETYPEAVAILABLE = 13,
    BINDSTATUS_CACHEFILENAMEAVAILABLE = 14,
    BINDSTATUS_BEGINSYNCOPERATION = 15,
    BINDSTATUS_ENDSYNCOPERATION = 16,
    BINDSTATUS_BEGINUPLOADDATA = 17,
    BINDSTATUS_UPLOADINGDATA = 18,
    BINDSTATUS_ENDUPLOADDATA = 19,
    BINDSTATUS_PROTOCOLCLASSID = 20,
    BINDSTATUS_ENCODING = 21,
    BINDSTATUS_VERIFIEDMIMETYPEAVAILABLE = 22,
    BINDSTATUS_CLASSINSTALLLOCATION = 23,
    BINDSTATUS_DECODING = 24,
    BINDSTATUS_LOADINGMIMEHANDLER = 25,
    BINDSTATUS_CONTENTDISPOSITIONATTACH = 26,
    BINDSTATUS_FILTERREPORTMIMETYPE = 27,
    BINDSTATUS_CLSIDCANINSTANTIATE = 28,
    BINDSTATUS_IUNKNOWNAVAILABLE = 29,
    BINDSTATUS_DIRECTBIND = 30,
    BINDSTATUS_RAWMIMETYPE = 31,
    BINDSTATUS_PROXYDETECTING = 32,
    BINDSTATUS_ACCEPTRANGES = 33,
};

// ---- Header queries (IWinInetHttpInfo::QueryInfo) -------------------------
constexpr DWORD HTTP_QUERY_CONTENT_TYPE = 1;
constexpr DWORD HTTP_QUERY_CONTENT_LENGTH = 5;
constexpr DWORD HTTP_QUERY_LAST_MODIFIED = 11;
constexpr DWORD HTTP_QUERY_CONTENT_ENCODING = 29;
constexpr DWORD HTTP_QUERY_STATUS_CODE = 19;
constexpr DWORD HTTP_QUERY_RAW_HEADERS = 21;
constexpr DWORD HTTP_QUERY_RAW_HEADERS_CRLF = 22;
constexpr DWORD HTTP_QUERY_LOCATION = 33;
constexpr DWORD HTTP_QUERY_ACCEPT_RANGES = 42;
constexpr DWORD HTTP_QUERY_CONTENT_DISPOSITION = 47;
constexpr DWORD HTTP_QUERY_ETAG = 54;
constexpr DWORD HTTP_QUERY_CONTENT_RANGE = 68;
constexpr DWORD HTTP_QUERY_MODIFIER_FLAGS_MASK = 0xF0000000;
constexpr DWORD HTTP_QUERY_HEADER_MASK = 0x0000FFFF;
// The answer as a number: 4 bytes (a DWORD) or 8 bytes (a ULONGLONG), chosen by
// the buffer size given.
constexpr DWORD HTTP_QUERY_FLAG_NUMBER = 0x20000000;
constexpr DWORD HTTP_QUERY_FLAG_NUMBER64 = 0x08000000;

// ---- Structures -----------------------------------------------------------
struct IStream;

struct STGMEDIUM {
    DWORD tymed;
    union {
        HGLOBAL hGlobal;
        IStream* pstm;
        LPWSTR lpszFileName;
    };
    IUnknown* pUnkForRelease;
};

using CLIPFORMAT = std::uint16_t;
struct FORMATETC {
    CLIPFORMAT cfFormat;
    void* ptd;
    DWORD dwAspect;
    LONG lindex;
    DWORD tymed;
};

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    void* lpSecurityDescriptor;
    BOOL bInheritHandle;
};

struct BINDINFO {
    ULONG cbSize;
    LPWSTR szExtraInfo;
    STGMEDIUM stgmedData;
    DWORD grfBindInfoF;
    DWORD dwBindVerb;
    LPWSTR szCustomVerb;
    ULONGLONG cbstgmedData;
    DWORD dwOptions;
    DWORD dwOptionsFlags;
    DWORD dwCodePage;
    SECURITY_ATTRIBUTES securityAttributes;
    IID iid;
    IUnknown* pUnk;
    DWORD dwReserved;
};

// Frees what a STGMEDIUM owns (a global block, a stream reference, a file-name
// text) and clears it.
void ReleaseStgMedium(STGMEDIUM* medium);
// Frees what a filled BINDINFO owns: szExtraInfo, szCustomVerb, stgmedData.
void ReleaseBindInfo(BINDINFO* info);

// ---- Interfaces -----------------------------------------------------------
struct IStream : IUnknown {
    // Copies up to cb available bytes into pv and stores the count in *pcbRead.
    // S_OK when bytes were read; E_PENDING with 0 bytes while more may come;
    // S_FALSE with 0 bytes at the end of the data.
    virtual HRESULT Read(void* pv, ULONGLONG cb, ULONGLONG* pcbRead) = 0;

protected:
    ~IStream() = default;
};

// Our own addition: a stream whose bytes a reader can take where they lie,
// without copying them into a buffer of its own (the binding's data stream
// answers IID_IStreamInPlace). It yields what Read would, in the same order.
struct IStreamInPlace : IUnknown {
    // Points *data at the next readable bytes, at most cb of them, and stores
    // their count in *pcb; they stay valid until the next call on the stream.
    // S_OK, E_PENDING or S_FALSE with 0 bytes, as Read answers.
    virtual HRESULT Peek(const char** data, ULONGLONG cb, ULONGLONG* pcb) = 0;
    // Takes cb bytes of those Peek pointed at, as a Read of them would.
    virtual HRESULT Consume(ULONGLONG cb) = 0;

protected:
    ~IStreamInPlace() = default;
};

struct IBinding : IUnknown {
    virtual HRESULT Abort() = 0;
    virtual HRESULT Suspend() = 0;
    virtual HRESULT Resume() = 0;
    virtual HRESULT SetPriority(LONG nPriority) = 0;
    virtual HRESULT GetPriority(LONG* pnPriority) = 0;

protected:
    ~IBinding() = default;
};

struct IWinInetInfo : IUnknown {
    virtual HRESULT QueryOption(DWORD dwOption, void* pBuffer, DWORD* pcbBuf) = 0;

protected:
    ~IWinInetInfo() = default;
};

struct IWinInetHttpInfo : IWinInetInfo {
    // Answers a header of the final response. With HTTP_QUERY_FLAG_NUMBER (or
    // NUMBER64) the value is stored as a number of *pcbBuf bytes (4 or 8);
    // otherwise as text with a terminating zero, *pcbBuf set to its length.
    // S_OK only when the value was stored: S_FALSE for a header that is absent
    // (or before the headers are in), E_INVALIDARG for a buffer too small or a
    // value that is no number; the buffer is then left as it was. Only HTTP
    // bindings answer QueryInterface for this interface.
    virtual HRESULT QueryInfo(DWORD dwOption, void* pBuffer, DWORD* pcbBuf, DWORD* pdwFlags,
                              DWORD* pdwReserved) = 0;

protected:
    ~IWinInetHttpInfo() = default;
};

struct IBindStatusCallback : IUnknown {
    virtual HRESULT OnStartBinding(DWORD dwReserved, IBinding* pib) = 0;
    virtual HRESULT GetPriority(LONG* pnPriority) = 0;
    virtual HRESULT OnLowResource(DWORD reserved) = 0;
    virtual HRESULT OnProgress(ULONGLONG ulProgress, ULONGLONG ulProgressMax, ULONG ulStatusCode,
                               LPCWSTR szStatusText) = 0;
    virtual HRESULT OnStopBinding(HRESULT hresult, LPCWSTR szError) = 0;
    virtual HRESULT GetBindInfo(DWORD* grfBINDF, BINDINFO* pbindinfo) = 0;
    virtual HRESULT OnDataAvailable(DWORD grfBSCF, ULONGLONG dwSize, FORMATETC* pformatetc,
                                    STGMEDIUM* pstgmed) = 0;
    virtual HRESULT OnObjectAvailable(REFIID riid, IUnknown* punk) = 0;

protected:
    ~IBindStatusCallback() = default;
};

struct IHttpNegotiate : IUnknown {
    virtual HRESULT BeginningTransaction(LPCWSTR szURL, LPCWSTR szHeaders, DWORD dwReserved,
                                         LPWSTR* pszAdditionalHeaders) = 0;
    virtual HRESULT OnResponse(DWORD dwResponseCode, LPCWSTR szResponseHeaders,
                               LPCWSTR szRequestHeaders, LPWSTR* pszAdditionalRequestHeaders) = 0;

protected:
    ~IHttpNegotiate() = default;
};

// Our own addition: a callback that also answers IID_IHttpHeadTrace hears of
// every HTTP response head the binding receives (redirects and error answers
// included, before the binding acts on them), with the request head that
// asked for it. Both are header blocks with CR LF line ends. The answer is
// ignored; the callback must not stop the binding from here.
struct IHttpHeadTrace : IUnknown {
    virtual HRESULT OnResponseHead(DWORD dwResponseCode, LPCWSTR szResponseHeaders,
                                   LPCWSTR szRequestHeaders) = 0;

protected:
    ~IHttpHeadTrace() = default;
};

// Our own addition: a callback that also answers IID_IResumeOffset says, before
// a request without HTTP negotiation goes out (FTP), from which byte of the
// resource it wants the data (FTP's REST); 0 wants all of it. Its data then
// starts there. A failure refuses the request and ends the binding with it.
struct IResumeOffset : IUnknown {
    virtual HRESULT GetResumeOffset(ULONGLONG* pullOffset) = 0;

protected:
    ~IResumeOffset() = default;
};

// Our own addition: a callback that also answers IID_IBindNetSettings hands
// the binding network settings of its own (time-outs, rate, redirects, FTP
// modes, TLS, proxy rules, what HTTP requests carry, the HSTS store and the
// cookie jar). The binding asks once, when BindToStorage makes it, and every
// request it makes goes by the answer, whatever the process's settings
// (urlsettings.h) are or become. A failure or a null answer leaves the
// process's settings as they are when the binding is made. The answer is
// shared and must not change once handed over.
struct IBindNetSettings : IUnknown {
    virtual HRESULT GetNetSettings(std::shared_ptr<const korva::net::NetSettings>* ppSettings) = 0;

protected:
    ~IBindNetSettings() = default;
};

struct IAuthenticate : IUnknown {
    virtual HRESULT Authenticate(HWND* phwnd, LPWSTR* pszUsername, LPWSTR* pszPassword) = 0;

protected:
    ~IAuthenticate() = default;
};

struct IWindowForBindingUI : IUnknown {
    virtual HRESULT GetWindow(REFGUID rguidReason, HWND* phwnd) = 0;

protected:
    ~IWindowForBindingUI() = default;
};

struct IHttpSecurity : IWindowForBindingUI {
    virtual HRESULT OnSecurityProblem(DWORD dwProblem) = 0;

protected:
    ~IHttpSecurity() = default;
};

struct IBindCtx : IUnknown {
protected:
    ~IBindCtx() = default;
};

struct IMoniker : IUnknown {
    // Starts binding the address to a stream (riid IID_IStream); see the
    // contract at the top of this header.
    virtual HRESULT BindToStorage(IBindCtx* pbc, IMoniker* pmkToLeft, REFIID riid,
                                  void** ppvObj) = 0;
    // The address, as a task-allocator copy for the caller to free.
    virtual HRESULT GetDisplayName(IBindCtx* pbc, IMoniker* pmkToLeft, LPWSTR* ppszDisplayName) = 0;

protected:
    ~IMoniker() = default;
};

struct IEnumFORMATETC;

// ---- Entry points ---------------------------------------------------------
// A moniker for the address. pmkContext is not supported and must be nullptr.
HRESULT CreateURLMoniker(IMoniker* pmkContext, LPCWSTR szURL, IMoniker** ppmk);
// A bind context whose bindings call pBSCb back, on the calling thread.
HRESULT CreateAsyncBindCtx(DWORD reserved, IBindStatusCallback* pBSCb, IEnumFORMATETC* pEFetc,
                           IBindCtx** ppBC);
// Aborts the binding that BindToStorage started with pBC, in whatever phase it
// is (waiting for a server that sends nothing included), as IBinding::Abort
// does; S_FALSE when none was started or it has ended. The callback's
// OnStopBinding follows from the event loop. For callers that do not hold the
// binding yet: OnStartBinding hands it over only with the response.
HRESULT AbortBinding(IBindCtx* pBC);
// S_OK for an address that parses and whose scheme this layer can fetch;
// INET_E_UNKNOWN_PROTOCOL for another scheme; INET_E_INVALID_URL otherwise.
HRESULT IsValidURL(IBindCtx* pBC, LPCWSTR szURL, DWORD dwReserved);

// ---- Settings of the layer ------------------------------------------------
// The process's settings (urlsettings.h), taken by every binding made
// afterwards whose callback hands none of its own (IBindNetSettings).
// How long a connection may receive nothing before it ends with
// INET_E_CONNECTION_TIMEOUT. Applies to bindings started afterwards.
int receiveTimeoutMs();
// A value of 0 or less restores the default of 5 minutes.
void setReceiveTimeoutMs(int ms);
// How long finding the host and connecting to it may take, for bindings
// started afterwards; 0 or less: as long as receiveTimeoutMs().
int connectTimeoutMs();
void setConnectTimeoutMs(int ms);
// The most bytes per second one binding receives, for bindings started
// afterwards; 0: no limit.
qint64 receiveRateLimit();
void setReceiveRateLimit(qint64 bytesPerSecond);
// How many redirects one binding follows before it ends with
// resultTooManyRedirects, for bindings started afterwards; 20 unless set.
int maxRedirects();
void setMaxRedirects(int count);
// Whether FTP data connections are made in active mode (PORT/EPRT) rather
// than passive mode, for bindings started afterwards; passive unless set.
bool ftpActiveMode();
void setFtpActiveMode(bool active);
// Whether FTP files are asked for by their whole path (RETR dir/file) rather
// than by entering each folder first (CWD dir, RETR file), for bindings
// started afterwards; folder by folder unless set.
bool ftpWholePaths();
void setFtpWholePaths(bool wholePaths);
// Whether a head trace (IHttpHeadTrace) is given the request head exactly as
// libcurl sent it, read from libcurl's debug output (a cost on every
// transfer), rather than the header block the binding handed over; for
// bindings started afterwards, off unless set.
bool traceRequestHeads();
void setTraceRequestHeads(bool exact);
