/*
 * Turns a downloader's events into text lines in the order they arrive, so a test can compare a
 * whole course at once. The handlers set in the constructor append to one shared list, and the
 * progress and completion handlers also keep their latest arguments for closer checks.
 */
#include "eventlog.h"

#include <QBuffer>

namespace korva::test
{

// The handlers capture this, so the log must stay alive and in place for as long as the downloader
// can raise events.
EventLog::EventLog(TDownloader& downloader)
{
    downloader.OnBusyStateChange = [this](TDownloader* sender) {
        lines << QStringLiteral("busy %1").arg(sender->busy() ? 1 : 0);
    };
    downloader.OnStatusText = [this](TBSCB*, const QString& text) { lines << "status " + text; };
    downloader.OnRespondText = [this](TBSCB*, const QString& text) { lines << "respond " + text; };
    downloader.OnErrorText = [this](TBSCB*, const QString& text) { lines << "error " + text; };
    downloader.OnProgress = [this](TBSCB*, quint64 progress, quint64 progressMax, ULONG code,
                                   LPCWSTR statusTextW, const QString& downloaded,
                                   const QString& elapsed, const QString& speed,
                                   const QString& remaining, const QString& status) {
        lines << QStringLiteral("progress %1 %2").arg(code).arg(status);
        // Each progress event overwrites the one before, and a null status text is kept as an
        // empty string.
        lastProgress = {progress,
                        progressMax,
                        code,
                        statusTextW ? QString::fromUtf16(statusTextW) : QString(),
                        {downloaded, elapsed, speed, remaining},
                        status};
    };
    downloader.OnComplete = [this](TBSCB*, const TMemoryStreamPtr& stream, HRESULT result) {
        lines << QStringLiteral("complete %1").arg(result);
        ++completions;
        lastResult = result;
        // Tells a completion without a stream from one whose stream is empty, since completedData
        // is empty in both.
        completedWithStream = stream != nullptr;
        completedData = stream ? stream->data() : QByteArray();
    };
}

// Matches plain text, not whole words: "progress 1" also finds a line starting "progress 10". The
// order of the events is kept.
QStringList EventLog::linesStartingWith(const QString& prefix) const
{
    QStringList found;
    for (const QString& line : lines)
        if (line.startsWith(prefix))
            found << line;
    return found;
}

} // namespace korva::test
