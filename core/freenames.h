// Free names: the name with a number in it that a transfer takes when a file
// of its name is there already.
#pragma once

#include <QString>

namespace korva
{

// How a free name is made for a name that is taken.
enum class FreeNameStyle {
    Parenthesized, // " (N)" before the last extension: "a.tar (1).gz", "README (1)"
    NumberSuffix,  // ".N" appended: "a.tar.gz.1", "README.1"
};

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

} // namespace korva
