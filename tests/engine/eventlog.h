// Records the notification events of a download component as lines of text.
#pragma once

#include "downloader.h"

#include <QByteArray>
#include <QStringList>

namespace korva::test
{

// Assigns OnBusyStateChange, OnStatusText, OnRespondText, OnErrorText,
// OnProgress and OnComplete (events whose assignment changes nothing else)
// and writes one line per event:
//   "busy 1", "status <text>", "respond <text>", "error <text>",
//   "progress <code> <status>", "complete <result>".
// The last completion's stream data and the last progress arguments are kept.
class EventLog
{
public:
    explicit EventLog(TDownloader& downloader);

    QStringList lines;
    int completions = 0;
    HRESULT lastResult = S_OK;
    QByteArray completedData;
    bool completedWithStream = false;

    struct Progress {
        quint64 progress = 0;
        quint64 progressMax = 0;
        ULONG statusCode = 0;
        QString statusTextW;
        QStringList figures; // Downloaded, ElapsedTime, Speed, RemainingTime
        QString status;
    } lastProgress;

    // Lines that start with prefix.
    QStringList linesStartingWith(const QString& prefix) const;
};

} // namespace korva::test
