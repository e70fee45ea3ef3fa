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
#pragma once

#include "com.h"

#include <QString>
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
// The value is the text after the first "filename=" (case-sensitive) to the
// end of the header. No header, no "filename=" or an empty value: no name,
// E_FAIL. A value that begins with '"' is cut just after the first '"' that is
// directly followed by ';', and the name is the value without its first and
// last character (so "a;b.txt" keeps its ';'). Any other value is cut just
// before its first ';' and is the name. Blanks are not trimmed. The answer is
// S_OK when the cut value is not empty; a value that begins with ';' gives an
// empty name with E_FAIL, an empty quoted value an empty name with S_OK.
DispositionName NameFromDisposition(const std::optional<QString>& headerText);

// name reduced to one file name that stays inside the folder it is joined to.
//
// In this order: the text after the last '/' or '\' is kept; control
// characters (NUL and the rest of C0, DEL, C1) are removed; leading dots are
// removed, so the file is not hidden; the name is cut to at most 255 bytes of
// UTF-8 on a character boundary. Nothing else changes: blanks, '?', '*', ':'
// and the like stay. The result is never "." or ".." and may be empty.
QString safeFileName(const QString& name);

// The file name a transfer of address uses for name.
//
// An empty name stays empty: the transfer has no output file. Otherwise
// safeFileName(name); when that is empty, safeFileName(NameFromAddress(
// address)); when that is empty too, "index.html". The result of a non-empty
// name is never empty.
QString safeOutputName(const QString& name, const QString& address);

// The path of the file name in folder.
//
// folder and name with a '/' between them unless folder already ends in '/'
// or '\'. An empty folder gives name alone.
QString joinOutputPath(const QString& folder, const QString& name);

} // namespace korva
