#include "bscb.h"

#include "downloader.h"
#include "outputnames.h"

#include <QBuffer>
#include <QTimer>

namespace korva
{

std::atomic<int> TBSCB::liveTransfers{0};

ComPtr<TBSCB> TBSCB::Create(const TInfo& info, const UrlMonServices& services)
{
    // The caller's reference exists before the binding starts, so that the
    // platform's references and releases during the start (all of a
    // synchronous binding) never bring the count to 0.
    ComPtr<TBSCB> transfer = ComPtr<TBSCB>::adopt(new TBSCB(info, services));
    transfer->Start();
    return transfer;
}

TBSCB::TBSCB(const TInfo& info, UrlMonServices services) : Info(info), services(std::move(services))
{
    ++liveTransfers;
    Initialize();
}

TBSCB::~TBSCB()
{
    ClearBinding();
    TimeOutTimer.reset();
    Output.reset();
    MemoryStream.reset();
    --liveTransfers;
}

void TBSCB::Initialize()
{
    ClearBinding();
    State = stateCreated;
    StartTime = now();
    TimeOutTimer = std::make_unique<QTimer>();
    QObject::connect(TimeOutTimer.get(), &QTimer::timeout, [this] { HandleTimeOut(); });
    switchOnTimeOut();
    TimedOut = false;
    Download = Info.Download;
    Info.Download = nullptr;
    FormatSettings = platform::FormatSettings::fromLocale(QLocale::system());
}

void TBSCB::Start()
{
    TransferOutput::Settings settings;
    settings.url = Info.Url;
    OutputReservationsPtr reservations;
    if (Download) {
        settings.continueAsked = Download->ContinueExisting;
        settings.freeNameStyle = Download->FreeNames;
        settings.recordOrigin = Download->RecordOrigin;
        settings.namedPath = Download->OutputDocument;
        reservations = Download->Reservations;
    }
    Output = std::make_unique<TransferOutput>(settings, reservations);
    if (Info.FileName.isEmpty())
        SetFileName(safeOutputName(NameFromUrlPath(Info.Url), Info.Url));
    if (Info.FileName.isEmpty())
        ensureMemoryStream();
    ReportStatus(0, true, 0, 0, QStringLiteral("Подготовка..."), {}, {}, {}, {},
                 QStringLiteral("Подготовка..."));
    if (CheckCancel() == S_OK)
        StartBind();
}

void TBSCB::detach()
{
    Download = nullptr;
    stopTimeOut();
    ClearBinding();
}

HRESULT TBSCB::QueryInterface(REFIID riid, void** ppvObject)
{
    if (!ppvObject)
        return E_POINTER;
    *ppvObject = nullptr;
    if (riid == IID_IUnknown || riid == IID_IHttpSecurity)
        *ppvObject = static_cast<IHttpSecurity*>(this);
    else if (riid == IID_IAuthenticate)
        *ppvObject = static_cast<IAuthenticate*>(this);
    else if (riid == IID_IHttpNegotiate)
        *ppvObject = static_cast<IHttpNegotiate*>(this);
    else if (riid == IID_IBindStatusCallback)
        *ppvObject = static_cast<IBindStatusCallback*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG TBSCB::AddRef()
{
    return ++refCount;
}

ULONG TBSCB::Release()
{
    const ULONG count = --refCount;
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

quint8 TBSCB::state() const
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
    return liveTransfers.load();
}

} // namespace korva
