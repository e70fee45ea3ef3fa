// The header lines a download's requests carry, as pure decisions shared by
// the window's transfer and the command line's driver: the agent, the part
// asked for, and the caller's own lines, whose secrets go only where they
// were given.
#pragma once

#include <QString>
#include <QStringList>

namespace korva::core
{

// Whether address has the origin (scheme, host, port) of given, the address
// the download was started with: only there go the credentials and the
// Authorization and Cookie lines it was given.
bool isGivenOrigin(const QString& address, const QString& given);

// The block of one request: the agent alone on the first line (sent as the
// user agent; an empty line sends none), then rangeLines (the job's Range and
// If-Range lines, each ending in CR LF), then the caller's lines, each ended
// in CR LF. A ranged request asks for no encoding (a part must come as the
// bytes of the file), and away from the given origin the Authorization and
// Cookie lines stay behind.
QString requestHeaderBlock(const QString& agent, const QString& rangeLines, bool ranged,
                           const QStringList& lines, bool givenOrigin);

} // namespace korva::core
