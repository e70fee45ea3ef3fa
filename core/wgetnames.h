// The name wget gives a file from its address, korvalink-get's
// --restrict-file-names that shapes it, the default page and the converter of
// the name's bytes; the choice between wget's rule and the window's; and the
// extension added for the answer's type. Pure functions.
#pragma once

#include "safenames.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <functional>
#include <optional>

namespace korva
{

// How file names are restricted when wget's rule names a file from its
// address, as korvalink-get's --restrict-file-names gives it: which
// characters are written as %XX (upper-case hexadecimal) and in which case
// the letters end up.
struct RestrictFileNames {
    // The file system the names are made for.
    enum class System {
        Unix,    // '/' and the controls (0-31, 127) escaped; the query follows '?'
        Windows, // also \ | : ? " * < > escaped; the query follows '@'
        Vms,     // '*' and the controls escaped, '/' kept; the query follows '@'
    };
    enum class LetterCase { Keep, Lower, Upper };

    System system = System::Unix;
    LetterCase letterCase = LetterCase::Keep;
    // Control characters are kept as they are ("nocontrol").
    bool keepControls = false;
    // Bytes from 128 up are escaped too ("ascii").
    bool asciiOnly = false;

    bool operator==(const RestrictFileNames&) const = default;
};

// The restrictions that text gives: comma-separated words among "unix",
// "windows", "vms", "lowercase", "uppercase", "nocontrol" and "ascii", in
// lower case, one trailing comma allowed. Each word changes only its own part,
// starting from the defaults (unix, case kept); for the system and the case a
// later word wins over an earlier one. No value for any other text, the empty
// text among them; refused then holds the text from the first word not
// understood on (",ascii" for "unix,,ascii"), the part wget's message quotes.
std::optional<RestrictFileNames> parseRestrictFileNames(QStringView text,
                                                        QString* refused = nullptr);

// The file name wget gives address, before the checks of safeFileName.
//
// The fragment is dropped; the last segment of the path is taken (text after
// the last '/', the authority not included), and defaultPage stands for an
// empty one and for "." and "..", as a bare host, a path ending in '/' or a
// last dot segment leave no name. Its %XX escapes are decoded (other '%' stay
// as they are) and the bytes that modes restrict are escaped again as %XX.
// A query, even an empty one, is appended after '?' (or '@' on Windows and
// VMS) the same way. Last, the ASCII letters of the whole name, escapes
// included, change case when modes says so. convert, when given, then turns
// the name's bytes into those of the file name (from the server's encoding
// into the local one). Bytes that are not UTF-8 are kept as textFromBytes
// keeps them. Never empty unless defaultPage is.
using NameBytesConverter = std::function<QByteArray(const QByteArray&)>;
QString wgetNameFromAddress(const QString& address, const RestrictFileNames& modes,
                            const QString& defaultPage = defaultOutputName(),
                            const NameBytesConverter& convert = {});

// Which rule names a file from its address.
enum class AddressNameRule {
    // The window's: NameFromUrlPath, then NameFromAddress ("index.html" for a
    // name without '.', the host for a bare host).
    Window,
    // wget's: wgetNameFromAddress.
    Wget,
};

// name with ".html" added for an HTML content type (text/html,
// application/xhtml+xml) or ".css" for text/css, unless it ends in ".html",
// ".htm" or ".css" already (any case); name itself for other types.
QString withTypeExtension(const QString& name, const QString& contentType);

} // namespace korva
