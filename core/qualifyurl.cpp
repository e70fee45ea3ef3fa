/*
 * Puts a default protocol before an address unless the text ahead of its first colon is in a fixed
 * list of names.
 */
#include "qualifyurl.h"

#include <array>

namespace korva
{

namespace
{

// Protocol names that an address may begin with.
constexpr std::array knownProtocols{
    "about",   "cdl",    "dvd", "file",       "ftp",      "ftps",   "gopher",   "http",
    "https",   "ipp",    "its", "javascript", "local",    "mailto", "mk",       "msdaipp",
    "ms-help", "ms-its", "mso", "res",        "sysimage", "tv",     "vbscript", "via",
};

bool beginsWithKnownProtocol(const QString& address)
{
    const qsizetype colon = address.indexOf(QLatin1Char(':'));
    // A missing colon (-1) and a leading one (0) both leave no name to look up.
    if (colon <= 0)
        return false;
    // The whole text before the colon must match: "localhost:8080" yields "localhost", which is
    // not listed, so the default is prepended.
    const QString scheme = address.left(colon);
    for (const char* name : knownProtocols) {
        if (scheme.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

QString QualifyUrl(const QString& address, const QString& defaultProtocol)
{
    if (beginsWithKnownProtocol(address))
        return address;
    return defaultProtocol + address;
}

} // namespace korva
