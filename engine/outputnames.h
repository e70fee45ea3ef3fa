// Output file names: the name under which a transfer stores its data, taken
// from the address or from the Content-Disposition header, reduced to one file
// name that stays inside the download folder, and joined to that folder.
//
// Pure functions apart from the debug output of NameFromUrlPath; they keep no
// state and never fail. A transfer uses them like this:
//
//   at creation:       name := safeOutputName(NameFromUrlPath(Url), Url)
//   binding start:     d := NameFromDisposition(header or nothing);
//                      if d.name: name := safeOutputName(*d.name, Url)
//   dlFile and dlBoth: if name is empty: name := safeOutputName(NameFromAddress(Url), Url)
//   output path:       joinOutputPath(DownloadDir, name)
//
// With wget's rule (AddressNameRule::Wget) the component names the transfer at
// creation and in place of NameFromAddress by wgetNameFromAddress instead.
#pragma once

#include "com.h"

#include <QString>
#include <QStringView>
#include <functional>
#include <optional>

namespace korva
{

// The name used when nothing better is known: "index.html".
QString defaultOutputName();

// The file name in the path part of address, possibly empty.
//
// The address goes to InternetCrackUrlA as UTF-8 with escape sequences decoded
// (ICU_DECODE | ICU_ESCAPE), into buffers of 32 (scheme), 256 (host), 128 (user
// name), 128 (password), 2048 (path) and 2055 (query and fragment) bytes. An
// empty address gives an empty name. When the split fails (a part longer than
// its buffer, an address that does not parse) the system's message for the
// last error goes to the debug output and the name is empty. A path without
// any '.' (one in a folder segment counts) gives an empty name; otherwise the
// name is the decoded text after the path's last '/', which may be empty (a
// path ending in '/') and may hold anything decoding produced, NUL included.
// Invalid UTF-8 in the decoded path comes back as replacement characters.
QString NameFromUrlPath(const QString& address);

// The file name in the whole address text, never empty.
//
// The text after the last '/', or the whole address when it has none; query
// and fragment are part of the text and so may become part of the name. For an
// address ending in '/' it is the last segment that is not empty. A name
// without a '.' (also an address made only of '/') becomes "index.html".
QString NameFromAddress(const QString& address);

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

// What the Content-Disposition header says about the file name.
struct DispositionName {
    // The name to give the transfer, possibly empty (which clears its name);
    // no value leaves the transfer's name as it was.
    std::optional<QString> name;
    // S_OK when a name was taken, E_FAIL otherwise.
    HRESULT answer = E_FAIL;
};

// The file name in headerText, the Content-Disposition header as the server
// sent it; no value when the header was not answered.
//
// The header is a disposition type followed by ';'-separated name=value
// parameters; items without '=' (the type among them) are skipped. Parameter
// names match in any case and only whole: "FILENAME" counts, "xfilename" does
// not. Blanks (spaces and tabs) around the name, around '=' and around an
// unquoted value are trimmed; an unquoted value ends at the next ';'. A value
// that begins with '"' is a quoted string: '\' takes the character after it
// literally ("\"" gives '"', "\\" gives '\'), a ';' inside it belongs to the
// value, and whatever follows its closing quote up to the next ';' is ignored;
// without a closing quote the value is the whole rest of the header, a final
// '\' included. When a parameter appears more than once its first occurrence
// counts.
//
// "filename*" holds charset'language'value-chars: the charset is "UTF-8" or
// "ISO-8859-1" in any case, the language is ignored, the value is ASCII with
// %XX escapes of the charset's bytes. Another charset, a broken escape, a
// character outside ASCII or bytes that are not valid UTF-8 make the
// "filename*" count as absent.
//
// The name is the value of "filename*" when that is not empty, else the value
// of "filename" when that is not empty, with S_OK. When neither is usable but
// one of them is there with an empty value, the name is empty (which clears
// the transfer's name) with E_FAIL. No header or neither parameter: no name,
// E_FAIL.
DispositionName NameFromDisposition(const std::optional<QString>& headerText);

// name reduced to one file name that stays inside the folder it is joined to.
//
// In this order: the text after the last '/' or '\' is kept; control
// characters (NUL and the rest of C0, DEL, C1) are removed; leading dots are
// removed, so the file is not hidden; the name is cut to at most 255 bytes of
// UTF-8 on a character boundary. The cut keeps the extension, the text from
// the last '.' that is not the first character, when it is at most 32 bytes
// long with its dot: the bytes come from the end of the text before it. With
// a longer extension, or none, the bytes come from the end of the name. Nothing
// else changes: blanks, '?', '*', ':' and the like stay. The result is never
// "." or ".." and may be empty.
QString safeFileName(const QString& name);

// The file name a transfer of address uses for name.
//
// An empty name stays empty: the transfer has no output file. Otherwise
// safeFileName(name); when that is empty, safeFileName(NameFromAddress(
// address)); when that is empty too, "index.html". The result of a non-empty
// name is never empty.
QString safeOutputName(const QString& name, const QString& address);

// How a free name is made for a name that is taken.
enum class FreeNameStyle {
    Parenthesized, // " (N)" before the last extension: "a.tar (1).gz", "README (1)"
    NumberSuffix,  // ".N" appended: "a.tar.gz.1", "README.1"
};

// name with ".html" added for an HTML content type (text/html,
// application/xhtml+xml) or ".css" for text/css, unless it ends in ".html",
// ".htm" or ".css" already (any case); name itself for other types.
QString withTypeExtension(const QString& name, const QString& contentType);

// name with the number n (n >= 1) in the given style, for use when a file of
// that name exists already.
//
// " (N)" goes before the last extension of the last path segment (after the
// last '/'): the text from its last '.' when that dot is not the segment's
// first character. A segment without one (".profile" included) and a host
// and port (a segment ending in ':' and digits, "127.0.0.1:18081") get it at
// the end. The result stays within 255 bytes of UTF-8: name is first cut as
// safeFileName cuts a long name, to leave room for the number (so an
// extension of up to 32 bytes is kept and the stem loses bytes from its end,
// on a character boundary), and then the number goes in; the number is never
// cut. An empty name gives " (N)" or ".N".
QString numberedName(const QString& name, int n, FreeNameStyle style);

// The path of the file name in folder.
//
// folder and name with a '/' between them unless folder already ends in '/'
// or '\'. An empty folder gives name alone.
QString joinOutputPath(const QString& folder, const QString& name);

} // namespace korva
