// The start and end of a transfer's binding, and its time-out and clock.
#include "bscb.h"

#include "codepage.h"
#include "downloader.h"
#include "jobresult.h"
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
    HRESULT hr = services_->createUrlMoniker(nullptr, address.c_str(), Moniker.put());
    if (hr != S_OK) {
        reportFailedStart(hr, QStringLiteral("Error creating Moniker."));
        return;
    }
    hr = services_->createAsyncBindCtx(0, static_cast<IBindStatusCallback*>(this), nullptr,
                                       BindCtx.put());
    if (hr != S_OK) {
        reportFailedStart(hr, QStringLiteral("Error creating Async Bind."));
        return;
    }
    if (services_->isValidUrl(BindCtx.get(), address.c_str(), 0) != S_OK) {
        reportFailedStart(MK_E_SYNTAX, QStringLiteral("Ошибка в синтаксисе."));
        return;
    }
    // A synchronous binding ends inside this call and clears the moniker and
    // the bind context on its way: keep them for the call's duration.
    const ComPtr<IMoniker> moniker = Moniker;
    const ComPtr<IBindCtx> bindCtx = BindCtx;
    ComPtr<IStream> stream;
    hr = moniker->BindToStorage(bindCtx.get(), nullptr, IID_IStream, stream.putVoid());
    if (hr == S_OK || hr == MK_S_ASYNCHRONOUS) {
        if (stream && !DataStream && State == TransferState::Created)
            DataStream = stream;
        return;
    }
    // The code reported is the syntax error whatever the platform answered.
    reportFailedStart(MK_E_SYNTAX, QStringLiteral("Ошибка при скачивании"),
                      QStringLiteral("Ошибка! Невозможно скачать файл"));
}

void TBSCB::reportFailedStart(HRESULT code, const QString& text)
{
    reportFailedStart(code, text, text);
}

void TBSCB::reportFailedStart(HRESULT code, const QString& statusTextW, const QString& status)
{
    // No binding follows: the bind context, which holds a reference on this
    // transfer, is dropped now, or the two would keep each other alive; and the
    // time-out has nothing left to watch.
    Moniker.reset();
    BindCtx.reset();
    stopTimeOut();
    endRun();
    reportEnd(code, statusTextW, status);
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
    State = TransferState::BindingAccepted;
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
    // The job says whether a second request follows (the server could not
    // start where a continued file asked, or the file's bytes did not repeat).
    if (job_.restartDue(hresult == resultRestRefused)) {
        restartBinding();
        return S_OK;
    }
    if (job_.splitting()) {
        // Connection 0 of a split: the transfer ends with its last connection.
        Binding.reset();
        DataStream.reset();
        Moniker.reset();
        BindCtx.reset();
        splitFirstResult_ = hresult;
        job_.splitConnectionStopped(
            0, {SUCCEEDED(hresult) ? ConnectionEnd::What::Done : ConnectionEnd::What::Failed, {}});
        return S_OK;
    }
    completeTransfer(hresult);
    return S_OK;
}

void TBSCB::completeTransfer(HRESULT hresult)
{
    const ComPtr<TBSCB> self(this);
    if (isDetached()) {
        releaseBindingResources();
        return;
    }
    const HRESULT result = endResult(hresult);
    stopTimeOut();
    reportCompletion(result);
    job_.close();
    if (Download)
        Download->BSCBList.extract(this);
    Binding.reset();
    ClearBinding();
    if (Download && Download->OnComplete)
        Download->OnComplete(this, MemoryStream, result);
}

HRESULT TBSCB::endResult(HRESULT hresult)
{
    const core::JobEnd end = job_.finish(TimedOut, hresult == S_OK, !Info.FileName.isEmpty(),
                                         [this] { return openOutputAtFirstData(); });
    return jobResult(end, hresult);
}

void TBSCB::restartBinding()
{
    job_.restart();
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
    switch (job_.state()) {
    case core::JobState::NoBody:
        return TransferOutcome::NoBody;
    case core::JobState::NothingToDo:
        return TransferOutcome::NothingToDo;
    default:
        return TransferOutcome::Stored;
    }
}

void TBSCB::reportCompletion(HRESULT result)
{
    const QString done = QStringLiteral("Готово");
    endRun();
    if (result != S_OK) {
        State = TransferState::Failed;
        reportState(result, false, QStringLiteral("Error"), ResultCodeToText(result));
        return;
    }
    State = TransferState::Completed;
    if (Info.FileName.isEmpty()) {
        reportState(0, false, done, QStringLiteral("Завершено"));
        return;
    }
    reportState(0, false, done, QStringLiteral("Загрузка завершена"));
}

void TBSCB::releaseBindingResources()
{
    stopTimeOut();
    job_.close();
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

void TBSCB::setClock(std::shared_ptr<TransferClock> clock)
{
    const bool running = TimeOutTimer->isActive();
    // The old timer goes while the clock that made it is still held.
    TimeOutTimer = clock->createTimer([this] { HandleTimeOut(); });
    clock_ = std::move(clock);
    if (running)
        restartTimeOut();
}

} // namespace korva
