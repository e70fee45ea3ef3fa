// Settings files in the INI text format: "[Section]" lines, each followed by
// "Key=Value" lines.
//
// Reading: sections and keys are matched without regard to case and to the
// blanks around them. Only the first section of a name counts, and in it the
// first line of the key. A value is the text after the first '=', without the
// blanks around it and without one pair of matching quotes ('...' or "...")
// around all of it. Lines end in LF or CR LF; other lines (comments, lines
// without '=', binary bytes) are passed over. A file that is missing or cannot
// be read has no keys.
//
// Writing: every line the write does not change stays as it was; the file
// keeps its line ends (CR LF when it already uses them, else LF). The new file
// is written beside the old one and renamed over it, so a crash leaves either
// the old or the new file, never a part. A file that is missing is created;
// its folder is not.
//
// Names and values are UTF-8 text.
#pragma once

#include "com.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace korva::platform
{

// The value of key in section of the file, or nothing when the file, the
// section or the key is missing or the file cannot be read.
std::optional<QByteArray> readProfileString(const QString& fileName, const QByteArray& section,
                                            const QByteArray& key);

// Sets key in section to value: an existing key's value is replaced in its
// line, a new key is added after the last non-blank line of the section, a
// new section is added at the end of the file. Answers false, leaving the file
// as it was, when the file cannot be read or replaced (a folder in its place,
// a missing or unwritable folder), or when a name or the value holds a line
// break, the key a '=' or the section a ']'.
bool writeProfileString(const QString& fileName, const QByteArray& section, const QByteArray& key,
                        const QByteArray& value);

} // namespace korva::platform

// Copies the value of key in section of fileName, or defaultValue (nullptr:
// empty) when there is none, into buffer of size bytes, zero-terminated and cut
// to size - 1 bytes when longer. Answers the number of bytes copied, without
// the zero. With section or key nullptr, or without a buffer, answers 0 and
// copies nothing but the zero (when there is room for it).
DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                               char* buffer, DWORD size, const char* fileName);

// The integer value of key in section of fileName; defaultValue when the key
// is missing. The value is read from its start: an optional '-' and decimal
// digits, or "0x"/"0X" and hexadecimal digits, up to the first other
// character; a value that does not start with a number gives 0.
UINT GetPrivateProfileIntA(const char* section, const char* key, int defaultValue,
                           const char* fileName);

// Writes value as key of section in fileName as writeProfileString does.
// value nullptr removes the key's line; key nullptr removes the section with
// all its lines. Answers nonzero on success; on failure 0, with the thread's
// last error ERROR_INVALID_PARAMETER for a rejected name or value (or section
// or fileName nullptr) and ERROR_ACCESS_DENIED when the file cannot be
// replaced.
BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* fileName);
