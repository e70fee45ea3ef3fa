// The report routine and the cancel check of a transfer.
#include "bscb.h"

#include "downloader.h"
#include "texts.h"

#include <string>

namespace korva
{

void TBSCB::ReportStatus(HRESULT Code, bool Busy, quint64 Progress, quint64 ProgressMax,
                         const QString& StatusTextW, const QString& Downloaded,
                         const QString& ElapsedTime, const QString& Speed,
                         const QString& RemainingTime, const QString& Status)
{
    if (!Download)
        return;
    // The component stays busy while any of its transfers runs, whatever
    // this report of one of them says.
    Download->noteReport(this, Busy);
    Download->DoBusyStateChange();

    if (Code >= 0 && Code <= 98)
        raiseStatusText(BindStatusToText(static_cast<quint32>(Code)));
    if (Code == 0 || (Code >= 100 && Code <= 505))
        raiseRespondText(HttpStatusToText(Code));
    // Failure codes of the platform and Internet-services error numbers.
    if ((Code < -10000 || Code > 12000) && Download && Download->OnErrorText) {
        Download->OnErrorText(this, ResultCodeToText(Code));
        // The server's answer stays in the response panel.
        if (!isHttpStatusResult(Code))
            raiseRespondText(QString());
        raiseStatusText(QStringLiteral("Ошибка загрузки"));
    }
    if (Download && Download->OnProgress) {
        const std::u16string statusText = StatusTextW.toStdU16String();
        Download->OnProgress(this, Progress, ProgressMax, static_cast<ULONG>(Code),
                             statusText.c_str(), Downloaded, ElapsedTime, Speed, RemainingTime,
                             Status);
    }
}

void TBSCB::reportState(HRESULT code, bool busy, const QString& statusTextW, const QString& status)
{
    ReportStatus(code, busy, 0, 0, statusTextW, {}, {}, {}, {}, status);
}

void TBSCB::reportEnd(HRESULT code, const QString& statusTextW, const QString& status)
{
    const QString zero = QStringLiteral("0");
    ReportStatus(code, false, 0, 0, statusTextW, zero, zero, zero, zero, status);
}

void TBSCB::reportEnd(HRESULT code, const QString& text)
{
    reportEnd(code, text, text);
}

void TBSCB::reportOutOfMemory()
{
    reportEnd(E_OUTOFMEMORY, QStringLiteral("Out of memory."));
}

void TBSCB::raiseStatusText(const QString& text)
{
    if (Download && Download->OnStatusText)
        Download->OnStatusText(this, text);
}

void TBSCB::raiseRespondText(const QString& text)
{
    if (Download && Download->OnRespondText)
        Download->OnRespondText(this, text);
}

void TBSCB::endRun()
{
    if (Download)
        Download->transferEnded(this);
}

HRESULT TBSCB::CheckCancel()
{
    if (!Download)
        return E_ABORT;
    if (!Download->StopRequested)
        return S_OK;
    // Before the response hands the binding over, the bind context reaches it.
    if (Binding)
        Binding->Abort();
    else if (BindCtx && services_->abortBinding)
        services_->abortBinding(BindCtx.get());
    endRun();
    reportEnd(E_ABORT, QStringLiteral("Отменено"));
    // The other connections of a split end too; the last one ends the transfer.
    job_.stopSplit();
    return E_ABORT;
}

} // namespace korva
