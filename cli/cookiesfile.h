// wget's cookies.txt (the Netscape format with wget's touches) turned into
// the lines libcurl's cookie jar takes, and the jar's lines turned back into
// the file wget writes.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QDateTime>
#include <QHash>
#include <optional>

namespace korva::cli
{

// A cookie read from a cookies.txt line.
struct LoadedCookie {
    QByteArray jarLine; // the line libcurl takes: the host without a port
    QByteArray port;    // ":8080" when the file tied the cookie to a port, else empty
    QByteArray key;     // what names the cookie and its value in CookiePorts::loaded
};

// One line of a cookies.txt ("domain, subdomains, path, secure, expiry, name,
// value", tab-separated); nothing for comments, blank or malformed lines and
// cookies expired by now (Unix seconds). Lines starting "#HttpOnly_" are
// comments to wget too.
std::optional<LoadedCookie> cookieFromFileLine(QByteArray line, qint64 now);

// What the file needs besides the jar: the ports of the cookies loaded (by
// LoadedCookie::key; a cookie unchanged since it was loaded keeps its port) and the
// port each host was asked on (a cookie set by a host on a port other than 80
// and 443 is that port's alone, as wget writes it).
struct CookiePorts {
    QHash<QByteArray, QByteArray> loaded;
    QHash<QByteArray, int> requested;
};

// The cookies.txt wget writes for the jar's lines: its three comment lines
// and a blank one, then one line per cookie, newest first within a host.
// Session cookies only with keepSession; expired ones never.
QByteArray cookieFileText(const QByteArrayList& jarLines, const CookiePorts& ports,
                          bool keepSession, const QDateTime& now);

} // namespace korva::cli
