// Progress notifications of a transfer's binding, or of all the connections of
// a split together: the figures and status texts they show the user.
#include "bscb.h"

#include "downloader.h"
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

    using Report = core::DownloadJob::Report;
    const bool figureTexts = Download && Download->OnProgress && job_.jobSpec().progressFigures;
    const QDateTime time = figureTexts ? now() : QDateTime();
    Report report = Report::Other;
    switch (ulStatusCode) {
    case BINDSTATUS_REDIRECTING:
        // After a redirect every request of the transfer is a GET.
        Redirected = true;
        if (szStatusText)
            redirectTarget_ = QString::fromUtf16(szStatusText);
        raiseStatusText(status);
        break;
    case BINDSTATUS_DOWNLOADINGDATA:
        report = Report::Downloading;
        break;
    case BINDSTATUS_ENDDOWNLOADDATA:
        report = Report::Done;
        status = core::DownloadJob::doneText();
        break;
    default:
        break;
    }
    // The figures are the job's, made only for a handler that shows them.
    const core::DownloadJob::Figures figures =
        figureTexts ? job_.figures(report, ulProgress, ulProgressMax, Info.RangeBegin, StartTime,
                                   DataStartTime, time, *FormatSettings)
                    : core::DownloadJob::Figures{};
    if (report == Report::Done)
        ulProgress = ulProgressMax;

    if (Download && Download->OnProgress)
        Download->OnProgress(this, Info.RangeBegin + ulProgress, Info.RangeBegin + ulProgressMax,
                             ulStatusCode, szStatusText, figures.downloaded, figures.elapsed,
                             figures.speed, figures.remaining, status);
    return S_OK;
}

void TBSCB::setFormatSettings(const platform::FormatSettings& settings)
{
    FormatSettings = std::make_shared<const platform::FormatSettings>(settings);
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
