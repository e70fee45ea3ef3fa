#include "downloader.h"

#include "bscb.h"
#include "codepage.h"
#include "qualifyurl.h"
#include "safenames.h"
#include "wgetnames.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <array>
#include <vector>

namespace korva
{

namespace
{

const QString userAgentPrefix =
    QStringLiteral("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1) ");

// Code page numbers of the TCodePageOption members, in their order.
constexpr std::array<DWORD, 7> codePageNumbers{0, 1, 2, 3, 42, 65000, 65001};

constexpr int bindInfoOptionCount = 24;

const TBindInfoOptions defaultOptions{TBindInfoOption::Asynchronous, TBindInfoOption::AsyncStorage,
                                      TBindInfoOption::GetNewestVersion,
                                      TBindInfoOption::NoWriteCache, TBindInfoOption::PullData};

} // namespace

TDownloader::TDownloader(QObject* owner) : QObject(owner)
{
    setOptions(defaultOptions);
    setMethod(TBindVerbOption::Get);
    setCodePage(TCodePageOption::Ansi);
    BuildUserAgent();
}

TDownloader::~TDownloader()
{
    Busy = false;
    detachTransfers();
    // Takes back the proxy that Loaded handed to the Internet services.
    if (ProxySettings.AutoLoadProxy)
        ProxySettings.SetProxy(QString(), QString());
}

void TDownloader::detachTransfers()
{
    // Transfers still running may be called back by the platform after this
    // component is gone: each is detached (its bindings aborted, its events
    // silenced) and lives on until the platform lets go of it.
    for (const ComPtr<TBSCB>& transfer : BSCBList.takeAll())
        transfer->detach();
}

TCodePageOption TDownloader::codePage() const
{
    return CodePage;
}

void TDownloader::setCodePage(TCodePageOption value)
{
    CodePage = value;
    CodePageValue = codePageNumbers.at(static_cast<std::size_t>(value));
}

QString TDownloader::defaultProtocol() const
{
    return DefaultProtocol;
}

void TDownloader::setDefaultProtocol(const QString& value)
{
    DefaultProtocol = value.isEmpty() ? QStringLiteral("http://") : value;
}

TBindVerbOption TDownloader::method() const
{
    return Method;
}

void TDownloader::setMethod(TBindVerbOption value)
{
    Method = value;
    BindVerb = static_cast<DWORD>(value);
}

TBindInfoOptions TDownloader::options() const
{
    return Options;
}

void TDownloader::setOptions(TBindInfoOptions value)
{
    Options = value;
    UpdateBindFlags();
}

void TDownloader::UpdateBindFlags()
{
    BindFlags = 0;
    for (int n = 0; n < bindInfoOptionCount; ++n) {
        if (Options.contains(static_cast<TBindInfoOption>(n)))
            BindFlags |= DWORD{1} << n;
    }
}

bool TDownloader::busy() const
{
    return Busy;
}

bool TDownloader::isRunning(const TBSCB* transfer) const
{
    return running_.contains(transfer);
}

bool TDownloader::stopRequested() const
{
    return StopRequested;
}

DWORD TDownloader::bindFlags() const
{
    return BindFlags;
}

DWORD TDownloader::bindVerb() const
{
    return BindVerb;
}

DWORD TDownloader::codePageValue() const
{
    return CodePageValue;
}

DWORD TDownloader::bindInfoFlags() const
{
    return BindInfoFlags;
}

QString TDownloader::fullUserAgent() const
{
    return FullUserAgent;
}

QString TDownloader::url() const
{
    return URL;
}

const TBSCBList& TDownloader::bscbList() const
{
    return BSCBList;
}

void TDownloader::Loaded()
{
    BuildUserAgent();
    Busy = false;
    if (ProxySettings.AutoLoadProxy && !ProxySettings.Server.isEmpty())
        ProxySettings.SetProxy(FullUserAgent, ProxySettings.Server + QLatin1Char(':') +
                                                  QString::number(ProxySettings.Port));
}

void TDownloader::BuildUserAgent()
{
    FullUserAgent = userAgentPrefix + UserAgent;
}

ComPtr<TBSCB> TDownloader::StartDownload(const QString& URL)
{
    StopRequested = false;
    this->URL = QualifyUrl(URL);

    TInfo info;
    info.Url = throughCodePage(this->URL);
    FillInfo(info);
    const core::JobSpec jobSpec = settingsFor(info.Url);
    // wget's rule names the transfer here; the window's leaves that to the
    // transfer's start (NameFromUrlPath).
    if (jobSpec.nameRule == AddressNameRule::Wget)
        info.FileName = addressFileName(jobSpec, info.Url);

    // A handler raised during the start (a synchronous binding runs whole) may
    // destroy the component.
    const QPointer<TDownloader> alive(this);
    ComPtr<TBSCB> transfer = TBSCB::Create(info, jobSpec, urlMonServices_);
    if (!alive)
        return transfer;
    // A binding that ended before the bind call returned (its bind
    // information refused the request) has already left the list.
    const bool ended =
        transfer->state() == TransferState::Completed || transfer->state() == TransferState::Failed;
    if ((BindFlags & BINDF_ASYNCHRONOUS) && !ended)
        BSCBList.add(transfer);
    return transfer;
}

QString TDownloader::addressFileName(const QString& url) const
{
    // Asked for every address korvalink-get starts: the rule's settings are
    // read where they are, without a copy of the others.
    return core::DownloadJob::addressName(NameRule, RestrictNames, DefaultPage, AddressNameBytes,
                                          url);
}

QString TDownloader::addressFileName(const core::JobSpec& jobSpec, const QString& url)
{
    return core::DownloadJob::addressName(jobSpec, url);
}

core::JobSpec TDownloader::settingsFor(const QString& url) const
{
    core::JobSpec jobSpec;
    jobSpec.url = url;
    jobSpec.continueExisting = ContinueExisting;
    jobSpec.freeNames = FreeNames;
    jobSpec.recordOrigin = RecordOrigin;
    jobSpec.originReferrer = OriginReferrer;
    jobSpec.outputDocument = OutputDocument;
    jobSpec.appendOutputDocument = AppendOutputDocument;
    jobSpec.startPosition = StartPosition;
    jobSpec.keepErrorBody = KeepErrorBody;
    jobSpec.nameRule = NameRule;
    jobSpec.restrictNames = RestrictNames;
    jobSpec.defaultPage = DefaultPage;
    jobSpec.addressNameBytes = AddressNameBytes;
    jobSpec.contentDisposition = ContentDisposition;
    jobSpec.trustServerNames = TrustServerNames;
    jobSpec.adjustExtension = AdjustExtension;
    jobSpec.connections = Connections;
    jobSpec.minSplitSize = MinSplitSize;
    jobSpec.progressFigures = ProgressFigures;
    jobSpec.net = NetSettings;
    return jobSpec;
}

void TDownloader::FillInfo(TInfo& info)
{
    info.Download = this;
    info.DownloadDir = DownloadDir;
    info.AdditionalHeader.append(AdditionalHeader);
    info.BindVerb = BindVerb;
    info.BindFlags = BindFlags;
    info.Password = Password;
    info.UserName = UserName;
    info.CustomVerb = CustomVerb;
    info.ExtraInfo = ExtraInfo;
    info.PostData = PostData;
    info.PutFileName = PutFileName;
    info.Descriptor = Security.Descriptor;
    info.InheritHandle = Security.InheritHandle;
    info.RangeBegin = static_cast<quint64>(Range.RangeBegin);
    info.RangeEnd = Range.RangeEnd;
    info.BindInfoFlags = BindInfoFlags;
    info.CodePage = CodePageValue;
    info.TimeOut = TimeOut;
}

void TDownloader::Stop()
{
    StopRequested = true;
    // Every running transfer ends now, not at its next callback, which a
    // server that sends nothing would never give. A handler raised on the
    // way may destroy the component.
    std::vector<ComPtr<TBSCB>> running;
    for (int i = 0; i < BSCBList.count(); ++i) {
        if (isRunning(BSCBList.at(i)))
            running.emplace_back(BSCBList.at(i));
    }
    const QPointer<TDownloader> alive(this);
    for (const ComPtr<TBSCB>& transfer : running) {
        if (!alive || !StopRequested)
            return;
        transfer->CheckCancel();
    }
}

void TDownloader::EnsureDownloadDir()
{
    settleDefaultDownloadDir();
    QDir().mkpath(DownloadDir);
}

void TDownloader::settleDefaultDownloadDir()
{
    if (DownloadDir.isEmpty())
        DownloadDir = QCoreApplication::applicationDirPath() + QStringLiteral("/Downloads/");
}

void TDownloader::noteReport(const TBSCB* transfer, bool running)
{
    if (running)
        running_.insert(transfer);
    Busy = !running_.isEmpty();
}

void TDownloader::transferEnded(const TBSCB* transfer)
{
    running_.remove(transfer);
}

void TDownloader::DoBusyStateChange()
{
    if (OnBusyStateChange)
        OnBusyStateChange(this);
}

QString TDownloader::QualifyUrl(const QString& address) const
{
    return korva::QualifyUrl(address, DefaultProtocol);
}

void TDownloader::shareReservations(OutputReservationsPtr reservations)
{
    Reservations = std::move(reservations);
}

void TDownloader::setUrlMonServices(UrlMonServices services)
{
    urlMonServices_ = std::make_shared<const UrlMonServices>(std::move(services));
}

} // namespace korva
