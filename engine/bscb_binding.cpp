// The start and end of a transfer's binding, and its time-out.
#include "bscb.h"

#include "codepage.h"
#include "downloader.h"
#include "texts.h"

#include <QBuffer>
#include <QFile>
#include <QTimer>
#include <string>

namespace korva
{

void TBSCB::StartBind()
{
    const std::u16string address = throughCodePage(Info.Url).toStdU16String();
    HRESULT hr = services.createUrlMoniker(nullptr, address.c_str(), Moniker.put());
    if (hr != S_OK) {
        const QString text = QStringLiteral("Error creating Moniker.");
        reportFailedStart(hr, text, text);
        return;
    }
    hr = services.createAsyncBindCtx(0, static_cast<IBindStatusCallback*>(this), nullptr,
                                     BindCtx.put());
    if (hr != S_OK) {
        const QString text = QStringLiteral("Error creating Async Bind.");
        reportFailedStart(hr, text, text);
        return;
    }
    if (services.isValidUrl(BindCtx.get(), address.c_str(), 0) != S_OK) {
        const QString text = QStringLiteral("Ошибка в синтаксисе.");
        reportFailedStart(MK_E_SYNTAX, text, text);
        return;
    }
    // A synchronous binding ends inside this call and clears the moniker and
    // the bind context on its way: keep them for the call's duration.
    const ComPtr<IMoniker> moniker = Moniker;
    const ComPtr<IBindCtx> bindCtx = BindCtx;
    ComPtr<IStream> stream;
    hr = moniker->BindToStorage(bindCtx.get(), nullptr, IID_IStream, stream.putVoid());
    if (hr == S_OK || hr == MK_S_ASYNCHRONOUS) {
        if (stream && !DataStream && State == stateCreated)
            DataStream = stream;
        return;
    }
    // The code reported is the syntax error whatever the platform answered.
    reportFailedStart(MK_E_SYNTAX, QStringLiteral("Ошибка при скачивании"),
                      QStringLiteral("Ошибка! Невозможно скачать файл"));
}

void TBSCB::reportFailedStart(HRESULT code, const QString& statusTextW, const QString& status)
{
    // No binding follows: the bind context, which holds a reference on this
    // transfer, is dropped now, or the two would keep each other alive; and the
    // time-out has nothing left to watch.
    Moniker.reset();
    BindCtx.reset();
    stopTimeOut();
    const QString zero = QStringLiteral("0");
    ReportStatus(code, false, 0, 0, statusTextW, zero, zero, zero, zero, status);
}

HRESULT TBSCB::OnStartBinding(DWORD dwReserved, IBinding* pib)
{
    if (isDetached())
        return E_ABORT;
    if (CheckCancel() == E_ABORT)
        return E_FAIL;
    Binding = ComPtr<IBinding>(pib);
    ChooseOutputName();
    if (Download && Download->OnBinding) {
        TBSCB* sender = this;
        bool cancel = false;
        Download->OnBinding(sender, cancel);
        return cancel ? E_FAIL : S_OK;
    }
    State = stateBindingAccepted;
    return S_OK;
}

HRESULT TBSCB::GetPriority(LONG* pnPriority)
{
    return CheckCancel();
}

HRESULT TBSCB::OnLowResource(DWORD reserved)
{
    return isDetached() ? E_ABORT : S_OK;
}

HRESULT TBSCB::OnObjectAvailable(REFIID riid, IUnknown* punk)
{
    return isDetached() ? E_ABORT : S_OK;
}

HRESULT TBSCB::OnStopBinding(HRESULT hresult, LPCWSTR szError)
{
    // Keeps the transfer alive until OnComplete has returned, whoever else lets
    // go of it meanwhile.
    const ComPtr<TBSCB> self(this);
    if (isDetached()) {
        releaseBindingResources();
        return S_OK;
    }
    if (RestartPending && ++Restarts <= mostRestarts) {
        restartBinding();
        return S_OK;
    }
    const HRESULT result = endResult(hresult);
    stopTimeOut();
    reportCompletion(result);
    if (Output)
        Output->close();
    if (Download)
        Download->BSCBList.extract(this);
    Binding.reset();
    ClearBinding();
    if (Download && Download->OnComplete)
        Download->OnComplete(this, MemoryStream, result);
    return S_OK;
}

HRESULT TBSCB::endResult(HRESULT hresult)
{
    if (EndResult)
        return *EndResult;
    HRESULT result = TimedOut ? INET_E_CONNECTION_TIMEOUT : hresult;
    // A failed output ended the binding: its cause is the result, whatever the
    // platform reported after the abort.
    if (FAILED(OutputResult))
        result = OutputResult;
    if (RestartPending)
        result = INET_E_DOWNLOAD_FAILURE;
    if (result != S_OK || !Output || NoBody)
        return result;
    // An empty resource without an HTTP response still gets its file.
    if (!Info.FileName.isEmpty() && !openOutputAtFirstData())
        return OutputResult;
    // Fewer bytes than announced leave the partial file for a resume.
    return Info.FileName.isEmpty() ? S_OK : Output->finish();
}

void TBSCB::restartBinding()
{
    RestartPending = false;
    Binding.reset();
    DataStream.reset();
    ClearBinding();
    ResponseCode = 0;
    // The new binding starts from the event loop, not from inside the
    // platform's call of the old one.
    QTimer::singleShot(0, [keep = ComPtr<TBSCB>(this)] {
        if (!keep->isDetached() && keep->CheckCancel() == S_OK)
            keep->StartBind();
    });
}

TransferOutcome TBSCB::outcome() const
{
    if (NoBody)
        return TransferOutcome::NoBody;
    if (EndResult && *EndResult == S_OK)
        return TransferOutcome::NothingToDo;
    return TransferOutcome::Stored;
}

void TBSCB::reportCompletion(HRESULT result)
{
    const QString done = QStringLiteral("Готово");
    if (result != S_OK) {
        State = stateFailed;
        ReportStatus(result, false, 0, 0, QStringLiteral("Error"), {}, {}, {}, {},
                     ResultCodeToText(result));
        return;
    }
    State = stateCompleted;
    if (Info.FileName.isEmpty()) {
        ReportStatus(0, false, 0, 0, done, {}, {}, {}, {}, QStringLiteral("Завершено"));
        return;
    }
    ReportStatus(0, false, 0, 0, done, {}, {}, {}, {}, QStringLiteral("Загрузка завершена"));
}

void TBSCB::releaseBindingResources()
{
    stopTimeOut();
    if (Output)
        Output->close();
    Binding.reset();
    DataStream.reset();
    ClearBinding();
}

void TBSCB::ClearBinding()
{
    if (Binding)
        Binding->Abort();
    Moniker.reset();
    BindCtx.reset();
    // A request body handed to the platform is the platform's to free; one
    // that was not handed over is freed here.
    releasePostData();
    BytesRead = 0;
    DataStartTime = QDateTime();
}

void TBSCB::HandleTimeOut()
{
    TimedOut = true;
}

void TBSCB::switchOnTimeOut()
{
    // An interval of 0 would fire at every pass of the event loop: 0 means no
    // time-out, so such a timer is never started.
    if (Info.TimeOut > 0 && !TimeOutTimer->isActive())
        TimeOutTimer->start(Info.TimeOut);
}

void TBSCB::restartTimeOut()
{
    if (Info.TimeOut > 0)
        TimeOutTimer->start(Info.TimeOut);
}

void TBSCB::stopTimeOut()
{
    TimeOutTimer->stop();
}

} // namespace korva
