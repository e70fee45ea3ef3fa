// Text from outside as korvalink-get prints it: each kind of line escaped as
// wget escapes it (its output for the same bytes, in a UTF-8 locale).
#include "bytestext.h"
#include "outsidetext.h"
#include "wgettexts.h"

#include <gtest/gtest.h>

namespace korva::cli
{
namespace
{

// Reads up to the first NUL, so the row that needs a NUL inside its text builds the QString
// directly.
QString fromBytes(const char* bytes)
{
    // Bytes that are not UTF-8 must survive this conversion: the rows expect 0xff back as \377 or
    // %FF, which a replacement character could not give.
    return platform::textFromBytes(QByteArray(bytes));
}

// Escapes work on UTF-8 bytes, not characters: U+0085 is c2 85 and becomes \302\205 in text but
// %C2%85 in an address. A NUL is \0 before b but \000 before the digit 1, as \01 would read as
// another octal escape. The closing quote mark gets a backslash only inside quoted text.
TEST(OutsideText, EscapedAsWgetEscapesEachKindOfLine)
{
    // Some literals are split, as in "\x80" "b", because a hex escape takes in every hex digit
    // after it and would swallow the b.
    struct Case {
        const char* name;
        // Filled while the table is built, so the functions have all run before the loop starts.
        QString got;
        const char* want;
    };
    // clang-format off
    const Case cases[] = {
        {"plain text",          escapedText(fromBytes("200 OK")),                          "200 OK"},
        {"C escapes",           escapedText(fromBytes("\a\b\t\n\v\f\r")),                  "\\a\\b\\t\\n\\v\\f\\r"},
        {"backslash",           escapedText(fromBytes("a\\b")),                            "a\\\\b"},
        {"escape sequence",     escapedText(fromBytes("O\x1b[2JK")),                       "O\\033[2JK"},
        {"DEL",                 escapedText(fromBytes("a\x7f")),                           "a\\177"},
        {"C1 control",          escapedText(fromBytes("a\xc2\x85" "b\xc2\x9b")),           "a\\302\\205b\\302\\233"},
        {"not UTF-8",           escapedText(fromBytes("\xff\xe2\x80" "b")),                "\\377\\342\\200b"},
        {"line separator",      escapedText(fromBytes("a\xe2\x80\xa8" "b")),               "a\\342\\200\\250b"},
        {"unassigned",          escapedText(fromBytes("\xcd\xb8")),                        "\\315\\270"},
        {"NUL",                 escapedText(QStringLiteral("a") + QChar(0) + "b" + QChar(0) + "1"), "a\\0b\\0001"},
        {"printing kept",       escapedText(fromBytes("caf\xc3\xa9 \xe3\x80\x80 \xf0\x9f\x98\x80 \xe2\x80\xae")), "caf\xc3\xa9 \xe3\x80\x80 \xf0\x9f\x98\x80 \xe2\x80\xae"},
        {"quotes in a header",  escapedText(fromBytes("a\xe2\x80\x99")),                   "a\xe2\x80\x99"},
        {"quoted name",         quotedText(fromBytes("caf\xc3\xa9\xe2\x80\x99.txt")),      "\xe2\x80\x98" "caf\xc3\xa9\\\xe2\x80\x99.txt\xe2\x80\x99"},
        {"quoted, not UTF-8",   quotedName(fromBytes("\xff\xc2\x85" "a%09b")),             "\xe2\x80\x98\\377\\302\\205a%09b\xe2\x80\x99"},
        {"address kept",        escapedAddress(fromBytes("http://h/a%20b?c d")),           "http://h/a%20b?c d"},
        {"address escaped",     escapedAddress(fromBytes("/t\x1b[31mr e\x07" "d\xff\xc2\x85\xc3\xa9\x7f.txt")), "/t%1B[31mr e%07d%FF%C2%85%C3%A9%7F.txt"},
        {"reason phrase kept",  statusOfLine(fromBytes("HTTP/1.1 404 Not\xc2\x85 \t")),    "404 Not\xc2\x85"},
        {"header value kept",   headerValue(fromBytes("HTTP/1.1 200 OK\r\nX: \xc2\xa0v\xc2\x85\r\n\r\n"), "x"), "\xc2\xa0v\xc2\x85"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // toStdString gives UTF-8, so want spells out its non-ASCII characters as UTF-8 bytes.
        EXPECT_EQ(c.got.toStdString(), std::string(c.want));
    }
}

} // namespace
} // namespace korva::cli
