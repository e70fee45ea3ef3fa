// korvalink-get end to end: the real binary against the local servers.
#include "ftpserver.h"
#include "getprocess.h"
#include "httpdate.h"
#include "httptestserver.h"
#include "nginxserver.h"
#include "patternfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>
#include <QUrl>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace korva::test;

namespace
{

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Fails the test with the tool's own words when it did not exit with want.
void expectExit(const GetRun& run, int want)
{
    EXPECT_EQ(run.exitCode, want) << run.err.constData();
}

} // namespace

TEST(Get, DownloadsIntoTheFolderAndNamesFromTheServer)
{
    HttpTestServer server;
    const QByteArray body = PatternFile::generate(0, 200000);
    server.route("/files/a.bin", Reply::text(body, "application/octet-stream"));
    server.route("/b.txt", Reply::text("bee"));
    Reply sneaky = Reply::text("inside");
    sneaky.addHeader("Content-Disposition", "attachment; filename=\"../../escape.txt\"");
    server.route("/cd", sneaky);
    QTemporaryDir dir;

    expectExit(runGet({server.url("/files/a.bin")}, dir.path()), 0);
    EXPECT_EQ(readFile(dir.filePath("a.bin")), body);

    // A name from Content-Disposition, when asked for, stays in the folder.
    expectExit(runGet({"-P", "sub", "-j", "2", "--content-disposition", server.url("/files/a.bin"),
                       server.url("/b.txt"), server.url("/cd")},
                      dir.path()),
               0);
    EXPECT_EQ(readFile(dir.filePath("sub/a.bin")), body);
    EXPECT_EQ(readFile(dir.filePath("sub/b.txt")), "bee");
    EXPECT_EQ(readFile(dir.filePath("sub/escape.txt")), "inside");
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).absoluteFilePath("../escape.txt")));

    expectExit(runGet({"-O", "named.out", server.url("/b.txt")}, dir.path()), 0);
    EXPECT_EQ(readFile(dir.filePath("named.out")), "bee");

    // A "%1" in a name is printed as it is, not taken for a placeholder.
    server.route("/x%251.txt", Reply::text("pct"));
    const GetRun percent = runGet({server.url("/x%251.txt")}, dir.path());
    expectExit(percent, 0);
    EXPECT_TRUE(percent.err.contains("‘x%1.txt’ saved [3/3]")) << percent.err.constData();
}

// The request line and body as wget sends them for each way of giving a body.
TEST(Get, SendsTheMethodAndBodyAsWgetDoes)
{
    HttpTestServer server;
    server.route("/up", Reply::text("ok"));
    QTemporaryDir dir;
    writeFile(dir.filePath("body.txt"), "from a file");
    const QByteArray form = "application/x-www-form-urlencoded";
    struct Case {
        QStringList arguments;
        QByteArray method;
        QByteArray body;
        QByteArray type;  // Content-Type
        QByteArray agent; // User-Agent
    };
    // clang-format off
    const Case cases[] = {
        {{},                                                    "GET",    "",            "",           "korvalink-get/0.1.0"},
        {{"-U", "Agent 1.0"},                                   "GET",    "",            "",           "Agent 1.0"},
        {{"--post-data=a=1"},                                   "POST",   "a=1",         form,         "korvalink-get/0.1.0"},
        {{"--post-data=a=1", "--header=Content-Type: text/x"},  "POST",   "a=1",         "text/x",     "korvalink-get/0.1.0"},
        {{"--post-file=body.txt"},                              "POST",   "from a file", form,         "korvalink-get/0.1.0"},
        {{"--method=put", "--body-data=hello"},                 "PUT",    "hello",       form,         "korvalink-get/0.1.0"},
        {{"--method=PATCH", "--body-file=body.txt"},            "PATCH",  "from a file", form,         "korvalink-get/0.1.0"},
        {{"--method=delete"},                                   "DELETE", "",            "",           "korvalink-get/0.1.0"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.arguments.join(' ')));
        server.clearRequests();
        expectExit(runGet(c.arguments + QStringList{"-O", "-", server.url("/up")}, dir.path()), 0);
        ASSERT_EQ(server.requests().size(), 1);
        const Request sent = server.requests().first();
        EXPECT_EQ(sent.method, c.method);
        EXPECT_EQ(sent.body, c.body);
        EXPECT_EQ(sent.header("Content-Type"), c.type);
        EXPECT_EQ(sent.header("User-Agent"), c.agent);
    }
}

TEST(Get, ContinuesAPartialFileOnlyWithContinue)
{
    QTemporaryDir root;
    constexpr qint64 size = 3 * 1024 * 1024 + 17;
    ASSERT_TRUE(PatternFile::write(root.filePath("c.bin"), size));
    NginxServer nginx(root.path());
    ASSERT_TRUE(nginx.ok());
    HttpTestServer plain;
    const QByteArray whole = PatternFile::generate(0, size);
    plain.route("/c.bin", [whole](const Request& r) { return Reply::ranged(r, whole, false); });
    plain.route("/ranges.bin", [whole](const Request& r) {
        Reply reply = Reply::text(whole, "application/octet-stream");
        reply.addHeader("Accept-Ranges", "bytes"); // says so, sends all anyway
        return reply;
    });
    QTemporaryDir dir;
    const QString path = dir.filePath("c.bin");

    writeFile(path, PatternFile::generate(0, 1000000));
    expectExit(runGet({"-c", nginx.url("/c.bin")}, dir.path()), 0);
    EXPECT_EQ(PatternFile::firstMismatch(path, size), -1);
    EXPECT_TRUE(QFile(nginx.accessLogPath()).exists());

    // Without -c the file there is kept and the download takes "name.1".
    writeFile(path, "stale bytes that are not the file");
    expectExit(runGet({nginx.url("/c.bin")}, dir.path()), 0);
    EXPECT_EQ(readFile(path), "stale bytes that are not the file");
    EXPECT_EQ(PatternFile::firstMismatch(path + ".1", size), -1) << "kept without -c";

    for (const char* name : {"c.bin", "ranges.bin"}) {
        const QString target = dir.filePath(QString::fromLatin1(name));
        writeFile(target, PatternFile::generate(0, 500000));
        expectExit(runGet({"-c", plain.url("/" + QString::fromLatin1(name))}, dir.path()), 0);
        EXPECT_EQ(PatternFile::firstMismatch(target, size), -1) << name;
    }
}

// -s with --max-connection-per-server: a slow file comes over several
// connections, each sending what the first sent (the -U agent), and whole.
TEST(Get, SplitsASlowFileAndEveryConnectionAsksAsTheFirst)
{
    QTemporaryDir root;
    constexpr qint64 size = 12 * 1024 * 1024 + 5;
    ASSERT_TRUE(PatternFile::write(root.filePath("s.bin"), size));
    NginxServer nginx(root.path());
    ASSERT_TRUE(nginx.ok());
    QTemporaryDir dir;

    expectExit(runGet({"-U", "Splitter/1", "-s", "4", "--max-connection-per-server=4",
                       "--min-split-size=1M", nginx.url("/limited/s.bin")},
                      dir.path()),
               0);
    EXPECT_EQ(PatternFile::firstMismatch(dir.filePath("s.bin"), size), -1);
    QFile log(nginx.accessLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    int parts = 0;
    for (const QByteArray& line : log.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        EXPECT_TRUE(line.endsWith("\"Splitter/1\"")) << line.constData();
        parts += line.contains(" 206 ") ? 1 : 0;
    }
    EXPECT_GE(parts, 2) << "one connection only";
}

// -s 8 against servers whose parts cannot be written as they come: parts of
// another version without a validator, and parts cut short. The file arrives
// whole and of one version, in one try, as over one connection.
TEST(Get, SplitsOnlyWhatOneVersionAndWholePartsMake)
{
    const QByteArray content = PatternFile::generate(0, 8 * 1024 * 1024);
    const QByteArray changed = PatternFile::generate(3, content.size());
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "parts cut short" : "parts of another version");
        HttpTestServer server;
        server.route("/f.bin", [content, changed, cut](const Request& request) {
            const bool ranged = request.hasHeader("Range");
            Reply reply = Reply::ranged(request, ranged && !cut ? changed : content);
            if (!ranged || cut)
                reply.addHeader("ETag", "\"one\"");
            if (ranged && cut)
                reply.disconnectAfterBytes = reply.body.size() / 2;
            reply.chunkSize = 64 * 1024;
            reply.pauseMs = 10;
            return reply;
        });
        QTemporaryDir dir;

        const GetRun run = runGet({"-s", "8", "--max-connection-per-server=8",
                                   "--min-split-size=1M", server.url("/f.bin")},
                                  dir.path());
        expectExit(run, 0);
        EXPECT_EQ(readFile(dir.filePath("f.bin")) == content, true);
        EXPECT_FALSE(run.err.contains("Retrying.")) << run.err.constData();
        int ranged = 0;
        for (const Request& request : server.requests())
            ranged += request.hasHeader("Range") ? 1 : 0;
        EXPECT_GE(ranged, 1) << "no part was asked for";
    }
}

TEST(Get, ExitStatusTellsWhatWentWrong)
{
    HttpTestServer server;
    server.route("/secret", [](const Request& r) {
        return Reply::basicAuth(r, "korva", "pa55", Reply::text("inside"));
    });
    Reply failing = Reply::text("busy");
    failing.status = 500;
    server.route("/busy.bin", failing);
    server.route("/loop", Reply::redirect(302, "/loop"));
    Reply shortBody = Reply::text("only part of it");
    shortBody.contentLengthOverride = 1000;
    server.route("/short.bin", shortBody);
    Reply silent;
    silent.noResponse = true;
    server.route("/silent", silent);
    Reply slow = Reply::text(QByteArray(100000, 's'), "application/octet-stream");
    slow.chunkSize = 10000;
    slow.pauseMs = 30;
    server.route("/slow.bin", slow);
    HttpTestServer selfSigned(TlsMode::SelfSigned);
    selfSigned.route("/t.txt", Reply::text("tls"));
    QTemporaryDir dir;

    struct Case {
        QStringList arguments;
        int exitCode;
        const char* file; // expected to exist afterwards, or nullptr
    };
    // clang-format off
    const Case cases[] = {
        {{server.url("/missing.bin")}, 8, nullptr},
        {{server.url("/busy.bin")}, 8, nullptr},
        {{server.url("/loop")}, 8, nullptr},
        {{"-t", "1", server.url("/short.bin")}, 4, "short.bin"},
        {{"-t", "1", "--read-timeout=1", server.url("/silent")}, 4, nullptr},
        // the partial file stays for -c
        {{"http://nonexistent.invalid/x.bin"}, 4, nullptr},
        {{selfSigned.url("/t.txt")}, 5, nullptr},
        {{"--no-check-certificate", selfSigned.url("/t.txt")}, 0, "t.txt"},
        {{server.url("/secret")}, 6, nullptr},
        {{"--user=korva", "--password=pa55", "-O", "s.txt", server.url("/secret")}, 0, "s.txt"},
        {{"--bogus", server.url("/x")}, 2, nullptr},
        {{"-j"}, 2, nullptr},
        {{}, 1, nullptr}, // "missing URL", as wget
        {{"-i", dir.filePath("no-such-list.txt")}, 3, nullptr},
        {{"--post-file=" + dir.filePath("no-such-body.txt"), server.url("/b.bin")}, 3, nullptr},
        {{"/foo/bar"}, 1, nullptr},
        {{"http://127.0.0.1:99999/x.bin"}, 1, nullptr},
        // A start that fails while another transfer runs ends at once.
        {{"-j", "2", server.url("/slow.bin"), "http://[zz]/x.bin"}, 1, "slow.bin"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.arguments.join(' ')));
        const GetRun run = runGet(c.arguments, dir.path());
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.constData();
        if (c.file) {
            EXPECT_TRUE(QFile::exists(dir.filePath(c.file)));
        }
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("missing.bin")));
    EXPECT_FALSE(QFile::exists(dir.filePath("secret")));
}

// FTP files arrive whole whatever the server refuses: passive mode (asked
// again in active mode) or entering folders (asked again by the whole path);
// -c and --start-pos ask the server to start where they say (REST).
TEST(Get, FetchesFtpFilesWhereverTheServerLetsIt)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkdir("dir"));
    writeFile(root.filePath("f.txt"), "ftp file");
    writeFile(root.filePath("dir/g.txt"), "0123456789");
    // Long enough that -c asks for its end (REST), past the overlap it compares.
    const QByteArray big = PatternFile::generate(0, 100000);
    writeFile(root.filePath("big.bin"), big);
    FtpServer plain(root.path());
    FtpServer activeOnly(root.path(), FtpServer::Passive::Refused);
    FtpServer noFolders(root.path(), FtpServer::Passive::Offered, FtpServer::Folders::Refused);
    FtpServer noRest(root.path(), FtpServer::Passive::Offered, FtpServer::Folders::Entered,
                     FtpServer::Rest::Refused);
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* file;
        QByteArray bytes;
        QByteArray before = {}; // the address's file before the run; empty: none
    };
    // clang-format off
    const Case cases[] = {
        {{plain.url("/dir/g.txt")},                                         0, "g.txt",      "0123456789"},
        {{"-O", "named.txt", plain.url("/dir/g.txt")},                       0, "named.txt",  "0123456789"},
        {{"--start-pos=4", plain.url("/dir/g.txt")},                        0, "g.txt",      "456789"},
        {{activeOnly.url("/f.txt")},                                        0, "f.txt",      "ftp file"},
        {{"--no-passive-ftp", "-O", "active.txt", activeOnly.url("/f.txt")}, 0, "active.txt", "ftp file"},
        {{noFolders.url("/dir/g.txt")},                                     0, "g.txt",      "0123456789"},
        {{noFolders.url("/dir/none.txt")},                                  8, nullptr,      {}},
        {{"-c", plain.url("/dir/g.txt")},                                   0, "g.txt",      "0123456789", "0123"},
        {{"--start-pos=12", plain.url("/dir/g.txt")},                       8, nullptr,      {}},
        // the file holds more than the server has: nothing to do, the file untouched
        {{"-c", plain.url("/dir/g.txt")}, 0, "g.txt", "0123456789ab", "0123456789ab"},
        {{"-c", plain.url("/big.bin")},                                     0, "big.bin",    big,          big.left(90000)},
        // no REST: the file is kept and the whole one goes to a free name
        {{"-c", noRest.url("/big.bin")},                                    0, "big.bin.1",  big,          big.left(90000)},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.arguments.join(' ')));
        QTemporaryDir dir;
        const QString named = QUrl(c.arguments.last()).fileName();
        if (!c.before.isEmpty())
            writeFile(dir.filePath(named), c.before);
        const GetRun run = runGet(c.arguments, dir.path());
        // A file that is not continued stays as it was.
        if (!c.before.isEmpty() && named != QString::fromLatin1(c.file)) {
            EXPECT_EQ(readFile(dir.filePath(named)), c.before);
        }
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.constData();
        if (c.file)
            EXPECT_EQ(readFile(dir.filePath(c.file)), c.bytes);
        else
            EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::Files));
    }
}

// The mode a refusing server led to serves the rest of the run: once passive
// mode is refused, later addresses ask in active mode from the start, and once
// a folder is refused, later files are asked for by their whole path. Tries
// that ran at once in the old mode are asked again in the new one too.
TEST(Get, AnFtpModeAServerAskedForServesTheLaterAddresses)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkdir("dir"));
    writeFile(root.filePath("dir/f.txt"), "ftp file");
    writeFile(root.filePath("dir/g.txt"), "0123456789");
    struct Case {
        const char* name;
        FtpServer::Passive passive;
        FtpServer::Folders folders;
        QStringList refused; // the commands the server refuses
        QStringList instead; // what is asked instead
        const char* jobs;    // -j
    };
    // clang-format off
    const Case cases[] = {
        {"passive refused",              FtpServer::Passive::Refused, FtpServer::Folders::Entered, {"EPSV", "PASV"}, {"EPRT", "PORT"}, "1"},
        {"folders refused",              FtpServer::Passive::Offered, FtpServer::Folders::Refused, {"CWD"},          {"RETR dir/"},    "1"},
        {"passive refused, two at once", FtpServer::Passive::Refused, FtpServer::Folders::Entered, {"EPSV", "PASV"}, {"EPRT", "PORT"}, "2"},
        {"folders refused, two at once", FtpServer::Passive::Offered, FtpServer::Folders::Refused, {"CWD"},          {"RETR dir/"},    "2"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FtpServer server(root.path(), c.passive, c.folders);
        ASSERT_TRUE(server.ok());
        QTemporaryDir dir;
        const GetRun run =
            runGet({"-j", c.jobs, server.url("/dir/f.txt"), server.url("/dir/g.txt")}, dir.path());
        EXPECT_EQ(run.exitCode, 0) << run.err.constData();
        EXPECT_EQ(readFile(dir.filePath("f.txt")), "ftp file");
        EXPECT_EQ(readFile(dir.filePath("g.txt")), "0123456789");
        const auto startsWithAny = [](const QString& command, const QStringList& prefixes) {
            return std::any_of(prefixes.cbegin(), prefixes.cend(),
                               [&](const QString& p) { return command.startsWith(p); });
        };
        // Every refused command comes before the first one asked instead.
        const QStringList commands = server.commands();
        qsizetype firstInstead = -1;
        qsizetype lastRefused = -1;
        for (qsizetype i = 0; i < commands.size(); ++i) {
            if (firstInstead < 0 && startsWithAny(commands[i], c.instead))
                firstInstead = i;
            if (startsWithAny(commands[i], c.refused))
                lastRefused = i;
        }
        EXPECT_GE(firstInstead, 0) << qPrintable(commands.join('\n'));
        // Two at once both ask in the old mode before either is refused.
        if (QByteArray(c.jobs) == "1") {
            EXPECT_LT(lastRefused, firstInstead) << qPrintable(commands.join('\n'));
        }
        const qsizetype retrievals =
            std::count_if(commands.cbegin(), commands.cend(),
                          [](const QString& command) { return command.startsWith("RETR"); });
        EXPECT_EQ(retrievals, 2) << qPrintable(commands.join('\n'));
    }
}

// --xattr records where a file came from, and the page that referred to it,
// without user name, password or query.
TEST(Get, RecordsTheOriginOnlyWhenAsked)
{
    HttpTestServer server;
    server.route("*", [](const Request&) { return Reply::text("page"); });
    QTemporaryDir dir;
    QString address = server.url("/a.txt?token=secret");
    address.replace("http://", "http://user:pw@");
    const auto attribute = [&dir](const char* file, const char* name) {
        char value[512];
        const ssize_t n = ::getxattr(QFile::encodeName(dir.filePath(file)).constData(), name, value,
                                     sizeof value);
        return n < 0 ? QByteArray() : QByteArray(value, int(n));
    };
    expectExit(
        runGet({"--xattr", "--referer=http://u:p@from.example/list?q=1", "-O", "with.txt", address},
               dir.path()),
        0);
    expectExit(runGet({"-O", "without.txt", address}, dir.path()), 0);
    EXPECT_EQ(attribute("with.txt", "user.xdg.origin.url"), server.url("/a.txt").toUtf8());
    EXPECT_EQ(attribute("with.txt", "user.xdg.referrer.url"), "http://from.example/list");
    EXPECT_EQ(attribute("without.txt", "user.xdg.origin.url"), QByteArray());
}

// A connection that breaks off is tried again, and the next try continues
// the file where the first left it, also beside a file of the same name.
TEST(Get, TriesAgainAndContinuesTheFile)
{
    HttpTestServer server;
    const QByteArray whole = PatternFile::generate(0, 300000);
    int served = 0;
    server.route("/flaky.bin", [whole, &served](const Request& r) {
        if (served++ > 0)
            return Reply::ranged(r, whole);
        // The first answer promises everything and sends a third.
        Reply cut = Reply::text(whole.left(100000), "application/octet-stream");
        cut.contentLengthOverride = whole.size();
        return cut;
    });
    QTemporaryDir dir;
    writeFile(dir.filePath("flaky.bin"), "the user's own");
    const GetRun run = runGet({"--waitretry=0", server.url("/flaky.bin")}, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(readFile(dir.filePath("flaky.bin")), "the user's own");
    EXPECT_EQ(readFile(dir.filePath("flaky.bin.1")), whole);
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(server.requests().at(1).hasHeader("Range"));
    EXPECT_TRUE(run.err.contains("Retrying.")) << run.err.constData();
    EXPECT_TRUE(run.err.contains("(try: 2)")) << run.err.constData();
}

// -N fetches only a file newer than the local one, which it then replaces
// whole; every saved file takes the server's time.
TEST(Get, TimestampingReplacesOnlyWithANewerFile)
{
    HttpTestServer server;
    const QDateTime modified(QDate(2020, 1, 1), QTime(0, 0), QTimeZone::utc());
    server.route("/dated.txt", [modified](const Request& r) {
        const QByteArray since = r.header("If-Modified-Since");
        Reply reply = Reply::text("fresh");
        if (!since.isEmpty() && korva::cli::parseHttpDate(QString::fromLatin1(since)) >= modified)
            reply.status = 304;
        reply.addHeader("Last-Modified", "Wed, 01 Jan 2020 00:00:00 GMT");
        return reply;
    });
    QTemporaryDir dir;
    const QString path = dir.filePath("dated.txt");
    const auto fileTime = [&path] {
        return QFileInfo(path).fileTime(QFileDevice::FileModificationTime).toUTC();
    };
    expectExit(runGet({server.url("/dated.txt")}, dir.path()), 0);
    EXPECT_EQ(fileTime(), modified);

    // No newer: nothing is fetched and the file stays as it is.
    writeFile(path, "mine");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.setFileTime(modified.addDays(1), QFileDevice::FileModificationTime);
    file.close();
    const GetRun same = runGet({"-N", server.url("/dated.txt")}, dir.path());
    expectExit(same, 0);
    EXPECT_TRUE(same.err.contains("not modified on server")) << same.err.constData();
    EXPECT_EQ(readFile(path), "mine");

    // Newer: the new file takes the old one's place, and no other is left.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.setFileTime(modified.addYears(-1), QFileDevice::FileModificationTime);
    file.close();
    expectExit(runGet({"-N", server.url("/dated.txt")}, dir.path()), 0);
    EXPECT_EQ(readFile(path), "fresh");
    EXPECT_EQ(fileTime(), modified);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"dated.txt"});
}

// A file removed or replaced while korvalink-get writes it is a failure to
// write it (3), and nothing is made again; -O through a link and -N's new file
// renamed over the old one are no vanished files.
TEST(Get, AFileRemovedOrReplacedWhileWrittenIsNotSaved)
{
    HttpTestServer server;
    const QByteArray body = PatternFile::generate(0, 200000);
    Reply paced = Reply::text(body, "application/octet-stream");
    paced.chunkSize = 10000;
    paced.pauseMs = 40;
    paced.addHeader("Last-Modified", "Wed, 01 Jan 2020 00:00:00 GMT");
    server.route("/f.bin", paced);
    const auto replace = [](const QString& path) {
        writeFile(path + ".other", "other");
        ASSERT_EQ(::rename(QFile::encodeName(path + ".other").constData(),
                           QFile::encodeName(path).constData()),
                  0);
    };
    const auto olderFile = [](const QString& path) {
        writeFile(path, "old");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(QDateTime(QDate(2019, 1, 1), QTime(0, 0), QTimeZone::utc()),
                         QFileDevice::FileModificationTime);
    };
    using Step = std::function<void(const QDir&)>;
    const Step nothing = [](const QDir&) {};
    const QByteArray vanished = " (the file was removed or replaced while it was being written).\n";
    // clang-format off
    const struct {
        const char* what;
        QStringList options;
        const char* written; // the file written, looked at while the data comes
        Step prepare;
        Step act;
        int exitCode;
        const char* named;   // the name "Cannot write to" gives, if any
    } cases[] = {
        {"the file removed", {"-P", "dl"}, "dl/f.bin", nothing,
         [](const QDir& d) { QFile::remove(d.filePath("dl/f.bin")); }, 3, "dl/f.bin"},
        {"the folder removed", {"-P", "dl"}, "dl/f.bin", nothing,
         [](const QDir& d) { QDir(d.filePath("dl")).removeRecursively(); }, 3, "dl/f.bin"},
        {"another file put there", {}, "f.bin", nothing,
         [&](const QDir& d) { replace(d.filePath("f.bin")); }, 3, "f.bin"},
        {"-O's file removed", {"-O", "out.bin"}, "out.bin", nothing,
         [](const QDir& d) { QFile::remove(d.filePath("out.bin")); }, 3, "out.bin"},
        {"-N's new file removed", {"-N"}, "f.bin.1",
         [&](const QDir& d) { olderFile(d.filePath("f.bin")); },
         [](const QDir& d) { QFile::remove(d.filePath("f.bin.1")); }, 3, "f.bin.1"},
        {"-O through a link", {"-O", "link.bin"}, "target.bin",
         [](const QDir& d) { QFile::link("target.bin", d.filePath("link.bin")); }, nothing, 0, nullptr},
        {"-N's new file renamed over the old", {"-N"}, "f.bin.1",
         [&](const QDir& d) { olderFile(d.filePath("f.bin")); }, nothing, 0, nullptr},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QDir folder(dir.path());
        c.prepare(folder);
        const QString written = folder.filePath(c.written);
        QProcess process;
        startGet(process, c.options + QStringList{server.url("/f.bin")}, dir.path());
        for (int i = 0; i < 400 && QFileInfo(written).size() < 20000; ++i)
            QThread::msleep(25);
        ASSERT_GE(QFileInfo(written).size(), 20000);
        c.act(folder);
        const QStringList left = folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        ASSERT_TRUE(process.waitForFinished(30000));
        const QByteArray err = process.readAllStandardError();
        EXPECT_EQ(process.exitCode(), c.exitCode) << err.constData();
        if (c.named) {
            EXPECT_TRUE(
                err.contains("Cannot write to \u2018" + QByteArray(c.named) + "\u2019" + vanished))
                << err.constData();
            EXPECT_FALSE(err.contains(" saved ")) << err.constData();
            // Nothing is made again, and what took the file's place is kept.
            EXPECT_EQ(folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), left);
            if (QFile::exists(written)) {
                EXPECT_EQ(readFile(written), "other");
            }
        } else {
            EXPECT_EQ(readFile(written.endsWith(".1") ? folder.filePath("f.bin") : written), body);
        }
        if (c.options.contains("-N")) {
            EXPECT_FALSE(QFile::exists(folder.filePath("f.bin.1")));
        }
        if (c.exitCode != 0 && c.options.contains("-N")) {
            EXPECT_EQ(readFile(folder.filePath("f.bin")), "old");
        }
    }
}

TEST(Get, InterruptKeepsThePartialFileForContinue)
{
    HttpTestServer server;
    const QByteArray whole = PatternFile::generate(0, 400000);
    server.route("/slow.bin", [whole](const Request& r) {
        Reply reply = Reply::ranged(r, whole);
        if (!r.hasHeader("Range")) {
            reply.chunkSize = 20000;
            reply.pauseMs = 100;
        }
        return reply;
    });
    QTemporaryDir dir;
    const QString path = dir.filePath("slow.bin");
    QProcess process;
    startGet(process, {server.url("/slow.bin")}, dir.path());
    for (int i = 0; i < 100 && QFileInfo(path).size() < 40000; ++i)
        QThread::msleep(50);
    ASSERT_GE(QFileInfo(path).size(), 40000);
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 130);
    const qint64 partial = QFileInfo(path).size();
    EXPECT_GT(partial, 0);
    EXPECT_LT(partial, whole.size());

    expectExit(runGet({"-c", server.url("/slow.bin")}, dir.path()), 0);
    EXPECT_EQ(readFile(path), whole);
}

TEST(Get, WritesToStandardOutputAndPipesWithoutHanging)
{
    HttpTestServer server;
    const QByteArray body = PatternFile::generate(0, 300000);
    server.route("/a.bin", Reply::text(body, "application/octet-stream"));
    Reply paced = Reply::text(PatternFile::generate(0, 8 << 20), "application/octet-stream");
    paced.chunkSize = 256 * 1024;
    paced.pauseMs = 10;
    server.route("/big.bin", paced);
    QTemporaryDir dir;

    // "-O -" is standard output, and no file named "-" appears.
    const GetRun out = runGet({"-q", "-O", "-", server.url("/a.bin")}, dir.path());
    expectExit(out, 0);
    EXPECT_EQ(out.out, body);
    EXPECT_FALSE(QFile::exists(dir.filePath("-")));

    // Standard output appended to a file keeps what the file held.
    QProcess appending;
    appending.setWorkingDirectory(dir.path());
    appending.start("bash", {"-c", QStringLiteral("echo kept > log; '%1' -q -O - '%2' >> log")
                                       .arg(KORVA_GET_BINARY, server.url("/a.bin"))});
    ASSERT_TRUE(appending.waitForFinished(60000));
    EXPECT_EQ(readFile(dir.filePath("log")), "kept\n" + body);

    // A reader that goes away early is a failed write (3), not a hang.
    QProcess shell;
    shell.setWorkingDirectory(dir.path());
    shell.start("bash", {"-c", QStringLiteral("'%1' -q -O - '%2' | head -c 1000 >/dev/null; "
                                              "echo ${PIPESTATUS[0]}")
                                   .arg(KORVA_GET_BINARY, server.url("/big.bin"))});
    ASSERT_TRUE(shell.waitForFinished(60000));
    EXPECT_EQ(shell.readAllStandardOutput().trimmed(), "3");

    // A FIFO nobody reads fails at once instead of blocking the open.
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    expectExit(runGet({"-q", "-O", fifo, server.url("/a.bin")}, dir.path(), 20000), 3);
}

TEST(Get, TerminateEndsAWriteBlockedOnAStalledReader)
{
    HttpTestServer server;
    server.route("/big.bin",
                 Reply::text(PatternFile::generate(0, 4 << 20), "application/octet-stream"));
    QTemporaryDir dir;
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A reader that never reads: the pipe fills and the write blocks.
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    QProcess process;
    startGet(process, {"-q", "-O", fifo, server.url("/big.bin")}, dir.path());
    int queued = 0;
    for (int i = 0; i < 200 && queued < 65536; ++i) {
        QThread::msleep(50);
        ::ioctl(reader, FIONREAD, &queued);
    }
    ASSERT_GE(queued, 65536);
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    EXPECT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 130);
    ::close(reader);
}
