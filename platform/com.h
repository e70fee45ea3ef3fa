// COM basics for the platform layer: result codes, GUIDs, reference-counted
// interfaces, the task allocator and global memory blocks.
//
// These are this program's own stand-ins for the operating-system services the
// download engine was designed against. Names follow the service they replace
// so that engine code reads the same as its design.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
using LONG = std::int32_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using BOOL = std::int32_t;
using ULONGLONG = std::uint64_t;
using SIZE_T = std::size_t;
using WCHAR = char16_t;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using HWND = void*;
using HGLOBAL = void*;

constexpr HRESULT hresultFromBits(std::uint32_t bits)
{
    return static_cast<HRESULT>(bits);
}

constexpr bool SUCCEEDED(HRESULT hr)
{
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr)
{
    return hr < 0;
}

// Generic results.
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = hresultFromBits(0x80004001);
constexpr HRESULT E_NOINTERFACE = hresultFromBits(0x80004002);
constexpr HRESULT E_POINTER = hresultFromBits(0x80004003);
constexpr HRESULT E_ABORT = hresultFromBits(0x80004004);
constexpr HRESULT E_FAIL = hresultFromBits(0x80004005);
constexpr HRESULT E_PENDING = hresultFromBits(0x8000000A);
constexpr HRESULT E_UNEXPECTED = hresultFromBits(0x8000FFFF);
constexpr HRESULT E_OUTOFMEMORY = hresultFromBits(0x8007000E);
constexpr HRESULT E_INVALIDARG = hresultFromBits(0x80070057);
constexpr HRESULT RPC_E_RETRY = hresultFromBits(0x80010109);
constexpr HRESULT CO_E_NOTINITIALIZED = hresultFromBits(0x800401F0);

// Storage results.
constexpr HRESULT STG_E_ACCESSDENIED = hresultFromBits(0x80030005);
constexpr HRESULT STG_E_WRITEFAULT = hresultFromBits(0x8003001D);
constexpr HRESULT STG_E_MEDIUMFULL = hresultFromBits(0x80030070);

// Moniker results.
constexpr HRESULT MK_S_ASYNCHRONOUS = hresultFromBits(0x000401E8);
constexpr HRESULT MK_E_CONNECTMANUALLY = hresultFromBits(0x800401E0);
constexpr HRESULT MK_E_EXCEEDEDDEADLINE = hresultFromBits(0x800401E1);
constexpr HRESULT MK_E_SYNTAX = hresultFromBits(0x800401E4);
constexpr HRESULT MK_E_INTERMEDIATEINTERFACENOTSUPPORTED = hresultFromBits(0x800401E7);
constexpr HRESULT MK_E_NOSTORAGE = hresultFromBits(0x800401ED);

// URL moniker (Internet) results.
constexpr HRESULT INET_E_INVALID_URL = hresultFromBits(0x800C0002);
constexpr HRESULT INET_E_NO_SESSION = hresultFromBits(0x800C0003);
constexpr HRESULT INET_E_CANNOT_CONNECT = hresultFromBits(0x800C0004);
constexpr HRESULT INET_E_RESOURCE_NOT_FOUND = hresultFromBits(0x800C0005);
constexpr HRESULT INET_E_OBJECT_NOT_FOUND = hresultFromBits(0x800C0006);
constexpr HRESULT INET_E_DATA_NOT_AVAILABLE = hresultFromBits(0x800C0007);
constexpr HRESULT INET_E_DOWNLOAD_FAILURE = hresultFromBits(0x800C0008);
constexpr HRESULT INET_E_AUTHENTICATION_REQUIRED = hresultFromBits(0x800C0009);
constexpr HRESULT INET_E_NO_VALID_MEDIA = hresultFromBits(0x800C000A);
constexpr HRESULT INET_E_CONNECTION_TIMEOUT = hresultFromBits(0x800C000B);
constexpr HRESULT INET_E_INVALID_REQUEST = hresultFromBits(0x800C000C);
constexpr HRESULT INET_E_UNKNOWN_PROTOCOL = hresultFromBits(0x800C000D);
constexpr HRESULT INET_E_SECURITY_PROBLEM = hresultFromBits(0x800C000E);
constexpr HRESULT INET_E_CANNOT_LOAD_DATA = hresultFromBits(0x800C000F);
constexpr HRESULT INET_E_CANNOT_INSTANTIATE_OBJECT = hresultFromBits(0x800C0010);
constexpr HRESULT INET_E_REDIRECT_FAILED = hresultFromBits(0x800C0014);

// Result codes this program makes up itself. A result code is 32 bits: bit 31
// set for a failure, bit 29 (the customer bit) set for a code that is no
// system's, bits 16..26 the facility and bits 0..15 the number within it.
// HTTP status results use facility 0x19 with the customer bit clear, the
// layout HTTP status failures usually have; errno and binding results set it,
// in facilities 0x0EE and 0x0EF that no system code uses.
//
//  0x80190000 + status   a response taken as a failure because of its HTTP
//                        status (100..999, e.g. 404 is 0x80190194)
//  0xA0EE0000 | errno    a system error (errno 1..65535); the message table
//                        answers the system's text for the errno
//  0xA0EF0001..          failures of a URL binding that no system code
//                        describes (the results below); each has its own
//                        message-table text
//  0xA0F00001..          failures of a transfer's output file that no
//                        system code describes, with their own texts too
constexpr std::uint32_t httpStatusResultBits = 0x80190000;
constexpr std::uint32_t errnoResultBits = 0xA0EE0000;
constexpr std::uint32_t bindingResultBits = 0xA0EF0000;
constexpr std::uint32_t outputResultBits = 0xA0F00000;
constexpr std::uint32_t resultFacilityMask = 0xFFFF0000;
constexpr std::uint32_t resultNumberMask = 0x0000FFFF;

constexpr HRESULT hresultFromHttpStatus(int status)
{
    return hresultFromBits(httpStatusResultBits + static_cast<std::uint32_t>(status));
}
constexpr bool isHttpStatusResult(HRESULT hr)
{
    const auto bits = static_cast<std::uint32_t>(hr);
    const std::uint32_t status = bits & resultNumberMask;
    return (bits & resultFacilityMask) == httpStatusResultBits && status >= 100 && status <= 999;
}
// The HTTP status a result code carries, or 0 when it carries none.
constexpr int httpStatusOfResult(HRESULT hr)
{
    return isHttpStatusResult(hr)
               ? static_cast<int>(static_cast<std::uint32_t>(hr) & resultNumberMask)
               : 0;
}

// err is a positive errno value; only its low 16 bits are kept, and Linux
// numbers stay far below that.
constexpr HRESULT hresultFromErrno(int err)
{
    return hresultFromBits(errnoResultBits | (static_cast<std::uint32_t>(err) & resultNumberMask));
}
constexpr bool isErrnoResult(HRESULT hr)
{
    const auto bits = static_cast<std::uint32_t>(hr);
    return (bits & resultFacilityMask) == errnoResultBits && (bits & resultNumberMask) != 0;
}
// The errno value a result code carries, or 0 when it carries none.
constexpr int errnoOfResult(HRESULT hr)
{
    return isErrnoResult(hr) ? static_cast<int>(static_cast<std::uint32_t>(hr) & resultNumberMask)
                             : 0;
}

// URL binding failures of our own.
// More redirects in a row than the binding follows.
constexpr HRESULT resultTooManyRedirects = hresultFromBits(bindingResultBits | 1);
// The response head is over the binding's limit, or one header line over
// libcurl's.
constexpr HRESULT resultHeaderTooLarge = hresultFromBits(bindingResultBits | 2);
// The request went out and what came back does not start as an HTTP response
// (no status line, or one that does not parse).
constexpr HRESULT resultMalformedResponse = hresultFromBits(bindingResultBits | 3);
// An FTP server refused a command the transfer needs (passive mode, the
// transfer type, a data connection): the server's error, not the network's.
constexpr HRESULT resultServerRefused = hresultFromBits(bindingResultBits | 4);
// No TLS connection could be set up: the handshake failed, no protocol or
// cipher suite was left to offer, or the client certificate or its key could
// not be used. Trying again would fail the same way.
constexpr HRESULT resultTlsFailed = hresultFromBits(bindingResultBits | 5);
// An FTP server refused to enter a folder of the address (CWD): the file may
// still be reached by its whole path.
constexpr HRESULT resultFolderRefused = hresultFromBits(bindingResultBits | 6);
// A server cannot start the data where the request asked (FTP without REST).
constexpr HRESULT resultRestRefused = hresultFromBits(bindingResultBits | 7);
// A body to be decoded that is not a stream of the coding its Content-Encoding
// names (bad bytes, bytes after the stream's end, a stream its length shows
// whole that never ends) or of one that cannot be undone: the server sent it so.
constexpr HRESULT resultUndecodableBody = hresultFromBits(bindingResultBits | 8);

// Output failures of our own.
// The file being written no longer is where it was opened: its name was
// removed, or now names another file or nothing (its folder gone or moved).
// What was written is no longer at the name the user knows.
constexpr HRESULT resultFileVanished = hresultFromBits(outputResultBits | 1);

// Internet-services security problem numbers (positive, as the services give them).
constexpr DWORD ERROR_INTERNET_SEC_CERT_DATE_INVALID = 12037;
constexpr DWORD ERROR_INTERNET_SEC_CERT_CN_INVALID = 12038;
constexpr DWORD ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR = 12040;
constexpr DWORD ERROR_INTERNET_INVALID_CA = 12045;
constexpr DWORD ERROR_INTERNET_SEC_CERT_ERRORS = 12055;
constexpr DWORD ERROR_INTERNET_SEC_CERT_REV_FAILED = 12057;
constexpr DWORD ERROR_INTERNET_SEC_CERT_REVOKED = 12170;

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFGUID = const GUID&;

bool operator==(const GUID& a, const GUID& b);
inline bool operator!=(const GUID& a, const GUID& b)
{
    return !(a == b);
}

// The root of every interface: identity and a reference count.
// Release() frees the object when its count reaches 0.
struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

extern const IID IID_IUnknown;

// One interface an object answers to: its identifier and the object seen as
// that interface. A null pointer stands for an interface the object does not
// answer to at the moment.
struct InterfaceEntry {
    const IID& iid;
    IUnknown* pointer;
};

// The body of QueryInterface: *ppv gets the pointer of the entry whose
// identifier is riid, the first entry's for IID_IUnknown, with a reference
// added (S_OK); else nullptr and E_NOINTERFACE. E_POINTER when ppv is null.
HRESULT answerInterface(REFIID riid, void** ppv, std::initializer_list<InterfaceEntry> entries);

// COM initialisation for the calling thread. The thread that initialises is the
// one whose Qt event loop serves every binding it starts (its "apartment").
// Calls nest: each successful CoInitialize needs one CoUninitialize.
HRESULT CoInitialize(void* reserved);
void CoUninitialize();
// True while the calling thread has COM initialised.
bool comInitializedOnThisThread();

// The task allocator: blocks that one side allocates and the other frees.
// CoTaskMemAlloc answers nullptr when memory is short; CoTaskMemFree(nullptr)
// does nothing.
void* CoTaskMemAlloc(SIZE_T cb);
void CoTaskMemFree(void* pv);

// Global memory blocks. Only fixed blocks exist here: the handle is the address
// of the block. GMEM_ZEROINIT fills the block with zeros.
constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;
HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
SIZE_T GlobalSize(HGLOBAL hMem);
void* GlobalLock(HGLOBAL hMem);
BOOL GlobalUnlock(HGLOBAL hMem);
// Frees the block; answers nullptr on success (as the system does).
HGLOBAL GlobalFree(HGLOBAL hMem);

// A wide (UTF-16) copy of a UTF-8 text in a task-allocator block, or nullptr
// when memory is short. The receiver frees it with CoTaskMemFree.
LPWSTR coTaskStrDupUtf8(const char* utf8);
// Length in characters of a zero-terminated wide string (0 for nullptr).
SIZE_T wideLength(LPCWSTR s);
