// korvalink-get in wget's place: each scenario runs korvalink-get and, where
// Debian's wget is installed, wget too, in folders that start alike; both must
// leave the same files with the same bytes and end with the same status.
#include "challengeserver.h"
#include "ftpserver.h"
#include "getprocess.h"
#include "hstsfile.h"
#include "httptestserver.h"
#include "tinyproxyserver.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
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
    server.route("/nowhere", [](const Request&) {
        Reply reply = Reply::text("");
        reply.status = 302;
        return reply;
    });
    server.route("/to-foo", Reply::redirect(302, "foo://h/\x1b"
                                                 "z"));
    server.route("/gateway", [](const Request&) {
        Reply reply = Reply::text("later");
        reply.status = 504;
        return reply;
    });
}

// Pages that show what a request carried: cookies, Referer, credentials and
// the encodings it accepts.
void routeHttpExtras(HttpTestServer& server)
{
    server.route("/set-cookie", [](const Request&) {
        Reply reply = Reply::text("set");
        reply.addHeader("Set-Cookie", "sess=abc; Path=/");
        reply.addHeader("Set-Cookie", "keep=1; Path=/; Expires=Wed, 01 Jan 2031 00:00:00 GMT");
        return reply;
    });
    server.route("/echo-cookie",
                 [](const Request& r) { return Reply::text("cookie: " + r.header("Cookie")); });
    server.route("/echo-referer",
                 [](const Request& r) { return Reply::text("referer: " + r.header("Referer")); });
    // Answers who the credentials name; a challenge without them.
    server.route("/basic", [](const Request& r) {
        const QByteArray given = r.header("Authorization");
        if (!given.startsWith("Basic ")) {
            Reply reply = Reply::text("who?");
            reply.status = 401;
            reply.addHeader("WWW-Authenticate", "Basic realm=\"korva\"");
            return reply;
        }
        return Reply::text("hello " + QByteArray::fromBase64(given.mid(6)));
    });
    // A challenge without a body, whatever the credentials.
    server.route("/refused", [](const Request&) {
        Reply reply = Reply::text("");
        reply.status = 401;
        reply.addHeader("WWW-Authenticate", "Basic realm=\"korva\"");
        return reply;
    });
    // Refused without credentials, and never a challenge.
    server.route("/unchallenged", [](const Request& r) {
        Reply reply = Reply::text("sent " + r.header("Authorization"));
        if (r.header("Authorization").isEmpty())
            reply.status = 403;
        return reply;
    });
    server.route("/gz", [](const Request& r) {
        if (!r.header("Accept-Encoding").contains("gzip"))
            return Reply::text("plain, asked for " + r.header("Accept-Encoding"));
        Reply reply = Reply::text(QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xab\xca\x2c"
                                             "\x28\x48\x4d\xe1\x02\x00\xac\x00\x3a\xc7\x07\x00"
                                             "\x00\x00",
                                             27));
        reply.addHeader("Content-Encoding", "gzip");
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
    routeHttpExtras(server);
    const QString host = server.url().chopped(1); // "http://127.0.0.1:PORT"
    const auto url = [&server](const char* path) { return server.url(QString::fromUtf8(path)); };
    const std::string hostFolder = host.mid(7).toStdString(); // "127.0.0.1:PORT"
    const std::string cookieLine = hostFolder + "\tFALSE\t/\tFALSE\t0\tfrom\tfile\n";
    const std::string savedHead = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"
                                  "Content-Length: 9\r\n\r\nreferer: ";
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
        {"host with a blank",           {"http://bad host/x.bin", url("/x.txt")},       {},                          4, {{"x.txt", "page /x.txt"}}, {}},
        {"redirect to another scheme",  {url("/to-foo")},                               {},                          1, {}, {}},
        {"missing URL",                 {"-q"},                                         {},                          1, {}, {}},
        {"unknown option",              {"--bogus", url("/x.txt")},                     {},                          2, {}, {}},
        {"-e command",                  {"-e", "content_disposition = on", url("/cd")},  {},                          0, {{"report.txt", "named by the server"}}, {}},
        {"--spider saves nothing",      {"--spider", url("/x.txt")},                    {},                          0, {}, {}},
        {"--spider on a 404",           {"--spider", url("/missing.bin")},              {},                          8, {}, {}},
        {"--max-redirect=0",            {"--max-redirect=0", url("/go")},               {},                          8, {}, {}},
        {"504 tried, then 4",           {"-t", "2", "--waitretry=0", url("/gateway")},  {},                          4, {}, {}},
        {"404 not tried again",         {"-t", "3", "--waitretry=0", url("/missing.bin")}, {},                       8, {}, {}},
        {"-e recursion-only command",   {"-e", "robots=off", url("/x.txt")},            {},                          0, {{"x.txt", "page /x.txt"}}, {}},
        {"-e unknown command",          {"-e", "bogus = 1", url("/x.txt")},             {},                          2, {}, {}},
        {"--config missing",            {"--config=no-such-rc", url("/x.txt")},         {},                          2, {}, {}},
        {"-o log file, quiet",          {"-q", "-o", "log.txt", "-O", "-", url("/x.txt")}, {},                          0, {{"log.txt", ""}}, "page /x.txt"},
        {"diagnostic options accepted", {"-d", "-v", "-nv", "-S", "--no-config", url("/x.txt")}, {},                 0, {{"x.txt", "page /x.txt"}}, {}},
        {"cookie kept for the next",    {url("/set-cookie"), url("/echo-cookie")},      {},                          0, {{"set-cookie", "set"}, {"echo-cookie", "cookie: keep=1; sess=abc"}}, {}},
        {"--no-cookies",                {"--no-cookies", url("/set-cookie"), url("/echo-cookie")}, {},               0, {{"set-cookie", "set"}, {"echo-cookie", "cookie: "}}, {}},
        {"--load-cookies",              {"--load-cookies=in.txt", url("/echo-cookie")}, {{"in.txt", cookieLine}},    0, {{"in.txt", cookieLine}, {"echo-cookie", "cookie: from=file"}}, {}},
        {"--load-cookies missing",      {"--load-cookies=none.txt", url("/echo-cookie")}, {},                        0, {{"echo-cookie", "cookie: "}}, {}},
        {"--referer",                   {"--referer=http://from.example/", url("/echo-referer")}, {},                0, {{"echo-referer", "referer: http://from.example/"}}, {}},
        {"--save-headers",              {"--save-headers", url("/echo-referer")},       {},                          0, {{"echo-referer", savedHead}}, {}},
        {"--save-headers, error",       {"--save-headers", url("/missing.bin")},        {},                          8, {}, {}},
        {"challenge answered",          {"--user=u", "--password=p", url("/basic")},    {},                          0, {{"basic", "hello u:p"}}, {}},
        {"--http-user before --user",   {"--user=u", "--password=p", "--http-user=h", "--http-password=q", url("/basic")}, {}, 0, {{"basic", "hello h:q"}}, {}},
        {"user without password",       {"--user=u", url("/basic")},                    {},                          6, {}, {}},
        {"no challenge, no credentials", {"--user=u", "--password=p", url("/unchallenged")}, {},                     8, {}, {}},
        {"--auth-no-challenge",         {"--auth-no-challenge", "--user=u", "--password=p", url("/unchallenged")}, {}, 0, {{"unchallenged", "sent Basic dTpw"}}, {}},
        {"--compression=gzip",          {"--compression=gzip", url("/gz")},             {},                          0, {{"gz", "zipped\n"}}, {}},
        {"--compression=auto",          {"--compression=auto", url("/gz")},             {},                          0, {{"gz", "zipped\n"}}, {}},
        {"compression none by default", {url("/gz")},                                   {},                          0, {{"gz", "plain, asked for identity"}}, {}},
        {"--compression refused",       {"--compression=br", url("/gz")},               {},                          2, {}, {}},
        {"--start-pos asks for a part", {"--start-pos=3", url("/whole.bin")},           {},                          0, {{"whole.bin", "3456789"}}, {}},
        {"--start-pos, ranges ignored", {"--start-pos=3", url("/x.txt")},               {},                          0, {{"x.txt", "e /x.txt"}}, {}},
        {"--start-pos past the end",    {"--start-pos=20", url("/whole.bin")},          {},                          0, {}, {}},
        {"--start-pos wins over -c",    {"-c", "--start-pos=5", url("/whole.bin")},     {{"whole.bin", "01"}},       0, {{"whole.bin", "01"}, {"whole.bin.1", "56789"}}, {}},
        {"--start-pos=0 wins over -c",  {"-c", "--start-pos=0", url("/whole.bin")},     {{"whole.bin", "01"}},       0, {{"whole.bin", "01"}, {"whole.bin.1", "0123456789"}}, {}},
        {"--start-pos into -O",         {"--start-pos=3", "-O", "part", url("/whole.bin")}, {},                      0, {{"part", "3456789"}}, {}},
        {"--start-pos refused",         {"--start-pos=-1", url("/whole.bin")},          {},                          2, {}, {}},
        {"--content-on-error",          {"--content-on-error", url("/missing.bin")},    {},                          8, {{"missing.bin", "no such file"}}, {}},
        {"error body beside a file",    {"--content-on-error", url("/missing.bin")},    {{"missing.bin", "mine"}},   8, {{"missing.bin", "mine"}, {"missing.bin.1", "no such file"}}, {}},
        {"refused, no body, no file",   {"--content-on-error", url("/refused")},        {},                          6, {}, {}},
        {"refused with credentials",    {"--content-on-error", "--user=u", "--password=p", url("/refused")}, {},     6, {}, {}},
        {"error body of a 504, kept",   {"-t", "2", "--content-on-error", url("/gateway")}, {},                      8, {{"gateway", "later"}}, {}},
        {"UTF-8 address",               {url("/café.txt")},                             {},                          0, {{"café.txt", "page /caf%C3%A9.txt"}}, {}},
        {"--local-encoding",            {"--local-encoding=ISO-8859-1", url("/café.txt")}, {},                       0, {{"café.txt", "page /caf%C3%83%C2%A9.txt"}}, {}},
        {"--remote-encoding",           {"--remote-encoding=ISO-8859-1", url("/café.txt")}, {},                      0, {{"cafÃ©.txt", "page /caf%C3%A9.txt"}}, {}},
        {"-i list in KOI8-R",           {"-e", "local_encoding=KOI8-R", "--remote-encoding=KOI8-R", "-i", "list"}, {{"list", host.toStdString() + "/\xd0\xd2\xc9.txt\n"}}, 0, {{"list", host.toStdString() + "/\xd0\xd2\xc9.txt\n"}, {"при.txt", "page /%D0%BF%D1%80%D0%B8.txt"}}, {}},
        {"--no-iri still names",        {"--no-iri", "--remote-encoding=ISO-8859-1", url("/café.txt")}, {},          0, {{"cafÃ©.txt", "page /caf%C3%A9.txt"}}, {}},
        {"unknown encoding",            {"--local-encoding=NOPE", url("/café.txt")},    {},                          0, {{"café.txt", "page /caf%C3%A9.txt"}}, {}},
        {"host in ACE form",            {"-e", "http_proxy=" + host.mid(7), "http://bücher.example/x.txt"}, {},      0, {{"x.txt", "page http://xn--bcher-kva.example/x.txt"}}, {}},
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

// --save-cookies: the cookies loaded and set in the run, session ones only
// when kept, in the lines wget writes (the comment naming the program and the
// time aside).
TEST(WgetParity, SavedCookiesAsWgetWritesThem)
{
    const QString wget = QStringLiteral("/usr/bin/wget");
    if (!QFileInfo(wget).isExecutable())
        GTEST_SKIP() << "wget is not installed";
    HttpTestServer server;
    routeHttpExtras(server);
    const QByteArray loaded = "127.0.0.1\tFALSE\t/\tFALSE\t1924992000\tolder\to\n"
                              "127.0.0.1\tFALSE\t/\tFALSE\t1600000000\texpired\tx\n";
    const auto saved = [](const QString& folder) {
        QFile file(folder + "/out.txt");
        if (!file.open(QIODevice::ReadOnly))
            return std::string("(none)");
        return QString::fromUtf8(file.readAll())
            .remove(QRegularExpression(QStringLiteral("# Generated by [^\n]*\n")))
            .toStdString();
    };
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "--keep-session-cookies" : "session cookies dropped");
        QStringList arguments = {"-q", "--load-cookies=in.txt", "--save-cookies=out.txt",
                                 server.url("/set-cookie")};
        if (keep)
            arguments.prepend("--keep-session-cookies");
        QTemporaryDir ours, theirs;
        for (const QTemporaryDir* dir : {&ours, &theirs})
            writeFiles(dir->path(), {{"in.txt", loaded.toStdString()}});
        EXPECT_EQ(runGet(arguments, ours.path()).exitCode, 0);
        EXPECT_EQ(runProgram(wget, arguments, theirs.path()).exitCode, 0);
        EXPECT_EQ(saved(ours.path()), saved(theirs.path()));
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
    // The same address with a password, which wget shows as "*password*".
    const auto withPassword = [&url](const char* path) {
        return url(path).replace("http://", "http://u:secret@");
    };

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
        {"spider",                 {"--spider", url("/x.txt")}},
        {"spider, -nv",            {"-nv", "--spider", url("/x.txt")}},
        {"spider on a 404",        {"--spider", url("/missing.bin")}},
        {"spider on a 404, -nv",   {"-nv", "--spider", withPassword("/missing.bin")}},
        {"spider on a 404, -q",    {"-q", "--spider", url("/missing.bin")}},
        {"redirect limit",         {"--max-redirect=0", url("/go")}},
        {"504 tried again",        {"-t", "2", "--waitretry=0", url("/gateway")}},
        {"504, one try",           {"-t", "1", url("/gateway")}},
        {"refused, tried again",   {"-t", "2", "--waitretry=0", "--retry-connrefused", "http://127.0.0.1:1/x"}},
        {"error body kept",        {"--content-on-error", url("/missing.bin")}},
        {"error body kept, -nv",   {"-nv", "--content-on-error", url("/missing.bin")}},
        {"start position ignored", {"--start-pos=3", url("/x.txt")}},
        {"password in the address",          {withPassword("/x.txt")}},
        {"password in the address, redirect", {withPassword("/go")}},
        {"password in the address, 404",      {withPassword("/missing.bin")}},
        {"password in the address, 404, -nv", {"-nv", withPassword("/missing.bin")}},
        {"password in the address, refused",  {"http://u:secret@127.0.0.1:1/x"}},
        {"host with a blank",                 {"http://u:secret@bad host/x.bin"}},
        {"host with a blank, -nv",            {"-nv", "http://bad host/x.bin"}},
        {"redirect to another scheme",        {url("/to-foo")}},
        {"redirect without location",         {url("/nowhere")}},
        {"redirect without location, -nv",    {"-nv", url("/nowhere")}},
        {"redirect to another scheme, -nv",   {"-nv", url("/to-foo")}},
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

// -N against a server that ignores If-Modified-Since and answers 200: the
// local file ("mine", of 2021) is kept when the answer is no newer and of its
// length or none, with wget's lines, and its body is not read (the body of the
// answer without a length never comes); otherwise the answer replaces it.
TEST(WgetParity, TimestampingWhenTheServerIgnoresIfModifiedSince)
{
    HttpTestServer server;
    const auto answer = [](const char* lastModified, int length) {
        Reply reply = Reply::text("fresh");
        if (*lastModified)
            reply.addHeader("Last-Modified", lastModified);
        if (length < 0) {
            reply.omitContentLength = true;
            reply.stallAfterHeaders = true;
        } else {
            reply.body = QByteArray("fresh!").left(length);
        }
        return reply;
    };
    const char* older = "Wed, 01 Jan 2020 00:00:00 GMT";
    const char* sameSecond = "Fri, 01 Jan 2021 00:00:00 GMT";
    const char* newer = "Tue, 01 Jan 2030 00:00:00 GMT";
    const Files mine = {{"f", "mine"}};
    struct Case {
        const char* name;
        Reply reply;
        QStringList options;
        Files after;
        bool kept;     // wget's two lines are printed
        bool messages; // standard error as wget's
    };
    // clang-format off
    const Case cases[] = {
        {"older, same length",       answer(older, 4),      {},      mine,            true,  true},
        {"same second, same length", answer(sameSecond, 4), {},      mine,            true,  true},
        {"older, no length",         answer(older, -1),     {},      mine,            true,  true},
        {"older, -nv says nothing",  answer(older, 4),      {"-nv"}, mine,            false, true},
        {"older, another length",    answer(older, 5),      {},      {{"f", "fresh"}}, false, true},
        {"newer, same length",       answer(newer, 4),      {},      {{"f", "fres"}}, false, true},
        // wget asks with HEAD first and says more; the same file stays
        {"no If-Modified-Since, older", answer(older, 4), {"--no-if-modified-since"}, mine,      false, false},
        {"no If-Modified-Since, newer", answer(newer, 4), {"--no-if-modified-since"}, {{"f", "fres"}}, false, false},
        // wget adds a line of its own here
        {"no Last-Modified",         answer("", 4),         {},      {{"f", "fres"}}, false, false},
    };
    // clang-format on
    const QString wget = QStringLiteral("/usr/bin/wget");
    const bool haveWget = QFileInfo(wget).isExecutable();
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("/%1/f").arg(++row);
        server.route(path, c.reply);
        const QStringList arguments = c.options + QStringList{"-N", "-T", "20", server.url(path)};
        const auto run = [&](const QString& program, const QString& folder) {
            writeFiles(folder, mine);
            QFile local(folder + "/f");
            local.open(QIODevice::ReadWrite);
            local.setFileTime(QDateTime(QDate(2021, 1, 1), QTime(0, 0), Qt::UTC),
                              QFileDevice::FileModificationTime);
            local.close();
            return runProgram(program, arguments, folder);
        };
        QTemporaryDir ours;
        const GetRun got = run(KORVA_GET_BINARY, ours.path());
        EXPECT_EQ(got.exitCode, 0) << got.err.constData();
        EXPECT_EQ(filesIn(ours.path()), c.after);
        EXPECT_EQ(got.err.contains("Server ignored If-Modified-Since header for file \xe2\x80\x98"
                                   "f\xe2\x80\x99.\nYou might want to add "
                                   "--no-if-modified-since option.\n\n"),
                  c.kept)
            << got.err.constData();
        if (!haveWget)
            continue;
        QTemporaryDir theirs;
        const GetRun reference = run(wget, theirs.path());
        EXPECT_EQ(got.exitCode, reference.exitCode) << "wget: " << reference.err.constData();
        EXPECT_EQ(filesIn(ours.path()), filesIn(theirs.path())) << "as wget leaves them";
        if (c.messages) {
            EXPECT_EQ(comparable(got.err), comparable(reference.err));
        }
    }
}

// --password without a user name takes the login that ~/.netrc has for the
// host, and the password there too when it has one, as wget does; a
// "default" entry is not read for HTTP.
TEST(WgetParity, PasswordAloneTakesTheLoginFromNetrc)
{
    HttpTestServer server;
    routeHttpExtras(server);
    const QString basic = server.url("/basic");
    struct Case {
        const char* name;
        QByteArray netrc;
        QStringList options;
        int exitCode;
        Files after;
    };
    // clang-format off
    const Case cases[] = {
        {"login in .netrc",           "machine 127.0.0.1 login bob\n",              {"--password=pw"},      0, {{"basic", "hello bob:pw"}}},
        {"login and password there",  "machine 127.0.0.1 login bob password np\n",  {"--password=pw"},      0, {{"basic", "hello bob:np"}}},
        {"--http-password alone",     "machine 127.0.0.1 login bob\n",              {"--http-password=pw"}, 0, {{"basic", "hello bob:pw"}}},
        {"another host's entry",      "machine 127.0.0.2 login bob\n",              {"--password=pw"},      6, {}},
        {"a default entry",           "default login bob\n",                        {"--password=pw"},      6, {}},
        {"--no-netrc",                "machine 127.0.0.1 login bob\n",              {"--no-netrc", "--password=pw"}, 6, {}},
    };
    // clang-format on
    const QString wget = QStringLiteral("/usr/bin/wget");
    const bool haveWget = QFileInfo(wget).isExecutable();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        writeFiles(home.path(), {{".netrc", c.netrc.toStdString()}});
        QFile::setPermissions(home.filePath(".netrc"), QFile::ReadOwner | QFile::WriteOwner);
        const QMap<QString, QString> environment = {{"HOME", home.path()}};
        const QStringList arguments = c.options + QStringList{basic};
        QTemporaryDir ours;
        const GetRun run = runProgram(KORVA_GET_BINARY, arguments, ours.path(), 60000, environment);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.constData();
        EXPECT_EQ(filesIn(ours.path()), c.after);
        if (!haveWget)
            continue;
        QTemporaryDir theirs;
        const GetRun reference = runProgram(wget, arguments, theirs.path(), 60000, environment);
        EXPECT_EQ(run.exitCode, reference.exitCode) << "wget: " << reference.err.constData();
        EXPECT_EQ(filesIn(ours.path()), filesIn(theirs.path())) << "as wget leaves them";
    }
}

// The folder commands an FTP server saw, in order.
QStringList folderCommands(const FtpServer& server)
{
    return server.commands().filter(QRegularExpression(QStringLiteral("^(CWD|RETR) ")));
}

// FTP enters the file's folder with one CWD of its path ("//dir" is the
// absolute "/dir"), as wget does; a server that lets no folder be entered is
// asked for the file by its whole path. wget starts a relative path from the
// folder PWD names ("CWD /a/b"); libcurl leaves it relative ("CWD a/b"), the
// same folder.
TEST(WgetParity, FtpEntersTheFolderWithOneCwd)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath("dir"));
    ASSERT_TRUE(QDir(root.path()).mkpath("a/b"));
    writeFiles(root.path(), {{"dir/f", "in dir"}, {"a/b/f", "in a/b"}, {"f", "at the top"}});
    FtpServer plain(root.path());
    FtpServer noFolders(root.path(), FtpServer::Passive::Offered, FtpServer::Folders::Refused);
    struct Case {
        const char* name;
        const FtpServer& server;
        QString path;
        QStringList ours;
        QStringList wgets;
        int exitCode;
        Files after;
    };
    // clang-format off
    const Case cases[] = {
        {"absolute folder",   plain,     "//dir/f", {"CWD /dir", "RETR f"},  {"CWD /dir", "RETR f"},  0, {{"f", "in dir"}}},
        {"relative folders",  plain,     "/a/b/f",  {"CWD a/b", "RETR f"},   {"CWD /a/b", "RETR f"},  0, {{"f", "in a/b"}}},
        {"no folder",         plain,     "/f",      {"RETR f"},              {"RETR f"},              0, {{"f", "at the top"}}},
        {"folders refused",   noFolders, "/a/b/f",  {"CWD a/b", "RETR a/b/f"}, {"CWD /a/b"},          0, {{"f", "in a/b"}}},
    };
    // clang-format on
    const QString wget = QStringLiteral("/usr/bin/wget");
    const bool haveWget = QFileInfo(wget).isExecutable();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString address =
            QStringLiteral("ftp://127.0.0.1:%1%2").arg(c.server.port()).arg(c.path);
        const qsizetype seen = folderCommands(c.server).size();
        QTemporaryDir ours;
        const GetRun run = runGet({address}, ours.path());
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.constData();
        EXPECT_EQ(filesIn(ours.path()), c.after);
        EXPECT_EQ(folderCommands(c.server).mid(seen), c.ours);
        if (!haveWget)
            continue;
        const qsizetype before = folderCommands(c.server).size();
        QTemporaryDir theirs;
        const GetRun reference = runProgram(wget, {address}, theirs.path());
        EXPECT_EQ(folderCommands(c.server).mid(before), c.wgets);
        // wget gives up where no folder can be entered.
        if (&c.server == &plain) {
            EXPECT_EQ(run.exitCode, reference.exitCode) << "wget: " << reference.err.constData();
            EXPECT_EQ(filesIn(ours.path()), filesIn(theirs.path())) << "as wget leaves them";
        }
    }
}

// The feature words of a --version text: those between its first and its
// second empty line.
QStringList featureWordsOf(const QByteArray& version)
{
    const QStringList blocks = QString::fromUtf8(version).split(QStringLiteral("\n\n"));
    return blocks.value(1).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// --version names wget's features in wget's order and layout, each marked by
// what this build has (on Debian: libcurl with OpenSSL, IPv6, NTLM and
// libpsl; no c-ares, no translations).
TEST(WgetParity, VersionListsWgetsFeatures)
{
    QTemporaryDir dir;
    const GetRun run = runGet({"--version"}, dir.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains("\n\n-cares +digest -gpgme +https +ipv6 +iri +large-file "
                                 "-metalink -nls \n+ntlm -opie +psl +ssl/openssl \n\n"))
        << run.out.constData();
    const QString wget = QStringLiteral("/usr/bin/wget");
    if (!QFileInfo(wget).isExecutable())
        return;
    const auto names = [](QStringList words) {
        for (QString& word : words)
            word = word.mid(1).section(QLatin1Char('/'), 0, 0);
        return words;
    };
    const GetRun reference = runProgram(wget, {"--version"}, dir.path());
    EXPECT_EQ(names(featureWordsOf(run.out)), names(featureWordsOf(reference.out)));
}

// Answers that would keep a reader waiting: a 401 without a length on a
// connection the server keeps open, to credentials right and wrong, and a
// server that falls silent mid-body. Both programs end within a second of
// what they are asked to wait, with the same status and wget's lines.
TEST(WgetParity, NoWaitForWhatNeverComes)
{
    const QString wget = QStringLiteral("/usr/bin/wget");
    const bool haveWget = QFileInfo(wget).isExecutable();
    HttpTestServer silent;
    Reply stall = Reply::text(QByteArray(1000, 's'));
    stall.stallAfterBytes = 100;
    silent.route("/stall", stall);
    Reply nothing;
    nothing.noResponse = true;
    silent.route("/nothing", nothing);
    const QString stalled = silent.url("/stall");
    const QString headRead = QStringLiteral("Connecting to 127.0.0.1:%1... connected.\nHTTP "
                                            "request sent, awaiting response... Read error "
                                            "(Connection timed out) in headers.\nGiving up.")
                                 .arg(silent.port());
    const Offer basic{.basic = true, .digest = false, .noLength = true};
    const Offer digest{.noLength = true};
    const QString failed = QStringLiteral("Username/Password Authentication Failed.");
    const QString readError =
        QStringLiteral("Read error at byte 100/1000 (Connection timed out). Giving up.");
    struct Case {
        const char* name;
        Offer offer; // of the challenging server, when the address is its
        QStringList arguments;
        int exitCode;
        QString line; // a line of the messages
        int maxMs;    // the longest the run may take
        int requests; // what korvalink-get asks the challenging server; 0: not counted
    };
    // clang-format off
    const Case cases[] = {
        {"Basic",                     basic,  {"--user=korva", "--password=pa55"}, 0, {},     3000, 2},
        {"Basic refused",             basic,  {"--user=korva", "--password=nope"}, 6, failed, 3000, 2},
        {"Digest",                    digest, {"--user=korva", "--password=pa55"}, 0, {},     3000, 2},
        {"Digest refused",            digest, {"--user=korva", "--password=nope"}, 6, failed, 3000, 2},
        {"nonce bound to its connection", {.noLength = true, .nonceBound = true}, {"--user=korva", "--password=pa55"}, 6, failed, 3000, 2},
        {"one header, two schemes",   {.basic = true, .oneHeader = true}, {"--user=korva", "--password=pa55"}, 0, {}, 3000, 2},
        {"--read-timeout=2",          {},     {"-t", "1", "--read-timeout=2", stalled}, 4, readError, 3500, 0},
        {"-T 2",                      {},     {"-t", "1", "-T", "2", stalled},         4, readError, 3500, 0},
        {"-T 2, no answer",           {},     {"-t", "1", "-T", "2", silent.url("/nothing")}, 4, headRead, 3500, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChallengeServer challenger(c.offer);
        QStringList arguments = c.arguments;
        if (c.requests > 0)
            arguments << "-O"
                      << "secret" << challenger.url();
        QStringList programs = {QString()};
        if (haveWget)
            programs << wget;
        for (const QString& program : programs) {
            SCOPED_TRACE(program.isEmpty() ? "korvalink-get" : "wget");
            challenger.server.clearRequests();
            QTemporaryDir folder;
            QElapsedTimer clock;
            clock.start();
            const GetRun run = program.isEmpty()
                                   ? runGet(arguments, folder.path(), 20000)
                                   : runProgram(program, arguments, folder.path(), 20000);
            EXPECT_LT(clock.elapsed(), c.maxMs);
            EXPECT_EQ(run.exitCode, c.exitCode) << run.err.constData();
            if (!c.line.isEmpty()) {
                EXPECT_TRUE(QString::fromUtf8(run.err).contains(c.line)) << run.err.constData();
            }
            if (c.exitCode == 0) {
                EXPECT_EQ(filesIn(folder.path()), (Files{{"secret", "inside"}}));
            }
            if (program.isEmpty() && c.requests > 0) {
                EXPECT_EQ(challenger.server.requests().size(), c.requests);
            }
            // Where Digest was offered, Basic never went out.
            for (const QByteArray& auth : challenger.authorizations())
                EXPECT_TRUE(!c.offer.digest || auth.startsWith("Digest ")) << auth.constData();
        }
    }
}

// A gzip body that does not inflate is a read error to wget, tried again as a
// broken connection is; its lines and status are wget's (korvalink-get's
// "Length" names no encoded size).
TEST(WgetParity, BodyThatDoesNotDecode)
{
    const QString wget = QStringLiteral("/usr/bin/wget");
    HttpTestServer server;
    Reply spoilt = Reply::text("\x1f\x8b\x08\x01garbagegarbagegarbage");
    spoilt.addHeader("Content-Encoding", "gzip");
    server.route("/spoilt", spoilt);
    const QStringList arguments = {"-t", "2", "--waitretry=0", "--compression=auto",
                                   server.url("/spoilt")};
    QStringList programs = {QString()};
    if (QFileInfo(wget).isExecutable())
        programs << wget;
    for (const QString& program : programs) {
        SCOPED_TRACE(program.isEmpty() ? "korvalink-get" : "wget");
        QTemporaryDir folder;
        const GetRun run = program.isEmpty() ? runGet(arguments, folder.path())
                                             : runProgram(program, arguments, folder.path());
        EXPECT_EQ(run.exitCode, 4);
        const QString err = QString::fromUtf8(run.err);
        for (const char* line : {") - Read error at byte 0 (Invalid argument).Retrying.\n",
                                 ") - Read error at byte 0 (Invalid argument).Giving up.\n"})
            EXPECT_TRUE(err.contains(QString::fromUtf8(line))) << line << "\n"
                                                               << run.err.constData();
    }
}

// Server text full of control characters and bytes that are not UTF-8, and
// failures of the file, the certificate and the answer: standard error line for
// line as wget prints it, each kind of text escaped as wget escapes it.
TEST(WgetParity, EscapesAndFailuresAsWget)
{
    const QString wget = QStringLiteral("/usr/bin/wget");
    if (!QFileInfo(wget).isExecutable())
        GTEST_SKIP() << "wget is not installed";
    HttpTestServer server;
    HttpTestServer wrongHost(TlsMode::WrongHost);
    HttpTestServer expired(TlsMode::Expired);
    HttpTestServer untrusted(TlsMode::Valid);
    for (HttpTestServer* tls : {&wrongHost, &expired, &untrusted})
        tls->route("*", echoTarget);
    server.route("*", echoTarget);
    Reply evil = Reply::text("evil\n");
    evil.reason = "O\x1b"
                  "K\a\xff\xc2\x85";
    evil.addHeader("X-Evil", "a\x1b]0;title\x07"
                             "b\tc\xff\xc2\x85 d\\e \xc3\xa9\x7f\x01\x0b\x0c");
    server.route("/evil", evil);
    Reply go = Reply::redirect(302, "/t\x1b(0r e\x07"
                                    "d\xff\xc2\x85\xc3\xa9\x7f.txt");
    go.reason = "Fo\x1b[31mund";
    server.route("/evil-go", go);
    Reply missing = Reply::text("gone");
    missing.status = 404;
    missing.reason = "No\x1b[2Jt\b F\tound\xff\xc2\x85\xc3\xa9\\x";
    server.route("/evil-404", missing);
    Reply bare;
    bare.rawResponse = "HTTP/1.1 404 \r\nContent-Length: 0\r\n\r\n";
    server.route("/bare-404", bare);
    server.route("/big.bin", Reply::text(QByteArray(300000, 'b'), "application/octet-stream"));
    Reply nothing;
    nothing.closeImmediately = true;
    server.route("/nothing", nothing);
    server.route(
        "/to-tls",
        Reply::redirect(
            302, QStringLiteral("https://localhost:%1/x.txt").arg(wrongHost.port()).toUtf8()));
    const QString ca = "--ca-certificate=" + HttpTestServer::caCertificatePath();
    const auto url = [&server](const char* path) { return server.url(QString::fromUtf8(path)); };

    struct Case {
        const char* name;
        QStringList arguments;
        bool fullDisk; // "f.bin" is a link to /dev/full
    };
    // clang-format off
    const Case cases[] = {
        {"headers with -S",          {"-S", url("/evil")},                              false},
        {"reason phrase",            {url("/evil")},                                    false},
        {"Location",                 {"-S", url("/evil-go")},                           false},
        {"error line",               {url("/evil-404")},                                false},
        {"error line, -nv",          {"-nv", url("/evil-404")},                         false},
        {"no reason phrase",         {url("/bare-404")},                                false},
        {"name not UTF-8",           {url("/%FFa%1Bb%E2%80%99.txt")},                   false},
        {"disk full",                {"-O", "f.bin", url("/big.bin")},                  true},
        {"disk full, -nv",           {"-nv", "-O", "f.bin", url("/big.bin")},           true},
        {"disk full, -q",            {"-q", "-O", "f.bin", url("/big.bin")},            true},
        {"file cannot be made",      {"-P", "/proc/sys", url("/big.bin")},              false},
        {"no data received",         {"-t", "1", url("/nothing")},                      false},
        {"certificate of another",   {ca, wrongHost.url("/x.txt")},                     false},
        {"certificate expired",      {ca, expired.url("/x.txt")},                       false},
        {"unknown issuer",           {untrusted.url("/x.txt")},                         false},
        {"redirected to TLS",        {ca, url("/to-tls")},                              false},
    };
    // clang-format on
    // The dotted lines differ with where the write failed; wget also says
    // which authorities it loaded, and what a host name resolved to.
    const auto shown = [](const QByteArray& err) {
        QString text = QString::fromStdString(comparable(err));
        text.remove(QRegularExpression(QStringLiteral("^ +\\d+K[ .]*[^\n]*\n|^Loaded CA [^\n]*\n|"
                                                      "^Resolving [^\n]*\n"),
                                       QRegularExpression::MultilineOption));
        text.replace(
            QRegularExpression(QStringLiteral("Connecting to (\\w+) \\(\\w+\\)\\|[^|]*\\|")),
            QStringLiteral("Connecting to \\1"));
        return text.toStdString();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir ours;
        QTemporaryDir theirs;
        if (c.fullDisk) {
            QFile::link(QStringLiteral("/dev/full"), ours.filePath("f.bin"));
            QFile::link(QStringLiteral("/dev/full"), theirs.filePath("f.bin"));
        }
        const GetRun run = runGet(c.arguments, ours.path());
        const GetRun reference = runProgram(wget, c.arguments, theirs.path());
        EXPECT_EQ(shown(run.err), shown(reference.err));
        // Names that are not UTF-8 are beyond QDir: the folders go with rm.
        for (const QTemporaryDir* dir : {&ours, &theirs})
            QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), dir->path()});
    }
}

// Runs openssl in folder; its standard output.
QByteArray openssl(const QString& folder, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("OPENSSL_CONF", folder + "/openssl.cnf");
    process.setProcessEnvironment(environment);
    process.start("openssl", arguments);
    process.waitForFinished(60000);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    return process.readAllStandardOutput();
}

// The files the TLS cases use, beside a copy of the test CA's own files: the
// server's public key, a hashed authority folder, a revocation list without
// the server's certificate and one with it.
struct TlsFiles {
    explicit TlsFiles(const QString& folder) : dir(folder)
    {
        const QString source = QFileInfo(HttpTestServer::caCertificatePath()).absolutePath();
        for (const QString& name : QDir(source).entryList(QDir::Files))
            QFile::copy(source + '/' + name, dir + '/' + name);
        QFile key(dir + "/pub.pem");
        key.open(QIODevice::WriteOnly);
        key.write(openssl(dir, {"x509", "-pubkey", "-noout", "-in", "valid.pem"}));
        key.close();
        QDir(dir).mkdir("hashed");
        QFile::copy(dir + "/ca.pem", dir + "/hashed/ca.pem");
        openssl(dir, {"rehash", "hashed"});
        const QStringList ca = {"-config", "openssl.cnf", "-cert", "ca.pem", "-keyfile", "ca.key"};
        openssl(dir, QStringList{"ca", "-gencrl", "-crldays", "30", "-out", "clean.crl"} + ca);
        openssl(dir, QStringList{"ca", "-revoke", "valid.pem"} + ca);
        openssl(dir, QStringList{"ca", "-gencrl", "-crldays", "30", "-out", "revoked.crl"} + ca);
    }
    QString path(const char* name) const
    {
        return dir + '/' + QString::fromLatin1(name);
    }
    QString dir;
};

// The page of a server that says whether the request came through tinyproxy.
Reply proxiedOrNot(const Request& r)
{
    return Reply::text(r.hasHeader("X-Tinyproxy") ? "proxied" : "direct");
}

// Certificates, pinning, revocation, protocols and proxies, with the exit
// status and files of wget (the proxy variables reach both programs).
TEST(WgetParity, TlsAndProxiesAsWget)
{
    HttpTestServer tls(TlsMode::Valid);
    tls.route("*", echoTarget);
    HttpTestServer plain;
    plain.route("*", proxiedOrNot);
    TinyproxyServer proxy;
    TinyproxyServer guarded("alice secret");
    QTemporaryDir filesDir;
    const TlsFiles files(filesDir.path());
    const QString ca = "--ca-certificate=" + files.path("ca.pem");
    const QString x = tls.url("/x.txt");
    const QString via = plain.url("/via");
    const QString wrongPin = "--pinnedpubkey=sha256//AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
    using Environment = QMap<QString, QString>;
    const Environment viaProxy = {{"http_proxy", proxy.address()}};
    const Environment viaGuarded = {{"http_proxy", guarded.address()}};
    const Files page = {{"x.txt", "page /x.txt"}};
    const Files proxied = {{"via", "proxied"}};
    const Files direct = {{"via", "direct"}};

    struct Case {
        const char* name;
        QStringList arguments;
        Environment environment;
        int exitCode;
        Files after;
    };
    // clang-format off
    const Case cases[] = {
        {"untrusted CA",              {x},                                                  {}, 5, {}},
        {"--ca-certificate",          {ca, x},                                              {}, 0, page},
        {"CA file missing",           {"--ca-certificate=/nonexistent", x},                 {}, 5, {}},
        {"--ca-directory",            {"--ca-directory=" + files.path("hashed"), x},        {}, 0, page},
        {"pinned key file",           {ca, "--pinnedpubkey=" + files.path("pub.pem"), x},   {}, 0, page},
        {"another key pinned",        {ca, wrongPin, x},                                    {}, 5, {}},
        {"pinning without checks",    {"--no-check-certificate", wrongPin, x},              {}, 5, {}},
        {"CRL without the server",    {ca, "--crl-file=" + files.path("clean.crl"), x},     {}, 0, page},
        {"CRL revoking the server",   {ca, "--crl-file=" + files.path("revoked.crl"), x},   {}, 5, {}},
        {"CRL file missing",          {ca, "--crl-file=/nonexistent", x},                   {}, 1, {}},
        {"TLS 1.2 or later",          {ca, "--secure-protocol=TLSv1_2", x},                 {}, 0, page},
        {"forward secrecy",           {ca, "--secure-protocol=pfs", x},                     {}, 0, page},
        {"SSLv3 only",                {ca, "--secure-protocol=SSLv3", x},                   {}, 4, {}},
        {"unknown protocol",          {"--secure-protocol=SSLv4", x},                       {}, 2, {}},
        {"unknown certificate type",  {"--certificate-type=P12", x},                        {}, 2, {}},
        {"--https-only, no recursion", {"--https-only", via},                               {}, 0, direct},
        {"http_proxy",                {via},                                                viaProxy, 0, proxied},
        {"HTTP_PROXY is not read",    {via},                                                {{"HTTP_PROXY", proxy.address()}}, 0, direct},
        {"all_proxy is not read",     {via},                                                {{"all_proxy", proxy.address()}}, 0, direct},
        {"proxy URL with a scheme",   {via},                                                {{"http_proxy", "http://" + proxy.address() + "/"}}, 0, proxied},
        {"https_proxy for http",      {via},                                                {{"https_proxy", proxy.address()}}, 0, direct},
        {"no_proxy host",             {via},                                                {{"http_proxy", proxy.address()}, {"no_proxy", "x.org, 127.0.0.1"}}, 0, direct},
        {"no_proxy suffix",           {via},                                                {{"http_proxy", proxy.address()}, {"no_proxy", ".0.0.1"}}, 0, direct},
        {"no_proxy star is a name",   {via},                                                {{"http_proxy", proxy.address()}, {"no_proxy", "*"}}, 0, proxied},
        {"NO_PROXY is not read",      {via},                                                {{"http_proxy", proxy.address()}, {"NO_PROXY", "127.0.0.1"}}, 0, proxied},
        {"--no-proxy",                {"--no-proxy", via},                                  viaProxy, 0, direct},
        {"use_proxy = off",           {"-e", "use_proxy=off", via},                         viaProxy, 0, direct},
        {"http_proxy command",        {"-e", "http_proxy=" + proxy.address(), via},         {}, 0, proxied},
        {"no_proxy command",          {"-e", "no_proxy=127.0.0.1", via},                    viaProxy, 0, direct},
        {"proxy refuses",             {via},                                                {{"http_proxy", "127.0.0.1:1"}}, 4, {}},
        {"proxy asks, no user",       {via},                                                viaGuarded, 8, {}},
        {"--proxy-user/password",     {"--proxy-user=alice", "--proxy-password=secret", via}, viaGuarded, 0, proxied},
        {"user in the proxy URL",     {via},                                                {{"http_proxy", "http://alice:secret@" + guarded.address()}}, 0, proxied},
        {"user alone keeps the URL's", {"--proxy-user=bob", via},                           {{"http_proxy", "http://alice:secret@" + guarded.address()}}, 0, proxied},
    };
    // clang-format on
    const QString wget = QStringLiteral("/usr/bin/wget");
    const bool haveWget = QFileInfo(wget).isExecutable();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir ours;
        const GetRun run =
            runProgram(KORVA_GET_BINARY, c.arguments, ours.path(), 60000, c.environment);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.constData();
        EXPECT_EQ(filesIn(ours.path()), c.after);
        if (!haveWget)
            continue;
        QTemporaryDir theirs;
        const GetRun reference = runProgram(wget, c.arguments, theirs.path(), 60000, c.environment);
        EXPECT_EQ(run.exitCode, reference.exitCode) << "wget: " << reference.err.constData();
        EXPECT_EQ(filesIn(ours.path()), filesIn(theirs.path())) << "as wget leaves them";
    }
}

// SSL_CERT_FILE and SSL_CERT_DIR name the trusted authorities when the options
// do not. (Debian's wget, built on GnuTLS, reads neither; the OpenSSL build
// does, and so does this.)
TEST(WgetParity, CertificateVariables)
{
    HttpTestServer tls(TlsMode::Valid);
    tls.route("*", echoTarget);
    QTemporaryDir filesDir;
    const TlsFiles files(filesDir.path());
    struct Case {
        const char* name;
        QMap<QString, QString> environment;
        QStringList options;
        int exitCode;
    };
    // clang-format off
    const Case cases[] = {
        {"SSL_CERT_FILE",              {{"SSL_CERT_FILE", files.path("ca.pem")}}, {},                              0},
        {"SSL_CERT_DIR",               {{"SSL_CERT_DIR", files.path("hashed")}},  {},                              0},
        {"--ca-certificate wins",      {{"SSL_CERT_FILE", files.path("ca.pem")}}, {"--ca-certificate=/nonexistent"}, 5},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir ours;
        const GetRun run = runProgram(KORVA_GET_BINARY, c.options + QStringList{tls.url("/x.txt")},
                                      ours.path(), 60000, c.environment);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.constData();
    }
}

// The entries of an HSTS database that do not change from run to run: host,
// port, subdomains, and the expiry to within a few seconds.
std::vector<std::string> hstsHosts(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    std::vector<std::string> hosts;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const korva::platform::HstsEntry& e : korva::platform::parseHstsFile(file.readAll()))
        hosts.push_back(QStringLiteral("%1 %2 %3 %4")
                            .arg(QString::fromLatin1(e.host))
                            .arg(e.port)
                            .arg(int(e.includeSubdomains))
                            .arg((e.expiry() - now + 5) / 10)
                            .toStdString());
    return hosts;
}

// HSTS side by side: the database in the home folder appears only once a
// server sets a policy, holds wget's entries, and later plain requests to that
// host and port go over TLS, unless --no-hsts.
TEST(WgetParity, HstsAsWget)
{
    const QString wget = QStringLiteral("/usr/bin/wget");
    if (!QFileInfo(wget).isExecutable())
        GTEST_SKIP() << "wget is not installed";
    HttpTestServer tls(TlsMode::Valid);
    tls.route("*", echoTarget);
    Reply sets = Reply::text("policy");
    sets.addHeader("Strict-Transport-Security", "max-age=1000; includeSubDomains");
    tls.route("/sts", sets);
    const QString ca = "--ca-certificate=" + HttpTestServer::caCertificatePath();
    const QString plainUrl = QStringLiteral("http://localhost:%1/up.txt").arg(tls.port());

    for (const QString& program : {QStringLiteral(KORVA_GET_BINARY), wget}) {
        SCOPED_TRACE(program.toStdString());
        QTemporaryDir home;
        QTemporaryDir work;
        const QMap<QString, QString> environment = {{"HOME", home.path()}};
        const QString database = home.filePath(".wget-hsts");
        const auto run = [&](const QStringList& arguments) {
            return runProgram(program, arguments, work.path(), 60000, environment).exitCode;
        };
        EXPECT_EQ(run({ca, tls.url("/x.txt")}), 0);
        EXPECT_FALSE(QFileInfo::exists(database)) << "no policy, no database";
        EXPECT_EQ(run({"--no-hsts", ca, tls.url("/sts")}), 0);
        EXPECT_FALSE(QFileInfo::exists(database)) << "--no-hsts keeps none";
        const QStringList once = {"--tries=1", "--timeout=2"};
        EXPECT_NE(run(once + QStringList{ca, plainUrl}), 0) << "plain HTTP to a TLS port";
        EXPECT_EQ(run({ca, "-O", "sts", tls.url("/sts")}), 0);
        const std::string expected =
            QStringLiteral("localhost %1 1 100").arg(tls.port()).toStdString();
        EXPECT_EQ(hstsHosts(database), std::vector<std::string>{expected});
        EXPECT_EQ(run({ca, plainUrl}), 0);
        EXPECT_NE(run(once + QStringList{"--no-hsts", ca, "-O", "refused", plainUrl}), 0);
        EXPECT_EQ(run({"--hsts-file=own", ca, "-O", "again", tls.url("/sts")}), 0);
        EXPECT_EQ(hstsHosts(work.filePath("own")), std::vector<std::string>{expected});
        QFile::remove(work.filePath("own"));
        QFile::remove(work.filePath("refused"));
        EXPECT_EQ(filesIn(work.path()), (Files{{"x.txt", "page /x.txt"},
                                               {"sts", "policy"},
                                               {"up.txt", "page /up.txt"},
                                               {"again", "policy"}}));
    }
}

} // namespace
} // namespace korva::test
