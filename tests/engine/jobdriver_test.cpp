// core::JobDriver against the scripted server: the bytes it leaves on disk and
// the end it tells, for a whole file, a continued one, a redirect, error
// answers, a response the listener declines, a challenge and its origin, a
// server that dies mid-body, a listener that destroys the driver inside any
// of its calls, and tries at once that each go by their own network settings.
#include "curldriver.h"
#include "deflated.h"
#include "ftpserver.h"
#include "httptestserver.h"
#include "jobdriver.h"
#include "manualreadclock.h"
#include "patternfile.h"
#include "readwatch.h"
#include "spinuntil.h"
#include "tinyproxyserver.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace core = korva::core;
using core::JobOutcome;
using korva::net::NetOutcome;
using namespace korva::test;

namespace
{

std::optional<QByteArray> fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// body in pieces of 1000 bytes, pauseMs apart.
Reply inPieces(const QByteArray& body, int pauseMs)
{
    Reply reply = Reply::text(body);
    reply.chunkSize = 1000;
    reply.pauseMs = pauseMs;
    return reply;
}

using Change = std::function<void(korva::net::NetSettings&)>;

core::JobSpec jobSpecFor(const QString& url, korva::net::NetSettings settings = {})
{
    core::JobSpec jobSpec;
    jobSpec.url = url;
    // Named as korvalink-get names its files: "/file" is "file".
    jobSpec.nameRule = korva::AddressNameRule::Wget;
    settings.caBundlePath = HttpTestServer::caCertificatePath();
    jobSpec.net = std::make_shared<const korva::net::NetSettings>(std::move(settings));
    return jobSpec;
}

// One try and what its listener heard; inside runs within every call.
class Try final : public core::JobDriverListener
{
public:
    Try(const core::JobSpec& jobSpec, const core::TrySpec& trySpec,
        korva::OutputReservationsPtr reservations = std::make_shared<korva::OutputReservations>())
        : driver(
              std::make_unique<core::JobDriver>(jobSpec, trySpec, std::move(reservations), *this))
    {
    }
    bool run()
    {
        if (!driver->start())
            return false;
        EXPECT_TRUE(calls.isEmpty()) << "nothing is told inside start()";
        return spinUntil([&] { return end.has_value(); });
    }

    std::unique_ptr<core::JobDriver> driver;
    QStringList calls;
    std::optional<core::DownloadEnd> end;
    bool judged = true; // jobResponse's answer
    std::function<void(const QString& call)> inside;

private:
    void jobConnected(core::JobDriver&) override
    {
        heard("connected");
    }
    void jobRedirected(core::JobDriver&, const QString&) override
    {
        heard("redirected");
    }
    void jobHead(core::JobDriver&, const QString& head, const QString&) override
    {
        heard("head " + head.section(QLatin1Char(' '), 1, 1));
    }
    bool jobResponse(core::JobDriver&, int status) override
    {
        heard(QStringLiteral("response %1").arg(status));
        return judged;
    }
    void jobSaving(core::JobDriver&) override
    {
        heard("saving");
    }
    void jobProgress(core::JobDriver&, quint64) override
    {
        heard("progress");
    }
    void jobEnded(core::JobDriver&, const core::DownloadEnd& e) override
    {
        EXPECT_FALSE(end.has_value()) << "one end";
        end = e;
        heard("ended");
    }
    void heard(const QString& call)
    {
        // libcurl refuses a call on its multi handle from inside one of its
        // callbacks: a listener call made there would fail this.
        long ms = 0;
        EXPECT_EQ(curl_multi_timeout(korva::platform::CurlDriver::forThisThread().multi(), &ms),
                  CURLM_OK)
            << "told inside libcurl: " << call.toStdString();
        if (calls.isEmpty() || calls.back() != call)
            calls << call; // runs of progress count once
        if (inside)
            inside(call);
    }
};

// The file on disk and the end, for the main courses of a try.
TEST(JobDriver, LeavesTheFileAndTheEndTheResponseDecides)
{
    HttpTestServer server;
    // Longer than the overlap a continued file compares.
    QByteArray content;
    for (int i = 0; i < 100 * 1024; ++i)
        content += char('a' + i % 23);
    const QByteArray before = content.left(80 * 1024);
    server.route("/file", [content](const Request& r) { return Reply::ranged(r, content); });
    server.route("/moved", Reply::redirect(302, "/file"));
    Reply missing = Reply::text("no such file");
    missing.status = 404;
    server.route("/missing", missing);
    Reply failing = Reply::text("try later");
    failing.status = 503;
    server.route("/failing", failing);
    struct Row {
        const char* path;
        QByteArray before; // the file at the name before the try; empty: none
        bool continueExisting;
        bool keepErrorBody;
        bool judged;
        std::optional<QByteArray> after; // the file after it; none: no file
        JobOutcome outcome;
        int code;
        int httpStatus;
        bool ok;
        QStringList calls;
    };
    const QStringList whole{"connected", "head 200", "response 200", "saving", "progress", "ended"};
    const QStringList part{"connected", "head 206", "response 206", "saving", "progress", "ended"};
    const QStringList redirected{"connected",    "head 302", "redirected", "connected", "head 200",
                                 "response 200", "saving",   "progress",   "ended"};
    const QStringList refused{"connected", "head 404", "response 404", "ended"};
    const QStringList errorBody{"connected", "head 404", "response 404",
                                "saving",    "progress", "ended"};
    const QStringList declined{"connected", "head 200", "response 200", "ended"};
    // clang-format off
    const Row rows[] = {
        {"/file",    "",       false, false, true,  content,        JobOutcome::Stored,     0,   200, true,  whole},
        {"/file",    before,   true,   false, true,  content,        JobOutcome::Stored,     0,   206, true,  part},
        {"/moved",   "",       false, false, true,  content,        JobOutcome::Stored,     0,   200, true,  redirected},
        {"/missing", "",       false, false, true,  std::nullopt,   JobOutcome::HttpStatus, 404, 404, false, refused},
        {"/missing", "",       false, true,  true,  "no such file", JobOutcome::HttpStatus, 404, 404, false, errorBody},
        {"/failing", "",       false, false, true,  std::nullopt,   JobOutcome::HttpStatus, 503, 503, false,
         {"connected", "head 503", "response 503", "ended"}},
        {"/file",    "",       false, false, false, std::nullopt,   JobOutcome::Stored,     0,   200, true,  declined},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(QStringLiteral("%1 with %2 bytes, -c %3, error body %4, judged %5")
                         .arg(row.path)
                         .arg(row.before.size())
                         .arg(row.continueExisting)
                         .arg(row.keepErrorBody)
                         .arg(row.judged)
                         .toStdString());
        server.clearRequests();
        QTemporaryDir dir;
        const QString name = QString::fromLatin1(row.path).mid(1);
        const QString path = QDir(dir.path()).filePath(name);
        if (!row.before.isEmpty()) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(row.before);
        }
        core::JobSpec jobSpec = jobSpecFor(server.url(row.path));
        jobSpec.continueExisting = row.continueExisting;
        jobSpec.keepErrorBody = row.keepErrorBody;
        core::TrySpec trySpec;
        trySpec.folder = dir.path();
        Try t(jobSpec, trySpec);
        t.judged = row.judged;
        ASSERT_TRUE(t.run());
        EXPECT_EQ(fileBytes(path), row.after);
        EXPECT_EQ(t.end->job.outcome, row.outcome);
        EXPECT_EQ(t.end->job.code, row.code);
        EXPECT_EQ(t.end->httpStatus, row.httpStatus);
        EXPECT_EQ(t.end->ok(), row.ok);
        EXPECT_TRUE(t.end->net.ok());
        EXPECT_EQ(t.calls.join(", ").toStdString(), row.calls.join(", ").toStdString())
            << t.driver->filePath().toStdString();
        if (row.continueExisting) {
            // The last 64 KiB it holds are asked for again and compared.
            EXPECT_EQ(server.requests().back().header("Range"), "bytes=16384-");
            EXPECT_EQ(t.driver->rangeBegin(), 16384u);
            EXPECT_EQ(t.driver->bytesRead(), quint64(content.size() - 16384));
        }
    }
}

// A redirect the request does not follow (past the limit, to a scheme it
// does not fetch) or one that leads to a certificate refused: the head that
// led there is told, and the try ends with the request's end and no status,
// since no response was judged.
TEST(JobDriver, TellsTheHeadOfARedirectThatEndsTheTry)
{
    HttpTestServer server;
    HttpTestServer wrongHost(TlsMode::WrongHost);
    wrongHost.route("*", Reply::text("never"));
    server.route("/file", Reply::text("content"));
    server.route("/go", Reply::redirect(302, "/file"));
    server.route("/to-foo", Reply::redirect(302, "foo://h/x"));
    server.route("/to-tls", Reply::redirect(302, wrongHost.url("/x").toUtf8()));
    struct Row {
        const char* path;
        int maxRedirects;
        NetOutcome net;
        QStringList calls;
    };
    // clang-format off
    const Row rows[] = {
        {"/go",     0,  NetOutcome::TooManyRedirects,   {"connected", "head 302", "ended"}},
        {"/to-foo", 20, NetOutcome::RedirectFailed,     {"connected", "head 302", "ended"}},
        {"/to-tls", 20, NetOutcome::CertificateRefused, {"connected", "head 302", "redirected", "ended"}},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        QTemporaryDir dir;
        korva::net::NetSettings settings;
        settings.maxRedirects = row.maxRedirects;
        core::TrySpec trySpec;
        trySpec.folder = dir.path();
        Try t(jobSpecFor(server.url(row.path), settings), trySpec);
        ASSERT_TRUE(t.run());
        EXPECT_EQ(t.end->job.outcome, JobOutcome::Transport);
        EXPECT_EQ(t.end->net.outcome, row.net);
        EXPECT_EQ(t.end->httpStatus, 0);
        EXPECT_FALSE(t.end->ok());
        EXPECT_EQ(t.calls.join(", ").toStdString(), row.calls.join(", ").toStdString());
        EXPECT_TRUE(QDir(dir.path()).isEmpty());
    }
}

// An encoded body is inflated as it is stored, whether it comes with its head
// or in pieces after it; one that does not inflate ends the try.
TEST(JobDriver, InflatesAnEncodedBodyWhenItComes)
{
    // Letters that hardly compress: the stream comes in several pieces.
    QByteArray text;
    for (quint32 x = 1; text.size() < 8000;) {
        x = x * 1103515245u + 12345u;
        text += char('a' + (x >> 16) % 26);
    }
    const QByteArray gzip = deflated(text, Wrapper::Gzip);
    ASSERT_GT(gzip.size(), 3000);
    const auto encoded = [](Reply reply) {
        reply.addHeader("Content-Encoding", "gzip");
        return reply;
    };
    HttpTestServer server;
    server.route("/whole", encoded(Reply::text(gzip)));
    server.route("/pieces", encoded(inPieces(gzip, 20)));
    server.route("/spoilt", encoded(Reply::text("\x1f\x8b\x08\x01garbagegarbage")));
    korva::net::NetSettings settings;
    settings.httpExtras.acceptEncoding = "gzip";
    settings.httpExtras.decodeBodies = true;
    struct Row {
        const char* path;
        NetOutcome net;
        std::optional<QByteArray> after;
    };
    // clang-format off
    const Row rows[] = {
        {"/whole",  NetOutcome::Done,            text},
        {"/pieces", NetOutcome::Done,            text},
        {"/spoilt", NetOutcome::UndecodableBody, QByteArray()},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        QTemporaryDir dir;
        core::TrySpec trySpec;
        trySpec.folder = dir.path();
        Try t(jobSpecFor(server.url(row.path), settings), trySpec);
        ASSERT_TRUE(t.run());
        EXPECT_EQ(t.end->net.outcome, row.net);
        EXPECT_EQ(t.end->ok(), row.net == NetOutcome::Done);
        EXPECT_EQ(fileBytes(QDir(dir.path()).filePath(QString::fromLatin1(row.path).mid(1))),
                  row.after);
    }
}

// A try that ends gives back the names it held before it tells its end: a
// try started from that call takes the same name, not a free one beside it.
TEST(JobDriver, GivesBackItsNameBeforeItTellsItsEnd)
{
    HttpTestServer server;
    server.route("/file", Reply::text("content"));
    Reply missing = Reply::text("no such file");
    missing.status = 404;
    server.route("/missing", missing);
    const auto reservations = std::make_shared<korva::OutputReservations>();
    for (const char* first : {"/missing", "/file"}) {
        SCOPED_TRACE(first);
        QTemporaryDir dir;
        core::JobSpec jobSpec = jobSpecFor(server.url(first));
        jobSpec.freeNames = korva::FreeNameStyle::NumberSuffix;
        core::TrySpec trySpec;
        trySpec.folder = dir.path();
        trySpec.fileName = QStringLiteral("name");
        trySpec.existing = core::ExistingFile::StartOver;
        Try t(jobSpec, trySpec, reservations);
        std::unique_ptr<Try> next;
        t.inside = [&](const QString& call) {
            if (call != QLatin1String("ended"))
                return;
            core::JobSpec again = jobSpec;
            again.url = server.url("/file");
            next = std::make_unique<Try>(again, trySpec, reservations);
            EXPECT_TRUE(next->driver->start());
        };
        ASSERT_TRUE(t.run());
        ASSERT_TRUE(next);
        ASSERT_TRUE(spinUntil([&] { return next->end.has_value(); }));
        EXPECT_TRUE(next->end->ok());
        EXPECT_EQ(next->driver->fileName(), QStringLiteral("name"));
        EXPECT_EQ(fileBytes(QDir(dir.path()).filePath("name")), QByteArray("content"));
    }
}

// A file whose bytes are not found repeated is not this resource's: it stays
// as it is, and a second request fetches the whole resource under a free
// name.
TEST(JobDriver, ASecondRequestFetchesTheWholeResourceWhenTheBytesDiffer)
{
    HttpTestServer server;
    const QByteArray content(100 * 1024, 'r');
    server.route("/file", [content](const Request& r) { return Reply::ranged(r, content); });
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("file");
    const QByteArray other(80 * 1024, 'o');
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(other);
    }
    core::JobSpec jobSpec = jobSpecFor(server.url("/file"));
    jobSpec.continueExisting = true;
    core::TrySpec trySpec;
    trySpec.folder = dir.path();
    Try t(jobSpec, trySpec);
    ASSERT_TRUE(t.run());
    EXPECT_TRUE(t.end->ok());
    EXPECT_EQ(t.end->httpStatus, 200);
    EXPECT_EQ(fileBytes(path), other);
    EXPECT_NE(t.driver->fileName(), QStringLiteral("file"));
    EXPECT_EQ(fileBytes(t.driver->filePath()), content);
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[0].header("Range"), "bytes=16384-");
    EXPECT_FALSE(server.requests()[1].hasHeader("Range"));
}

// The credentials given go to the given origin when it challenges, and not
// to another that a redirect leads to.
TEST(JobDriver, AnswersAChallengeOnlyForTheGivenOrigin)
{
    // An address of their own: no origin that took Basic before (the thread
    // remembers those) is among them.
    HttpTestServer given(TlsMode::None, QStringLiteral("127.0.0.3"));
    HttpTestServer other(TlsMode::None, QStringLiteral("127.0.0.2"));
    const auto guarded = [](const Request& r) {
        return Reply::basicAuth(r, "user", "secret", Reply::text("inside"));
    };
    given.route("/private", guarded);
    other.route("/private", guarded);
    given.route("/away", Reply::redirect(302, other.url("/private").toUtf8()));
    struct Row {
        const char* path;
        std::optional<QByteArray> after;
        int httpStatus;
        bool givenAuthorized; // the given origin was sent them
    };
    // clang-format off
    const Row rows[] = {
        // The other origin challenges in vain.
        {"/away",    std::nullopt, 401, false},
        {"/private", "inside",     200, true},
    };
    // clang-format on
    const auto authorized = [](const HttpTestServer& server) {
        for (const Request& r : server.requests())
            if (r.hasHeader("Authorization"))
                return true;
        return false;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        given.clearRequests();
        other.clearRequests();
        QTemporaryDir dir;
        core::TrySpec trySpec;
        trySpec.folder = dir.path();
        trySpec.user = QStringLiteral("user");
        trySpec.password = QStringLiteral("secret");
        Try t(jobSpecFor(given.url(row.path)), trySpec);
        ASSERT_TRUE(t.run());
        EXPECT_EQ(fileBytes(QDir(dir.path()).filePath(QString::fromLatin1(row.path).mid(1))),
                  row.after);
        EXPECT_EQ(t.end->httpStatus, row.httpStatus);
        EXPECT_EQ(t.end->ok(), row.httpStatus == 200);
        EXPECT_EQ(authorized(given), row.givenAuthorized);
        EXPECT_FALSE(authorized(other)) << "no credentials to another origin";
    }
}

// A connection that breaks mid-body ends the try with libcurl's code; what
// came stays on disk for a later try to continue.
TEST(JobDriver, EndsWithTheTransportsCodeWhenTheServerDiesMidBody)
{
    HttpTestServer server;
    Reply cut = Reply::text(QByteArray(4000, 'c'));
    cut.disconnectAfterBytes = 1000;
    server.route("/cut", cut);
    QTemporaryDir dir;
    core::TrySpec trySpec;
    trySpec.folder = dir.path();
    Try t(jobSpecFor(server.url("/cut")), trySpec);
    ASSERT_TRUE(t.run());
    EXPECT_FALSE(t.end->ok());
    EXPECT_EQ(t.end->job.outcome, JobOutcome::Transport);
    EXPECT_EQ(t.end->net.outcome, NetOutcome::CurlFailure);
    EXPECT_EQ(t.end->net.code, CURLE_PARTIAL_FILE);
    EXPECT_EQ(fileBytes(QDir(dir.path()).filePath("cut")), QByteArray(1000, 'c'));
}

// stop() ends the try from the event loop, not inside the call, and what was
// stored stays on disk.
TEST(JobDriver, StopEndsTheTryAfterTheCallKeepingWhatCame)
{
    HttpTestServer server;
    server.route("/slow", inPieces(QByteArray(4000, 's'), 50));
    QTemporaryDir dir;
    core::TrySpec trySpec;
    trySpec.folder = dir.path();
    Try t(jobSpecFor(server.url("/slow")), trySpec);
    t.inside = [&](const QString& call) {
        if (call != QLatin1String("progress"))
            return;
        t.inside = nullptr;
        t.driver->stop();
        EXPECT_FALSE(t.end.has_value()) << "not inside stop()";
    };
    ASSERT_TRUE(t.run());
    EXPECT_TRUE(t.end->stopped);
    EXPECT_FALSE(t.end->ok());
    const std::optional<QByteArray> kept = fileBytes(QDir(dir.path()).filePath("slow"));
    ASSERT_TRUE(kept.has_value());
    EXPECT_LT(kept->size(), 4000);
    EXPECT_EQ(quint64(kept->size()), t.driver->bytesRead());
    EXPECT_EQ(*kept, QByteArray(kept->size(), 's'));
}

// Any call may destroy the driver: nothing more is told, nothing of it is
// touched (the sanitizer sees to that), and the next try goes as usual.
TEST(JobDriver, AListenerMayDestroyTheDriverInsideAnyCall)
{
    HttpTestServer server;
    server.route("/slow", inPieces(QByteArray(3000, 's'), 10));
    server.route("/moved", Reply::redirect(302, "/slow"));
    // clang-format off
    const char* const calls[] = {
        "connected", "head 302", "redirected", "head 200", "response 200", "saving", "progress",
        "ended",
    };
    // clang-format on
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        QTemporaryDir dir;
        core::TrySpec trySpec;
        trySpec.folder = dir.path();
        Try t(jobSpecFor(server.url("/moved")), trySpec);
        bool destroyed = false;
        t.inside = [&](const QString& heard) {
            if (heard == QLatin1String(call)) {
                t.driver.reset();
                destroyed = true;
            }
        };
        ASSERT_TRUE(t.driver->start());
        ASSERT_TRUE(spinUntil([&] { return destroyed; }));
        const QStringList heard = t.calls;
        spinUntil([] { return false; }, 100);
        EXPECT_EQ(t.calls, heard) << "no call after the driver was destroyed";

        Try next(jobSpecFor(server.url("/slow")), trySpec);
        ASSERT_TRUE(next.run());
        EXPECT_TRUE(next.end->ok());
    }
}

core::JobSpec splitJobSpecFor(const QString& url)
{
    core::JobSpec jobSpec = jobSpecFor(url);
    jobSpec.connections = 4;
    jobSpec.minSplitSize = 1024 * 1024;
    return jobSpec;
}

int rangedRequests(const HttpTestServer& server)
{
    int ranged = 0;
    for (const Request& r : server.requests())
        ranged += r.hasHeader("Range") ? 1 : 0;
    return ranged;
}

// A file fetched over several connections is told as one download and comes
// out whole. Every part is asked for with the lines of the first request, its
// secrets only where they were given: the given origin sends its parts on to
// another, which gets neither the Cookie and Authorization lines nor, when it
// challenges, the credentials.
TEST(JobDriver, SplitsAFileOverConnectionsThatAskAsTheFirst)
{
    const QByteArray content = PatternFile::generate(0, 8 * 1024 * 1024);
    struct Row {
        const char* name;
        QStringList lines;
        bool credentials; // the try has user:secret, which the other origin asks for
    };
    const QStringList secretLines{QStringLiteral("X-Extra: 1"), QStringLiteral("Cookie: c=1"),
                                  QStringLiteral("Authorization: Basic a29ydmE6cGE1NQ==")};
    // clang-format off
    const Row rows[] = {
        {"header lines", secretLines,                       false},
        {"credentials",  {QStringLiteral("X-Extra: 1")},    true},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HttpTestServer given(TlsMode::None, QStringLiteral("127.0.0.3"));
        HttpTestServer other(TlsMode::None, QStringLiteral("127.0.0.2"));
        const QByteArray elsewhere = other.url("/data.bin").toUtf8();
        given.route("/data.bin", [content, elsewhere](const Request& r) {
            return r.hasHeader("Range") ? Reply::redirect(302, elsewhere)
                                        : Reply::splittable(r, content);
        });
        other.route("/data.bin", [content, &row](const Request& r) {
            return row.credentials
                       ? Reply::basicAuth(r, "user", "secret", Reply::splittable(r, content))
                       : Reply::splittable(r, content);
        });
        QTemporaryDir dir;
        core::TrySpec trySpec;
        trySpec.folder = dir.path();
        trySpec.userAgent = QStringLiteral("Splitter/1");
        trySpec.headerLines = row.lines;
        if (row.credentials) {
            trySpec.user = QStringLiteral("user");
            trySpec.password = QStringLiteral("secret");
        }
        Try t(splitJobSpecFor(given.url("/data.bin")), trySpec);
        ASSERT_TRUE(t.run());
        EXPECT_TRUE(t.end->ok()) << int(t.end->job.outcome);
        EXPECT_EQ(fileBytes(QDir(dir.path()).filePath("data.bin")) == content, true);
        EXPECT_EQ(t.driver->splitTotal(), quint64(content.size()));
        EXPECT_EQ(t.driver->bytesRead(), quint64(content.size()));
        EXPECT_EQ(t.calls.join(", "),
                  QStringLiteral("connected, head 200, response 200, saving, progress, ended"));
        EXPECT_GE(rangedRequests(given), 1) << "not split";
        EXPECT_GE(rangedRequests(other), 1);
        const bool givenSecrets = !row.credentials;
        for (const HttpTestServer* server : {&given, &other})
            for (const Request& r : server->requests()) {
                SCOPED_TRACE((server == &given ? "given: " : "other: ") +
                             r.header("Range").toStdString());
                EXPECT_EQ(r.header("User-Agent"), "Splitter/1");
                EXPECT_EQ(r.header("X-Extra"), "1");
                EXPECT_EQ(r.hasHeader("Cookie"), server == &given && givenSecrets);
                EXPECT_EQ(r.hasHeader("Authorization"), server == &given && givenSecrets);
                if (r.hasHeader("Range")) {
                    EXPECT_EQ(r.header("If-Range"), "\"fixed\"");
                }
            }
    }
}

// A listener may destroy the driver, or stop it, while the connections of a
// split run: nothing is told after the driver has gone (the sanitizer sees
// that nothing of it is touched), a stop is told once, and what was written
// stays for the next try, which ends the file whole.
TEST(JobDriver, AListenerMayDestroyOrStopTheDriverMidSplit)
{
    const QByteArray content = PatternFile::generate(0, 8 * 1024 * 1024);
    HttpTestServer server;
    server.route("/data.bin",
                 [content](const Request& r) { return Reply::splittable(r, content); });
    for (const bool destroy : {true, false}) {
        SCOPED_TRACE(destroy ? "destroyed" : "stopped");
        server.clearRequests();
        QTemporaryDir dir;
        core::TrySpec trySpec;
        trySpec.folder = dir.path();
        Try t(splitJobSpecFor(server.url("/data.bin")), trySpec);
        bool done = false;
        t.inside = [&](const QString& heard) {
            if (heard != QLatin1String("progress") || rangedRequests(server) == 0 || done)
                return;
            done = true;
            if (destroy) {
                t.driver.reset();
            } else {
                t.driver->stop();
                EXPECT_FALSE(t.end.has_value()) << "not inside stop()";
            }
        };
        ASSERT_TRUE(t.driver->start());
        ASSERT_TRUE(spinUntil([&] { return done && (destroy || t.end.has_value()); }, 60000));
        const QStringList heard = t.calls;
        spinUntil([] { return false; }, 200);
        EXPECT_EQ(t.calls, heard) << "no call after the end or the driver's end";
        if (!destroy) {
            EXPECT_TRUE(t.end->stopped);
            EXPECT_FALSE(t.end->ok());
        }
        const QString path = QDir(dir.path()).filePath("data.bin");
        ASSERT_TRUE(fileBytes(path).has_value());

        // The parts written are known to the next try, which asks only for
        // the others.
        server.clearRequests();
        Try next(splitJobSpecFor(server.url("/data.bin")), trySpec);
        ASSERT_TRUE(next.run());
        EXPECT_TRUE(next.end->ok());
        EXPECT_EQ(fileBytes(path) == content, true);
        EXPECT_EQ(next.driver->fileName(), QStringLiteral("data.bin"));
        EXPECT_EQ(rangedRequests(server), server.requests().size());
    }
}

} // namespace

namespace
{

// Tries that run at once, each started with its own settings.
struct AtOnce {
    std::vector<std::unique_ptr<Try>> tries;
    QTemporaryDir dir;

    Try& add(const QString& url, const Change& change, const QString& agent = {},
             const QString& header = {})
    {
        korva::net::NetSettings settings;
        change(settings);
        core::TrySpec trySpec;
        trySpec.folder = dir.path();
        trySpec.fileName = QStringLiteral("file%1").arg(tries.size());
        trySpec.userAgent = agent;
        if (!header.isEmpty())
            trySpec.headerLines = {header};
        tries.push_back(std::make_unique<Try>(jobSpecFor(url, settings), trySpec));
        return *tries.back();
    }
    bool startAll()
    {
        for (const auto& t : tries)
            if (!t->driver->start())
                return false;
        return true;
    }
    bool allEnded()
    {
        return spinUntil([&] {
            for (const auto& t : tries)
                if (!t->end)
                    return false;
            return true;
        });
    }
};

QList<Request> requestsFor(const QList<Request>& requests, const QByteArray& path)
{
    QList<Request> found;
    for (const Request& request : requests)
        if (request.path() == path)
            found.append(request);
    return found;
}

} // namespace

// Tries running at once in one process, none of them through the component:
// each request, as the servers record it, carries its own try's proxy, agent,
// header lines and FTP mode, never another's.
TEST(JobDriver, TriesAtOnceGoEachByItsOwnSettings)
{
    HttpTestServer origin;
    origin.route("*", Reply::text("from the origin"));
    HttpTestServer recorder; // answers what it is asked as a proxy, and records it
    recorder.route("*", Reply::text("from the recorder"));
    TinyproxyServer tinyproxy;
    ASSERT_TRUE(tinyproxy.ok()) << qPrintable(tinyproxy.errorString());
    QTemporaryDir served;
    QFile ftpFile(served.filePath("f.txt"));
    ASSERT_TRUE(ftpFile.open(QIODevice::WriteOnly) && ftpFile.write("ftp file") == 8);
    ftpFile.close();
    FtpServer passive(served.path()), active(served.path());
    ASSERT_TRUE(passive.ok() && active.ok());
    const QByteArray viaTinyproxy = tinyproxy.address().toUtf8();
    const QByteArray viaRecorder = "127.0.0.1:" + QByteArray::number(recorder.port());
    const auto through = [](const QByteArray& proxy) {
        return [proxy](korva::net::NetSettings& s) {
            s.transport.proxies = korva::platform::ProxyRules{proxy, {}, {}, {}};
        };
    };

    AtOnce run;
    Try& a = run.add(origin.url("/a"), through(viaTinyproxy), "agent a", "X-Job: a");
    Try& b = run.add(origin.url("/b"), through(viaRecorder), "agent b", "X-Job: b");
    Try& p =
        run.add(passive.url("/f.txt"), [](korva::net::NetSettings& s) { s.ftpActiveMode = false; });
    Try& q =
        run.add(active.url("/f.txt"), [](korva::net::NetSettings& s) { s.ftpActiveMode = true; });
    ASSERT_TRUE(run.startAll());
    ASSERT_TRUE(run.allEnded());

    // clang-format off
    const struct {
        const char* name;
        Try& t;
        QByteArray path;
        const char* agent;
        bool throughTinyproxy;
    } http[] = {
        {"through tinyproxy",     a, "/a", "agent a", true},
        {"through the recorder",  b, "/b", "agent b", false},
    };
    // clang-format on
    for (const auto& c : http) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.t.end->ok());
        const QList<Request> atOrigin = requestsFor(origin.requests(), c.path);
        const QList<Request> atRecorder = requestsFor(recorder.requests(), c.path);
        ASSERT_EQ(atOrigin.size(), c.throughTinyproxy ? 1 : 0);
        ASSERT_EQ(atRecorder.size(), c.throughTinyproxy ? 0 : 1);
        const Request request = c.throughTinyproxy ? atOrigin.first() : atRecorder.first();
        EXPECT_EQ(request.hasHeader("X-Tinyproxy"), c.throughTinyproxy);
        EXPECT_EQ(request.header("User-Agent"), QByteArray(c.agent));
        EXPECT_EQ(request.header("X-Job"), c.path.mid(1));
        EXPECT_EQ(fileBytes(c.t.driver->filePath()),
                  QByteArray(c.throughTinyproxy ? "from the origin" : "from the recorder"));
    }
    // clang-format off
    const struct {
        const char* name;
        Try& t;
        const FtpServer& server;
        bool active;
    } ftp[] = {
        {"FTP, passive", p, passive, false},
        {"FTP, active",  q, active,  true},
    };
    // clang-format on
    for (const auto& c : ftp) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.t.end->ok());
        EXPECT_EQ(fileBytes(c.t.driver->filePath()), QByteArray("ftp file"));
        EXPECT_EQ(c.server.askedActive(), c.active) << qPrintable(c.server.commands().join('\n'));
        EXPECT_EQ(c.server.askedPassive(), !c.active) << qPrintable(c.server.commands().join('\n'));
    }
}

// Time from a clock the test moves: tries waiting at once for a silent
// server end each at its own time-out, in that order.
TEST(JobDriver, TriesAtOnceTimeOutEachAtItsOwnTimeOut)
{
    const auto clock = std::make_shared<ManualReadClock>();
    korva::platform::setReadWatchClock(clock);
    const auto restoreClock = qScopeGuard([] { korva::platform::setReadWatchClock(nullptr); });
    HttpTestServer silent;
    Reply nothing;
    nothing.noResponse = true;
    silent.route("*", nothing);
    const qint64 timeouts[] = {1000, 3000, 5000};
    AtOnce run;
    for (const qint64 ms : timeouts)
        run.add(silent.url("/wait"),
                [ms](korva::net::NetSettings& s) { s.receiveTimeoutMs = int(ms); });
    ASSERT_TRUE(run.startAll());
    ASSERT_TRUE(
        spinUntil([&] { return silent.requests().size() == qsizetype(std::size(timeouts)); }));

    qint64 now = 0;
    for (size_t i = 0; i < std::size(timeouts); ++i) {
        SCOPED_TRACE(timeouts[i]);
        clock->advance(timeouts[i] - 1 - now);
        spinUntil([] { return false; }, 20);
        EXPECT_FALSE(run.tries[i]->end) << "ended before its time-out";
        clock->advance(1);
        now = timeouts[i];
        ASSERT_TRUE(spinUntil([&] { return run.tries[i]->end.has_value(); }));
        EXPECT_EQ(run.tries[i]->end->net.code, CURLE_OPERATION_TIMEDOUT);
        for (size_t later = i + 1; later < std::size(timeouts); ++later)
            EXPECT_FALSE(run.tries[later]->end) << timeouts[later] << " ended too";
    }
}
