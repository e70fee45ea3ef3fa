// -N's rule for a server that ignored If-Modified-Since: it answered 200
// with a file that is, by its date and length, the one already here.
#pragma once

#include <QString>
#include <QtGlobal>

namespace korva::cli
{

// What the local file -N compares with: its time in whole seconds since the
// epoch and its size.
struct LocalStamp {
    qint64 modifiedSecs = 0;
    qint64 size = 0;
};

// Whether the answer (status, Last-Modified and Content-Length as the head
// gives them, empty when absent) leaves the local file as it is, as wget
// decides: a 200 dated no later than the file, with no length or the
// file's own.
bool keepsLocalFile(int status, const QString& lastModified, const QString& contentLength,
                    const LocalStamp& local);

} // namespace korva::cli
