/*
 * Checks, row by row, how an output file name is made out of a web address, wget's naming rules or
 * a response header, then made fit for a folder, numbered, joined to a path and given an
 * extension. Names read from an address or header may still hold separators, dots or control
 * characters; the safe-name functions take those out, so the expected values here differ on
 * purpose between the two stages. Most tests are a table of inputs and expected results, with a
 * trace that names the failing row. The one piece of shared state is the list of captured Qt
 * messages, which has to be cleared before its handler is installed.
 */
#include "dispositionname.h"
#include "freenames.h"
#include "lasterror.h"
#include "messagetable.h"
#include "outputnames.h"
#include "safenames.h"
#include "wgetnames.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>

using namespace korva;
using namespace std::string_view_literals;

namespace
{

// The length is passed on, so a NUL inside the text survives as a character. Built from a bare
// char pointer, the string would end at the first NUL and the rows that test for one would compare
// shortened text.
QString utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The count is in pieces, not in bytes or characters: 127 times "ж" is 254 bytes of UTF-8, and
// 2043 times "%41" is 6129 characters of address that decode to 2043 bytes.
QString repeated(std::string_view piece, int count)
{
    return utf8(piece).repeated(count);
}

// Kept at namespace scope because a Qt message handler is a plain function pointer and cannot
// carry a list of its own.
QStringList captured;

// Takes the place of Qt's own output while installed. The message type is ignored, so a warning
// from anywhere in the process would be added as well and would break the comparison with a
// one-entry list.
void capture(QtMsgType, const QMessageLogContext&, const QString& message)
{
    captured.append(message);
}

// The dot may stand anywhere in the decoded path, not just in the last segment: "/pub/1.5/get"
// gives "get" thanks to "1.5", while "/files/setup" gives nothing. Dots in the host, query or
// fragment do not count. Only '/' separates here, so "..\..\x.exe" comes back whole and is still
// unfit as a file name; cutting at '\' is left to safeFileName.
TEST(NameFromUrlPath, TakesTheNameAfterTheLastSlashOfADecodedPathWithADot)
{
    // clang-format off
    const struct {
        std::string_view address;
        // A string_view with the sv suffix lets a row expect a NUL in the name: "a\0b.txt"sv is 7
        // characters, where a plain literal would be read as "a".
        std::string_view name;
    } cases[] = {
        {"http://h/dir/file.zip?x=1", "file.zip"},
        {"http://h/pub/1.5/get", "get"},
        {"http://h/dir/", ""},
        {"http://h", ""},
        {"http://www.example.com", ""},
        {"http://h/files/setup", ""},
        {"http://h/pub/1.5/", ""},
        {"http://h/get?f=a.zip#x.y", ""},
        {"file:///tmp/a.txt", "a.txt"},
        // Escape sequences are decoded before the '.' and the '/' are looked for.
        {"http://h/file%2Ezip", "file.zip"},
        {"http://h/a%2F..%2F..%2Fetc%2Fpasswd", "passwd"},
        {"http://h/..%5C..%5Cx.exe", "..\\..\\x.exe"},
        {"http://h/a%00b.txt", "a\0b.txt"sv},
        {"http://h/%D0%BE%D1%82%D1%87%D1%91%D1%82.pdf", "отчёт.pdf"},
        {"http://h/%F0%9F%93%A6.tar", "📦.tar"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(NameFromUrlPath(utf8(c.address)), utf8(c.name));
    }
}

// Limits are tested in pairs, one row that just fits and one that is a byte over. A part that is
// too long empties the result even when it adds nothing to the name, as with the 33-letter scheme.
// For query and fragment the separators count: "?q#" and 2052 letters make 2055 and pass, one more
// letter fails. The path is measured after decoding, so 2043 times "%41" still fits.
TEST(NameFromUrlPath, GivesNoNameWhenAPartDoesNotFitItsBuffer)
{
    // 2043 letters and ".zip" make 2047, and the leading '/' fills the limit. The row that puts
    // one more 'p' in front reaches 2049 and gets no name.
    const QString fullPath = QString(2043, 'p') + ".zip"; // 2048 bytes with its '/'
    // clang-format off
    const struct {
        QString address;
        QString name;
    } cases[] = {
        // The path holds 2048 bytes after decoding.
        {"http://h/" + fullPath, fullPath},
        {"http://h/p" + fullPath, ""},
        {"http://h/" + repeated("%41", 2043) + ".zip", QString(2043, 'A') + ".zip"},
        // Query and fragment together hold 2055 bytes, their '?' included.
        {"http://h/a.zip?" + QString(2054, 'q'), "a.zip"},
        {"http://h/a.zip?" + QString(2055, 'q'), ""},
        {"http://h/a.zip?q#" + QString(2052, 'f'), "a.zip"},
        {"http://h/a.zip?q#" + QString(2053, 'f'), ""},
        // Scheme 32, host 256, user name and password 128.
        {QString(32, 's') + "://h/a.zip", "a.zip"},
        {QString(33, 's') + "://h/a.zip", ""},
        {"http://" + QString(256, 'h') + "/a.zip", "a.zip"},
        {"http://" + QString(257, 'h') + "/a.zip", ""},
        {"http://" + QString(128, 'u') + ":" + QString(128, 'p') + "@h/a.zip", "a.zip"},
        {"http://" + QString(129, 'u') + "@h/a.zip", ""},
        {"http://u:" + QString(129, 'p') + "@h/a.zip", ""},
        // Not an address at all.
        {"", ""},
        {"no scheme/a.zip", ""},
    };
    // clang-format on
    for (const auto& c : cases) {
        // Cut to 60 characters because rows run to thousands. Rows that differ only in length,
        // such as the first two, therefore print the same trace and are told apart by the values
        // in the failure message.
        SCOPED_TRACE(c.address.left(60).toStdString());
        EXPECT_EQ(NameFromUrlPath(c.address), c.name);
    }
}

// A failed split has two visible effects, an empty name and one line in the debug output. The
// second call, which succeeds, is there to show that success writes nothing.
TEST(NameFromUrlPath, WritesTheSystemMessageOfAFailedSplitToTheDebugOutput)
{
    // The list outlives the test, so a repeated run in the same process would otherwise start with
    // the entry of the run before.
    captured.clear();
    // The handler is global to the process, so the one it replaces is kept to be put back.
    const QtMessageHandler previous = qInstallMessageHandler(capture);
    // The path is 2100 letters, ".zip" and its '/', 2105 bytes against a limit of 2048.
    const QString tooLong = NameFromUrlPath("http://h/" + QString(2100, 'p') + ".zip");
    const QString fits = NameFromUrlPath("http://h/a.zip");
    // Put back before the first check: a failing ASSERT leaves the function at once, and the
    // capturing handler would then stay in place for the tests that follow.
    qInstallMessageHandler(previous);

    EXPECT_TRUE(tooLong.isEmpty());
    EXPECT_EQ(fits, "a.zip");
    // Without this check a message table that lacks the entry could let an empty expected text
    // match an empty logged line, and the comparison below would prove nothing.
    ASSERT_FALSE(systemMessageText(ERROR_INSUFFICIENT_BUFFER).isEmpty());
    // Comparing whole lists checks the count too: one message from the long address and none from
    // the short one.
    EXPECT_EQ(captured, QStringList{systemMessageText(ERROR_INSUFFICIENT_BUFFER)});
}

TEST(NameFromAddress, TakesTheLastSegmentOfTheWholeAddress)
{
    // clang-format off
    const struct {
        const char* address;
        const char* name;
    } cases[] = {
        {"http://h/files/setup.exe", "setup.exe"},
        {"http://h/files/setup", "index.html"},
        {"http://www.example.com", "www.example.com"},
        {"http://h/get?f=a.zip", "get?f=a.zip"},
        {"http://h/a?u=http://x/y.zip", "y.zip"},
        {"http://h/page#part.2", "page#part.2"},
        {"http://h/a%20b.txt", "a%20b.txt"},
        {"setup.exe", "setup.exe"},
        // An address ending in '/' gives its last segment that is not empty.
        {"http://h/dir/", "index.html"},
        {"http://h/files.d/", "files.d"},
        {"http://h/files.d//", "files.d"},
        {"http://www.example.com/", "www.example.com"},
        {"http://h/", "index.html"},
        {"/", "index.html"},
        {"", "index.html"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(NameFromAddress(c.address), QString(c.name));
    }
}

// Rows measured with wget 1.21.3: an empty folder, `wget -q
// --restrict-file-names=MODES ADDRESS` against a local server that answers
// every path, and the name of the entry it wrote.
TEST(WgetNameFromAddress, NamesTheFileAsWgetDoes)
{
    // The host has dots on purpose. NameFromAddress would take a dotted host as a name, while here
    // an address without a path has to give "index.html".
    const QString host = "http://127.0.0.1:8080";
    // One address that holds a character for each rule, so that rows differ by mode alone. The
    // folder "A:b%3Fc" must not show up in the result. In "windows" mode the decoded '\' is
    // escaped again as %5C, ':' and '*' become %3A and %2A, and the '?' before the query turns
    // into '@'. The bytes 01 and 7F stay escaped unless "nocontrol" is given, and é is escaped
    // only with "ascii".
    const QString mixed = "/A:b%3Fc/D%5Ce%7C*f%22%3C%3E%01%7F%C3%A9?Q=%2F:x*";
    // clang-format off
    const struct {
        // Words separated by commas. Of two system words or two letter case words the later one
        // wins, so "unix,windows" and "windows,unix" give different names; "nocontrol" and "ascii"
        // add to whatever else is set.
        const char* modes;
        QString address;
        std::string_view name;
    } cases[] = {
        {"unix", host, "index.html"},
        {"unix", host + "/", "index.html"},
        {"unix", host + "/plain/File1", "File1"},
        {"unix", host + "/dir/", "index.html"},
        {"unix", host + "/a.cgi?x=1", "a.cgi?x=1"},
        {"unix", host + "/a.cgi?x=1#frag", "a.cgi?x=1"},
        {"unix", host + "/f#frag", "f"},
        {"unix", host + "/a?", "a?"},
        {"unix", host + "/?q", "index.html?q"},
        {"unix", host + "/dir/?q=a/b", "index.html?q=a%2Fb"},
        {"unix", host + "/dir?q", "dir?q"},
        {"unix", host + "/a%2Fb", "a%2Fb"},
        {"unix", host + "/a%2fb", "a%2Fb"},
        {"unix", host + "/a/b%2F", "b%2F"},
        {"unix", host + "/a%20b", "a b"},
        {"unix", host + "/a+b", "a+b"},
        {"unix", host + "/%D0%BE%D1%82%D1%87%D1%91%D1%82.pdf", "отчёт.pdf"},
        {"unix", host + "/a%zzb", "a%zzb"},
        {"unix", host + "/a%2", "a%2"},
        {"unix", host + "/a%41b", "aAb"},
        {"unix", host + "/a%252F", "a%2F"},
        {"unix", host + "/a%3Fb", "a?b"},
        {"unix", host + "/a%23b", "a#b"},
        {"unix", host + "/a?%3F%23", "a??#"},
        {"unix", host + "/a?b%2Fc", "a?b%2Fc"},
        {"unix", host + "/a?b%20c", "a?b c"},
        {"unix", host + "/a?%zz", "a?%zz"},
        {"unix", host + "/a?b/../c", "a?b%2F..%2Fc"},
        {"unix", host + "/x/../y", "y"},
        {"unix", host + "/..", "index.html"},
        {"unix", host + "/a/.", "index.html"},
        {"unix", host + "/.hidden", ".hidden"},
        {"unix", host + "/a%5Cb", "a\\b"},
        {"unix", host + "/a%01b", "a%01b"},
        {"unix", host + "/a%00b", "a%00b"},
        {"unix", host + "/a%7Fb", "a%7Fb"},
        {"unix", host + "/a%C2%9Fb", "ab"},
        {"unix", host + "/a:b*c|d<e>\"f", "a:b*c|d<e>\"f"},
        {"windows", host + mixed, "D%5Ce%7C%2Af%22%3C%3E%01%7Fé@Q=%2F%3Ax%2A"},
        {"nocontrol", host + mixed, "D\\e|*f\"<>\x01\x7fé?Q=%2F:x*"},
        {"ascii", host + mixed, "D\\e|*f\"<>%01%7F%C3%A9?Q=%2F:x*"},
        {"lowercase", host + mixed, "d\\e|*f\"<>%01%7fé?q=%2f:x*"},
        {"uppercase", host + mixed, "D\\E|*F\"<>%01%7Fé?Q=%2F:X*"},
        // wget writes the folder "D\\e|%2Af\"<>%01%7Fé@Q=" and the file ":x%2A" in it.
        {"vms", host + mixed, "D\\e|%2Af\"<>%01%7Fé@Q=/:x%2A"},
        {"unix,nocontrol", host + mixed, "D\\e|*f\"<>\x01\x7fé?Q=%2F:x*"},
        {"windows,nocontrol", host + mixed, "D%5Ce%7C%2Af%22%3C%3E\x01\x7fé@Q=%2F%3Ax%2A"},
        {"ascii,lowercase", host + mixed, "d\\e|*f\"<>%01%7f%c3%a9?q=%2f:x*"},
        {"windows,ascii,uppercase", host + mixed, "D%5CE%7C%2AF%22%3C%3E%01%7F%C3%A9@Q=%2F%3AX%2A"},
        {"unix,windows", host + mixed, "D%5Ce%7C%2Af%22%3C%3E%01%7Fé@Q=%2F%3Ax%2A"},
        {"windows,unix", host + mixed, "D\\e|*f\"<>%01%7Fé?Q=%2F:x*"},
        {"lowercase,uppercase", host + mixed, "D\\E|*F\"<>%01%7Fé?Q=%2F:X*"},
        {"uppercase,lowercase", host + mixed, "d\\e|*f\"<>%01%7fé?q=%2f:x*"},
        {"unix,", host + mixed, "D\\e|*f\"<>%01%7Fé?Q=%2F:x*"},
        {"windows", host + "/?q", "index.html@q"},
        {"windows", host + "/", "index.html"},
        {"uppercase", host + "/?q", "INDEX.HTML?Q"},
        {"uppercase", host + "/", "INDEX.HTML"},
    };
    // clang-format on
    for (const auto& c : cases) {
        // Both parts are needed to find a row, since many rows share one address and many share
        // one mode.
        SCOPED_TRACE(QString("%1 %2").arg(c.modes, c.address).toStdString());
        const std::optional<RestrictFileNames> modes = parseRestrictFileNames(QString(c.modes));
        // Must stop the test, not just record a failure, because the next line dereferences the
        // optional. The rows after a refused one are then not run.
        ASSERT_TRUE(modes);
        EXPECT_EQ(wgetNameFromAddress(c.address, *modes), utf8(c.name));
    }
}

// The default page is used as it is given, so "%41" is not turned into 'A', yet the restrictions
// still apply to it. A query in the address is appended to it just as to a name from the path.
TEST(WgetNameFromAddress, PutsTheDefaultPageForAMissingNameWithoutDecodingIt)
{
    // The two flags left out here are off: the third member is set by "nocontrol" and the fourth
    // by "ascii", as the table of the parser's test shows.
    const RestrictFileNames windowsUpper{RestrictFileNames::System::Windows,
                                         RestrictFileNames::LetterCase::Upper};
    EXPECT_EQ(wgetNameFromAddress("http://h/d/?q", {}, "start%41.htm"), "start%41.htm?q");
    // Both restrictions act on the default page: ':' is escaped to "%3A" for Windows and the
    // letters are raised, which turns "a:b.htm" into "A%3AB.HTM".
    EXPECT_EQ(wgetNameFromAddress("http://h", windowsUpper, "a:b.htm"), "A%3AB.HTM");
    EXPECT_EQ(wgetNameFromAddress("file:///tmp/", {}, "x"), "x");
    // With a name in the path the default page plays no part, so the argument can be left out.
    EXPECT_EQ(wgetNameFromAddress("file:///tmp/a.txt", {}), "a.txt");
}

// Words must match exactly, in lower case and without blanks. One comma at the very end is
// accepted, but an empty word before another is not. What is reported is the rest of the text from
// the point where reading stopped, not just one word: "unix,,ascii" gives ",ascii". Empty text is
// refused too, and reports an empty rest.
TEST(ParseRestrictFileNames, TakesWgetsWordsAndNamesTheRestItRefuses)
{
    using System = RestrictFileNames::System;
    using Case = RestrictFileNames::LetterCase;
    // clang-format off
    const struct {
        QString text;
        std::optional<RestrictFileNames> modes;
        // Compared only in rows that expect a refusal; in accepted rows the empty string is a
        // filler.
        QString refused;
    } cases[] = {
        {"unix",                        RestrictFileNames{},                                     ""},
        {"windows,",                    RestrictFileNames{System::Windows},                      ""},
        {"vms",                         RestrictFileNames{System::Vms},                          ""},
        {"ascii,nocontrol,lowercase",   RestrictFileNames{System::Unix, Case::Lower, true, true}, ""},
        {"nocontrol,windows,uppercase", RestrictFileNames{System::Windows, Case::Upper, true},   ""},
        {"lowercase,uppercase,unix",    RestrictFileNames{System::Unix, Case::Upper},            ""},
        {"",                            std::nullopt,                                            ""},
        {"bogus",                       std::nullopt,                                            "bogus"},
        {"unix,bogus",                  std::nullopt,                                            "bogus"},
        {"unix,,ascii",                 std::nullopt,                                            ",ascii"},
        {",unix",                       std::nullopt,                                            ",unix"},
        {"Unix",                        std::nullopt,                                            "Unix"},
        {" unix",                       std::nullopt,                                            " unix"},
        {"unix ascii",                  std::nullopt,                                            "unix ascii"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // A start value that no row expects tells "not written" from "written as empty". Accepted
        // text must leave it alone, while the refused empty text must overwrite it with an empty
        // string.
        QString refused = "untouched";
        EXPECT_EQ(parseRestrictFileNames(c.text, &refused), c.modes);
        EXPECT_EQ(refused, c.modes ? "untouched" : c.refused);
    }
}

// A filename* that can be decoded wins over filename in either order; one that cannot is treated
// as if it were not there. An empty value gives way to the other parameter when that one has a
// value. In filename="a"b.txt" the value ends at the second quote, and what follows up to the ';'
// is dropped, which leaves "a".
TEST(NameFromDisposition, ReadsTheFilenameParameters)
{
    // clang-format off
    const struct {
        const char* header;
        // Three outcomes are kept apart: nullopt when no usable parameter was found, an empty
        // string when one was found with an empty value, and otherwise the name.
        std::optional<const char*> name;
        // True only when the header gave a name that is not empty, so an empty value and a missing
        // parameter both give false and differ in the name field alone.
        bool taken;
    } cases[] = {
        {R"(attachment; filename="report 1.pdf"; size=3)", "report 1.pdf", true},
        {"attachment; filename=setup.exe; x=1", "setup.exe", true},
        {R"(attachment; filename="a;b.txt")", "a;b.txt", true},
        {"attachment; filename=data.bin", "data.bin", true},
        {"attachment; size=3; filename=late.txt", "late.txt", true},
        {"filename=bare.txt", "bare.txt", true},
        // Names match in any case, and only whole.
        {"attachment; FILENAME=upper.txt", "upper.txt", true},
        {"attachment; FileName=a.txt", "a.txt", true},
        {"attachment; xfilename=z.txt", std::nullopt, false},
        {"attachment; xfilename=z.txt; filename=a.txt", "a.txt", true},
        // Blanks around '=' and around an unquoted value go; inside it they stay.
        {"attachment;filename= spaced name .txt ;x", "spaced name .txt", true},
        {"attachment; filename\t =\t\"tabbed.txt\"", "tabbed.txt", true},
        // Quoted strings: escapes, and nothing after the closing quote counts.
        {R"(attachment; filename="say \"hi\" \\ bye.txt")", R"(say "hi" \ bye.txt)", true},
        {R"(attachment; filename="\a\b.txt")", "ab.txt", true},
        {R"(attachment; filename="a.txt" )", "a.txt", true},
        {R"(attachment; filename="a"b.txt"; x="c";)", "a", true},
        // An unterminated quote takes the rest of the header, ';' and a final '\' included.
        {R"(attachment; filename="unterminated; size=3)", "unterminated; size=3", true},
        {R"(attachment; filename="trailing\)", "trailing\\", true},
        // The first occurrence counts.
        {"attachment; filename=a.txt; filename=b.txt", "a.txt", true},
        // filename* wins wherever it stands.
        {"attachment; filename*=UTF-8''%D0%BE%D1%82%D1%87%D1%91%D1%82.pdf; filename=\"fallback.pdf\"", "отчёт.pdf", true},
        {"attachment; filename=\"fallback.pdf\"; filename*=utf-8'ru'%D0%BE%D1%82%D1%87%D1%91%D1%82.pdf", "отчёт.pdf", true},
        {"attachment; filename*=UTF-8''x.txt; filename=y.txt", "x.txt", true},
        {"attachment; filename*=ISO-8859-1''caf%E9.txt", "café.txt", true},
        {"attachment; FILENAME*=iso-8859-1'en'%A3%20rates.txt", "£ rates.txt", true},
        // A filename* that cannot be decoded counts as absent.
        {"attachment; filename*=KOI8-R''%CF%D4.txt; filename=plain.txt", "plain.txt", true},
        {"attachment; filename*=UTF-8''100%.txt; filename=plain.txt", "plain.txt", true},
        {"attachment; filename*=UTF-8''%4G.txt; filename=plain.txt", "plain.txt", true},
        {"attachment; filename*=UTF-8''%FF.txt; filename=plain.txt", "plain.txt", true},
        {"attachment; filename*=UTF-8''отчёт.pdf; filename=plain.txt", "plain.txt", true},
        {"attachment; filename*=x.txt; filename=plain.txt", "plain.txt", true},
        {"attachment; filename*=UTF-8''%FF.txt", std::nullopt, false},
        // An empty value clears the name, unless the other parameter has one.
        {"attachment; filename=", "", false},
        {"attachment; filename=;x=1", "", false},
        {R"(attachment; filename="")", "", false},
        {R"(attachment; filename="";x=1)", "", false},
        {R"(attachment; filename=")", "", false},
        {"attachment; filename*=UTF-8''", "", false},
        {"attachment; filename*=UTF-8''; filename=plain.txt", "plain.txt", true},
        {"attachment; filename=; filename*=UTF-8''x.txt", "x.txt", true},
        // No name: the transfer's name stays as it was.
        {"attachment", std::nullopt, false},
        {"attachment; size=3", std::nullopt, false},
        {"", std::nullopt, false},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        const DispositionName result = NameFromDisposition(QString(c.header));
        EXPECT_EQ(result.taken, c.taken);
        // Converted as an optional so that an empty name stays present and is not equal to a
        // missing one. Whether the QString inside is null or just empty makes no difference, as ==
        // treats the two alike.
        const std::optional<QString> name = c.name ? std::optional<QString>(*c.name) : std::nullopt;
        EXPECT_EQ(result.name, name);
    }
}

// The argument is optional, and its absence gives the same result as a header without a filename:
// a missing name, not an empty one, which would clear the transfer's name.
TEST(NameFromDisposition, NotAnsweredGivesNoName)
{
    const DispositionName result = NameFromDisposition(std::nullopt);
    EXPECT_FALSE(result.name.has_value());
    EXPECT_FALSE(result.taken);
}

// Leading dots have to go last. In ".\x01.bashrc" removing the control character first leaves
// "..bashrc" and then "bashrc"; the other way round a hidden ".bashrc" would remain. Characters
// such as ':' or '*', blanks at either end and a final dot are kept. The result may be empty, so a
// caller needs a fallback, as safeOutputName has.
TEST(SafeFileName, KeepsOneNameThatStaysInItsFolder)
{
    // clang-format off
    const struct {
        // Sized text lets the row with a NUL reach the function whole. The literal "a\x01" "b.txt"
        // is split because a hex escape takes as many hex digits as follow, and 'b' is one.
        std::string_view name;
        std::string_view safe;
    } cases[] = {
        {"setup.exe", "setup.exe"},
        {"report 1.pdf", "report 1.pdf"},
        {"get?f=a.zip", "get?f=a.zip"},
        {"a:b*c<d>|e\".txt", "a:b*c<d>|e\".txt"},
        {"  blank.txt ", "  blank.txt "},
        {"name.", "name."},
        {"a..b.txt", "a..b.txt"},
        {"отчёт за 2024.pdf", "отчёт за 2024.pdf"},
        {"📦 пакет.tar", "📦 пакет.tar"},
        // Separators: only the last segment is kept.
        {"../../etc/passwd", "passwd"},
        {"..\\..\\x.exe", "x.exe"},
        {"/etc/passwd", "passwd"},
        {"C:\\Windows\\evil.dll", "evil.dll"},
        {"dir/..\\sub/a.txt", "a.txt"},
        {"dir/", ""},
        {"dir\\", ""},
        // Control characters and NUL go.
        {"a\x01" "b.txt", "ab.txt"},
        {"a\0b.txt"sv, "ab.txt"},
        {"line\r\nbreak\t.txt", "linebreak.txt"},
        {"del\x7f" ".txt", "del.txt"},
        {"c1\u0085.txt", "c1.txt"},
        {"\x01\x02", ""},
        // Leading dots go, also those that controls or separators hid.
        {".bashrc", "bashrc"},
        {"...hidden.txt", "hidden.txt"},
        {".\x01.bashrc", "bashrc"},
        {"x/.ssh", "ssh"},
        {".", ""},
        {"..", ""},
        {"....", ""},
        {"../..", ""},
        {"", ""},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(safeFileName(utf8(c.name)), utf8(c.safe));
    }
}

// The limit is on UTF-8 bytes, not characters. With a short extension the stem shrinks: 255 less 4
// for ".pdf" leaves 251 bytes, room for 125 two-byte letters, so that result is 254 bytes long.
// The extension's 32 bytes include its dot: '.' and 31 letters stay, while '.' and 16 times "ё"
// make 33 and are cut with the rest. Only the last extension counts, so ".tar.gz" keeps ".gz".
TEST(SafeFileName, CutsLongNamesToAtMost255BytesOnACharacterBoundary)
{
    const QString a255(255, 'a');
    // clang-format off
    const struct {
        QString name;
        QString safe;
    } cases[] = {
        {QString(300, 'a'), a255},
        {a255, a255},
        // 300 bytes of two-byte letters: the 128th would end at byte 256.
        {repeated("ж", 150), repeated("ж", 127)},
        {"a" + repeated("ж", 150), "a" + repeated("ж", 127)},
        {repeated("ж", 127) + "ab", repeated("ж", 127) + "a"},
        // Four-byte characters.
        {repeated("📦", 100), repeated("📦", 63)},
        {"ab" + repeated("📦", 100), "ab" + repeated("📦", 63)},
        {"abc" + repeated("📦", 100), "abc" + repeated("📦", 63)},
        // The length counts once separators and leading dots are gone.
        {"../" + QString(300, 'a'), a255},
        {"." + repeated("ж", 128), repeated("ж", 127)},
        // An extension of up to 32 bytes stays; the stem gives the bytes.
        {QString(300, 'a') + ".pdf", QString(251, 'a') + ".pdf"},
        {QString(300, 'a') + ".tar.gz", QString(252, 'a') + ".gz"},
        {repeated("ж", 150) + ".pdf", repeated("ж", 125) + ".pdf"},
        {repeated("📦", 100) + ".txt", repeated("📦", 62) + ".txt"},
        {QString(300, 'a') + "." + QString(31, 'e'), QString(223, 'a') + "." + QString(31, 'e')},
        {QString(300, 'a') + "." + repeated("ё", 15), QString(224, 'a') + "." + repeated("ё", 15)},
        // A longer one is cut like the rest of the name.
        {QString(300, 'a') + "." + QString(32, 'e'), a255},
        {QString(300, 'a') + "." + repeated("ё", 16), a255},
        {"a." + QString(300, 'e'), "a." + QString(253, 'e')},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.left(40).toStdString());
        const QString safe = safeFileName(c.name);
        EXPECT_EQ(safe, c.safe);
        // Tested apart from the expected text, so a row whose expected name is itself too long
        // fails here even if the function returns just that name.
        EXPECT_LE(safe.toUtf8().size(), 255);
    }
}

TEST(SafeOutputName, FallsBackToTheAddressNameAndThenToIndexHtml)
{
    // clang-format off
    const struct {
        std::string_view name;
        const char* address;
        const char* result;
    } cases[] = {
        {"a.zip", "http://h/files/b.zip", "a.zip"},
        {"../../etc/passwd", "http://h/files/b.zip", "passwd"},
        {".bashrc", "http://h/files/b.zip", "bashrc"},
        {"..", "http://h/files/b.zip", "b.zip"},
        {"dir/", "http://h/files/b.zip", "b.zip"},
        {"\x01", "http://h/files.d/", "files.d"},
        {"..", "http://h/files/", "index.html"},
        // The address's name is made safe too before it is used.
        {"..", "http://h/get?f=../../.profile", "profile"},
        {"..", "http://h/..", "index.html"},
        {"..", "http://h/x\\..", "index.html"},
        // An empty name means no output file and stays empty.
        {"", "http://h/files/b.zip", ""},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(safeOutputName(utf8(c.name), c.address), QString(c.result));
    }
}

// One style puts " (n)" before the extension, the other puts ".n" after the whole name. At the
// limit the stem pays for both number and extension: with ".txt" and 1, 255 - 4 - 4 leaves 247
// letters for " (1)" and 255 - 4 - 2 leaves 249 for ".1". A number with more digits takes more, so
// 10 leaves 246 and 248.
TEST(NumberedName, PutsTheNumberInAndStaysWithin255Bytes)
{
    // Exactly 255 bytes, so whatever is added must be made up for by a shorter stem.
    const QString a251Txt = QString(251, 'a') + ".txt";
    // Also 255 bytes, but with a one-letter stem that cannot give the room needed. The extension
    // is cut instead: "a", " (1)", '.' and 249 letters are 255 again.
    const QString longExtension = "a." + QString(253, 'e');
    // clang-format off
    const struct {
        QString name;
        int n;
        QString parenthesized;
        QString numberSuffix;
    } cases[] = {
        {"a.tar.gz", 1, "a.tar (1).gz", "a.tar.gz.1"},
        {"README", 1, "README (1)", "README.1"},
        {"отчёт.pdf", 12, "отчёт (12).pdf", "отчёт.pdf.12"},
        {"a.txt", 2147483647, "a (2147483647).txt", "a.txt.2147483647"},
        // A dot that is the first character begins no extension; a final one does.
        {".profile", 2, ".profile (2)", ".profile.2"},
        {"name.", 3, "name (3).", "name..3"},
        {"", 1, " (1)", ".1"},
        // Only the last path segment has an extension; a host and port has none.
        {"dir.d/file", 1, "dir.d/file (1)", "dir.d/file.1"},
        {"dir.d/a.txt", 1, "dir.d/a (1).txt", "dir.d/a.txt.1"},
        {"dir/.profile", 1, "dir/.profile (1)", "dir/.profile.1"},
        {"127.0.0.1:18081", 1, "127.0.0.1:18081 (1)", "127.0.0.1:18081.1"},
        {"example.com:8080", 2, "example.com:8080 (2)", "example.com:8080.2"},
        {"a:b.txt", 1, "a:b (1).txt", "a:b.txt.1"},
        {"page.html:", 1, "page (1).html:", "page.html:.1"},
        // Names at the limit lose bytes from the end of the stem, never a character's part.
        {a251Txt, 1, QString(247, 'a') + " (1).txt", QString(249, 'a') + ".txt.1"},
        {a251Txt, 10, QString(246, 'a') + " (10).txt", QString(248, 'a') + ".txt.10"},
        {QString(255, 'a'), 1, QString(251, 'a') + " (1)", QString(253, 'a') + ".1"},
        {repeated("ж", 125) + ".pdf", 1, repeated("ж", 123) + " (1).pdf", repeated("ж", 124) + ".pdf.1"},
        // An extension longer than 32 bytes is cut from its end.
        {longExtension, 1, "a (1)." + QString(249, 'e'), "a." + QString(251, 'e') + ".1"},
    };
    // clang-format on
    for (const auto& c : cases) {
        // The number is part of the trace because one name appears in two rows that differ only in
        // it.
        SCOPED_TRACE(c.name.left(40).toStdString() + " " + std::to_string(c.n));
        const QString parenthesized = numberedName(c.name, c.n, FreeNameStyle::Parenthesized);
        const QString numberSuffix = numberedName(c.name, c.n, FreeNameStyle::NumberSuffix);
        EXPECT_EQ(parenthesized, c.parenthesized);
        EXPECT_EQ(numberSuffix, c.numberSuffix);
        // The limit is in bytes, so the length is taken after conversion to UTF-8; size() of the
        // QString itself would count UTF-16 units and miss names that are too long in Cyrillic.
        EXPECT_LE(parenthesized.toUtf8().size(), 255);
        EXPECT_LE(numberSuffix.toUtf8().size(), 255);
    }
}

// Both '/' and '\' at the end count as a separator, but the one inserted is '/', even after
// "C:\Data". An empty folder adds none: "/a.zip" would point to the root instead of the current
// folder.
TEST(JoinOutputPath, InsertsASeparatorOnlyWhenTheFolderLacksOne)
{
    // clang-format off
    const struct {
        const char* folder;
        const char* path;
    } cases[] = {
        {"/home/u/Downloads", "/home/u/Downloads/a.zip"},
        {"/home/u/Downloads/", "/home/u/Downloads/a.zip"},
        {"C:\\Data", "C:\\Data/a.zip"},
        {"C:\\Data\\", "C:\\Data\\a.zip"},
        {"/", "/a.zip"},
        {"", "a.zip"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(joinOutputPath(c.folder, "a.zip"), QString(c.path));
    }
}

} // namespace

// The type is compared without regard to case and without its parameters, such as a charset. The
// extension is appended, never put in place of another, so "a.cgi?x=1" becomes "a.cgi?x=1.html". A
// name that ends in ".htm" or ".HTML" already counts as having it, and an empty type or one that
// is neither HTML nor CSS leaves the name as it was.
TEST(WithTypeExtension, AddsHtmlOrCssWhereTheNameLacksIt)
{
    struct Case {
        const char* name;
        const char* type;
        const char* expected;
    };
    // clang-format off
    const Case cases[] = {
        {"page",         "text/html",                  "page.html"},
        {"page",         "text/html; charset=utf-8",   "page.html"},
        {"a.cgi?x=1",    "TEXT/HTML",                  "a.cgi?x=1.html"},
        {"page.HTML",    "text/html",                  "page.HTML"},
        {"page.htm",     "application/xhtml+xml",      "page.htm"},
        {"style",        "text/css",                   "style.css"},
        {"style.css",    "text/css",                   "style.css"},
        {"data.bin",     "application/octet-stream",   "data.bin"},
        {"page",         "",                           "page"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(withTypeExtension(QString::fromUtf8(c.name), QString::fromUtf8(c.type)),
                  QString::fromUtf8(c.expected));
    }
}
