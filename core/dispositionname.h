// The file name a response gives in its Content-Disposition header.
#pragma once

#include <QString>
#include <optional>

namespace korva
{

// What the Content-Disposition header says about the file name.
struct DispositionName {
    // The name to give the transfer, possibly empty (which clears its name);
    // no value leaves the transfer's name as it was.
    std::optional<QString> name;
    // A name was taken (a name that is not empty).
    bool taken = false;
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
// of "filename" when that is not empty, and is taken. When neither is usable
// but one of them is there with an empty value, the name is empty (which
// clears the transfer's name) and not taken. No header or neither parameter:
// no name, none taken.
DispositionName NameFromDisposition(const std::optional<QString>& headerText);

} // namespace korva
