// The names a transfer's file may take: one name that stays inside its
// folder, the name of the whole address when nothing better is known, and
// the path of a name in its folder. Pure functions.
#pragma once

#include <QString>

namespace korva
{

// The name used when nothing better is known: "index.html".
QString defaultOutputName();

// The file name in the whole address text, never empty.
//
// The text after the last '/', or the whole address when it has none; query
// and fragment are part of the text and so may become part of the name. For an
// address ending in '/' it is the last segment that is not empty. A name
// without a '.' (also an address made only of '/') becomes "index.html".
QString NameFromAddress(const QString& address);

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

// The path of the file name in folder.
//
// folder and name with a '/' between them unless folder already ends in '/'
// or '\'. An empty folder gives name alone.
QString joinOutputPath(const QString& folder, const QString& name);

// ---- How long a name may be and how a long one is cut, for free names too.

// Longest file name the file systems in use accept, in bytes.
constexpr qsizetype maxFileNameBytes = 255;

// The dot that begins the last extension of name: the last '.' when it is not
// the first character; -1 when there is none.
qsizetype extensionDot(const QString& name);

// name cut to at most limit bytes of UTF-8 so that its extension, the text
// from dot on (none when dot is -1), stays whole when it is at most 32 bytes
// long: the bytes come from the end of the stem.
QString cutKeepingExtension(const QString& name, qsizetype limit, qsizetype dot);

} // namespace korva
