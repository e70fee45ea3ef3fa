#include "bscb.h"

#include "downloader.h"
#include "outputnames.h"

#include <QBuffer>

namespace korva
{

std::atomic<int> TBSCB::liveTransfers_{0};

ComPtr<TBSCB> TBSCB::Create(const TInfo& info, const core::JobSpec& jobSpec,
                            UrlMonServicesPtr services)
{
    // The caller's reference exists before the binding starts, so that the
    // platform's references and releases during the start (all of a
    // synchronous binding) never bring the count to 0.
    ComPtr<TBSCB> transfer = ComPtr<TBSCB>::adopt(new TBSCB(info, jobSpec, std::move(services)));
    transfer->start();
    return transfer;
}

TBSCB::TBSCB(const TInfo& info, const core::JobSpec& jobSpec, UrlMonServicesPtr services)
    : Info(info), job_(jobSpec, info.Url,
                       info.Download ? info.Download->Reservations : OutputReservationsPtr()),
      services_(services ? std::move(services) : platformUrlMonServices())
{
    ++liveTransfers_;
    initialize();
}

TBSCB::~TBSCB()
{
    endRun();
    ClearBinding();
    TimeOutTimer.reset();
    MemoryStream.reset();
    --liveTransfers_;
}

void TBSCB::initialize()
{
    ClearBinding();
    State = TransferState::Created;
    StartTime = now();
    TimeOutTimer = clock_->createTimer([this] { HandleTimeOut(); });
    switchOnTimeOut();
    TimedOut = false;
    Download = Info.Download;
    Info.Download = nullptr;
    // The system's formats, read once per process (Qt reads the system
    // locale once too).
    // (An owner that is no owner: the settings live as long as the process.)
    FormatSettings = std::shared_ptr<const platform::FormatSettings>(
        std::shared_ptr<void>(), &platform::FormatSettings::userDefault());
}

void TBSCB::start()
{
    if (Info.FileName.isEmpty())
        SetFileName(core::DownloadJob::pathName(Info.Url, NameFromUrlPath(Info.Url)));
    if (Info.FileName.isEmpty())
        ensureMemoryStream();
    reportState(0, true, QStringLiteral("Подготовка..."), QStringLiteral("Подготовка..."));
    if (CheckCancel() == S_OK)
        StartBind();
}

void TBSCB::detach()
{
    Download = nullptr;
    stopTimeOut();
    ClearBinding();
    job_.stopSplit();
}

HRESULT TBSCB::QueryInterface(REFIID riid, void** ppvObject)
{
    // Heads are traced only for a component that listens: tracing costs
    // libcurl a little work on every request.
    if (riid == IID_IHttpHeadTrace && !(Download && Download->OnResponseHead)) {
        if (ppvObject)
            *ppvObject = nullptr;
        return E_NOINTERFACE;
    }
    return answerInterface(riid, ppvObject,
                           {{IID_IHttpSecurity, static_cast<IHttpSecurity*>(this)},
                            {IID_IHttpHeadTrace, static_cast<IHttpHeadTrace*>(this)},
                            {IID_IResumeOffset, static_cast<IResumeOffset*>(this)},
                            {IID_IBindNetSettings, static_cast<IBindNetSettings*>(this)},
                            {IID_IAuthenticate, static_cast<IAuthenticate*>(this)},
                            {IID_IHttpNegotiate, static_cast<IHttpNegotiate*>(this)},
                            {IID_IBindStatusCallback, static_cast<IBindStatusCallback*>(this)}});
}

HRESULT TBSCB::GetNetSettings(net::NetSettingsPtr* ppSettings)
{
    if (!ppSettings)
        return E_POINTER;
    *ppSettings = job_.jobSpec().net;
    return S_OK;
}

ULONG TBSCB::AddRef()
{
    return ++refCount_;
}

ULONG TBSCB::Release()
{
    const ULONG count = --refCount_;
    if (count == 0)
        delete this;
    return count;
}

TDownloader* TBSCB::download() const
{
    return Download.data();
}

bool TBSCB::isDetached() const
{
    return Download.isNull();
}

TransferState TBSCB::state() const
{
    return State;
}

DWORD TBSCB::responseCode() const
{
    return ResponseCode;
}

const TInfo& TBSCB::info() const
{
    return Info;
}

TMemoryStreamPtr TBSCB::memoryStream() const
{
    return MemoryStream;
}

bool TBSCB::timedOut() const
{
    return TimedOut;
}

quint64 TBSCB::bytesRead() const
{
    return BytesRead;
}

bool TBSCB::redirected() const
{
    return Redirected;
}

int TBSCB::liveCount()
{
    return liveTransfers_.load();
}

} // namespace korva
