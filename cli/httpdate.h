// HTTP dates ("Wed, 16 Dec 2026 10:22:29 GMT") to and from times, for
// If-Modified-Since and Last-Modified.
#pragma once

#include <QDateTime>
#include <QString>

namespace korva::cli
{

// The IMF-fixdate form of time, in GMT.
QString httpDate(const QDateTime& time);

// The time of an HTTP date in any of the three forms HTTP allows (IMF-fixdate,
// RFC 850 and asctime); an invalid time when the text is none of them.
QDateTime parseHttpDate(const QString& text);

} // namespace korva::cli
