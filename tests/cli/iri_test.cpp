// Addresses and file names in other encodings, converted as Debian's wget
// 1.21 converts them (each row was checked against it with a server that
// logs the request line).
#include "ftpserver.h"
#include "getprocess.h"
#include "httptestserver.h"
#include "iri.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

namespace korva::cli
{
namespace
{

// Spelled out in full because the tables compare the whole text of a message.
const QByteArray invalid = "Incomplete or invalid multibyte sequence encountered";

// A null pointer leaves the field at its default, while "" is stored as an empty name. The two are
// separate rows in SaysWhatItCannotUse.
IriSettings settings(const char* local, const char* remote = nullptr, bool enabled = true)
{
    IriSettings s;
    s.enabled = enabled;
    if (local)
        s.localEncoding = QByteArray(local);
    if (remote)
        s.remoteEncoding = QByteArray(remote);
    return s;
}

// No messages give an empty text, which equals the {} of a row. Two messages would be parted by a
// bar, so a second one that isn't expected makes the comparison fail.
QByteArray joined(const QStringList& lines)
{
    return lines.join('|').toUtf8();
}

// Where the local encoding is UTF-8, bytes are escaped as they are. Otherwise escapes are first
// decoded, the bytes converted, and the result escaped again: under Latin-1 both \xe9 and %E9 end
// as %C3%A9, while %20 comes back as %20. Decoding happens once, so %2541 becomes %41 and stays
// so. Escapes of reserved characters such as %2F aren't decoded, since a slash there would split
// the path.
TEST(IriConverter, RequestsAddressesAsWgetDoes)
{
    struct Case {
        const char* name;
        IriSettings settings;
        // Raw bytes, not text. Some literals are split, as in "\xbc" "cher", because the c would
        // otherwise be read as one more hex digit of the escape.
        QByteArray given;
        QByteArray request;
        QByteArray messages;
    };
    // Names no encoding, so the "UTF-8" handed to the converter below counts as the local one.
    const IriSettings utf8 = settings(nullptr);
    // In Latin-1 each byte is a character. \xe9 becomes C3 A9, and an é that is already UTF-8 is
    // read as two characters and becomes C3 83 C2 A9.
    const IriSettings latin1 = settings("ISO-8859-1");
    // With IRI off the bytes are still percent-escaped, but neither converted nor, in the host,
    // turned into ACE.
    const IriSettings off = settings(nullptr, nullptr, false);
    // clang-format off
    const Case cases[] = {
        {"UTF-8 escaped",                   utf8,                    "http://h/caf\xc3\xa9.txt",      "http://h/caf%C3%A9.txt", {}},
        {"bytes not UTF-8 pass",            utf8,                    "http://h/caf\xe9.txt",          "http://h/caf%E9.txt", {}},
        {"escapes kept under UTF-8",        utf8,                    "http://h/a%2541\xc3\xa9",       "http://h/a%2541%C3%A9", {}},
        {"blanks, quotes and a lone %",     utf8,                    "http://h/a%zz \"x\".txt",       "http://h/a%25zz%20%22x%22.txt", {}},
        {"Latin-1 to UTF-8",                latin1,                  "http://h/caf\xe9.txt",          "http://h/caf%C3%A9.txt", {}},
        {"UTF-8 bytes taken as Latin-1",    latin1,                  "http://h/caf\xc3\xa9.txt",      "http://h/caf%C3%83%C2%A9.txt", {}},
        {"escapes decoded, then converted", latin1,                  "http://h/caf\xe9%E9%20x.txt",   "http://h/caf%C3%A9%C3%A9%20x.txt", {}},
        {"reserved escapes stay",           latin1,                  "http://h/a%2Fb\xe9%3F.txt?x=%26&y=\xe9", "http://h/a%2Fb%C3%A9%3F.txt?x=%26&y=%C3%A9", {}},
        {"an escaped % decoded once",       latin1,                  "http://h/a%2541.txt",           "http://h/a%41.txt", {}},
        {"user name converted too",         latin1,                  "http://us\xe9r@h/x",            "http://us%C3%A9r@h/x", {}},
        {"KOI8-R",                          settings("KOI8-R"),      "http://h/\xd0\xd2\xc9\xd7\xc5\xd4", "http://h/%D0%BF%D1%80%D0%B8%D0%B2%D0%B5%D1%82", {}},
        {"CP1251",                          settings("CP1251"),      "http://h/\xef\xf0\xe8",         "http://h/%D0%BF%D1%80%D0%B8", {}},
        {"the remote encoding: not here",   settings(nullptr, "ISO-8859-1"), "http://h/caf\xc3\xa9", "http://h/caf%C3%A9", {}},
        {"ASCII: bytes copied, told",       settings("ASCII"),       "http://h/1\xc3\xa9.txt",        "http://h/1%C3%A9.txt", invalid},
        {"utf8 is not UTF-8's name",        settings("utf8"),        "http://h/caf\xe9.txt",          "http://h/caf%E9.txt", invalid},
        {"unknown encoding: as given",      settings("NOPE"),        "http://h/caf\xc3\xa9.txt",      "http://h/caf%C3%A9.txt", "Conversion from \u2018NOPE\u2019 to \u2018UTF-8\u2019 isn't supported"},
        {"host to ACE",                     utf8,                    "http://B\xc3\xbc" "cher.example:81/\xc3\xa9", "http://xn--bcher-kva.example:81/%C3%A9", {}},
        {"Latin-1 host to ACE",             latin1,                  "http://u:p@b\xfc" "cher.example/", "http://u:p@xn--bcher-kva.example/", {}},
        {"no IRI: bytes as given",          off,                     "http://h/caf\xe9.txt",          "http://h/caf%E9.txt", {}},
        {"no IRI: no conversion",           settings("ISO-8859-1", nullptr, false), "http://h/caf\xe9", "http://h/caf%E9", {}},
        {"no IRI: host kept",               off,                     "http://b\xc3\xbc" "cher.example/", "http://b%C3%BCcher.example/", {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixed second argument keeps the rows independent of the locale of the machine that
        // runs them.
        const IriResult result = IriConverter(c.settings, "UTF-8").requestAddress(c.given);
        EXPECT_EQ(result.bytes, c.request);
        // Compared even when an address came out, since a failed conversion gives both: the row
        // for "utf8" expects caf%E9.txt and the message.
        EXPECT_EQ(joined(result.messages), c.messages);
    }
}

// The form asked for when the UTF-8 one fails: the path as given, the host
// as in the UTF-8 form; none where both are the same. A list that names its
// encoding is read in that one.
TEST(IriConverter, GivesTheOriginalFormWhereTheUtf8OneDiffers)
{
    struct Case {
        const char* name;
        IriSettings settings;
        QByteArray given;
        QByteArray listEncoding; // empty: the local encoding
        QByteArray request;
        // Empty where a second request would repeat the first, and with IRI off.
        QByteArray original;
    };
    // Nothing is converted here, so the bytes given are those of the request and no second form
    // arises, valid UTF-8 or not. A host turned into ACE doesn't count as a difference, because
    // both forms carry the ACE host.
    const IriSettings utf8 = settings(nullptr);
    // For caf\xe9.txt the request has %C3%A9 and the original %E9. An address in plain ASCII is
    // the same in both.
    const IriSettings latin1 = settings("ISO-8859-1");
    // clang-format off
    const Case cases[] = {
        {"Latin-1 path",                latin1, "http://h/caf\xe9.txt?q=\xe9", {},           "http://h/caf%C3%A9.txt?q=%C3%A9", "http://h/caf%E9.txt?q=%E9"},
        {"host in ACE in both",         latin1, "http://b\xfc" "cher.example/\xe9", {},      "http://xn--bcher-kva.example/%C3%A9", "http://xn--bcher-kva.example/%E9"},
        {"ACE host alone: none",        utf8,   "http://b\xc3\xbc" "cher.example/x", {},     "http://xn--bcher-kva.example/x", {}},
        {"UTF-8 as given: none",        utf8,   "http://h/caf\xc3\xa9", {},                  "http://h/caf%C3%A9", {}},
        {"not UTF-8, passed: none",     utf8,   "http://h/caf\xe9", {},                      "http://h/caf%E9", {}},
        {"ASCII: none",                 latin1, "http://h/a%20b", {},                        "http://h/a%20b", {}},
        {"no IRI: none",                settings("ISO-8859-1", nullptr, false), "http://h/caf\xe9", {}, "http://h/caf%E9", {}},
        {"list in Latin-1",             utf8,   "http://h/caf\xe9", "ISO-8859-1",            "http://h/caf%C3%A9", "http://h/caf%E9"},
        {"list in UTF-8",               latin1, "http://h/caf\xc3\xa9", "UTF-8",             "http://h/caf%C3%A9", {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IriConverter iri(c.settings, "UTF-8");
        // The encoding of a list goes before the local one. With Latin-1 settings and a list in
        // UTF-8, C3 A9 stays %C3%A9 instead of becoming %C3%83%C2%A9, and so there is no original
        // form either.
        const IriResult result = c.listEncoding.isEmpty()
                                     ? iri.requestAddress(c.given)
                                     : iri.requestAddressIn(c.given, c.listEncoding);
        EXPECT_EQ(result.bytes, c.request);
        EXPECT_EQ(result.original, c.original);
    }
}

// The charset must be a parameter after the media type, so a text that starts with charset= has
// none. Its name is matched in either case, other parameters may stand before or after it, and
// quotes are taken off the value.
TEST(IriConverter, ReadsTheCharsetOfAContentType)
{
    // clang-format off
    const std::pair<const char*, std::optional<QByteArray>> cases[] = {
        {"text/plain; charset=ISO-8859-1",           "ISO-8859-1"},
        {"text/plain;CHARSET=\"koi8-r\"; format=x",  "koi8-r"},
        {"text/plain; format=flowed; charset=utf-8", "utf-8"},
        {"text/plain",                               std::nullopt},
        {"charset=UTF-8",                            std::nullopt},
        {"text/plain; charset=",                     std::nullopt},
        {"text/plain; charset=\"a b\"",              std::nullopt},
    };
    // clang-format on
    for (const auto& [type, charset] : cases) {
        SCOPED_TRACE(type);
        // Both sides are optionals, so "no charset" and "an empty charset" differ: the row that
        // ends in charset= would fail if an empty name came back.
        EXPECT_EQ(charsetOfContentType(QString::fromLatin1(type)), charset);
    }
}

// A name is taken to be in the remote encoding, or UTF-8 if none is set, and goes through UTF-8
// into the local one. With a remote Latin-1, C3 A9 is read as two characters and becomes C3 83 C2
// A9. The messages of the unknown encodings show the two steps: NOPE to UTF-8 for the remote one,
// UTF-8 to NOPE for the local one.
TEST(IriConverter, TurnsFileNamesIntoTheLocalEncoding)
{
    struct Case {
        const char* name;
        IriSettings settings;
        // The bytes to convert; the field called name is the label of the row.
        QByteArray name_;
        QByteArray file;
        QByteArray messages;
    };
    // clang-format off
    const Case cases[] = {
        {"UTF-8 stays",                 settings(nullptr),                      "caf\xc3\xa9.txt", "caf\xc3\xa9.txt", {}},
        {"into Latin-1",                settings("ISO-8859-1"),                 "caf\xc3\xa9.txt", "caf\xe9.txt", {}},
        {"into KOI8-R",                 settings("KOI8-R"),                     "\xd0\xbf\xd1\x80\xd0\xb8", "\xd0\xd2\xc9", {}},
        {"from Latin-1",                settings(nullptr, "ISO-8859-1"),        "caf\xc3\xa9.txt", "caf\xc3\x83\xc2\xa9.txt", {}},
        {"from CP1251",                 settings(nullptr, "CP1251"),            "\xd0\xbf", "\xd0\xa0\xd1\x97", {}},
        {"Latin-1 to Latin-1",          settings("ISO-8859-1", "ISO-8859-1"),   "caf\xc3\xa9", "caf\xc3\xa9", {}},
        {"not UTF-8: kept, told",       settings(nullptr),                      "caf\xe9.txt", "caf\xe9.txt", invalid},
        {"no Latin-1 form: kept, told", settings("ISO-8859-1"),                 "\xd0\xbf.txt", "\xd0\xbf.txt", invalid},
        {"with IRI off too",            settings(nullptr, "ISO-8859-1", false), "caf\xc3\xa9", "caf\xc3\x83\xc2\xa9", {}},
        {"unknown remote: kept",        settings(nullptr, "NOPE"),              "caf\xc3\xa9", "caf\xc3\xa9", "Conversion from \u2018NOPE\u2019 to \u2018UTF-8\u2019 isn't supported"},
        {"unknown local: kept",         settings("NOPE"),                       "caf\xc3\xa9", "caf\xc3\xa9", "Conversion from \u2018UTF-8\u2019 to \u2018NOPE\u2019 isn't supported"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Unlike requestAddress, this converts with IRI off as well, which has a row of its own.
        const IriResult result = IriConverter(c.settings, "UTF-8").fileName(c.name_);
        EXPECT_EQ(result.bytes, c.file);
        EXPECT_EQ(joined(result.messages), c.messages);
    }
}

// Looks at the form of a name, not at whether a converter exists. NOPE is well formed and passes
// here, to be reported when an address or file name is converted. A blank makes a name invalid,
// unless IRI is off.
TEST(IriConverter, SaysWhatItCannotUse)
{
    struct Case {
        const char* name;
        IriSettings settings;
        QByteArray messages;
    };
    // clang-format off
    const Case cases[] = {
        {"defaults",                  settings(nullptr),                {}},
        {"unknown: said per address", settings("NOPE", "NOPE"),         {}},
        {"a blank in the name",       settings("ISO 8859-1"),           "Encoding \u2018ISO 8859-1\u2019 isn't valid"},
        {"and in the remote one",     settings(nullptr, "ISO 8859-1"),  "Encoding \u2018ISO 8859-1\u2019 isn't valid"},
        {"unchecked with IRI off",    settings("ISO 8859-1", nullptr, false), {}},
        {"empty: the locale's",       settings(""),                     {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(joined(IriConverter(c.settings, "UTF-8").settingMessages()), c.messages);
    }
}

using RawFiles = std::map<QByteArray, QByteArray>; // names and bytes, as the folder has them

// Uses system calls because a name such as caf\xe9.txt isn't UTF-8 and would lose its bytes on the
// way through a QString. A folder that can't be opened gives an empty map, which a comparison with
// expected files then shows.
RawFiles rawFilesIn(const QString& folder)
{
    RawFiles files;
    const QByteArray path = QFile::encodeName(folder);
    DIR* dir = ::opendir(path.constData());
    if (!dir)
        return files;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        // readdir lists the folder itself and its parent too.
        if (name == "." || name == "..")
            continue;
        QByteArray bytes;
        // An entry that can't be opened still gets its place in the map, with no bytes, so its
        // name takes part in the comparison.
        const int fd = ::open((path + '/' + name).constData(), O_RDONLY | O_CLOEXEC);
        char buffer[256];
        // Ends at the end of the file (0) and on an error (-1) alike, and doesn't start without a
        // descriptor.
        for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, n);
        if (fd >= 0)
            ::close(fd);
        // The map sorts by name, so the order in which readdir gives the entries has no effect on
        // comparisons.
        files[name] = bytes;
    }
    ::closedir(dir);
    return files;
}

// Creates files under the exact bytes of their names. The function has to return void for the
// ASSERT macros, and they leave this function alone: a test that calls it goes on with the failure
// recorded.
void writeRawFiles(const QString& folder, const RawFiles& files)
{
    for (const auto& [name, bytes] : files) {
        const QByteArray path = QFile::encodeName(folder) + '/' + name;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        // A short write fails here too, not just an error.
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(fd);
    }
}

// The encoding of a Location is the remote one, else the local one, else UTF-8. With a local
// Latin-1 and a remote UTF-8, \xe9 isn't valid in the remote encoding and passes as %E9; the local
// one isn't tried after it.
TEST(IriConverter, FollowsLocationsInTheRemoteEncoding)
{
    struct Case {
        const char* name;
        IriSettings settings;
        QByteArray location;
        QByteArray follow;
    };
    // clang-format off
    const Case cases[] = {
        {"bytes as sent",              settings(nullptr),                      "/caf\xe9.txt", "/caf%E9.txt"},
        {"in the remote encoding",     settings(nullptr, "ISO-8859-1"),        "/caf\xe9.txt", "/caf%C3%A9.txt"},
        {"else in the local one",      settings("ISO-8859-1"),                 "/caf\xe9.txt", "/caf%C3%A9.txt"},
        {"remote before local",        settings("ISO-8859-1", "UTF-8"),        "/caf\xe9.txt", "/caf%E9.txt"},
        {"IRI off",                    settings(nullptr, "ISO-8859-1", false), "/caf\xe9.txt", "/caf%E9.txt"},
        {"host to ACE",                settings(nullptr, "ISO-8859-1"),        "http://b\xfc" "cher.example/", "http://xn--bcher-kva.example/"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the bytes alone, so a message that comes with them would go unnoticed here.
        EXPECT_EQ(IriConverter(c.settings, "UTF-8").redirectAddress(c.location).bytes, c.follow);
    }
}

// Names in a local encoding other than UTF-8 are written with its bytes, and
// a name that is taken, or continued with -c, is found by them; a Location in
// the remote encoding is followed in UTF-8. wget, when installed, leaves the
// same files.
TEST(LocalEncoding, FilesTakeTheLocalBytes)
{
    using test::HttpTestServer;
    using test::Reply;
    using test::Request;
    HttpTestServer server;
    // The body repeats the target of the request, so a saved file tells which form of the address
    // was asked for. Replies must honour ranges for the -c row, which continues a file that holds
    // the first 7 of 19 bytes.
    server.route("*", [](const Request& r) { return Reply::ranged(r, "page " + r.target); });
    // The header carries the bare byte E9 with no hint of its encoding, so the result depends on
    // the --remote-encoding of the run.
    server.route("/moved", Reply::redirect(302, "/caf\xe9.txt"));
    const QString moved = server.url("/moved");
    const QString remote = "--remote-encoding=ISO-8859-1";
    // The byte E9 is added after toUtf8(). Inside the QString it would come out as the two bytes
    // C3 A9, and the list would no longer be in Latin-1.
    const QByteArray list = server.url("/caf").toUtf8() + "\xe9.txt\n";
    const QByteArray page = "page /caf%C3%A9.txt";
    struct Case {
        const char* name;
        QStringList arguments;
        RawFiles before;
        // The whole folder, list included. With --trust-server-names the name comes from the
        // address followed: E9 became C3 A9 there, and as a file name these bytes are read as
        // Latin-1 once more, which gives C3 83 C2 A9.
        RawFiles after;
    };
    // The list is named without a folder, which works because the program runs in the folder the
    // list is written to.
    const QStringList latin1 = {"--local-encoding=ISO-8859-1", "-i", "list"};
    // clang-format off
    const Case cases[] = {
        {"Latin-1 name",   latin1,                       {{"list", list}},                             {{"list", list}, {"caf\xe9.txt", page}}},
        {"taken: .1",      latin1,                       {{"list", list}, {"caf\xe9.txt", "mine"}},    {{"list", list}, {"caf\xe9.txt", "mine"}, {"caf\xe9.txt.1", page}}},
        {"-c continues",   QStringList{"-c"} + latin1,   {{"list", list}, {"caf\xe9.txt", "page /c"}}, {{"list", list}, {"caf\xe9.txt", page}}},
        {"Location as sent",        {moved},                 {},                                           {{"moved", "page /caf%E9.txt"}}},
        {"Location in Latin-1",     {remote, moved},         {},                                           {{"moved", page}}},
        {"named after it",          {remote, "--trust-server-names", moved}, {},                           {{"caf\xc3\x83\xc2\xa9.txt", page}}},
    };
    // clang-format on
    const QString wget = QStringLiteral("/usr/bin/wget");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both programs are held to the same rows. Where wget isn't installed its turn is skipped
        // and the rest still runs.
        for (const QString& program : {QStringLiteral(KORVA_GET_BINARY), wget}) {
            if (!QFileInfo(program).isExecutable())
                continue;
            SCOPED_TRACE(program.toStdString());
            // A new folder for each program: a file left by the first would make the second choose
            // a name ending in .1.
            QTemporaryDir folder;
            writeRawFiles(folder.path(), c.before);
            const test::GetRun run = test::runProgram(program, c.arguments, folder.path());
            EXPECT_EQ(run.exitCode, 0) << run.err.constData();
            // Kept in a variable because the clean-up below needs the names as well.
            const RawFiles after = rawFilesIn(folder.path());
            EXPECT_EQ(after, c.after);
            // QTemporaryDir cannot remove names that are not UTF-8.
            for (const auto& [name, bytes] : after)
                ::unlink((QFile::encodeName(folder.path()) + '/' + name).constData());
        }
    }
}

// An address that fails in its UTF-8 form is asked for once more with its
// bytes as given, and what that gets is saved under the name the UTF-8 form
// gives; a list from a server is read in the charset its Content-Type names.
// Each program asks for the same addresses and leaves the same files.
TEST(LocalEncoding, FailedUtf8FormAskedForWithTheBytesGiven)
{
    using test::HttpTestServer;
    using test::Reply;
    using test::Request;
    HttpTestServer server;
    // Paths without a route of their own get a 404, so the form of an address that has no file
    // fails and the other can be tried.
    server.route("*", [](const Request&) {
        Reply reply = Reply::text("no such file");
        reply.status = 404;
        return reply;
    });
    // Served under the %E9 form alone: a request for /caf%C3%A9.txt gets the 404 and sends the
    // program to its second try.
    server.route("/caf%E9.txt", Reply::text("latin"));
    server.route("/ok%C3%A9.txt", Reply::text("utf-8"));
    // Takes off the closing slash, since the paths added to it begin with one.
    const QByteArray host = server.url().chopped(1).toUtf8();
    const QByteArray latinList = host + "/caf\xe9.txt\n";
    const QByteArray utf8List = host + "/ok\xc3\xa9.txt\n";
    // The charset named here goes before the local encoding. The UTF-8 list is fetched with
    // --local-encoding=ISO-8859-1, yet /ok%C3%A9.txt is asked for at once, and the local encoding
    // decides just the file name, ok\xe9.txt.
    server.route("/latin-list", Reply::text(latinList, "text/plain; charset=ISO-8859-1"));
    server.route("/utf8-list", Reply::text(utf8List, "text/plain; charset=utf-8"));
    QTemporaryDir ftpRoot;
    writeRawFiles(ftpRoot.path(), {{"caf\xe9.txt", "latin"}});
    // Declared after its folder, so the server is gone before the folder is removed.
    const test::FtpServer ftp(ftpRoot.path());
    const QString latin1 = "--local-encoding=ISO-8859-1";
    const auto list = [&host](const char* path) { return RawFiles{{"list", host + path + "\n"}}; };
    // What is fetched over FTP doesn't show in the HTTP server's log, so this row expects no
    // requests and is judged by the saved file.
    const RawFiles ftpList = {{"list", ftp.url().toUtf8() + "caf\xe9.txt\n"}};
    struct Case {
        const char* name;
        QStringList arguments;
        RawFiles before;
        // 8 is wget's exit code for an error response from the server. If the second form
        // succeeds, the failure of the first doesn't show and the code is 0.
        int exitCode;
        // In the order asked: the UTF-8 form first, then the bytes as given.
        QStringList requests;
        RawFiles saved; // besides the files before
    };
    // clang-format off
    const Case cases[] = {
        {"bytes as given serve",     {latin1, "-i", "list"},             list("/caf\xe9.txt"),    0, {"/caf%C3%A9.txt", "/caf%E9.txt"},        {{"caf\xe9.txt", "latin"}}},
        {"both forms missing",       {latin1, "-i", "list"},             list("/none\xe9"),       8, {"/none%C3%A9", "/none%E9"},              {}},
        {"UTF-8 taken as Latin-1",   {latin1, "-i", "list"},             list("/ok\xc3\xa9.txt"), 0, {"/ok%C3%83%C2%A9.txt", "/ok%C3%A9.txt"}, {{"ok\xc3\xa9.txt", "utf-8"}}},
        {"FTP: no such file, then", {latin1, "-i", "list"},             ftpList,                 0, {},                                       {{"caf\xe9.txt", "latin"}}},
        {"nothing converted",        {"-i", "list"},                     list("/none\xe9"),       8, {"/none%E9"},                             {}},
        {"list in its charset",      {"-i", server.url("/latin-list")},  {},                      0, {"/latin-list", "/caf%C3%A9.txt", "/caf%E9.txt"}, {{"latin-list", latinList}, {"caf\xc3\xa9.txt", "latin"}}},
        {"UTF-8 list, Latin-1 here", {latin1, "-i", server.url("/utf8-list")}, {},                0, {"/utf8-list", "/ok%C3%A9.txt"},          {{"utf8-list", utf8List}, {"ok\xe9.txt", "utf-8"}}},
    };
    // clang-format on
    const QString wget = QStringLiteral("/usr/bin/wget");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& program : {QStringLiteral(KORVA_GET_BINARY), wget}) {
            if (!QFileInfo(program).isExecutable())
                continue;
            SCOPED_TRACE(program.toStdString());
            QTemporaryDir folder;
            writeRawFiles(folder.path(), c.before);
            // One server serves all rows and both programs, and its log keeps growing. The count
            // before the run marks where this run's requests begin.
            const qsizetype seen = server.requests().size();
            const test::GetRun run = test::runProgram(program, c.arguments, folder.path());
            EXPECT_EQ(run.exitCode, c.exitCode) << run.err.constData();
            QStringList requests;
            for (const Request& r : server.requests().mid(seen))
                requests.append(QString::fromLatin1(r.target));
            // Also checks the number of requests: where nothing was converted, /none%E9 must be
            // asked for once and not repeated.
            EXPECT_EQ(requests, c.requests);
            RawFiles expected = c.before;
            // insert keeps an entry that is already there, so a row can't use saved to state new
            // contents for a file from before.
            expected.insert(c.saved.begin(), c.saved.end());
            const RawFiles after = rawFilesIn(folder.path());
            EXPECT_EQ(after, expected);
            // These names have to go before the QTemporaryDir does, as it can't remove them
            // itself.
            for (const auto& [name, bytes] : after)
                ::unlink((QFile::encodeName(folder.path()) + '/' + name).constData());
        }
    }
    ::unlink((QFile::encodeName(ftpRoot.path()) + "/caf\xe9.txt").constData());
}

} // namespace
} // namespace korva::cli
