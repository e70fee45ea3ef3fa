// Checks that the shared test servers behave as the other suites rely on, using
// plain Qt sockets as the client.
#include "ftpserver.h"
#include "httptestserver.h"
#include "nginxserver.h"
#include "patternfile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korva::test
{
namespace
{

struct Received {
    QByteArray bytes;
    bool closedByServer = false;
};

// Sends request and collects what comes back until the server closes or waitMs of
// silence pass.
Received exchange(QTcpSocket& socket, const QByteArray& request, int waitMs = 2000)
{
    socket.write(request);
    socket.waitForBytesWritten(1000);
    Received received;
    while (socket.waitForReadyRead(waitMs)) {
        received.bytes += socket.readAll();
    }
    received.bytes += socket.readAll();
    received.closedByServer = socket.state() == QAbstractSocket::UnconnectedState;
    return received;
}

Received exchange(quint16 port, const QByteArray& request, int waitMs = 2000)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(socket.waitForConnected(2000));
    return exchange(socket, request, waitMs);
}

QByteArray get(const QByteArray& path, const QByteArray& extraHeaders = {})
{
    return "GET " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + extraHeaders + "\r\n";
}

QByteArray bodyOf(const QByteArray& response)
{
    return response.mid(response.indexOf("\r\n\r\n") + 4);
}

TEST(SupportSmoke, HttpRoutesAndHelpers)
{
    HttpTestServer server;
    const QByteArray content = "0123456789";
    server.route("/text", Reply::text("hello"));
    server.route("/moved", Reply::redirect(302, "/text"));
    server.route("/file", [content](const Request& r) { return Reply::ranged(r, content); });
    server.route("/secret", [](const Request& r) {
        return Reply::basicAuth(r, "korva", "secret", Reply::text("in"));
    });
    server.route("/dir/*", [](const Request& r) { return Reply::text(r.path()); });

    const struct {
        QByteArray request;
        QByteArray statusLine;
        QByteArray header; // a line the head must contain
        QByteArray body;
    } cases[] = {
        {get("/text?x=1"), "HTTP/1.1 200 OK", "Content-Length: 5", "hello"},
        {get("/moved"), "HTTP/1.1 302 Found", "Location: /text", "Redirecting to /text\n"},
        {get("/file", "Range: bytes=2-5\r\n"), "HTTP/1.1 206 Partial Content",
         "Content-Range: bytes 2-5/10", "2345"},
        {get("/file", "Range: bytes=7-\r\n"), "HTTP/1.1 206", "Content-Range: bytes 7-9/10", "789"},
        {get("/file", "Range: bytes=-2\r\n"), "HTTP/1.1 206", "Content-Range: bytes 8-9/10", "89"},
        {get("/file", "Range: bytes=10-\r\n"), "HTTP/1.1 416", "Content-Range: bytes */10", ""},
        {get("/file"), "HTTP/1.1 200 OK", "Accept-Ranges: bytes", content},
        {get("/secret"), "HTTP/1.1 401", "WWW-Authenticate: Basic realm=\"korva\"",
         "Authorization required\n"},
        {get("/secret", "Authorization: Basic a29ydmE6c2VjcmV0\r\n"), "HTTP/1.1 200",
         "Content-Type: text/plain", "in"},
        {get("/dir/a/b"), "HTTP/1.1 200", "Content-Length: 8", "/dir/a/b"},
        {get("/nowhere"), "HTTP/1.1 404", "Connection: close", "Not found: /nowhere\n"},
        {"GARBAGE\r\n\r\n", "HTTP/1.1 400", "Connection: close", "400 Bad Request\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.toStdString());
        const Received received = exchange(server.port(), c.request);
        EXPECT_TRUE(received.bytes.startsWith(c.statusLine)) << received.bytes.toStdString();
        EXPECT_TRUE(received.bytes.contains("\r\n" + c.header + "\r\n"))
            << received.bytes.toStdString();
        EXPECT_EQ(bodyOf(received.bytes), c.body);
        EXPECT_TRUE(received.closedByServer);
    }
    ASSERT_GE(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().target, "/text?x=1");
    EXPECT_EQ(server.requests().first().header("connection"), "close");
}

TEST(SupportSmoke, HttpMisbehaviourKnobs)
{
    HttpTestServer server;
    const auto with = [](auto change) {
        Reply reply = Reply::text("abcdef");
        change(reply);
        return reply;
    };
    const struct {
        const char* name;
        bool head; // whether a head arrives
        Reply reply;
        QByteArray body; // what arrives after the head, or at all when there is none
        bool closed;
    } cases[] = {
        {"disconnect", true, with([](Reply& r) { r.disconnectAfterBytes = 3; }), "abc", true},
        {"stall", true, with([](Reply& r) { r.stallAfterBytes = 2; }), "ab", false},
        {"stall head", true, with([](Reply& r) { r.stallAfterHeaders = true; }), "", false},
        {"short body", true, with([](Reply& r) { r.contentLengthOverride = 10; }), "abcdef", true},
        {"no length", true, with([](Reply& r) { r.omitContentLength = true; }), "abcdef", true},
        {"close at once", false, with([](Reply& r) { r.closeImmediately = true; }), "", true},
        {"no response", false, with([](Reply& r) { r.noResponse = true; }), "", false},
        {"raw", true, with([](Reply& r) { r.rawResponse = "HTTP/1.1 200 OK\r\n\r\nxyz"; }), "xyz",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.route("/k", c.reply);
        // Keep-alive request: only the knob decides whether the server closes.
        const Received received =
            exchange(server.port(), "GET /k HTTP/1.1\r\nHost: x\r\n\r\n", 300);
        const bool hasHead = received.bytes.contains("\r\n\r\n");
        EXPECT_EQ(hasHead, c.head);
        EXPECT_EQ(hasHead ? bodyOf(received.bytes) : received.bytes, c.body);
        EXPECT_EQ(received.closedByServer, c.closed);
    }
    server.route("/k", with([](Reply& r) { r.contentLengthOverride = 10; }));
    EXPECT_TRUE(exchange(server.port(), get("/k")).bytes.contains("Content-Length: 10\r\n"));
}

TEST(SupportSmoke, HttpPiecesArriveWithPauses)
{
    HttpTestServer server;
    Reply reply = Reply::text("0123456789abcdef");
    reply.chunkSize = 4;
    reply.pauseMs = 80;
    server.route("/slow", reply);
    QElapsedTimer timer;
    timer.start();
    const Received received = exchange(server.port(), get("/slow"));
    EXPECT_EQ(bodyOf(received.bytes), "0123456789abcdef");
    EXPECT_GE(timer.elapsed(), 3 * 80 - 10); // three pauses between four pieces
}

TEST(SupportSmoke, HttpKeepAliveAndRequestBodies)
{
    HttpTestServer server;
    server.route("*", [](const Request& r) { return Reply::text(r.method + ':' + r.body); });
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(socket.waitForConnected(2000));
    const Received first =
        exchange(socket, "POST /a HTTP/1.1\r\nContent-Length: 3\r\n\r\nxyz", 200);
    const Received second = exchange(socket,
                                     "POST /b HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                                     "2\r\nhe\r\n3;x=y\r\nllo\r\n0\r\n\r\n",
                                     200);
    EXPECT_EQ(bodyOf(first.bytes), "POST:xyz");
    EXPECT_EQ(bodyOf(second.bytes), "POST:hello");
    EXPECT_FALSE(second.closedByServer);
    EXPECT_EQ(server.connectionCount(), 1);
    const QList<Request> requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].connectionId, requests[1].connectionId);
    EXPECT_EQ(requests[1].body, "hello");
    server.clearRequests();
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(SupportSmoke, TlsModesPresentTheIntendedCertificates)
{
    const QList<QSslCertificate> ca =
        QSslCertificate::fromPath(HttpTestServer::caCertificatePath());
    ASSERT_EQ(ca.size(), 1);
    const struct {
        TlsMode mode;
        QSslError::SslError expected; // NoError: the handshake succeeds
    } cases[] = {
        {TlsMode::Valid, QSslError::NoError},
        {TlsMode::SelfSigned, QSslError::SelfSignedCertificate},
        {TlsMode::Expired, QSslError::CertificateExpired},
        {TlsMode::WrongHost, QSslError::HostNameMismatch},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        HttpTestServer server(c.mode);
        server.route("/", Reply::text("secure"));
        EXPECT_TRUE(server.url("/").startsWith("https://localhost:"));
        QSslSocket socket;
        QSslConfiguration config = socket.sslConfiguration();
        config.setCaCertificates(ca);
        socket.setSslConfiguration(config);
        QList<QSslError::SslError> errors;
        QObject::connect(&socket, &QSslSocket::sslErrors, [&](const QList<QSslError>& list) {
            for (const QSslError& e : list) {
                errors.append(e.error());
            }
        });
        socket.connectToHostEncrypted("localhost", server.port());
        const bool encrypted = socket.waitForEncrypted(5000);
        if (c.expected == QSslError::NoError) {
            EXPECT_TRUE(encrypted) << socket.errorString().toStdString();
            EXPECT_TRUE(errors.isEmpty());
            EXPECT_EQ(bodyOf(exchange(socket, get("/")).bytes), "secure");
        } else {
            EXPECT_FALSE(encrypted);
            EXPECT_TRUE(errors.contains(c.expected)) << socket.errorString().toStdString();
        }
    }
}

TEST(SupportSmoke, PatternFileFindsTheFirstWrongByte)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("p.bin");
    const qint64 size = 300 * 1024 + 5; // several blocks and an unaligned tail
    ASSERT_TRUE(PatternFile::write(path, size));
    EXPECT_EQ(PatternFile::firstMismatch(path, size), -1);
    EXPECT_EQ(PatternFile::firstMismatch(path, size + 1), size);
    EXPECT_EQ(PatternFile::generate(70001, 3).at(1), PatternFile::byteAt(70002));
    // The same offset within another block must differ (content is not periodic).
    EXPECT_NE(PatternFile::generate(0, 64), PatternFile::generate(64 * 1024, 64));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(70001);
    file.putChar(char(PatternFile::byteAt(70001) ^ 1));
    file.close();
    EXPECT_EQ(PatternFile::firstMismatch(path, size), 70001);
}

TEST(SupportSmoke, NginxServesRanges)
{
    QTemporaryDir root;
    const qint64 size = 3 * 1024 * 1024 + 7;
    ASSERT_TRUE(PatternFile::write(root.filePath("big.bin"), size));
    NginxServer nginx(root.path());
    ASSERT_TRUE(nginx.ok()) << nginx.errorString().toStdString();
    const Received received =
        exchange(nginx.port(), get("/big.bin", "Range: bytes=1000000-1000099\r\n"));
    EXPECT_TRUE(received.bytes.startsWith("HTTP/1.1 206"))
        << received.bytes.left(300).toStdString();
    EXPECT_TRUE(received.bytes.contains("Content-Range: bytes 1000000-1000099/3145735"));
    EXPECT_EQ(PatternFile::firstMismatch(bodyOf(received.bytes), 1000000), -1);
}

// Sends an FTP command (if any) and returns the final reply line.
QByteArray ftpCommand(QTcpSocket& socket, const QByteArray& command)
{
    if (!command.isEmpty()) {
        socket.write(command + "\r\n");
    }
    for (;;) {
        if (!socket.canReadLine() && !socket.waitForReadyRead(3000)) {
            return {};
        }
        while (socket.canReadLine()) {
            const QByteArray line = socket.readLine().trimmed();
            if (line.size() >= 4 && line[3] == ' ') {
                return line;
            }
        }
    }
}

TEST(SupportSmoke, FtpAnonymousDownloadAndRefusedLogin)
{
    QTemporaryDir root;
    QFile file(root.filePath("hello.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("hello over ftp\n");
    file.close();
    FtpServer ftp(root.path());
    ASSERT_TRUE(ftp.ok()) << ftp.errorString().toStdString();
    EXPECT_EQ(ftp.userUrl("/a b", "korva", "p@ss"),
              QString("ftp://korva:p%40ss@127.0.0.1:%1/a b").arg(ftp.port()));

    QTcpSocket refused;
    refused.connectToHost(QHostAddress::LocalHost, ftp.port());
    ASSERT_TRUE(refused.waitForConnected(2000));
    EXPECT_TRUE(ftpCommand(refused, {}).startsWith("220"));
    EXPECT_TRUE(ftpCommand(refused, "USER korva").startsWith("331"));
    EXPECT_TRUE(ftpCommand(refused, "PASS wrong").startsWith("530"));

    QTcpSocket control;
    control.connectToHost(QHostAddress::LocalHost, ftp.port());
    ASSERT_TRUE(control.waitForConnected(2000));
    ftpCommand(control, {});
    ftpCommand(control, "USER anonymous");
    EXPECT_TRUE(ftpCommand(control, "PASS guest@").startsWith("230"));
    ftpCommand(control, "TYPE I");
    const QByteArray passive = ftpCommand(control, "PASV"); // 227 ... (h1,h2,h3,h4,p1,p2)
    const qsizetype open = passive.indexOf('(');
    const QList<QByteArray> fields =
        passive.mid(open + 1, passive.indexOf(')') - open - 1).split(',');
    ASSERT_EQ(fields.size(), 6) << passive.toStdString();
    const quint16 dataPort = fields[4].toUShort() * 256 + fields[5].toUShort();
    EXPECT_GE(dataPort, FtpServer::firstPassivePort);
    EXPECT_LE(dataPort, FtpServer::lastPassivePort);
    QTcpSocket data;
    data.connectToHost(QHostAddress::LocalHost, dataPort);
    ASSERT_TRUE(data.waitForConnected(2000));
    control.write("RETR hello.txt\r\n");
    control.flush();
    EXPECT_EQ(exchange(data, {}).bytes, "hello over ftp\n");
    // 125 or 150, depending on whether the data connection was accepted first.
    EXPECT_TRUE(ftpCommand(control, {}).startsWith("1"));
    EXPECT_TRUE(ftpCommand(control, {}).startsWith("226"));
}

} // namespace
} // namespace korva::test
