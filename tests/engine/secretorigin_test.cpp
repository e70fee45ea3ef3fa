// The secrets a transfer is given (its Authorization and Cookie header lines,
// its user name and password) go only to the origin of the address it was
// given, whatever the redirect and however many connections fetch the file.
#include "bscb.h"
#include "downloader.h"
#include "enginefixture.h"
#include "eventlog.h"
#include "httptestserver.h"
#include "patternfile.h"

#include <memory>

#include <gtest/gtest.h>

using namespace korva;
using namespace korva::test;

namespace
{

constexpr qint64 mebibyte = 1024 * 1024;

// Requests that carry any of the transfer's secrets.
int carryingSecrets(const QList<Request>& requests)
{
    int count = 0;
    for (const Request& r : requests)
        count += r.hasHeader("Authorization") || r.hasHeader("Cookie") ? 1 : 0;
    return count;
}

int ranged(const QList<Request>& requests)
{
    int count = 0;
    for (const Request& r : requests)
        count += r.hasHeader("Range") ? 1 : 0;
    return count;
}

// Downloads to a file over up to four connections. With a minimum split of 1 MiB, the 6 MiB files
// of these tests are large enough to be divided, so both the first request and the range requests
// are put to the test.
class SecretOrigin : public EngineTest
{
protected:
    TestFolder root;
    std::unique_ptr<TDownloader> downloader = std::make_unique<TDownloader>();
    // Declared after the downloader because it is built on it, and so destroyed before it.
    EventLog log{*downloader};

    void SetUp() override
    {
        downloader->DownloadDir = root.path() + "/";
        downloader->DownloadMethod = TDownloadMethod::dlFile;
        downloader->Connections = 4;
        downloader->MinSplitSize = mebibyte;
    }

    HRESULT download(const QString& address)
    {
        // Taken before the start, so that a completion raised within StartDownload itself still
        // counts as new.
        const int before = log.completions;
        downloader->StartDownload(address);
        // A timeout after 60 seconds fails the test but does not stop it; the result returned is
        // then whatever was recorded last.
        EXPECT_TRUE(runEventsUntil([&] { return log.completions > before; }, 60000));
        return log.lastResult;
    }
};

// The targets of a redirect: two other origins, and the given one.
struct Targets {
    HttpTestServer given;
    // A second loopback address, which differs from the first server in its host as well as its
    // port. Not every system lets a server listen on it, so tests check isListening.
    HttpTestServer otherHost{TlsMode::None, "127.0.0.2"};
    HttpTestServer otherPort;
    struct Case {
        const char* name;
        // Refers to one of the servers above in the same object, so a case is usable only as long
        // as its Targets object lives. In the last case the target and the given server are one
        // and the same.
        HttpTestServer& target;
        bool keeps; // the target is the given origin
    };
    // clang-format off
    const Case cases[3] = {
        {"another host",    otherHost, false},
        {"another port",    otherPort, false},
        {"the same origin", given,     true},
    };
    // clang-format on
};

TEST_F(SecretOrigin, HeaderLinesStayWithTheGivenOriginOnEveryConnection)
{
    downloader->AdditionalHeader = {"Authorization: Bearer t0ken", "Cookie: c=1", "X-Other: 1"};
    const QByteArray content = PatternFile::generate(0, 6 * mebibyte);
    Targets t;
    ASSERT_TRUE(t.otherHost.isListening());
    for (const Targets::Case& c : t.cases) {
        SCOPED_TRACE(c.name);
        // Without this the content check could pass on the file left by the case before.
        QFile::remove(root.pathOf("data.bin"));
        t.given.clearRequests();
        c.target.clearRequests();
        // The last part of both paths is data.bin, so the saved file has the same name whether it
        // follows the first address or the redirect's.
        t.given.route("/go/data.bin", Reply::redirect(302, c.target.url("/data.bin").toUtf8()));
        c.target.route("/data.bin",
                       [content](const Request& r) { return Reply::splittable(r, content); });

        EXPECT_EQ(download(t.given.url("/go/data.bin")), S_OK);
        // Comparing to a bool keeps a mismatch from printing both 6 MiB arrays.
        EXPECT_EQ(root.read("data.bin") == content, true);
        const QList<Request> requests = c.target.requests();
        // The range connections go to the target directly.
        EXPECT_GE(ranged(requests), 2) << "the file was not split";
        for (const Request& r : requests)
            EXPECT_EQ(r.header("X-Other"), "1") << "other lines go everywhere";
        // All or nothing: with the given origin as target each request must carry the secrets, and
        // with another not a single one may.
        EXPECT_EQ(carryingSecrets(requests), c.keeps ? requests.size() : 0);
        // Shows that the secrets were really sent to the given origin, so that their absence at
        // the target means something.
        EXPECT_TRUE(t.given.requests().first().hasHeader("Authorization"));
        EXPECT_TRUE(t.given.requests().first().hasHeader("Cookie"));
    }
}

// A range connection that the given origin sends elsewhere carries none of
// the secrets there, as the transfer's own request would not.
TEST_F(SecretOrigin, ARedirectOfARangeConnectionLeavesTheSecretsBehind)
{
    downloader->AdditionalHeader = {"Authorization: Bearer t0ken", "Cookie: c=1", "X-Other: 1"};
    const QByteArray content = PatternFile::generate(0, 6 * mebibyte);
    Targets t;
    ASSERT_TRUE(t.otherHost.isListening());
    for (const Targets::Case& c : t.cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(root.pathOf("data.bin"));
        t.given.clearRequests();
        c.target.clearRequests();
        const QByteArray moved = c.target.url("/moved.bin").toUtf8();
        // Serves the plain first request itself and redirects only those with a Range header, so
        // just the extra connections leave the given origin. The captures are copies because the
        // handler is called after this statement has ended.
        t.given.route("/data.bin", [content, moved](const Request& r) {
            return r.hasHeader("Range") ? Reply::redirect(302, moved)
                                        : Reply::splittable(r, content);
        });
        c.target.route("/moved.bin",
                       [content](const Request& r) { return Reply::splittable(r, content); });

        EXPECT_EQ(download(t.given.url("/data.bin")), S_OK);
        EXPECT_EQ(root.read("data.bin") == content, true);
        const QList<Request> requests = c.target.requests();
        // At another origin only redirected range requests can arrive, so one is enough to show
        // that a connection followed the redirect.
        EXPECT_GE(ranged(requests), 1) << "no range connection was redirected";
        for (const Request& r : requests)
            EXPECT_EQ(r.header("X-Other"), "1") << "other lines go everywhere";
        EXPECT_EQ(carryingSecrets(requests), c.keeps ? requests.size() : 0);
    }
}

TEST_F(SecretOrigin, CredentialsAnswerOnlyTheGivenOrigin)
{
    downloader->UserName = "korva";
    downloader->Password = "pa55";
    const QByteArray content = PatternFile::generate(0, 6 * mebibyte);
    Targets t;
    for (const Targets::Case& c : t.cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(root.pathOf("data.bin"));
        c.target.clearRequests();
        t.given.route("/go/data.bin", Reply::redirect(302, c.target.url("/data.bin").toUtf8()));
        // Answers with the file only when the right name and password come with the request, and
        // with a challenge otherwise.
        c.target.route("/data.bin", [content](const Request& r) {
            return Reply::basicAuth(r, "korva", "pa55", Reply::splittable(r, content));
        });

        const HRESULT result = download(t.given.url("/go/data.bin"));
        const QList<Request> requests = c.target.requests();
        if (c.keeps) {
            EXPECT_EQ(result, S_OK);
            EXPECT_EQ(root.read("data.bin") == content, true);
            EXPECT_GE(ranged(requests), 2) << "the file was not split";
        } else {
            // The whole file lies behind the challenge here, so withholding the credentials has to
            // fail the download.
            EXPECT_NE(result, S_OK) << "the challenge elsewhere was answered";
            EXPECT_EQ(carryingSecrets(requests), 0);
        }
    }
}

// A range connection that the given origin sends to another, which
// challenges it, gets none of the transfer's credentials there: its part
// comes over the first connection.
TEST_F(SecretOrigin, ARangeConnectionsChallengeElsewhereGetsNoCredentials)
{
    downloader->UserName = "korva";
    downloader->Password = "pa55";
    const QByteArray content = PatternFile::generate(0, 6 * mebibyte);
    Targets t;
    for (const Targets::Case& c : t.cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(root.pathOf("data.bin"));
        c.target.clearRequests();
        const QByteArray moved = c.target.url("/moved.bin").toUtf8();
        t.given.route("/data.bin", [content, moved](const Request& r) {
            return r.hasHeader("Range") ? Reply::redirect(302, moved)
                                        : Reply::splittable(r, content);
        });
        // Only the redirected ranges meet the challenge; the first request is served at /data.bin
        // without one.
        c.target.route("/moved.bin", [content](const Request& r) {
            return Reply::basicAuth(r, "korva", "pa55", Reply::splittable(r, content));
        });

        // Succeeds for all three targets, unlike the test before: the first connection is open to
        // the whole file and can bring the parts that the challenged connections could not.
        EXPECT_EQ(download(t.given.url("/data.bin")), S_OK);
        EXPECT_EQ(root.read("data.bin") == content, true);
        const QList<Request> requests = c.target.requests();
        EXPECT_GE(ranged(requests), 1) << "no range connection was redirected";
        // Asks only whether any request carried credentials, since a connection may first ask
        // without them and add them once challenged.
        EXPECT_EQ(carryingSecrets(requests) > 0, c.keeps);
    }
}

} // namespace
