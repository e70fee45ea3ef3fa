/*
 * Decides whether a 200 answer describes the file already here by testing status, date and length
 * in turn, giving false at the first test that fails.
 */
#include "timestamping.h"

#include "httpdate.h"

namespace korva::cli
{

bool keepsLocalFile(int status, const QString& lastModified, const QString& contentLength,
                    const LocalStamp& local)
{
    if (status != 200)
        return false;
    const QDateTime modified = parseHttpDate(lastModified);
    if (!modified.isValid() || modified.toSecsSinceEpoch() > local.modifiedSecs)
        return false;
    if (contentLength.trimmed().isEmpty())
        return true;
    // A length that is no number counts as different.
    bool number = false;
    const qint64 length = contentLength.trimmed().toLongLong(&number);
    return number && length == local.size;
}

} // namespace korva::cli
