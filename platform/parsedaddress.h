// Parsing an address into a QUrl, for the per-request checks (proxy, host,
// port, strict transport) that each want its parts.
#pragma once

#include <QByteArray>
#include <QUrl>

namespace korva::platform
{

// QUrl::fromEncoded(url). The preparation of one request asks for the same
// address several times, so the last address parsed on this thread and its
// parse are kept and handed out again (a QUrl copy shares its data).
QUrl parsedAddress(const QByteArray& url);

} // namespace korva::platform
