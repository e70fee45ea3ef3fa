// net::Request on its own against the scripted server: what it tells its
// listener and in which order, the questions it asks before a redirect,
// credentials and a certificate problem and how their answers decide, a
// listener that destroys the request inside any of its calls, and a listener
// running a nested event loop while another request goes on. A direct request
// is told the same, straight after libcurl returns.
#include "curldriver.h"
#include "httptestserver.h"
#include "request.h"
#include "spinuntil.h"

#include <QUrl>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace net = korva::net;
using korva::platform::ByteQueue;
using net::NetOutcome;
using net::NetResult;
using net::RequestSpec;
using namespace korva::test;

namespace
{

RequestSpec specFor(const QString& url, net::NetSettings settings)
{
    RequestSpec requestSpec;
    requestSpec.url = url.toUtf8();
    settings.caBundlePath = HttpTestServer::caCertificatePath();
    requestSpec.settings = std::make_shared<const net::NetSettings>(std::move(settings));
    return requestSpec;
}

// One request and what its listener heard: each call's name, the body taken
// from the queue as it came, and the end. inside runs within every call.
class Probe final : public korva::net::RequestListener
{
public:
    explicit Probe(const QString& url, net::NetSettings settings = {})
        : spec_(specFor(url, std::move(settings)))
    {
    }
    RequestSpec& requestSpec()
    {
        return spec_;
    }
    bool start()
    {
        request.emplace(spec_, *this, queue);
        return request->start();
    }

    std::optional<net::Request> request;
    ByteQueue queue;
    QStringList calls;
    QByteArray body;
    std::optional<NetResult> end;
    std::function<void(const QString& call)> inside;
    // The answers to the questions.
    bool follow = true;
    bool allowCertificate = false;
    net::Credentials credentials; // sent when a challenge comes
    QByteArray againHeaders;      // the header lines of every later sending

private:
    void requestConnected(net::Request&) override
    {
        heard("connected");
    }
    void requestHead(net::Request& r) override
    {
        heard(QStringLiteral("head %1").arg(r.headers().status()));
    }
    void requestBody(net::Request&, std::uint64_t fresh) override
    {
        const qsizetype before = body.size();
        body.resize(before + static_cast<qsizetype>(queue.size()));
        queue.read(body.data() + before, queue.size());
        EXPECT_EQ(static_cast<std::uint64_t>(body.size() - before), fresh);
        heard("body");
    }
    void requestEnded(net::Request&, const NetResult& result) override
    {
        end = result;
        heard("ended");
    }
    bool requestRedirect(net::Request&, const net::Redirect& redirect) override
    {
        const bool get = redirect.verb == net::Verb::Get;
        heard(QStringLiteral("redirect %1 %2")
                  .arg(QUrl(QString::fromUtf8(redirect.target)).path(), get ? "GET" : "POST"));
        return follow;
    }
    bool requestCredentials(net::Request&, const net::Challenge& challenge) override
    {
        heard(QStringLiteral("credentials %1").arg(challenge.scheme));
        return !credentials.user.isEmpty();
    }
    bool requestCertificate(net::Request&, net::CertificateProblem problem) override
    {
        heard(QStringLiteral("certificate %1").arg(static_cast<int>(problem)));
        return allowCertificate;
    }
    bool requestAgain(net::Request&, RequestSpec& next) override
    {
        heard("again");
        next.headerBlock = againHeaders;
        next.credentials = credentials;
        next.credentials.schemes = CURLAUTH_BASIC;
        return true;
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
            calls << call; // runs of body calls count once
        if (inside)
            inside(call);
    }

    RequestSpec spec_;
};

TEST(NetRequest, TellsConnectionHeadBodyAndEndInOrder)
{
    HttpTestServer server;
    Reply pieces = Reply::text(QByteArray(300 * 1024, 'p'));
    pieces.chunkSize = 64 * 1024;
    pieces.pauseMs = 5;
    server.route("/pieces", pieces);
    server.route("/empty", Reply::text(""));
    Reply cut = Reply::text(QByteArray(4000, 'c'));
    cut.disconnectAfterBytes = 1000;
    server.route("/cut", cut);
    Reply huge = Reply::text("x");
    // Past the request's limit on a head, each line within libcurl's own.
    for (int i = 0; i < 40; ++i)
        huge.addHeader("X-Filler", QByteArray(8 * 1024, 'f'));
    server.route("/huge-head", huge);
    Reply gone = Reply::text("no such file");
    gone.status = 404;
    server.route("/gone", gone);
    struct Row {
        const char* path;
        QStringList calls;
        qsizetype bodyBytes;
        NetOutcome outcome;
        CURLcode code;
    };
    // clang-format off
    const Row rows[] = {
        {"/pieces",    {"connected", "head 200", "body", "ended"}, 300 * 1024, NetOutcome::Done,           CURLE_OK},
        {"/empty",     {"connected", "head 200", "ended"},         0,          NetOutcome::Done,           CURLE_OK},
        {"/gone",      {"connected", "head 404", "body", "ended"}, 12,         NetOutcome::Done,           CURLE_OK},
        {"/cut",       {"connected", "head 200", "body", "ended"}, 1000,       NetOutcome::CurlFailure,    CURLE_PARTIAL_FILE},
        {"/huge-head", {"connected", "ended"},                     0,          NetOutcome::HeaderTooLarge, CURLE_WRITE_ERROR},
    };
    // clang-format on
    for (const bool direct : {false, true})
        for (const Row& row : rows) {
            SCOPED_TRACE(
                QStringLiteral("%1%2").arg(row.path, direct ? " direct" : "").toStdString());
            Probe probe(server.url(row.path));
            probe.requestSpec().direct = direct;
            ASSERT_TRUE(probe.start());
            EXPECT_TRUE(probe.calls.isEmpty()) << "nothing is told from inside start()";
            ASSERT_TRUE(spinUntil([&] { return probe.end.has_value(); }));
            EXPECT_EQ(probe.calls, row.calls);
            EXPECT_EQ(probe.body.size(), row.bodyBytes);
            EXPECT_EQ(probe.end->outcome, row.outcome);
            EXPECT_EQ(probe.end->code, row.code);
            // Nothing more follows the end.
            const QStringList heard = probe.calls;
            spinUntil([] { return false; }, 50);
            EXPECT_EQ(probe.calls, heard);
        }
}

// A redirect is asked about with its address and the verb it goes with; a
// true answer follows it with what requestAgain says, false ends the request
// there. A target of another scheme and one past the limit end it without a
// question.
TEST(NetRequest, RedirectsGoAsTheListenerAnswers)
{
    HttpTestServer server;
    server.route("/found", Reply::redirect(302, "/landed"));
    server.route("/see-other", Reply::redirect(303, "/landed"));
    server.route("/temporary", Reply::redirect(307, "/landed"));
    server.route("/elsewhere", Reply::redirect(302, "gopher://127.0.0.1/x"));
    server.route("/hop", Reply::redirect(302, "/found"));
    server.route("/landed", Reply::text("landed"));
    struct Row {
        const char* path;
        net::Verb verb;
        bool follow;
        QStringList calls;
        NetOutcome outcome;    // when it ended
        QByteArray landedVerb; // the verb of the request that landed; empty: none did
    };
    // clang-format off
    const Row rows[] = {
        {"/found",     net::Verb::Get,  true,  {"connected", "redirect /landed GET", "again", "connected", "head 200", "body", "ended"},  NetOutcome::Done, "GET"},
        {"/see-other", net::Verb::Post, true,  {"connected", "redirect /landed GET", "again", "connected", "head 200", "body", "ended"},  NetOutcome::Done, "GET"},
        {"/temporary", net::Verb::Post, true,  {"connected", "redirect /landed POST", "again", "connected", "head 200", "body", "ended"}, NetOutcome::Done, "POST"},
        {"/found",     net::Verb::Get,  false, {"connected", "redirect /landed GET"},                                                     NetOutcome::Done, ""},
        {"/elsewhere", net::Verb::Get,  true,  {"connected", "ended"},                                                                   NetOutcome::RedirectFailed, ""},
        {"/hop",       net::Verb::Get,  true,  {"connected", "redirect /found GET", "again", "connected", "ended"},                      NetOutcome::TooManyRedirects, ""},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        server.clearRequests();
        net::NetSettings oneHop;
        oneHop.maxRedirects = 1;
        Probe probe(server.url(row.path), oneHop);
        const QByteArray body = "posted";
        probe.requestSpec().verb = row.verb;
        probe.requestSpec().body = body.constData();
        probe.requestSpec().bodySize = body.size();
        probe.follow = row.follow;
        probe.againHeaders = "X-Again: yes";
        ASSERT_TRUE(probe.start());
        // Refused, the request tells nothing more: no end comes.
        EXPECT_EQ(spinUntil([&] { return probe.end.has_value(); }, row.follow ? 10000 : 200),
                  row.follow);
        EXPECT_EQ(probe.calls, row.calls);
        EXPECT_EQ(probe.end.value_or(NetResult()).outcome, row.outcome);
        const QList<Request> sent = server.requests();
        const bool landed = !sent.isEmpty() && sent.back().target == "/landed";
        EXPECT_EQ(landed ? sent.back().method : QByteArray(), row.landedVerb);
        EXPECT_EQ(landed ? sent.back().header("X-Again") : "yes", "yes");
    }
}

// A challenge is asked about once, with the strongest scheme offered: the
// listener's credentials go with the request sent again, or without any the
// challenge is the response.
TEST(NetRequest, AChallengeIsAnsweredWithTheListenersCredentials)
{
    HttpTestServer server;
    server.route("/private", [](const Request& r) {
        return Reply::basicAuth(r, "user", "secret", Reply::text("inside"));
    });
    const QString asked = QStringLiteral("credentials %1").arg(CURLAUTH_BASIC);
    struct Row {
        const char* user;
        QStringList calls;
        QByteArray body; // what the body starts with; empty: the challenge's
        int requests;
    };
    // clang-format off
    const Row rows[] = {
        {"user", {"connected", asked, "again", "connected", "head 200", "body", "ended"}, "inside", 2},
        {"",     {"connected", asked, "head 401", "body", "ended"},                      "",       1},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.user);
        server.clearRequests();
        Probe probe(server.url("/private"));
        probe.credentials.user = row.user;
        probe.credentials.password = "secret";
        ASSERT_TRUE(probe.start());
        ASSERT_TRUE(spinUntil([&] { return probe.end.has_value(); }));
        EXPECT_EQ(probe.calls, row.calls);
        EXPECT_TRUE(probe.end->ok());
        EXPECT_EQ(probe.body.startsWith("inside"), !row.body.isEmpty());
        ASSERT_EQ(server.requests().size(), row.requests);
        EXPECT_EQ(server.requests().back().hasHeader("Authorization"), row.requests == 2);
    }
}

// A certificate that fails a check is asked about with its problem: allowed,
// the request goes again without that check; refused, it ends there.
TEST(NetRequest, ACertificateProblemIsSkippedOnlyWhenTheListenerAllows)
{
    struct Row {
        TlsMode mode;
        net::CertificateProblem problem;
        bool allow;
    };
    // clang-format off
    const Row rows[] = {
        {TlsMode::SelfSigned, net::CertificateProblem::Authority, true},
        {TlsMode::SelfSigned, net::CertificateProblem::Authority, false},
        {TlsMode::WrongHost,  net::CertificateProblem::HostName,  true},
        {TlsMode::Expired,    net::CertificateProblem::Date,      false},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.problem));
        HttpTestServer server(row.mode);
        server.route("/safe", Reply::text("safe"));
        Probe probe(server.url("/safe"));
        probe.allowCertificate = row.allow;
        ASSERT_TRUE(probe.start());
        ASSERT_TRUE(spinUntil([&] { return probe.end.has_value(); }));
        const QString asked = QStringLiteral("certificate %1").arg(static_cast<int>(row.problem));
        if (row.allow) {
            EXPECT_EQ(probe.calls,
                      (QStringList{asked, "again", "connected", "head 200", "body", "ended"}));
            EXPECT_EQ(probe.body, "safe");
        } else {
            EXPECT_EQ(probe.calls, (QStringList{asked, "ended"}));
            EXPECT_EQ(probe.end->outcome, NetOutcome::CertificateRefused);
            EXPECT_EQ(probe.end->certificate, row.problem);
        }
    }
}

// Each call is made after libcurl has returned: the listener may destroy the
// request there (its handle cleaned up at once), and the request then makes
// no further call and touches nothing of itself. The thread's next request
// goes as usual.
TEST(NetRequest, AListenerMayDestroyTheRequestInsideAnyCall)
{
    HttpTestServer server;
    server.route("/small", Reply::text("small body"));
    Reply slow = Reply::text(QByteArray(2000, 's'));
    slow.chunkSize = 500;
    slow.pauseMs = 20;
    server.route("/slow", slow);
    server.route("/moved", Reply::redirect(302, "/small"));
    server.route("/private", [](const Request& r) {
        return Reply::basicAuth(r, "user", "secret", Reply::text("inside"));
    });
    HttpTestServer selfSigned(TlsMode::SelfSigned);
    selfSigned.route("/small", Reply::text("small body"));
    const QString basic = QStringLiteral("credentials %1").arg(CURLAUTH_BASIC);
    struct Row {
        QString url;
        QString destroyIn;
    };
    // clang-format off
    const Row rows[] = {
        {server.url("/small"),     "connected"},           {server.url("/small"),     "head 200"},
        {server.url("/small"),     "body"},                {server.url("/small"),     "ended"},
        {server.url("/slow"),      "connected"},           {server.url("/slow"),      "head 200"},
        {server.url("/slow"),      "body"},                {server.url("/slow"),      "ended"},
        {server.url("/moved"),     "redirect /small GET"}, {server.url("/moved"),     "again"},
        {server.url("/private"),   basic},                 {server.url("/private"),   "again"},
        {selfSigned.url("/small"), "certificate 3"},       {selfSigned.url("/small"), "again"},
    };
    // clang-format on
    for (const bool direct : {false, true})
        for (const Row& row : rows) {
            SCOPED_TRACE(QStringLiteral("%1, destroyed in %2%3")
                             .arg(row.url, row.destroyIn, direct ? ", direct" : "")
                             .toStdString());
            Probe probe(row.url);
            probe.requestSpec().direct = direct;
            probe.credentials.user = "user";
            probe.credentials.password = "secret";
            probe.allowCertificate = true;
            bool destroyed = false;
            probe.inside = [&](const QString& call) {
                if (call == row.destroyIn) {
                    probe.request.reset();
                    destroyed = true;
                }
            };
            ASSERT_TRUE(probe.start());
            ASSERT_TRUE(spinUntil([&] { return destroyed; }));
            const QStringList heard = probe.calls;
            EXPECT_EQ(heard.back(), row.destroyIn);
            spinUntil([] { return false; }, 100);
            EXPECT_EQ(probe.calls, heard) << "no call after the request was destroyed";

            Probe next(server.url("/small"));
            next.requestSpec().direct = direct;
            ASSERT_TRUE(next.start());
            ASSERT_TRUE(spinUntil([&] { return next.end.has_value(); }));
            EXPECT_TRUE(next.end->ok());
            EXPECT_EQ(next.body, "small body");
        }
}

// A listener call that runs a nested event loop (a modal dialog) holds up
// its own request only: another request of the thread is told everything to
// its end meanwhile, and the first is told nothing until its call returns.
TEST(NetRequest, ANestedLoopInAListenerCallHoldsUpNoOtherRequest)
{
    HttpTestServer server;
    // Its body comes on while its listener is in the nested loop.
    Reply firstReply = Reply::text(QByteArray(100 * 1024, 'f'));
    firstReply.chunkSize = 10 * 1024;
    firstReply.pauseMs = 10;
    server.route("/first", firstReply);
    Reply second = Reply::text(QByteArray(3000, 's'));
    second.chunkSize = 1000;
    second.pauseMs = 20;
    server.route("/second", second);

    Probe first(server.url("/first"));
    Probe other(server.url("/second"));
    bool nested = false;
    bool otherEndedInside = false;
    QStringList firstCallsInside;
    first.inside = [&](const QString& call) {
        if (nested) {
            firstCallsInside << call;
            return;
        }
        if (call != "head 200")
            return;
        nested = true;
        EXPECT_TRUE(other.start());
        otherEndedInside = spinUntil([&] { return other.end.has_value(); });
        nested = false;
    };
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(spinUntil([&] { return first.end.has_value(); }));
    EXPECT_TRUE(otherEndedInside);
    EXPECT_TRUE(firstCallsInside.isEmpty()) << firstCallsInside.join(", ").toStdString();
    EXPECT_EQ(other.calls, (QStringList{"connected", "head 200", "body", "ended"}));
    EXPECT_EQ(other.body, QByteArray(3000, 's'));
    EXPECT_EQ(first.calls, (QStringList{"connected", "head 200", "body", "ended"}));
    EXPECT_EQ(first.body, QByteArray(100 * 1024, 'f'));
    EXPECT_TRUE(first.end->ok());
}

} // namespace
