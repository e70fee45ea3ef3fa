// A transfer: one running download, the callback object of its binding.
#pragma once

#include "comptr.h"
#include "downloadjob.h"
#include "downloadtypes.h"
#include "jobspec.h"
#include "localeformats.h"
#include "netsettings.h"
#include "responsefacts.h"
#include "splitowner.h"
#include "transferclock.h"
#include "urlmon.h"
#include "urlmonservices.h"

#include <QByteArray>
#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>

namespace korva
{

class TDownloader;
class SplitTransfer;

// What a finished transfer did with its output.
enum class TransferOutcome {
    Stored,      // the data was stored (a file, memory, or nowhere by choice)
    NothingToDo, // the file already held the resource: left untouched
    NoBody,      // the response carried no body (204, 205, HEAD): no file
};

// Values of TBSCB::state(), a byte.
enum class TransferState : quint8 {
    Created = 0,         // constructed, or started again; no binding accepted yet
    BindingAccepted = 1, // OnStartBinding accepted the binding
    Completed = 3,       // the binding stopped with success
    Failed = 4,          // the binding stopped with a failure
};

// Created by TDownloader::StartDownload: starts the binding of its address and
// answers the platform's callbacks, reporting through its component's events.
//
// Lifetime: reference counted per transfer. The component's list, the platform
// and any caller holding a ComPtr each keep it alive; it is freed when the last
// of them lets go, never before OnComplete has returned.
//
// Detached (its component destroyed while it ran): every callback does nothing
// and raises no event; callbacks answer E_ABORT, except OnStopBinding, which
// answers S_OK.
//
// The download itself (its file, the data stored, the split, the end) is its
// core::DownloadJob's: the transfer hands it each step of the binding and
// carries out what it answers. A file fetched over several connections is
// the job's SplitTransfer's, which reaches the transfer as its SplitOwner
// (a connection that runs holds a reference to the transfer).
class TBSCB final : public IHttpSecurity,
                    public IAuthenticate,
                    public IHttpNegotiate,
                    public IHttpHeadTrace,
                    public IResumeOffset,
                    public IBindNetSettings,
                    public IBindStatusCallback,
                    private SplitOwner
{
public:
    // Builds the transfer from info (which names its component) and jobSpec (our
    // own settings, which it goes by to its end) and starts it: reports
    // "Подготовка..." (the component turns busy) and, unless a stop was
    // requested, binds the address. Failures are reported through the events.
    static ComPtr<TBSCB> Create(const TInfo& info, const core::JobSpec& jobSpec,
                                UrlMonServicesPtr services = {});

    TBSCB(const TBSCB&) = delete;
    TBSCB& operator=(const TBSCB&) = delete;

    // ---- IUnknown: answers IUnknown, IHttpSecurity, IAuthenticate,
    // IHttpNegotiate and IBindStatusCallback (not IWindowForBindingUI alone).
    HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // ---- IWindowForBindingUI, IHttpSecurity
    HRESULT GetWindow(REFGUID rguidReason, HWND* phwnd) override;
    HRESULT OnSecurityProblem(DWORD dwProblem) override;

    // ---- IAuthenticate
    HRESULT Authenticate(HWND* phwnd, LPWSTR* pszUsername, LPWSTR* pszPassword) override;

    // ---- IHttpNegotiate
    HRESULT BeginningTransaction(LPCWSTR szURL, LPCWSTR szHeaders, DWORD dwReserved,
                                 LPWSTR* pszAdditionalHeaders) override;
    HRESULT OnResponse(DWORD dwResponseCode, LPCWSTR szResponseHeaders, LPCWSTR szRequestHeaders,
                       LPWSTR* pszAdditionalRequestHeaders) override;

    // ---- IHttpHeadTrace: raises the component's OnResponseHead
    HRESULT OnResponseHead(DWORD dwResponseCode, LPCWSTR szResponseHeaders,
                           LPCWSTR szRequestHeaders) override;

    // ---- IResumeOffset: a request without HTTP (FTP) is planned as an HTTP
    // one is in BeginningTransaction; the first byte asked for is answered.
    HRESULT GetResumeOffset(ULONGLONG* pullOffset) override;

    // ---- IBindNetSettings: the component's network settings as the download
    // started (null: the process's), for every binding of the transfer.
    HRESULT GetNetSettings(net::NetSettingsPtr* ppSettings) override;

    // ---- IBindStatusCallback
    HRESULT OnStartBinding(DWORD dwReserved, IBinding* pib) override;
    HRESULT GetPriority(LONG* pnPriority) override;
    HRESULT OnLowResource(DWORD reserved) override;
    HRESULT OnProgress(ULONGLONG ulProgress, ULONGLONG ulProgressMax, ULONG ulStatusCode,
                       LPCWSTR szStatusText) override;
    HRESULT OnStopBinding(HRESULT hresult, LPCWSTR szError) override;
    HRESULT GetBindInfo(DWORD* grfBINDF, BINDINFO* pbindinfo) override;
    HRESULT OnDataAvailable(DWORD grfBSCF, ULONGLONG dwSize, FORMATETC* pformatetc,
                            STGMEDIUM* pstgmed) override;
    HRESULT OnObjectAvailable(REFIID riid, IUnknown* punk) override;

    // ---- Reports and the cancel check
    // S_OK while no stop is requested. Otherwise aborts the binding (when one is
    // held), reports "Отменено" and answers E_ABORT, again at every call until
    // the next StartDownload. A detached transfer answers E_ABORT silently.
    HRESULT CheckCancel();
    // Reports to the component: Busy true marks the transfer as running (its
    // construction report); the component is busy while any transfer runs,
    // and every report raises OnBusyStateChange. Then by Code: 0..98
    // OnStatusText; 0 and 100..505 OnRespondText; below -10000 or above
    // 12000, when OnErrorText is assigned, OnErrorText, an empty
    // OnRespondText and OnStatusText "Ошибка загрузки"; last OnProgress.
    void ReportStatus(HRESULT Code, bool Busy, quint64 Progress, quint64 ProgressMax,
                      const QString& StatusTextW, const QString& Downloaded,
                      const QString& ElapsedTime, const QString& Speed,
                      const QString& RemainingTime, const QString& Status);
    // ReportStatus's common forms, all without progress. A state report leaves
    // the four figure texts empty; an end report is not busy and sets them to
    // "0", the texts of a transfer that stopped before any data.
    void reportState(HRESULT code, bool busy, const QString& statusTextW, const QString& status);
    void reportEnd(HRESULT code, const QString& statusTextW, const QString& status);
    void reportEnd(HRESULT code, const QString& text);
    // The end report of a block that could not be allocated.
    void reportOutOfMemory();

    // ---- Output name and header queries
    void SetFileName(const QString& Name);
    // The path of the output file: the download folder and the file name, with
    // a separator between them unless the folder text ends in one.
    QString FullFileName() const;
    // A header of the response as a number; false (Value untouched) when there is
    // no binding, it is not HTTP or the header is absent.
    bool QueryInfoNumber(DWORD Option, quint64& Value);
    // A header of the response as text (at most 2048 bytes); false (Text
    // untouched) as for QueryInfoNumber.
    bool QueryInfoText(DWORD Option, QString& Text);

    // ---- Read access
    // The owning component; null once it has been destroyed.
    TDownloader* download() const;
    bool isDetached() const;
    TransferState state() const;
    // Status code of the last HTTP response; 0 when none came.
    DWORD responseCode() const;
    const TInfo& info() const;
    // The in-memory output; null when the transfer writes a file or nowhere.
    TMemoryStreamPtr memoryStream() const;
    bool timedOut() const;
    quint64 bytesRead() const;
    bool redirected() const;
    // What the transfer did to its file; meaningful once it has stopped.
    TransferOutcome outcome() const;
    // The length of the whole file when the transfer fetches it in parts
    // (a response then brings one part only); 0 otherwise.
    quint64 splitTotal() const;

    // Transfers currently allocated, in the whole program.
    static int liveCount();

private:
    friend class TDownloader;

    TBSCB(const TInfo& info, const core::JobSpec& jobSpec, UrlMonServicesPtr services);
    ~TBSCB();

    // Construction and the binding start.
    void initialize();
    void start();
    void StartBind();
    void reportFailedStart(HRESULT code, const QString& statusTextW, const QString& status);
    void reportFailedStart(HRESULT code, const QString& text);
    // Drops the binding's helpers: aborts a held binding (keeping the
    // reference), drops the moniker and bind context, forgets the request body
    // and clears the data counters.
    void ClearBinding();
    // Called by the component's destructor: silences the transfer and aborts
    // its binding.
    void detach();
    // What OnStopBinding of a detached transfer still does.
    void releaseBindingResources();
    void reportCompletion(HRESULT result);
    // The transfer no longer runs: called before its final report (its
    // completion, its cancellation or its failed start) and when it is freed.
    void endRun();

    // Time-out.
    void HandleTimeOut();
    void restartTimeOut();
    void switchOnTimeOut();
    void stopTimeOut();

    // Output.
    // The name from the Content-Disposition header, if any, then the rule of
    // the component's download method; a transfer left without a name keeps its
    // data in memory.
    void ChooseOutputName();
    // The name the address gives under the transfer's rule, made safe.
    QString addressFileName() const;
    void ensureMemoryStream();
    void takeDataStream(DWORD grfBSCF, const STGMEDIUM* pstgmed);
    void readAvailable(quint64 request);
    // Stores a chunk through the job; ends the binding when the job says the
    // request is to end.
    void storeChunk(const char* data, quint64 length);

    // Events of the component, each raised only when assigned.
    void raiseStatusText(const QString& text);
    void raiseRespondText(const QString& text);

    // Negotiation.
    // The block of a request to requestUrl.
    QString headerBlock(const QString& requestUrl) const;
    // Whether address has the origin (scheme, host, port) of the address the
    // transfer was given: only there go the credentials and the Authorization
    // and Cookie lines it was given.
    bool isGivenOrigin(const QString& address) const;

    TInfo Info;
    // The download: our own settings, copied when it started, and all it
    // decides.
    core::DownloadJob job_;
    QPointer<TDownloader> Download;
    UrlMonServicesPtr services_; // never null
    std::atomic<ULONG> refCount_{1};

    TransferState State = TransferState::Created;
    ComPtr<IBinding> Binding;
    ComPtr<IMoniker> Moniker;
    ComPtr<IBindCtx> BindCtx;
    ComPtr<IStream> DataStream;
    TMemoryStreamPtr MemoryStream;
    // The clock of the times and of the time-out; declared before the timer
    // it made, which goes first.
    std::shared_ptr<TransferClock> clock_ = TransferClock::system();
    std::unique_ptr<TransferClock::Timer> TimeOutTimer;
    bool TimedOut = false;
    QDateTime StartTime;
    QDateTime DataStartTime; // null until the first data
    quint64 BytesRead = 0;
    bool Redirected = false;
    QString redirectTarget_; // the address the last redirect led to
    HGLOBAL PostDataHandle = nullptr;
    quint64 PostDataSize = 0;
    DWORD ResponseCode = 0;

    // ---- Request body, resume and output file (bscb_negotiation.cpp,
    // bscb_output.cpp)
    // The request body that GetBindInfo built replaces the one held; a block
    // that was never handed to the platform is freed.
    void replacePostData(HGLOBAL handle, quint64 size);
    // Frees the request body unless the platform has it, and forgets it.
    void releasePostData();
    // Builds the request body of the bind information: the content of
    // PutFileName, or the UTF-8 bytes of PostData. S_OK, or the failure that
    // ends the request (reported already).
    HRESULT buildPostData();
    // Gives the component its download folder (settleDefaultDownloadDir) and
    // the transfer the component's folder when it has none of its own; the
    // folder is made when a file cannot be created without it.
    void settleDownloadDir();
    // The resume decision at the start of a request; E_ABORT when OnResume
    // refuses the transfer.
    HRESULT CheckResume();
    // Reads what the stream holds straight from its memory into the output,
    // when no OnData handler wants a block of its own; false when it cannot.
    bool readInPlace();
    // Opens or creates the output file for the response as the output's
    // verdict says; a failure result when the response carries no resource
    // or the file cannot be opened.
    // contentLength: the Content-Length header as read already (its value,
    // or none when absent); null when it was not read.
    HRESULT OpenOutput(DWORD responseCode, const std::optional<quint64>* contentLength = nullptr);
    // The facts of the response that decide over the output.
    ResponseFacts responseFacts(DWORD responseCode, const std::optional<quint64>* contentLength);
    // The output file of a binding that had no HTTP response, opened at its
    // first data or at its end; false when it cannot be created.
    bool openOutputAtFirstData();
    // Starts the binding again once the job said a second request follows.
    void restartBinding();
    // The result OnStopBinding reports for the platform's hresult: the job's
    // end (the output's own verdict, a failed write, a short body), or a
    // time-out.
    HRESULT endResult(HRESULT hresult);
    // Ends the binding for a failed output whose failure the job keeps as
    // its end: aborts it (also for the split, as its owner).
    void failOutput() override;
    // Aborts the binding, when one is held.
    void abortBinding();

    // ---- A file fetched over several connections (bscb_split.cpp)
    // What the job needs to know to split the response's file: whether the
    // component is there, the request's verb and body, the server's
    // Accept-Ranges, and where the other connections ask.
    core::DownloadJob::SplitChance splitChance();
    // Reads what the binding's stream holds into the split, as connection 0,
    // while the split takes its data: once its range is written (or the
    // split ends) the rest is not read and the binding is ended. Answers
    // whether connection 0 goes on.
    bool readForSplit();
    // The progress report of every connection together: the split's
    // figures with statusCode (DOWNLOADINGDATA, or ENDDOWNLOADDATA at the
    // split's end).
    HRESULT reportSplitProgress(ULONG statusCode, LPCWSTR statusText);
    // Raises OnData with a copy of data: with several connections a
    // handler's changes go nowhere.
    void raiseDataCopy(const char* data, quint64 length);
    // Raises OnData with the chunk of 0 bytes that ends a delivery of data.
    void raiseClosingChunk();
    // ---- SplitOwner: what the split and its connections hear from the
    // transfer and tell it (splitowner.h has each call's contract).
    void holdOwner() override;
    void releaseOwner() override;
    std::optional<net::RequestSpec> rangeRequestSpec(const QString& address, const QString& range,
                                                     const QString& validator,
                                                     const QByteArray& redirected) override;
    bool rangeCredentials(const QByteArray& address, QByteArray& user,
                          QByteArray& password) override;
    bool rangeCertificate(net::CertificateProblem problem) override;
    bool rangeRedirect(const net::Redirect& redirect) override;
    bool rangeData(int id, const char* data, quint64 length) override;
    void rangeDeliveryEnded(int id) override;
    void rangeStopped(int id, const ConnectionEnd& end) override;
    void rangeProgress() override;
    void completeSplit(const SplitEnd& end) override;
    // The header block of a connection's request (rangeRequestSpec's).
    QString rangeHeaderBlock(const QString& range, const QString& validator,
                             const QString& address) const;
    // The end of a binding, or of the last connection of a split: the result
    // is reported and the component lets go of the transfer.
    void completeTransfer(HRESULT hresult);

    // How connection 0 of a split stopped: the split's result when the split
    // ends with its failure.
    HRESULT splitFirstResult_ = S_OK;
    // The connections whose current delivery has raised data and so still
    // owes its closing chunk.
    QSet<int> deliveringData_;
    // The header block of the last request as OnBeginningTransaction left
    // it: the other connections of a split send the same lines.
    QString requestHeaders_;

    // The bytes of Info.Descriptor that the bind information points at.
    QByteArray descriptorBytes_;
    // PostDataHandle belongs to the platform (handed over in a medium).
    bool postDataHandedOver_ = false;

    static std::atomic<int> liveTransfers_;

    // ---- Clock and progress statistics (bscb_binding.cpp, bscb_statistics.cpp,
    // progressfigures.h)
public:
    // Replaces the system's clock (tests): the times read from now on come
    // from clock, and the time-out runs on a timer of clock; a running
    // time-out starts its interval over there.
    void setClock(std::shared_ptr<TransferClock> clock);
    // Replaces the locale formats of the speed and time texts, which are the
    // user's as the transfer found them at its construction (tests).
    void setFormatSettings(const platform::FormatSettings& settings);
    // When the transfer was constructed; when the first data of its binding
    // arrived (null before it and after the binding).
    QDateTime startTime() const;
    QDateTime dataStartTime() const;

private:
    // The time by the transfer's clock.
    QDateTime now() const;
    // Reports a progress of the transfer to the component (OnStatusText for
    // the early statuses, then OnProgress with its figure texts) after the
    // cancel check: OnProgress's work, for the binding's figures or the
    // split's.
    HRESULT reportProgress(ULONGLONG ulProgress, ULONGLONG ulProgressMax, ULONG ulStatusCode,
                           LPCWSTR szStatusText);

    // Shared, not copied: the system's are read once per process.
    std::shared_ptr<const platform::FormatSettings> FormatSettings;
};

} // namespace korva
