// What korvalink-get does with a secret: it shows no password in its messages
// or logs, and it sends header lines and credentials given for an address to
// that address's origin alone.
#include "getprocess.h"
#include "hiddensecrets.h"
#include "httptestserver.h"
#include "tinyproxyserver.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korva::test;

namespace
{

TEST(HiddenSecrets, AddressesAndHeadsShowNoPassword)
{
    struct Case {
        QString got;
        const char* want;
    };
    using korva::cli::maskedAddress;
    using korva::cli::maskedHead;
    // clang-format off
    const Case cases[] = {
        {maskedAddress("http://u:secret@h/f"),             "http://u:*password*@h/f"},
        {maskedAddress("http://u:secret@h:8080/f?q=1"),    "http://u:*password*@h:8080/f?q=1"},
        {maskedAddress("ftp://u:secret@h/d/f"),            "ftp://u:*password*@h/d/f"},
        {maskedAddress("http://u:@h/"),                    "http://u:*password*@h/"},
        {maskedAddress("http://u:p%40ss@h"),               "http://u:*password*@h"},
        // A stray '@' in the password is hidden with the rest of it.
        {maskedAddress("http://u:p@ss@h/"),                "http://u:*password*@h/"},
        {maskedAddress("http://u@h:8080/"),                "http://u@h:8080/"},
        {maskedAddress("http://h:8080/a@b:c"),             "http://h:8080/a@b:c"},
        {maskedAddress("http://h/?x=u:p@q"),               "http://h/?x=u:p@q"},
        {maskedAddress("http://[::1]:80/"),                "http://[::1]:80/"},
        {maskedAddress("http://u:p@[::1]:80/"),            "http://u:*password*@[::1]:80/"},
        {maskedAddress("not an address u:p@h"),            "not an address u:p@h"},
        {maskedAddress("//u:p@h/x"),                       "//u:*password*@h/x"},
        {maskedAddress("/path/u:p@h"),                     "/path/u:p@h"},
        {maskedHead("GET / HTTP/1.1\r\nAuthorization: Basic dTpw\r\nX: 1\r\n\r\n"),
                                                           "GET / HTTP/1.1\r\nAuthorization: Basic *hidden*\r\nX: 1\r\n\r\n"},
        {maskedHead("proxy-authorization:Digest username=\"u\", response=\"r\"\n"),
                                                           "proxy-authorization: Digest *hidden*\n"},
        {maskedHead("Authorization: t0ken\r\n"),           "Authorization: *hidden*\r\n"},
        {maskedHead("HTTP/1.1 302 Found\r\nLocation: http://u:pw@h/x\r\n"),
                                                           "HTTP/1.1 302 Found\r\nLocation: http://u:*password*@h/x\r\n"},
        {maskedHead("HTTP/1.1 200 OK\r\nContent-Location: ftp://u:pw@h/\r\nCookie: c=1\r\n"),
                                                           "HTTP/1.1 200 OK\r\nContent-Location: ftp://u:*password*@h/\r\nCookie: c=1\r\n"},
        {maskedHead("HTTP/1.1 200 OK\r\nX-Authorization-Hint: none\r\n"),
                                                           "HTTP/1.1 200 OK\r\nX-Authorization-Hint: none\r\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(c.got.toStdString(), c.want);
    }
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Answers what the request carried, and refuses a request without
// credentials at /challenge with a Basic challenge.
Reply whatCame(const Request& r)
{
    if (r.target.startsWith("/challenge") && !r.hasHeader("Authorization")) {
        Reply reply = Reply::text("who?");
        reply.status = 401;
        reply.addHeader("WWW-Authenticate", "Basic realm=\"korva\"");
        return reply;
    }
    return Reply::text("authorization=" + r.header("Authorization") +
                       " cookie=" + r.header("Cookie"));
}

// Every message of a run under -d, -S and the others, logged with -o, and
// the requests each server saw: the secrets reach the given origin alone and
// no line of the log.
TEST(Secrets, GoOnlyToTheGivenOriginAndIntoNoMessage)
{
    HttpTestServer given;
    HttpTestServer otherHost(TlsMode::None, "127.0.0.2");
    HttpTestServer otherPort;
    ASSERT_TRUE(otherHost.isListening());
    for (HttpTestServer* server : {&given, &otherHost, &otherPort})
        server->route("*", whatCame);
    const QByteArray password = "pa55-S3CRET";
    const QString withPassword =
        given.url().replace("http://", "http://u:" + QString::fromLatin1(password) + "@");

    struct Target {
        const char* name;
        HttpTestServer& server;
        bool keeps; // the given origin: the secrets go with the request
    };
    // clang-format off
    const Target targets[] = {
        {"another host",    otherHost, false},
        {"another port",    otherPort, false},
        {"the same origin", given,     true},
    };
    struct Case {
        const char* name;
        QStringList options;
        QString base;         // the address the redirect is asked of
        const char* path;     // what the redirect leads to
        const char* header;   // what the target's server sees of the secret
    };
    const Case cases[] = {
        {"--header Authorization",   {"--header=Authorization: Bearer t0ken-S3CRET"}, given.url(), "/f", "Authorization"},
        {"--header Cookie",          {"--header=Cookie: c=1"},                         given.url(), "/f", "Cookie"},
        {"--auth-no-challenge",      {"--auth-no-challenge", "--user=u", "--password=" + password}, given.url(), "/f", "Authorization"},
        {"--user on a challenge",    {"--user=u", "--password=" + password},          given.url(), "/challenge", "Authorization"},
        {"--http-user on a challenge", {"--http-user=u", "--http-password=" + password}, given.url(), "/challenge", "Authorization"},
        {"user:password@",           {},                                              withPassword, "/f", "Authorization"},
    };
    // clang-format on
    for (const Case& c : cases) {
        for (const Target& t : targets) {
            SCOPED_TRACE(std::string(c.name) + ", " + t.name);
            given.route("/go", Reply::redirect(302, t.server.url(c.path).toUtf8()));
            t.server.clearRequests();
            QTemporaryDir dir;
            // The passwords of the other options show in no "Setting" line.
            const QStringList arguments = c.options + QStringList{"--ftp-password=ftp-S3CRET",
                                                                  "--proxy-user=p",
                                                                  "--proxy-password=proxy-S3CRET",
                                                                  "-d",
                                                                  "-S",
                                                                  "-o",
                                                                  "log",
                                                                  "-O",
                                                                  "out",
                                                                  c.base + "go"};
            const GetRun run = runGet(arguments, dir.path());
            const QList<Request> seen = t.server.requests();
            ASSERT_FALSE(seen.isEmpty());
            const Request& last = seen.last();
            EXPECT_EQ(last.target, c.path);
            EXPECT_EQ(last.hasHeader(c.header), t.keeps) << readFile(dir.filePath("out")).data();
            // Elsewhere a challenge goes unanswered.
            EXPECT_EQ(run.exitCode, t.keeps || QByteArray(c.path) == "/f" ? 0 : 6);
            const QByteArray log = readFile(dir.filePath("log"));
            EXPECT_TRUE(log.contains("---request begin---")) << log.data();
            EXPECT_FALSE(log.contains("S3CRET")) << log.data();
            EXPECT_FALSE(log.contains(("u:" + password).toBase64())) << log.data();
            for (const QByteArray& line : log.split('\n')) {
                if (line.startsWith("Authorization:")) {
                    EXPECT_TRUE(line.endsWith(" *hidden*")) << line.data();
                }
            }
        }
    }
}

// A proxy's credentials (a Proxy-Authorization line, --proxy-user) go to the
// proxy whatever the origin a redirect leads to, and never to a server.
TEST(Secrets, ProxyCredentialsGoToTheProxyAlone)
{
    TinyproxyServer guarded("alice secret");
    ASSERT_TRUE(guarded.ok()) << qPrintable(guarded.errorString());
    HttpTestServer given;
    HttpTestServer other(TlsMode::None, "127.0.0.2");
    given.route("*", whatCame);
    other.route("*", whatCame);
    given.route("/go", Reply::redirect(302, other.url("/f").toUtf8()));
    const QByteArray credentials = QByteArray("alice:secret").toBase64();
    const QString line = "--header=Proxy-Authorization: Basic " + QString::fromLatin1(credentials);
    const QString proxy = "http_proxy=" + guarded.address();

    struct Case {
        const char* name;
        QStringList options;
        bool proxied;
    };
    // clang-format off
    const Case cases[] = {
        {"the line, through the proxy",  {"-e", proxy, line},                                           true},
        {"--proxy-user, through the proxy", {"-e", proxy, "--proxy-user=alice", "--proxy-password=secret"}, true},
        {"the line, no proxy",           {line},                                                        false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        given.clearRequests();
        other.clearRequests();
        QTemporaryDir dir;
        const GetRun run = runGet(
            c.options + QStringList{"-d", "-o", "log", "-O", "out", given.url("/go")}, dir.path());
        const QByteArray log = readFile(dir.filePath("log"));
        EXPECT_EQ(run.exitCode, 0) << log.data();
        ASSERT_EQ(given.requests().size(), 1);
        ASSERT_EQ(other.requests().size(), 1);
        for (const Request& r : {given.requests().first(), other.requests().first()}) {
            EXPECT_EQ(r.hasHeader("X-Tinyproxy"), c.proxied);
            EXPECT_FALSE(r.hasHeader("Proxy-Authorization"));
        }
        EXPECT_FALSE(log.contains(credentials)) << log.data();
        EXPECT_EQ(log.contains("Proxy-Authorization: Basic *hidden*"), c.proxied) << log.data();
    }
}

// ~/.netrc stays per host, as wget reads it: the host a redirect leads to
// is answered with its own entry, never with the credentials given for the
// address.
TEST(Secrets, NetrcAnswersEachHostWithItsOwnEntry)
{
    HttpTestServer given;
    HttpTestServer other(TlsMode::None, "127.0.0.2");
    given.route("/go", Reply::redirect(302, other.url("/challenge").toUtf8()));
    other.route("*", whatCame);
    QTemporaryDir home;
    QFile netrc(home.filePath(".netrc"));
    ASSERT_TRUE(netrc.open(QIODevice::WriteOnly));
    netrc.write("machine 127.0.0.2 login n password netrc-pw\n");
    netrc.close();
    QTemporaryDir dir;
    const GetRun run =
        runProgram(QStringLiteral(KORVA_GET_BINARY),
                   {"--user=u", "--password=given-pw", "-O", "out", given.url("/go")}, dir.path(),
                   60000, {{"HOME", home.path()}});
    EXPECT_EQ(run.exitCode, 0) << run.err.data();
    EXPECT_EQ(readFile(dir.filePath("out")),
              "authorization=Basic " + QByteArray("n:netrc-pw").toBase64() + " cookie=");
}

} // namespace
