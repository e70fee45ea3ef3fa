// The download component: the settings of a request, one transfer (TBSCB) per
// download, and the events through which every transfer reports.
#pragma once

#include "bscblist.h"
#include "comptr.h"
#include "downloadtypes.h"
#include "freenames.h"
#include "jobspec.h"
#include "netsettings.h"
#include "outputreservations.h"
#include "proxysettings.h"
#include "urlmonservices.h"
#include "wgetnames.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

namespace korva
{

// Lives on the thread that runs the event loop serving its transfers; COM must
// be initialised there (ComApartment). The owner sets the settings and then
// calls Loaded.
//
// A handler may call StartDownload or Stop, run a nested event loop, and
// destroy the component, also synchronously from inside the handler (delete,
// or deleteLater). Destroying the component detaches the transfers still
// running: their bindings are aborted, they raise no further event, and the
// call that raised the handler returns without touching the component again.
class TDownloader : public QObject
{
    Q_OBJECT

public:
    explicit TDownloader(QObject* owner = nullptr);
    ~TDownloader() override;

    // ---- Plain settings, copied into each transfer when its download starts
    // (DownloadMethod and DownloadDir are also read while a transfer runs).
    TDownloadMethod DownloadMethod = TDownloadMethod::dlStream;
    qint32 TimeOut = 0; // milliseconds; 0 = no time-out
    QString ExtraInfo;
    QString CustomVerb;
    TUrlEncodeOptions UrlEncode; // stored; the engine does not read it
    TSecurity Security;
    TRange Range;
    QString Password;
    QString UserName;
    QString PutFileName;
    QStringList AdditionalHeader{
        QStringLiteral("Content-Type: application/x-www-form-urlencoded ")};
    QString PostData;
    // Appended to the fixed identification prefix by Loaded (fullUserAgent()).
    QString UserAgent;
    // Folder of the output files; a separator is put between it and a file
    // name when it does not end in one.
    QString DownloadDir;
    TProxySettings ProxySettings;
    // ---- Output settings of our own, copied into a JobSpec for each
    // transfer when its download starts (settingsFor()); a running transfer reads
    // its copy.
    // OnResume's Action 0 also continues a file that is not the component's
    // own partial, after comparing the bytes that overlap (korvalink-get -c).
    bool ContinueExisting = false;
    // How a free name is made when the name is taken.
    FreeNameStyle FreeNames = FreeNameStyle::Parenthesized;
    // Record the address (without credentials, query or fragment) on the file
    // as user.xdg.origin.url.
    bool RecordOrigin = true;
    // A path every file-writing transfer writes, as given; "-" is standard
    // output. Empty: the download folder and the file name.
    QString OutputDocument;
    // OutputDocument keeps what it holds and each body is written after it
    // (korvalink-get -O with several addresses, after the first).
    bool AppendOutputDocument = false;
    // File-writing transfers fetch each resource from this byte on into a
    // file of their own, never continued (korvalink-get --start-pos); 0
    // fetches all of it.
    quint64 StartPosition = 0;
    // The body of an error answer (4xx, 5xx) is saved to a new or free name;
    // the transfer still fails with the answer's status
    // (korvalink-get --content-on-error).
    bool KeepErrorBody = false;
    // The referring page, recorded as user.xdg.referrer.url (without user
    // name, password, query or fragment) when RecordOrigin is on.
    QString OriginReferrer;
    // The rule that names a file from its address: the window's, or wget's
    // (wgetNameFromAddress with RestrictNames and DefaultPage), which names
    // the transfer when its download starts and wherever the address names a
    // file after the response. The name is then made safe as any other.
    AddressNameRule NameRule = AddressNameRule::Window;
    // What wget's rule escapes in a name and in which case it leaves letters.
    RestrictFileNames RestrictNames;
    // The name wget's rule gives an address whose path names no file.
    QString DefaultPage = defaultOutputName();
    // With wget's rule: turns the bytes of the name into those of the file
    // name (korvalink-get's --remote-encoding to --local-encoding); none
    // keeps them.
    NameBytesConverter AddressNameBytes;
    // Content-Disposition names the file when the response has one; off, the
    // header is not read and the address names it.
    bool ContentDisposition = true;
    // After redirects, wget's rule names the file from the address the last
    // redirect led to instead of the one asked for.
    bool TrustServerNames = false;
    // An HTML or CSS answer whose name lacks the extension gets ".html" or
    // ".css" added.
    bool AdjustExtension = false;
    // The most connections one file is fetched over at once: above 1, a file
    // whose response shows its length, range support and a strong validator
    // is split into ranges fetched side by side and written in place.
    int Connections = 1;
    // No range is split below this size (korvalink-get --min-split-size).
    quint64 MinSplitSize = defaultMinSplitSize;
    // OnProgress carries the figures as texts (downloaded, elapsed, speed,
    // time left). A handler that shows figures of its own turns this off and
    // gets empty texts, which spares their making on every report.
    bool ProgressFigures = true;
    // What every request of a transfer goes by (time-outs, rate, redirects,
    // FTP modes, TLS, proxy rules, what HTTP requests carry, HSTS and
    // cookies), copied into the transfer when its download starts; null: the
    // process's settings (urlsettings.h) as each binding finds them.
    net::NetSettingsPtr NetSettings;

    // ---- Events
    TOnBindingEvent OnBinding;
    TNotifyEvent OnBusyStateChange;
    TOnErrorTextEvent OnErrorText;
    TOnRespondTextEvent OnRespondText;
    TOnStatusTextEvent OnStatusText;
    TOnProgressEvent OnProgress;
    TOnResumeEvent OnResume;
    TBeginningTransactionEvent OnBeginningTransaction;
    TOnResponseEvent OnResponse;
    TAuthenticateEvent OnAuthenticate;
    TOnCompleteEvent OnComplete;
    TOnDataEvent OnData;
    TGetWindowEvent OnGetWindow;
    TOnSecurityProblemEvent OnSecurityProblem;
    // Of our own: every HTTP response head as it arrives, redirects and
    // error answers included, with the request head that asked for it.
    TOnResponseHeadEvent OnResponseHead;

    // ---- Settings with effects
    TCodePageOption codePage() const;
    // Also sets codePageValue().
    void setCodePage(TCodePageOption value);
    QString defaultProtocol() const;
    // The prefix QualifyUrl gives an address without protocol; an empty text
    // stores "http://".
    void setDefaultProtocol(const QString& value);
    TBindVerbOption method() const;
    // Also sets bindVerb().
    void setMethod(TBindVerbOption value);
    TBindInfoOptions options() const;
    // Also sets bindFlags() (UpdateBindFlags).
    void setOptions(TBindInfoOptions value);

    // ---- State and derived values
    // True while any transfer runs: from its construction report until its
    // final one (its completion, its cancellation or its failed start).
    bool busy() const;
    // The transfer runs: it has made its construction report and not yet its
    // final one.
    bool isRunning(const TBSCB* transfer) const;
    bool stopRequested() const;
    DWORD bindFlags() const;
    DWORD bindVerb() const;
    DWORD codePageValue() const;
    DWORD bindInfoFlags() const;
    QString fullUserAgent() const;
    // The address of the last StartDownload, qualified.
    QString url() const;
    // The asynchronous transfers whose binding has not ended.
    const TBSCBList& bscbList() const;

    // ---- Operations
    // To be called once the settings are in place: builds the full user agent
    // and makes the component idle. With ProxySettings.AutoLoadProxy and a
    // server, hands "Server:Port" to the Internet services as the process's
    // proxy; the destructor, with AutoLoadProxy, hands them an empty one.
    void Loaded();
    // Starts a download of URL and answers its transfer. Never fails towards the
    // caller: failures are reported through the events. Without the
    // Asynchronous option the transfer has ended when this returns.
    ComPtr<TBSCB> StartDownload(const QString& URL);
    // Ends every running transfer now (not those already ended, such as a
    // listed one whose start failed): each aborts its binding (also one still
    // waiting for its server's answer) and reports "Отменено"; OnComplete
    // follows from the event loop. The request holds until the next
    // StartDownload, so later callbacks abort too.
    void Stop();
    // Gives the component a download folder when it has none (the program's
    // folder followed by "Downloads/") and creates that folder with its missing
    // parents (the outcome is ignored).
    void EnsureDownloadDir();
    // Gives the component its default download folder when it has none, as
    // EnsureDownloadDir does, without creating it: a transfer makes it when
    // its file cannot be created because the folder is missing.
    void settleDefaultDownloadDir();
    // Raises OnBusyStateChange.
    void DoBusyStateChange();
    // The address as StartDownload qualifies it (see qualifyurl.h).
    QString QualifyUrl(const QString& address) const;
    // The file name the address url gives under NameRule, made safe
    // (safeOutputName): the window's rule takes NameFromAddress; wget's rule
    // falls back to DefaultPage and then to "index.html" when the checks leave
    // nothing of its name.
    QString addressFileName(const QString& url) const;
    // The same under the rule of jobSpec, as a transfer names its file.
    static QString addressFileName(const core::JobSpec& jobSpec, const QString& url);
    // The output settings of our own as they stand, for a download of url.
    core::JobSpec settingsFor(const QString& url) const;

    // The platform entry points the transfers start their bindings with.
    void setUrlMonServices(UrlMonServices services);
    // The output paths the transfers started from now on reserve, shared with
    // the downloads of others that write beside them.
    void shareReservations(OutputReservationsPtr reservations);

private:
    friend class TBSCB;

    void UpdateBindFlags();
    void BuildUserAgent();
    void FillInfo(TInfo& info);
    void detachTransfers();
    // A transfer's report: running marks it as running (its construction
    // report); Busy becomes whether any transfer runs.
    void noteReport(const TBSCB* transfer, bool running);
    // The transfer has made or is about to make its final report, or is
    // gone: it no longer counts as running.
    void transferEnded(const TBSCB* transfer);

    TCodePageOption CodePage = TCodePageOption::Ansi;
    QString DefaultProtocol = QStringLiteral("http://");
    TBindVerbOption Method = TBindVerbOption::Get;
    TBindInfoOptions Options;

    bool Busy = false;
    bool StopRequested = false;
    DWORD BindFlags = 0;
    DWORD BindVerb = 0;
    DWORD CodePageValue = 0;
    DWORD BindInfoFlags = 0;
    QString FullUserAgent;
    QString URL;
    TBSCBList BSCBList;
    // The transfers between their construction report and their final one.
    QSet<const TBSCB*> running_;
    // The output paths of the running transfers.
    OutputReservationsPtr Reservations = std::make_shared<OutputReservations>();
    UrlMonServicesPtr urlMonServices_ = platformUrlMonServices();
};

} // namespace korva
