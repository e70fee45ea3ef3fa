// Progress notifications of a transfer's binding, or of all the connections of
// a split together: the figures and status texts they show the user.
#include "bscb.h"

#include "downloader.h"
#include "progressfigures.h"
#include "texts.h"

namespace korva
{

HRESULT TBSCB::OnProgress(ULONGLONG ulProgress, ULONGLONG ulProgressMax, ULONG ulStatusCode,
                          LPCWSTR szStatusText)
{
    if (isDetached())
        return E_ABORT;
    if (job_.split()) {
        // Connection 0 of a split: the end is reported once the last
        // connection has stopped (completeSplit).
        if (ulStatusCode == BINDSTATUS_ENDDOWNLOADDATA)
            return S_OK;
        return reportSplitProgress(ulStatusCode, szStatusText);
    }
    return reportProgress(ulProgress, ulProgressMax, ulStatusCode, szStatusText);
}

HRESULT TBSCB::reportProgress(ULONGLONG ulProgress, ULONGLONG ulProgressMax, ULONG ulStatusCode,
                              LPCWSTR szStatusText)
{
    // Without a reported size, a progress bar fed with these counts stands at
    // one hundredth of its range.
    if (ulProgressMax == 0)
        ulProgressMax = ulProgress * 100;
    if (CheckCancel() == E_ABORT)
        return E_ABORT;

    QString status = BindStatusToText(ulStatusCode);
    if (ulStatusCode <= BINDSTATUS_ACCEPTRANGES)
        raiseStatusText(status);

    const bool figureTexts = Download && Download->OnProgress && job_.spec().progressFigures;
    const QDateTime time = figureTexts ? now() : QDateTime();
    const QString elapsedTime =
        figureTexts ? timeText(spanInDays(StartTime, time), FormatSettings) : QString();
    DownloadingFigures figures;
    switch (ulStatusCode) {
    case BINDSTATUS_REDIRECTING:
        // After a redirect every request of the transfer is a GET.
        Redirected = true;
        if (szStatusText)
            redirectTarget_ = QString::fromUtf16(szStatusText);
        raiseStatusText(status);
        break;
    case BINDSTATUS_DOWNLOADINGDATA:
        // The counts are this transfer's; the resume offset makes them the
        // file's.
        if (figureTexts)
            figures = downloadingFigures(ulProgress, ulProgressMax, Info.RangeBegin, DataStartTime,
                                         time, FormatSettings);
        break;
    case BINDSTATUS_ENDDOWNLOADDATA:
        if (figureTexts)
            figures = {doneText, doneSpeedText, doneRemainingTimeText};
        status = doneText;
        ulProgress = ulProgressMax;
        break;
    default:
        break;
    }

    if (Download && Download->OnProgress)
        Download->OnProgress(this, Info.RangeBegin + ulProgress, Info.RangeBegin + ulProgressMax,
                             ulStatusCode, szStatusText, figures.downloaded, elapsedTime,
                             figures.speed, figures.remainingTime, status);
    return S_OK;
}

void TBSCB::setFormatSettings(const platform::FormatSettings& settings)
{
    FormatSettings = settings;
}

QDateTime TBSCB::startTime() const
{
    return StartTime;
}

QDateTime TBSCB::dataStartTime() const
{
    return DataStartTime;
}

QDateTime TBSCB::now() const
{
    return clock_->now();
}

} // namespace korva
