// korvalink-get in wget's place: each scenario runs korvalink-get and, where
// Debian's wget is installed, wget too, in folders that start alike; both must
// leave the same files with the same bytes and end with the same status.
#include "getprocess.h"
#include "httptestserver.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <map>
#include <string>

namespace korva::test
{
namespace
{

// File paths relative to the folder, and their bytes (printed readably).
using Files = std::map<std::string, std::string>;

// Every file below folder, by its path relative to it.
Files filesIn(const QString& folder)
{
    Files files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        files[QDir(folder).relativeFilePath(path).toStdString()] = file.readAll().toStdString();
    }
    return files;
}

void writeFiles(const QString& folder, const Files& files)
{
    for (const auto& [name, bytes] : files) {
        QFile file(QDir(folder).filePath(QString::fromStdString(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
}

// The page every address of the server answers with: its own target.
Reply echoTarget(const Request& r)
{
    return Reply::text("page " + r.target);
}

// The pages both tables use: every address echoes its target, but
// /missing.bin is a 404 and /go a redirect to /target.txt.
void routeCommonPages(HttpTestServer& server)
{
    server.route("*", echoTarget);
    server.route("/missing.bin", [](const Request&) {
        Reply reply = Reply::text("no such file");
        reply.status = 404;
        return reply;
    });
    server.route("/go", Reply::redirect(302, "/target.txt"));
    server.route("/gateway", [](const Request&) {
        Reply reply = Reply::text("later");
        reply.status = 504;
        return reply;
    });
}

TEST(WgetParity, SameFilesBytesAndStatusAsWget)
{
    HttpTestServer server;
    routeCommonPages(server);
    server.route("/loop", Reply::redirect(302, "/loop"));
    server.route("/page", Reply::text("<p>html</p>", "text/html; charset=utf-8"));
    server.route("/style", Reply::text("p {}", "text/css"));
    Reply named = Reply::text("named by the server");
    named.addHeader("Content-Disposition", "attachment; filename=\"report.txt\"");
    server.route("/cd", named);
    server.route("/whole.bin", [](const Request& r) { return Reply::ranged(r, "0123456789"); });
    const QString host = server.url().chopped(1); // "http://127.0.0.1:PORT"
    const auto url = [&server](const char* path) { return server.url(QString::fromUtf8(path)); };
    const std::string hostFolder = host.mid(7).toStdString(); // "127.0.0.1:PORT"
    const QByteArray list = url("/a.txt").toUtf8() + "\nd1/f.txt\n";
    server.route("/list.txt", Reply::text(list));

    struct Case {
        const char* name;
        QStringList arguments;
        Files before; // in the folder at the start
        int exitCode;
        Files after;    // every file in the folder at the end
        QByteArray out; // standard output, when it carries the download
    };
    // clang-format off
    const Case cases[] = {
        {"last segment without a dot",  {url("/plain/File1")},                         {},                          0, {{"File1", "page /plain/File1"}}, {}},
        {"bare host",                   {"-q", host},                                   {},                          0, {{"index.html", "page /"}}, {}},
        {"folder address",              {url("/dir/")},                                 {},                          0, {{"index.html", "page /dir/"}}, {}},
        {"query kept in the name",      {url("/a.cgi?x=1")},                            {},                          0, {{"a.cgi?x=1", "page /a.cgi?x=1"}}, {}},
        {"escapes decoded",             {url("/a%20b.txt")},                            {},                          0, {{"a b.txt", "page /a%20b.txt"}}, {}},
        {"windows names",               {"--restrict-file-names=windows", url("/a.cgi?x=1")}, {},                    0, {{"a.cgi@x=1", "page /a.cgi?x=1"}}, {}},
        {"default page",                {"--default-page=home.html", url("/dir/")},     {},                          0, {{"home.html", "page /dir/"}}, {}},
        {"disposition off by default",  {url("/cd")},                                   {},                          0, {{"cd", "named by the server"}}, {}},
        {"disposition asked for",       {"--content-disposition", url("/cd")},          {},                          0, {{"report.txt", "named by the server"}}, {}},
        {"-O names the file",           {"-O", "out.txt", url("/x.txt")},               {},                          0, {{"out.txt", "page /x.txt"}}, {}},
        {"-O takes several in a row",   {"-O", "all", url("/a"), url("/b")},            {{"all", "old"}},            0, {{"all", "page /apage /b"}}, {}},
        {"-O after a failed address",   {"-O", "all", url("/missing.bin"), url("/b")},  {},                          8, {{"all", "page /b"}}, {}},
        {"-O - takes several",          {"-qO-", url("/a"), url("/b")},                 {},                          0, {}, "page /apage /b"},
        {"bundled -qO- to stdout",      {"-qO-", url("/x.txt")},                        {},                          0, {}, "page /x.txt"},
        {"-P makes the folder",         {"-P", "sub/deeper", url("/x.txt")},            {},                          0, {{"sub/deeper/x.txt", "page /x.txt"}}, {}},
        {"taken name gets .1",          {url("/x.txt")},                                {{"x.txt", "mine"}},         0, {{"x.txt", "mine"}, {"x.txt.1", "page /x.txt"}}, {}},
        {"-x mirrors the folders",      {"-x", url("/d1/d2/f.txt")},                    {},                          0, {{hostFolder + "/d1/d2/f.txt", "page /d1/d2/f.txt"}}, {}},
        {"-x -nH --cut-dirs=1",         {"-x", "-nH", "--cut-dirs=1", url("/d1/d2/f.txt")}, {},                      0, {{"d2/f.txt", "page /d1/d2/f.txt"}}, {}},
        {"protocol folder",             {"-x", "--protocol-directories", url("/a.txt")}, {},                         0, {{"http/" + hostFolder + "/a.txt", "page /a.txt"}}, {}},
        {"-nd wins over -x",            {"-x", "-nd", url("/d1/f.txt")},                {},                          0, {{"f.txt", "page /d1/f.txt"}}, {}},
        {"name from the address asked", {url("/go")},                                   {},                          0, {{"go", "page /target.txt"}}, {}},
        {"--trust-server-names",        {"--trust-server-names", url("/go")},           {},                          0, {{"target.txt", "page /target.txt"}}, {}},
        {"-E adds .html",               {"-E", url("/page")},                           {},                          0, {{"page.html", "<p>html</p>"}}, {}},
        {"-E adds .css",                {"-E", url("/style")},                          {},                          0, {{"style.css", "p {}"}}, {}},
        {"without -E",                  {url("/page")},                                 {},                          0, {{"page", "<p>html</p>"}}, {}},
        {"-i list at an address",       {"-i", url("/list.txt")},                       {},                          0, {{"list.txt", list.toStdString()}, {"a.txt", "page /a.txt"}, {"f.txt", "page /d1/f.txt"}}, {}},
        {"-i missing list",             {"-i", url("/missing.bin")},                    {},                          8, {}, {}},
        {"-nc keeps the file",          {"-nc", url("/x.txt")},                         {{"x.txt", "mine"}},         0, {{"x.txt", "mine"}}, {}},
        {"-c completes a prefix",       {"-c", url("/whole.bin")},                      {{"whole.bin", "01234"}},    0, {{"whole.bin", "0123456789"}}, {}},
        {"404 leaves no file",          {url("/missing.bin")},                          {},                          8, {}, {}},
        {"redirect loop",               {url("/loop")},                                 {},                          8, {}, {}},
        {"no scheme",                   {"/foo/bar"},                                   {},                          1, {}, {}},
        {"bad port",                    {"http://127.0.0.1:99999/x"},                   {},                          1, {}, {}},
        {"missing URL",                 {"-q"},                                         {},                          1, {}, {}},
        {"unknown option",              {"--bogus", url("/x.txt")},                     {},                          2, {}, {}},
        {"-e command",                  {"-e", "content_disposition = on", url("/cd")},  {},                          0, {{"report.txt", "named by the server"}}, {}},
        {"504 tried, then 4",           {"-t", "2", "--waitretry=0", url("/gateway")},  {},                          4, {}, {}},
        {"404 not tried again",         {"-t", "3", "--waitretry=0", url("/missing.bin")}, {},                       8, {}, {}},
        {"-e recursion-only command",   {"-e", "robots=off", url("/x.txt")},            {},                          0, {{"x.txt", "page /x.txt"}}, {}},
        {"-e unknown command",          {"-e", "bogus = 1", url("/x.txt")},             {},                          2, {}, {}},
        {"--config missing",            {"--config=no-such-rc", url("/x.txt")},         {},                          2, {}, {}},
        {"-o log file, quiet",          {"-q", "-o", "log.txt", "-O", "-", url("/x.txt")}, {},                          0, {{"log.txt", ""}}, "page /x.txt"},
        {"diagnostic options accepted", {"-d", "-v", "-nv", "-S", "--no-config", url("/x.txt")}, {},                 0, {{"x.txt", "page /x.txt"}}, {}},
    };
    // clang-format on
    const QString wget = QStringLiteral("/usr/bin/wget");
    const bool haveWget = QFileInfo(wget).isExecutable();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir ours;
        writeFiles(ours.path(), c.before);
        const GetRun run = runGet(c.arguments, ours.path());
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.constData();
        EXPECT_EQ(filesIn(ours.path()), c.after);
        if (!c.out.isEmpty()) {
            EXPECT_EQ(run.out, c.out);
        }
        if (!haveWget)
            continue;
        QTemporaryDir theirs;
        writeFiles(theirs.path(), c.before);
        const GetRun reference = runProgram(wget, c.arguments, theirs.path());
        EXPECT_EQ(run.exitCode, reference.exitCode) << "wget: " << reference.err.constData();
        EXPECT_EQ(filesIn(ours.path()), filesIn(theirs.path())) << "as wget leaves them";
        EXPECT_EQ(run.out, reference.out);
    }
}

// Standard error with what differs from run to run made alike: times of day,
// rates and the figures at the ends of the dotted lines.
std::string comparable(const QByteArray& err)
{
    QString text = QString::fromUtf8(err);
    // clang-format off
    const std::pair<const char*, const char*> rules[] = {
        {R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)", "TIME"},
        {R"(\([\d.]+ [KMG]?B/s\))",                 "(RATE)"},
        {R"( +[\d.]+[ KMG][= ]\S+$)",                ""},
        {R"(^(korvalink-get|wget): )",               "PROGRAM: "},
        {R"(time: \S+|in \S+ \(RATE\))",             "TIME"},
    };
    // clang-format on
    for (const auto& [pattern, replacement] : rules)
        text.replace(
            QRegularExpression(QString::fromLatin1(pattern), QRegularExpression::MultilineOption),
            QString::fromLatin1(replacement));
    return text.toStdString();
}

// The messages on standard error, line for line as wget prints them, for the
// verbose report, -nv, -q and -S, errors included.
TEST(WgetParity, MessagesAsWgetPrintsThem)
{
    const QString wget = QStringLiteral("/usr/bin/wget");
    if (!QFileInfo(wget).isExecutable())
        GTEST_SKIP() << "wget is not installed";
    HttpTestServer server;
    routeCommonPages(server);
    const std::string big(120000, 'b');
    server.route("/big.bin",
                 Reply::text(QByteArray::fromStdString(big), "application/octet-stream"));
    const auto url = [&server](const char* path) { return server.url(QString::fromUtf8(path)); };

    struct Case {
        const char* name;
        QStringList arguments;
    };
    // clang-format off
    const Case cases[] = {
        {"saved",                  {url("/x.txt")}},
        {"saved, -nv",             {"-nv", url("/x.txt")}},
        {"dots of a bigger file",  {url("/big.bin")}},
        {"to standard output",     {"-O", "-", url("/x.txt")}},
        {"two in a row",           {url("/a.txt"), url("/b.txt")}},
        {"headers with -S",        {"-S", url("/x.txt")}},
        {"headers with -S -nv",    {"-S", "-nv", url("/x.txt")}},
        {"redirect",               {url("/go")}},
        {"404",                    {url("/missing.bin")}},
        {"404, -nv",               {"-nv", url("/missing.bin")}},
        {"404, -q",                {"-q", url("/missing.bin")}},
        {"refused",                {"http://127.0.0.1:1/x"}},
        {"refused, -nv",           {"-nv", "http://127.0.0.1:1/x"}},
        {"no scheme",              {"/foo/bar"}},
        {"-e after -q",            {"-q", "-e", "quiet=off", "-nv", url("/x.txt")}},
        {"-e with a bad value",    {"-e", "quiet=maybe", url("/x.txt")}},
        {"504 tried again",        {"-t", "2", "--waitretry=0", url("/gateway")}},
        {"504, one try",           {"-t", "1", url("/gateway")}},
        {"refused, tried again",   {"-t", "2", "--waitretry=0", "--retry-connrefused", "http://127.0.0.1:1/x"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir ours;
        QTemporaryDir theirs;
        const GetRun run = runGet(c.arguments, ours.path());
        const GetRun reference = runProgram(wget, c.arguments, theirs.path());
        EXPECT_EQ(comparable(run.err), comparable(reference.err));
    }
}

} // namespace
} // namespace korva::test
