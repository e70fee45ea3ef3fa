// Addresses and file names in other encodings, converted as Debian's wget
// 1.21 converts them (each row was checked against it with a server that
// logs the request line).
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

const QByteArray invalid = "Incomplete or invalid multibyte sequence encountered";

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

QByteArray joined(const QStringList& lines)
{
    return lines.join('|').toUtf8();
}

TEST(IriConverter, RequestsAddressesAsWgetDoes)
{
    struct Case {
        const char* name;
        IriSettings settings;
        QByteArray given;
        QByteArray request;
        QByteArray messages;
    };
    const IriSettings utf8 = settings(nullptr);
    const IriSettings latin1 = settings("ISO-8859-1");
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
        const IriResult result = IriConverter(c.settings, "UTF-8").requestAddress(c.given);
        EXPECT_EQ(result.bytes, c.request);
        EXPECT_EQ(joined(result.messages), c.messages);
    }
}

TEST(IriConverter, TurnsFileNamesIntoTheLocalEncoding)
{
    struct Case {
        const char* name;
        IriSettings settings;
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
        const IriResult result = IriConverter(c.settings, "UTF-8").fileName(c.name_);
        EXPECT_EQ(result.bytes, c.file);
        EXPECT_EQ(joined(result.messages), c.messages);
    }
}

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

RawFiles rawFilesIn(const QString& folder)
{
    RawFiles files;
    const QByteArray path = QFile::encodeName(folder);
    DIR* dir = ::opendir(path.constData());
    if (!dir)
        return files;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        QByteArray bytes;
        const int fd = ::open((path + '/' + name).constData(), O_RDONLY | O_CLOEXEC);
        char buffer[256];
        for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, n);
        if (fd >= 0)
            ::close(fd);
        files[name] = bytes;
    }
    ::closedir(dir);
    return files;
}

void writeRawFiles(const QString& folder, const RawFiles& files)
{
    for (const auto& [name, bytes] : files) {
        const QByteArray path = QFile::encodeName(folder) + '/' + name;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(fd);
    }
}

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
    server.route("*", [](const Request& r) { return Reply::ranged(r, "page " + r.target); });
    server.route("/moved", Reply::redirect(302, "/caf\xe9.txt"));
    const QString moved = server.url("/moved");
    const QString remote = "--remote-encoding=ISO-8859-1";
    const QByteArray list = server.url("/caf").toUtf8() + "\xe9.txt\n";
    const QByteArray page = "page /caf%C3%A9.txt";
    struct Case {
        const char* name;
        QStringList arguments;
        RawFiles before;
        RawFiles after;
    };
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
        for (const QString& program : {QStringLiteral(KORVA_GET_BINARY), wget}) {
            if (!QFileInfo(program).isExecutable())
                continue;
            SCOPED_TRACE(program.toStdString());
            QTemporaryDir folder;
            writeRawFiles(folder.path(), c.before);
            const test::GetRun run = test::runProgram(program, c.arguments, folder.path());
            EXPECT_EQ(run.exitCode, 0) << run.err.constData();
            const RawFiles after = rawFilesIn(folder.path());
            EXPECT_EQ(after, c.after);
            // QTemporaryDir cannot remove names that are not UTF-8.
            for (const auto& [name, bytes] : after)
                ::unlink((QFile::encodeName(folder.path()) + '/' + name).constData());
        }
    }
}

} // namespace
} // namespace korva::cli
