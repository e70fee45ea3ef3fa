// Enumerations, settings records and event types of the download component and
// its transfers.
#pragma once

#include "com.h"
#include "enumset.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

class QBuffer;

namespace korva
{

class TBSCB;
class TDownloader;

// Where a transfer keeps its data. dlStream: in memory, no file. dlFile and
// dlBoth (the same): a file in the download folder.
enum class TDownloadMethod : std::uint8_t { dlStream, dlFile, dlBoth };

// The verb of a request; mapped to the BINDVERB_* values 0 to 3.
enum class TBindVerbOption : std::uint8_t { Get, Post, Put, Custom };

// The code page of a request; mapped to the code page numbers 0, 1, 2, 3, 42,
// 65000 and 65001.
enum class TCodePageOption : std::uint8_t { Ansi, OEM, Mac, ThreadsAnsi, Symbol, UTF7, UTF8 };

enum class TUrlEncodeOption : std::uint8_t { PostData, ExtraInfo };
using TUrlEncodeOptions = EnumSet<TUrlEncodeOption, 2>;

// Member n stands for the bind flag 2^n of the URL moniker services.
enum class TBindInfoOption : std::uint8_t {
    Asynchronous,
    AsyncStorage,
    NoProgressiveRendering,
    OfflineOperation,
    GetNewestVersion,
    NoWriteCache,
    NeedFile,
    PullData,
    IgnoreSecurityProblem,
    Resynchronize,
    Hyperlink,
    No_UI,
    SilentOperation,
    Pragma_No_Cache,
    GetClassObject,
    Reserved_1,
    Free_Threaded,
    Direct_Read,
    Forms_Submit,
    GetFromCache_If_Net_Fail,
    FromUrlmon,
    Fwd_Back,
    Reserved_2,
    Reserved_3,
};
using TBindInfoOptions = EnumSet<TBindInfoOption, 24>;

// Security attributes handed to the platform with the bind information.
struct TSecurity {
    bool InheritHandle = false;
    QString Descriptor;
};

// The byte range of a request; 0 to 0 asks for the whole resource, an end of 0
// leaves the range open.
struct TRange {
    qint64 RangeBegin = 0;
    qint64 RangeEnd = 0;
};

// The request parameters of one transfer, copied from the component when the
// download starts. Later changes of the component's settings do not reach it.
struct TInfo {
    // The owning component; the transfer takes it over at construction and
    // clears this copy (it reads its component through TBSCB::download()).
    TDownloader* Download = nullptr;
    QString Url;
    // Interval of the time-out timer in milliseconds; 0 (or less) = none.
    qint32 TimeOut = 0;
    // Name of the output file without folder; empty = no file.
    QString FileName;
    // Folder of the output file; a separator is put between it and FileName
    // when it does not end in one.
    QString DownloadDir;
    QString PostData;
    QString PutFileName;
    // The transfer's own extra request header lines.
    QStringList AdditionalHeader;
    QString Password;
    QString UserName;
    QString CustomVerb;
    QString ExtraInfo;
    QString Descriptor;
    // The start of the requested range; later the resume offset (bytes of the
    // output file kept from an earlier attempt).
    quint64 RangeBegin = 0;
    qint64 RangeEnd = 0;
    bool InheritHandle = false;
    DWORD BindVerb = 0;
    DWORD BindFlags = 0;
    DWORD BindInfoFlags = 0;
    DWORD CodePage = 0;
};

// The in-memory output of a transfer. Shared, so that a completion handler may
// keep it after the transfer is gone.
using TMemoryStream = QBuffer;
using TMemoryStreamPtr = std::shared_ptr<TMemoryStream>;

// Event types. Each event is raised only when assigned, synchronously, on the
// thread that runs the event loop. Sender is the reporting transfer, except
// for TNotifyEvent, whose Sender is the component. References are in/out
// parameters; results are answered to the platform.

// Binding start. Cancel comes in false; true refuses the binding. A handler that
// changes Sender changes nothing else.
using TOnBindingEvent = std::function<void(TBSCB*& Sender, bool& Cancel)>;
using TNotifyEvent = std::function<void(TDownloader* Sender)>;
using TOnErrorTextEvent = std::function<void(TBSCB* Sender, const QString& Text)>;
using TOnRespondTextEvent = std::function<void(TBSCB* Sender, const QString& Text)>;
using TOnStatusTextEvent = std::function<void(TBSCB* Sender, const QString& Text)>;
using TOnProgressEvent =
    std::function<void(TBSCB* Sender, quint64 ulProgress, quint64 ulProgressMax, ULONG ulStatusCode,
                       LPCWSTR szStatusText, const QString& Downloaded, const QString& ElapsedTime,
                       const QString& Speed, const QString& RemainingTime, const QString& Status)>;
// Raised when an entry exists at the output name before the request. Action:
// 0 (and any value above 3) continue the file once it is proven to be a part
// of the resource, else keep it and take a free name; 1 start over (empty
// it); 2 refuse the transfer; 3 keep it and take a free name.
using TOnResumeEvent = std::function<void(TBSCB* Sender, const QString& FileName, DWORD& Action)>;
// szAdditionalHeaders holds the engine's header block (a task-allocator
// string); what the handler leaves there goes to the platform.
using TBeginningTransactionEvent =
    std::function<HRESULT(TBSCB* Sender, LPCWSTR szURL, LPCWSTR szHeaders, DWORD dwReserved,
                          LPWSTR& szAdditionalHeaders)>;
using TOnResponseEvent =
    std::function<HRESULT(TBSCB* Sender, DWORD dwResponseCode, LPCWSTR szResponseHeaders,
                          LPCWSTR szRequestHeaders, LPWSTR& szAdditionalRequestHeaders)>;
// Response and request heads: header blocks with CR LF line ends.
using TOnResponseHeadEvent =
    std::function<void(TBSCB* Sender, DWORD ResponseCode, const QString& ResponseHeaders,
                       const QString& RequestHeaders)>;
// Strings left in the slots are task-allocator blocks that the platform frees.
using TAuthenticateEvent =
    std::function<HRESULT(TBSCB* Sender, HWND& hwnd, LPWSTR& szUserName, LPWSTR& szPassword)>;
// Stream: the transfer's memory stream (null when it has none), not rewound.
using TOnCompleteEvent =
    std::function<void(TBSCB* Sender, const TMemoryStreamPtr& Stream, HRESULT Result)>;
// Buffer holds BufLength bytes followed by at least one zero byte. A handler may
// lower BufLength, or put another CoTaskMemAlloc block there (the engine writes
// from it and frees it; the block passed in is then the handler's to free).
using TOnDataEvent = std::function<void(TBSCB* Sender, char*& Buffer, quint64& BufLength)>;
using TGetWindowEvent = std::function<HRESULT(TBSCB* Sender, const GUID& GUIDReason, HWND& hwnd)>;
using TOnSecurityProblemEvent = std::function<HRESULT(TBSCB* Sender, DWORD dwProblem)>;

} // namespace korva
