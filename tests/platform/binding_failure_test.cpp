// How bindings fail: the result each failure maps to, bad input, and the
// answers a caller gives to security problems and credential requests.
#include "challengeserver.h"
#include "httptestserver.h"
#include "recordingcallback.h"
#include "urlsettings.h"

#include <QTcpServer>
#include <gtest/gtest.h>

using korva::platform::ComPtr;
using namespace korva::test;

namespace
{

// The test keeps its own reference through the ComPtr, so the record of events, body and result
// can still be read after the binding has stopped.
ComPtr<RecordingCallback> newCallback()
{
    return ComPtr<RecordingCallback>::adopt(new RecordingCallback);
}

// Runs one binding to its end and gives back a single result, whichever way it ended. A start that
// fails is returned at once, because no stop would follow to wait for. S_OK and MK_S_ASYNCHRONOUS
// are both success codes, so they go on to the wait, and the result then comes from the stop.
HRESULT runToStop(const QString& url, RecordingCallback* cb)
{
    const HRESULT started = startBinding(cb, url);
    if (FAILED(started))
        return started;
    // An ASSERT cannot be used here, since it returns without a value. A time-out is therefore
    // recorded as a failure naming the address, and the callback's result is still returned.
    EXPECT_TRUE(cb->waitStopped(30000)) << qPrintable(url);
    return cb->result;
}

// Shortens the receive time-out for one test.
struct ShortTimeout {
    // The limit is set through a free function and outlasts any one binding, so it is tied to a
    // scope. The destructor also runs when a check leaves the test early.
    explicit ShortTimeout(int ms)
    {
        setReceiveTimeoutMs(ms);
    }
    ~ShortTimeout()
    {
        setReceiveTimeoutMs(0);
    }
};

// Gives a port of this machine on which nothing listens, so that connecting to it is refused.
// Listening without naming a port lets the system pick a free one, and the number has to be read
// while the probe still listens.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort(); // closed again when probe goes
}

} // namespace

TEST(BindingFailure, EachFailureMapsToItsResult)
{
    // One second covers both cases that time out, /stall and /silent, and stays far below the 30
    // seconds runToStop waits. The binding's own time-out therefore ends them, not the test's.
    ShortTimeout timeout(1000);
    HttpTestServer server;
    // Two ways for a body to end early, with one result for both: here the connection drops after
    // 1000 of 100000 bytes, while /short sends its 100 bytes in full, announces 1000 and closes.
    Reply midBody = Reply::text(QByteArray(100000, 'm'));
    midBody.disconnectAfterBytes = 1000;
    server.route("/cut", midBody);
    Reply shortBody = Reply::text(QByteArray(100, 's'));
    shortBody.contentLengthOverride = 1000;
    shortBody.closeConnection = true;
    server.route("/short", shortBody);
    // Silence comes at two points: /stall stops after 500 bytes of the body, /silent never sends
    // even a head. Both connections stay open, so only the time-out can end the binding.
    Reply stall = Reply::text(QByteArray(100000, 't'));
    stall.stallAfterBytes = 500;
    server.route("/stall", stall);
    Reply silent;
    silent.noResponse = true;
    server.route("/silent", silent);
    Reply slam;
    slam.closeImmediately = true;
    server.route("/slam", slam);
    const quint16 closed = closedPort();

    struct Case {
        QString url;
        HRESULT result;
    };
    // clang-format off
    const Case cases[] = {
        {"http://nonexistent.invalid/x", INET_E_RESOURCE_NOT_FOUND},
        {QStringLiteral("http://127.0.0.1:%1/x").arg(closed), INET_E_CANNOT_CONNECT},
        {server.url("/cut"), INET_E_DOWNLOAD_FAILURE},
        {server.url("/short"), INET_E_DOWNLOAD_FAILURE},
        {server.url("/stall"), INET_E_CONNECTION_TIMEOUT},
        {server.url("/silent"), INET_E_CONNECTION_TIMEOUT},
        {server.url("/slam"), INET_E_DOWNLOAD_FAILURE},
        {"file:///nonexistent/korva.bin", INET_E_OBJECT_NOT_FOUND},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.url));
        auto cb = newCallback();
        EXPECT_EQ(runToStop(c.url, cb.get()), c.result);
        // The recorded event carries the result after the name, so only the 13 characters of
        // "OnStopBinding" are compared. Being last, it shows that no callback follows the stop.
        EXPECT_EQ(cb->events.last().left(13), "OnStopBinding");
    }
}

// A refused address gives the same code from IsValidURL and from starting a binding. The start
// reports it as its return value, so the caller sees neither GetBindInfo nor a stop and must not
// wait for one.
TEST(BindingFailure, BadAddressesAreRefusedBeforeAnyCallback)
{
    const QString longPath = "http://127.0.0.1/" + QString(100000, 'a');
    struct Case {
        QString url;
        HRESULT valid;
    };
    // clang-format off
    const Case cases[] = {
        {"", INET_E_INVALID_URL},
        {"http://", INET_E_INVALID_URL},
        {"http://exa mple.com/", INET_E_INVALID_URL},
        {QString::fromUtf8("http://a\x01\x02/\x7f"), INET_E_INVALID_URL},
        {"http://host/a\r\nX-Evil: 1", INET_E_INVALID_URL},
        {"nosuchscheme://host/x", INET_E_UNKNOWN_PROTOCOL},
        {"just some words", INET_E_INVALID_URL},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.url));
        // IsValidURL takes a zero-terminated UTF-16 string, so the converted copy has to live in a
        // variable for as long as its pointer is used.
        const std::u16string wide = c.url.toStdU16String();
        EXPECT_EQ(IsValidURL(nullptr, wide.c_str(), 0), c.valid);
        auto cb = newCallback();
        EXPECT_EQ(startBinding(cb.get(), c.url), c.valid);
        EXPECT_TRUE(cb->events.isEmpty());
    }
    // The other side of the rule: neither a path of 100000 characters nor Cyrillic letters and
    // spaces in a path make an address invalid, although a space in the host did above. These
    // addresses are only checked, no binding is started for them.
    const std::u16string wide = longPath.toStdU16String();
    EXPECT_EQ(IsValidURL(nullptr, wide.c_str(), 0), S_OK);
    EXPECT_EQ(IsValidURL(nullptr, u"http://пример.рф/путь с пробелом.txt", 0), S_OK);
}

TEST(BindingFailure, MalformedAndHugeResponsesEndWithWhatWentWrong)
{
    HttpTestServer server;
    // One line of more than 300000 bytes, against 5000 short ones below. Each of those has at most
    // 77 bytes, line break included, but together they come to about 384000, so only the size of
    // the whole head can be what refuses them.
    const QByteArray hugeLine =
        "HTTP/1.1 200 OK\r\n" + QByteArray("X-Big: ") + QByteArray(300000, 'h') + "\r\n\r\nbody";
    QByteArray manyLines = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 5000; ++i)
        manyLines += "X-Header-" + QByteArray::number(i) + ": " + QByteArray(60, 'v') + "\r\n";
    manyLines += "Content-Length: 4\r\n\r\nbody";
    const QByteArray binary = QByteArray("HTTP/1.1 200 OK\r\nX-Bin: \x01\x02\xff\xfe\r\n") +
                              "Content-Length: 2\r\n\r\nok";
    // The two Content-Length lines agree on 2, so the length of the body is not in doubt and the
    // repetition is accepted.
    const QByteArray duplicated =
        "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 2\r\nX-D: 1\r\nX-D: 2\r\n\r\nok";
    struct Case {
        const char* name;
        QByteArray raw;
        HRESULT result;
    };
    // clang-format off
    const Case cases[] = {
        {"one header line over libcurl's limit", hugeLine,                 resultHeaderTooLarge},
        {"a head over the binding's limit",      manyLines,                resultHeaderTooLarge},
        {"no status line",                       "NOT HTTP AT ALL\r\n\r\n", resultMalformedResponse},
        {"a status that is no number",           "HTTP/1.1 abc\r\n\r\n",    resultMalformedResponse},
        {"a header line without a colon",
         "HTTP/1.1 200 OK\r\nbad header\r\nContent-Length: 2\r\n\r\nok",  resultMalformedResponse},
        {"binary bytes in a header value",       binary,                   S_OK},
        {"duplicated headers",                   duplicated,               S_OK},
    };
    // clang-format on
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The raw bytes stand for the whole answer, status line included. Each case gets a path of
        // its own, /r0, /r1 and so on, on the one server.
        Reply reply;
        reply.rawResponse = c.raw;
        const QString path = QStringLiteral("/r%1").arg(n++);
        server.route(path, reply);
        auto cb = newCallback();
        EXPECT_EQ(runToStop(server.url(path), cb.get()), c.result);
        // A head that is refused must fail before OnStartBinding. Only the last two cases, with
        // S_OK, may show that event.
        EXPECT_EQ(cb->events.contains("OnStartBinding"), SUCCEEDED(c.result));
    }
}

TEST(BindingFailure, QueryInfoAnswersTheFinalResponsesHeaders)
{
    HttpTestServer server;
    Reply reply = Reply::text("12345");
    reply.addHeader("Accept-Ranges", "bytes");
    reply.addHeader("Content-Disposition", "attachment; filename=\"r.bin\"");
    server.route("/q", reply);
    auto cb = newCallback();
    RecordingCallback* raw = cb.get();
    // Each result starts as the opposite of what is expected: E_FAIL where S_OK should come, S_OK
    // where the query should not succeed. A query that never ran therefore cannot pass for a
    // correct answer.
    struct Answers {
        HRESULT length = E_FAIL, length64 = E_FAIL, ranges = E_FAIL, missing = S_OK, small = S_OK,
                notNumber = S_OK;
        DWORD lengthValue = 0;
        ULONGLONG length64Value = 0;
        QByteArray rangesText, disposition;
        bool httpInfo = false;
    } a;
    // The queries are made from inside a data notification, when the final response's headers have
    // arrived and the binding is still there to ask. The lambda holds a raw pointer, because a
    // ComPtr to the callback stored inside that same callback would keep it alive for good.
    cb->onData = [raw, &a] {
        // Later notifications skip the queries once httpInfo is set, so the answers are taken
        // once.
        if (!raw->binding || a.httpInfo)
            return;
        IWinInetHttpInfo* info = nullptr;
        if (raw->binding->QueryInterface(IID_IWinInetHttpInfo, reinterpret_cast<void**>(&info)) !=
            S_OK)
            return;
        a.httpInfo = true;
        // The size goes in as the room in the buffer and may come back changed, so it is set again
        // before each query. A plain number needs 4 bytes, the 64-bit form 8.
        DWORD size = 4;
        a.length = info->QueryInfo(HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER,
                                   &a.lengthValue, &size, nullptr, nullptr);
        size = 8;
        a.length64 = info->QueryInfo(HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER64,
                                     &a.length64Value, &size, nullptr, nullptr);
        // The zeroed buffer is read as a C string, so it has to be terminated. Were the
        // disposition query to write nothing, the text would still be "bytes" and its comparison
        // would fail.
        char text[2049] = {};
        size = sizeof text;
        a.ranges = info->QueryInfo(HTTP_QUERY_ACCEPT_RANGES, text, &size, nullptr, nullptr);
        a.rangesText = text;
        size = sizeof text;
        info->QueryInfo(HTTP_QUERY_CONTENT_DISPOSITION, text, &size, nullptr, nullptr);
        a.disposition = text;
        size = sizeof text;
        a.missing = info->QueryInfo(HTTP_QUERY_CONTENT_RANGE, text, &size, nullptr, nullptr);
        // The disposition has 28 characters, which 4 bytes cannot hold. The query has to say so
        // rather than answer S_OK with a part of it.
        char tiny[4] = {};
        size = sizeof tiny;
        a.small = info->QueryInfo(HTTP_QUERY_CONTENT_DISPOSITION, tiny, &size, nullptr, nullptr);
        DWORD number = 0;
        size = 4;
        // "bytes" is no number, so asking for this header as one must not give S_OK.
        a.notNumber = info->QueryInfo(HTTP_QUERY_ACCEPT_RANGES | HTTP_QUERY_FLAG_NUMBER, &number,
                                      &size, nullptr, nullptr);
        info->Release();
    };
    EXPECT_EQ(runToStop(server.url("/q"), cb.get()), S_OK);
    ASSERT_TRUE(a.httpInfo);
    EXPECT_EQ(a.length, S_OK);
    EXPECT_EQ(a.lengthValue, 5u);
    EXPECT_EQ(a.length64, S_OK);
    EXPECT_EQ(a.length64Value, 5u);
    EXPECT_EQ(a.ranges, S_OK);
    EXPECT_EQ(a.rangesText, "bytes");
    EXPECT_EQ(a.disposition, "attachment; filename=\"r.bin\"");
    // S_FALSE is a success code too. A caller that tests only with SUCCEEDED would take a missing
    // header for one that was found.
    EXPECT_EQ(a.missing, S_FALSE);
    EXPECT_NE(a.small, S_OK);
    EXPECT_NE(a.notNumber, S_OK);
    EXPECT_TRUE(cb->responseHeaders.startsWith("HTTP/1.1 200"));
}

TEST(BindingFailure, BasicChallengeAsksOnceAndRetriesWithCredentials)
{
    HttpTestServer server;
    server.route("/secret", [](const Request& r) {
        return Reply::basicAuth(r, "korva", "pa55", Reply::text("inside"));
    });
    // The first request is refused with 401, the caller is asked for credentials, and the retry
    // succeeds. The caller sees only the 200.
    auto cb = newCallback();
    cb->user = "korva";
    cb->password = "pa55";
    EXPECT_EQ(runToStop(server.url("/secret"), cb.get()), S_OK);
    EXPECT_EQ(cb->authenticateCalls, 1);
    EXPECT_EQ(cb->body, "inside");
    EXPECT_TRUE(cb->events.contains("OnResponse 200"));

    // The server accepted Basic: a later binding asks its caller at once and
    // sends the credentials with its one request.
    server.clearRequests();
    auto again = newCallback();
    again->user = "korva";
    again->password = "pa55";
    EXPECT_EQ(runToStop(server.url("/secret"), again.get()), S_OK);
    EXPECT_EQ(again->body, "inside");
    EXPECT_EQ(again->authenticateCalls, 1);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(server.requests().first().header("Authorization").startsWith("Basic "));

    // Without credentials the 401 itself becomes the response. The binding still ends with S_OK,
    // so a caller learns of the refusal from the status and not from the result.
    auto noUser = newCallback();
    EXPECT_EQ(runToStop(server.url("/secret"), noUser.get()), S_OK);
    EXPECT_EQ(noUser->authenticateCalls, 1);
    EXPECT_TRUE(noUser->events.contains("OnResponse 401"));

    // Wrong credentials are tried without asking the caller a second time, which would otherwise
    // go on for as long as the same answer came back.
    auto wrong = newCallback();
    wrong->user = "korva";
    wrong->password = "nope";
    EXPECT_EQ(runToStop(server.url("/secret"), wrong.get()), S_OK);
    EXPECT_EQ(wrong->authenticateCalls, 1);
    EXPECT_TRUE(wrong->events.contains("OnResponse 401"));
}

TEST(BindingFailure, DigestChallengeIsAnsweredEveryTimeAndBeatsBasic)
{
    for (const bool alsoBasic : {false, true}) {
        SCOPED_TRACE(alsoBasic ? "Basic and Digest offered" : "Digest offered");
        ChallengeServer digest({.basic = alsoBasic});
        // Ten bindings in a row go to one server, so anything kept from an earlier exchange is in
        // play for the later ones. Each must succeed without its caller ever seeing the 401 that
        // carries the challenge.
        for (int i = 0; i < 10; ++i) {
            auto cb = newCallback();
            cb->user = "korva";
            cb->password = "pa55";
            EXPECT_EQ(runToStop(digest.url(), cb.get()), S_OK);
            EXPECT_EQ(cb->body, "inside") << i;
            EXPECT_TRUE(cb->events.contains("OnResponse 200")) << i;
            EXPECT_FALSE(cb->events.contains("OnResponse 401")) << i;
        }
        // The password never crossed the wire in the clear.
        for (const QByteArray& auth : digest.authorizations())
            EXPECT_FALSE(auth.startsWith("Basic")) << auth.constData();
    }
}

// One challenge, one answer: the strongest scheme offered, on the handle that
// read the challenge (a probe of libcurl's own would be a third request). A
// challenge with a length keeps its connection for the answer; one that only
// a close would end gives its connection up, and a refused answer of that kind
// ends at its head instead of waiting for a close that never comes.
TEST(BindingFailure, ChallengeIsAnsweredOnceWhateverItsFraming)
{
    struct Case {
        const char* name;
        Offer offer;
        const char* password;
        const char* answeredWith; // the scheme of the second request
        bool accepted;            // else the caller gets the 401
        bool sameConnection;      // the answer went on the challenge's connection
    };
    // clang-format off
    const Case cases[] = {
        {"Basic, no length",            {.basic = true, .digest = false, .noLength = true}, "pa55", "Basic ",  true,  false},
        {"Basic refused, no length",    {.basic = true, .digest = false, .noLength = true}, "nope", "Basic ",  false, false},
        {"Digest, with a length",       {},                                                 "pa55", "Digest ", true,  true},
        {"Digest, no length",           {.noLength = true},                                 "pa55", "Digest ", true,  false},
        {"Digest refused, no length",   {.noLength = true},                                 "nope", "Digest ", false, false},
        {"nonce bound to its connection", {.noLength = true, .nonceBound = true},           "pa55", "Digest ", false, false},
        {"one header, two schemes",     {.basic = true, .oneHeader = true},                 "pa55", "Digest ", true,  true},
        {"one header, two, no length",  {.basic = true, .oneHeader = true, .noLength = true}, "pa55", "Digest ", true, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case keeps the request count and the connections of one case out
        // of the next.
        ChallengeServer challenger(c.offer);
        auto cb = newCallback();
        cb->user = "korva";
        cb->password = QString::fromLatin1(c.password);
        // Refused cases end with S_OK as well, since the 401 is delivered as an ordinary response.
        // The events below tell the two outcomes apart.
        EXPECT_EQ(runToStop(challenger.url(), cb.get()), S_OK);
        EXPECT_EQ(cb->authenticateCalls, 1);
        EXPECT_EQ(cb->events.contains("OnResponse 200"), c.accepted);
        EXPECT_EQ(cb->events.contains("OnResponse 401"), !c.accepted);
        const QList<Request> requests = challenger.server.requests();
        // Not an ASSERT, so that the remaining cases still run. The size is tested again because
        // the checks below index the second request.
        EXPECT_EQ(requests.size(), 2);
        if (requests.size() < 2)
            continue;
        EXPECT_FALSE(requests[0].hasHeader("Authorization"));
        EXPECT_TRUE(requests[1].header("Authorization").startsWith(c.answeredWith));
        // Take the nonce bound to its connection: without a length the challenge gives up its
        // connection, the answer goes out on another one, and the nonce no longer counts there.
        // The right password is then refused, which is why that case expects no acceptance and two
        // different connections.
        EXPECT_EQ(requests[0].connectionId == requests[1].connectionId, c.sameConnection);
    }
}

TEST(BindingFailure, CredentialsStayWithTheirHost)
{
    HttpTestServer first;
    HttpTestServer second;
    second.route("/land", Reply::text("elsewhere"));
    first.route("/secret", [&second](const Request& r) {
        return Reply::basicAuth(
            r, "korva", "pa55",
            Reply::redirect(302, second.url("/land").replace("127.0.0.1", "localhost").toUtf8()));
    });
    auto cb = newCallback();
    cb->user = "korva";
    cb->password = "pa55";
    EXPECT_EQ(runToStop(first.url("/secret"), cb.get()), S_OK);
    EXPECT_EQ(cb->body, "elsewhere");
    ASSERT_EQ(second.requests().size(), 1);
    EXPECT_FALSE(second.requests().first().hasHeader("Authorization"));
}

TEST(BindingFailure, CertificateProblemsAskTheCaller)
{
    // The test servers' own authority has to be known, or the valid certificate below would be a
    // problem as well. The path outlasts this test, so the last line sets it back, and no check in
    // between returns early.
    korva::platform::setCaBundlePath(HttpTestServer::caCertificatePath());
    struct Case {
        TlsMode mode;
        DWORD problem;
    };
    // clang-format off
    const Case cases[] = {
        {TlsMode::SelfSigned, 12045},
        {TlsMode::Expired, 12037},
        {TlsMode::WrongHost, 12038},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        HttpTestServer server(c.mode);
        server.route("/t", Reply::text("tls"));
        // By default the recording callback does not accept the problem. It is asked once, and the
        // binding ends before OnStartBinding.
        auto refuse = newCallback();
        // The result is the problem's bare number. It is positive, so SUCCEEDED would count it as
        // success; compare the value itself.
        EXPECT_EQ(runToStop(server.url("/t"), refuse.get()), HRESULT(c.problem));
        EXPECT_EQ(refuse->securityProblems, QList<DWORD>{c.problem});
        EXPECT_FALSE(refuse->events.contains("OnStartBinding"));

        auto allow = newCallback();
        allow->securityAnswer = S_OK;
        EXPECT_EQ(runToStop(server.url("/t"), allow.get()), S_OK);
        EXPECT_EQ(allow->securityProblems.first(), c.problem);
        EXPECT_EQ(allow->body, "tls");

        // The flag is added to the default ones, so the binding stays asynchronous. With it the
        // caller is not asked at all, and the body arrives without an answer from it.
        auto ignore = newCallback();
        ignore->bindFlags |= BINDF_IGNORESECURITYPROBLEM;
        EXPECT_EQ(runToStop(server.url("/t"), ignore.get()), S_OK);
        EXPECT_TRUE(ignore->securityProblems.isEmpty());
    }
    HttpTestServer valid(TlsMode::Valid);
    valid.route("/t", Reply::text("tls"));
    HttpTestServer plain;
    plain.route("/p", Reply::text("plain"));
    // Both servers are in order here. The problem is the step from an encrypted address to a plain
    // one, which the caller is asked about just as it is about a certificate.
    valid.route("/down", Reply::redirect(302, plain.url("/p").toUtf8()));
    auto fine = newCallback();
    EXPECT_EQ(runToStop(valid.url("/t"), fine.get()), S_OK);
    EXPECT_TRUE(fine->securityProblems.isEmpty());
    auto downgrade = newCallback();
    EXPECT_EQ(runToStop(valid.url("/down"), downgrade.get()), HRESULT(12040));
    auto allowedDowngrade = newCallback();
    // This answer, too, lets the binding go on, as S_OK did for the certificates above.
    allowedDowngrade->securityAnswer = RPC_E_RETRY;
    EXPECT_EQ(runToStop(valid.url("/down"), allowedDowngrade.get()), S_OK);
    EXPECT_EQ(allowedDowngrade->body, "plain");
    korva::platform::setCaBundlePath(QString());
}
