// The HSTS database file as wget keeps it: three comment lines, then one known
// host a line, "host<TAB>port<TAB>subdomains<TAB>created<TAB>max-age". Reading
// and writing its text are pure; HstsStore does the file work.
#pragma once

#include <QByteArray>
#include <QList>
#include <optional>

namespace korva::platform
{

struct HstsEntry {
    QByteArray host;                // lower case, never an IP address
    int port = 0;                   // 0 for the scheme's default port
    bool includeSubdomains = false; // the policy covers the host's subdomains too
    qint64 created = 0;             // seconds since the epoch when the policy came
    qint64 maxAge = 0;              // seconds the policy holds after created

    qint64 expiry() const
    {
        return created + maxAge;
    }
    bool operator==(const HstsEntry&) const = default;
};

// One line of the file. Fields may be separated by any blanks and a line may
// start with blanks; a line with more than five fields keeps the first five.
// Comments, blank lines, lines with fewer or malformed fields, negative times and
// IP addresses give nothing. A subdomain field other than 0 counts as 1.
std::optional<HstsEntry> parseHstsLine(const QByteArray& line);

// Every entry of a file's text, in file order.
QList<HstsEntry> parseHstsFile(const QByteArray& text);

// The whole file for entries: the header comments, then a line each.
QByteArray formatHstsFile(const QList<HstsEntry>& entries);

// True for a dotted IPv4 address or an IPv6 address (bracketed or not): hosts
// no HSTS policy is kept for.
bool isIpAddress(const QByteArray& host);

} // namespace korva::platform
