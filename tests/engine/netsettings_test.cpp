// Downloads that run at once in one process, each with its component's
// network settings: every request, as the local servers record it, goes by
// its own download's settings (time-out, proxy, FTP mode, what HTTP requests
// carry, cookies, HSTS) and never by another's or by the process's, which
// only a component without settings of its own takes.
#include "bscb.h"
#include "downloader.h"
#include "enginefixture.h"
#include "eventlog.h"
#include "fileattributes.h"
#include "ftpserver.h"
#include "hstsstore.h"
#include "httptestserver.h"
#include "manualreadclock.h"
#include "rangemap.h"
#include "tinyproxyserver.h"
#include "urlsettings.h"

#include <QDateTime>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

using namespace korva;
using namespace korva::test;
using korva::platform::ProxyRules;

namespace
{

using Change = std::function<void(net::NetSettings&)>;

// The default settings with change made.
net::NetSettingsPtr settingsWith(const Change& change)
{
    // Each call builds a new object, so what one download's settings are changed to cannot reach
    // another's, and the fields left alone keep their defaults.
    auto settings = std::make_shared<net::NetSettings>();
    change(*settings);
    return settings;
}

// One download's component and what it reported.
struct Job {
    // Must stay above log: members are built in order of declaration, and log is built from
    // *downloader. Destruction runs the other way, so log goes while the downloader is still
    // there.
    std::unique_ptr<TDownloader> downloader = std::make_unique<TDownloader>();
    EventLog log{*downloader};
};

// Keeps the downloads of one test together and shields the process-wide settings from it. A test
// sets the process's settings, adds jobs, starts them without waiting in between so that they
// overlap, then waits and compares what the servers recorded.
class OwnNetSettings : public EngineTest
{
protected:
    // The process's settings are the test's to change; they are put back.
    const net::NetSettingsPtr processBefore = platform::currentNetSettings();
    // Held by pointer so that the Job& handed out by addJob stays valid when the vector grows.
    // Jobs stand in the order they were added, which lets the tests pair jobs[i] with cases[i].
    std::vector<std::unique_ptr<Job>> jobs;

    ~OwnNetSettings() override
    {
        // Ends the downloads while the test's settings are still the process's. Left to the
        // member's own destruction, which follows this body, they would go after the settings had
        // been put back.
        jobs.clear();
        platform::setCurrentNetSettings(processBefore);
    }

    // A component going by settings (null: the process's), naming itself
    // with agent and adding header to every request.
    Job& addJob(net::NetSettingsPtr settings, const QString& agent = {}, const QString& header = {})
    {
        jobs.push_back(std::make_unique<Job>());
        TDownloader& d = *jobs.back()->downloader;
        d.NetSettings = std::move(settings);
        d.UserAgent = agent;
        // No header gives an empty list, not a list holding one empty line.
        d.AdditionalHeader = header.isEmpty() ? QStringList() : QStringList{header};
        d.Loaded();
        return *jobs.back();
    }

    // Waits until every job has completed at least once. The counts are not reset, so this serves
    // for a job's first download alone; a second round on the same jobs has to wait for a count of
    // two. With no jobs the condition holds at once.
    bool waitForAll(int timeoutMs = 30000)
    {
        return runEventsUntil(
            [&] {
                for (const auto& job : jobs)
                    if (job->log.completions == 0)
                        return false;
                return true;
            },
            timeoutMs);
    }
};

// The requests for path among requests.
QList<Request> requestsFor(const QList<Request>& requests, const QByteArray& path)
{
    // Compares the path without its query, so "/check" also finds "/check?a". The requests keep
    // the order in which the server recorded them.
    QList<Request> found;
    for (const Request& request : requests)
        if (request.path() == path)
            found.append(request);
    return found;
}

QByteArray proxyAt(quint16 port)
{
    return "127.0.0.1:" + QByteArray::number(port);
}

} // namespace

// Runs three downloads at once: one by its own proxy, one by its own settings that name the same
// proxy as the process's, and one with no settings. The second and third share a route, so the
// referer is what tells whose settings were used.
TEST_F(OwnNetSettings, EachRequestCarriesItsOwnDownloadsProxyAgentAndHeaders)
{
    HttpTestServer origin;
    // The two servers answer with different bodies, so the data a download ends with shows which
    // of them it reached.
    origin.route("*", Reply::text("from the origin"));
    // A server that answers what is asked of it as a proxy, and records it.
    HttpTestServer recorder;
    recorder.route("*", Reply::text("from the recorder"));
    TinyproxyServer tinyproxy;
    ASSERT_TRUE(tinyproxy.ok()) << qPrintable(tinyproxy.errorString());
    const QByteArray viaTinyproxy = tinyproxy.address().toUtf8();
    const QByteArray viaRecorder = proxyAt(recorder.port());
    platform::setCurrentNetSettings(settingsWith([&](net::NetSettings& s) {
        s.transport.proxies = ProxyRules{viaRecorder, {}, {}, {}};
        s.httpExtras.referer = "http://process.test/";
    }));

    struct Case {
        const char* name;
        QByteArray path;
        net::NetSettingsPtr settings;
        QString agent;
        QString header;
        QByteArray referer;
        bool throughTinyproxy; // else through the recorder
    };
    // clang-format off
    const Case cases[] = {
        {"own: through tinyproxy", "/a",
         settingsWith([&](net::NetSettings& s) {
             s.transport.proxies = ProxyRules{viaTinyproxy, {}, {}, {}};
             s.httpExtras.referer = "http://a.test/";
         }),
         "agent a", "X-Job: a", "http://a.test/", true},
        {"own: through the recorder", "/b",
         settingsWith([&](net::NetSettings& s) {
             s.transport.proxies = ProxyRules{viaRecorder, {}, {}, {}};
             s.httpExtras.referer = "http://b.test/";
         }),
         "agent b", "X-Job: b", "http://b.test/", false},
        {"none: the process's", "/c", nullptr,
         "agent c", "X-Job: c", "http://process.test/", false},
    };
    // clang-format on
    for (const Case& c : cases)
        addJob(c.settings, c.agent, c.header).downloader->StartDownload(origin.url(c.path));
    // All three were started before this wait, so each runs while the others' settings are in use
    // too.
    ASSERT_TRUE(waitForAll());

    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const Job& job = *jobs[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(job.log.lastResult, S_OK);
        EXPECT_EQ(job.log.completedData,
                  c.throughTinyproxy ? "from the origin" : "from the recorder");
        const QList<Request> atOrigin = requestsFor(origin.requests(), c.path);
        const QList<Request> atRecorder = requestsFor(recorder.requests(), c.path);
        // The counts are asserted, not just expected, because first() below may not be called on
        // an empty list. They also show that a request went to one server and not to both.
        ASSERT_EQ(atOrigin.size(), c.throughTinyproxy ? 1 : 0);
        ASSERT_EQ(atRecorder.size(), c.throughTinyproxy ? 0 : 1);
        const Request request = c.throughTinyproxy ? atOrigin.first() : atRecorder.first();
        // Tells a request that came by tinyproxy from one sent straight to the origin, which would
        // bring the same body.
        EXPECT_EQ(request.hasHeader("X-Tinyproxy"), c.throughTinyproxy);
        if (!c.throughTinyproxy) {
            // A client sends a proxy the whole URL and an origin just the path, so the full
            // address here proves the recorder was used as a proxy.
            EXPECT_EQ(request.target, origin.url(c.path).toUtf8()) << "not asked of a proxy";
        }
        EXPECT_EQ(request.header("User-Agent"), job.downloader->fullUserAgent().toUtf8());
        EXPECT_TRUE(request.header("User-Agent").endsWith(c.agent.toUtf8()));
        // "X-Job: " is 7 characters long, so mid(7) of "X-Job: a" leaves the value "a".
        EXPECT_EQ(request.header("X-Job"), c.header.mid(7).toUtf8());
        EXPECT_EQ(request.header("Referer"), c.referer);
    }
}

// The second download wants the same mode as the process, so it is the first, passive against an
// active process, that shows a download's own choice winning. The third shows the process's choice
// being taken when there is no other.
TEST_F(OwnNetSettings, EachFtpDownloadTakesItsOwnMode)
{
    TestFolder root;
    root.write("f.txt", "ftp file");
    // One server per download: each records the commands of its own.
    FtpServer first(root.path()), second(root.path()), third(root.path());
    ASSERT_TRUE(first.ok() && second.ok() && third.ok());
    platform::setCurrentNetSettings(
        settingsWith([](net::NetSettings& s) { s.ftpActiveMode = true; }));

    struct Case {
        const char* name;
        const FtpServer& server;
        net::NetSettingsPtr settings;
        bool active;
    };
    // clang-format off
    const Case cases[] = {
        {"own: passive",                 first,
         settingsWith([](net::NetSettings& s) { s.ftpActiveMode = false; }), false},
        {"own: active",                  second,
         settingsWith([](net::NetSettings& s) { s.ftpActiveMode = true; }),  true},
        {"none: the process's, active",  third,  nullptr,                    true},
    };
    // clang-format on
    for (const Case& c : cases)
        addJob(c.settings).downloader->StartDownload(c.server.url("/f.txt"));
    ASSERT_TRUE(waitForAll());

    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(jobs[i]->log.lastResult, S_OK);
        EXPECT_EQ(jobs[i]->log.completedData, "ftp file");
        EXPECT_EQ(c.server.askedActive(), c.active) << qPrintable(c.server.commands().join('\n'));
        // Checked as well as the active side, so that a download which tried one mode and then
        // fell back to the other does not pass.
        EXPECT_EQ(c.server.askedPassive(), !c.active) << qPrintable(c.server.commands().join('\n'));
    }
}

// Time comes from a clock the test moves: each download waits for its silent
// server as long as its own time-out, then ends with a time-out.
TEST_F(OwnNetSettings, EachDownloadTimesOutAtItsOwnTimeOut)
{
    const auto clock = std::make_shared<ManualReadClock>();
    platform::setReadWatchClock(clock);
    // A failed ASSERT returns from the test body at once; the guard takes the test's clock out on
    // that way too, so later tests do not run on a clock that nobody moves.
    const auto restoreClock = qScopeGuard([] { platform::setReadWatchClock(nullptr); });
    HttpTestServer silent;
    Reply nothing;
    nothing.noResponse = true;
    silent.route("*", nothing);
    // The process's 3000 ms lies between the two own time-outs, so a download going by the wrong
    // settings would end at another one's moment and be noticed.
    platform::setCurrentNetSettings(
        settingsWith([](net::NetSettings& s) { s.receiveTimeoutMs = 3000; }));

    struct Case {
        const char* name;
        net::NetSettingsPtr settings;
        qint64 timeoutMs;
    };
    // In the order they time out.
    // clang-format off
    const Case cases[] = {
        {"own: 1 s",            settingsWith([](net::NetSettings& s) { s.receiveTimeoutMs = 1000; }), 1000},
        {"none: the process's", nullptr,                                                            3000},
        {"own: 5 s",            settingsWith([](net::NetSettings& s) { s.receiveTimeoutMs = 5000; }), 5000},
    };
    // clang-format on
    for (const Case& c : cases)
        addJob(c.settings).downloader->StartDownload(silent.url("/wait"));
    // The clock must not move until each request has reached the server; otherwise time could pass
    // before a download had begun to wait for its answer.
    ASSERT_TRUE(
        runEventsUntil([&] { return silent.requests().size() == qsizetype(std::size(cases)); }));

    // How far the clock has been moved since the start, which is what each time-out is measured
    // against.
    qint64 now = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // Stops 1 ms short of this download's time-out. The steps are 999 and 1 to reach 1000,
        // then 1999 and 1 to reach 3000, then 1999 and 1 to reach 5000. This needs the cases
        // sorted by time-out, or the step would be negative.
        clock->advance(c.timeoutMs - 1 - now);
        // Lets events run for a moment, so that a time-out that came too early is reported before
        // the count is checked.
        runEventsFor(20);
        EXPECT_EQ(jobs[i]->log.completions, 0) << "ended before its time-out";
        clock->advance(1);
        now = c.timeoutMs;
        ASSERT_TRUE(runEventsUntil([&] { return jobs[i]->log.completions == 1; }));
        EXPECT_EQ(jobs[i]->log.lastResult, INET_E_CONNECTION_TIMEOUT);
        // The downloads with longer time-outs must still be waiting: at 1000 ms those of 3000 and
        // 5000, at 3000 ms the one of 5000.
        for (size_t later = i + 1; later < std::size(cases); ++later)
            EXPECT_EQ(jobs[later]->log.completions, 0) << cases[later].name << " ended too";
    }
}

// The connections of a split file are the download's too: every range goes
// through the download's proxy with its agent and header lines, none by the
// process's settings (which go straight to the origin).
TEST_F(OwnNetSettings, EveryConnectionOfASplitFileGoesByItsDownloadsSettings)
{
    // 256 KiB of letters that repeat every 23 bytes. A quarter is 65536 bytes, which leaves 9 when
    // divided by 23, so the quarters begin with a, j, s and e, and a range written to the wrong
    // quarter changes the file.
    const QByteArray content = [] {
        QByteArray bytes;
        for (int i = 0; i < 256 * 1024; ++i)
            bytes.append(char('a' + i % 23));
        return bytes;
    }();
    const QByteArray etag = "\"v1\"";
    // Both servers give the same answers, so the download succeeds by either route and the
    // recorded requests alone tell which one was taken.
    const auto ranged = [content, etag](const Request& request) {
        return Reply::ranged(request, content).addHeader("ETag", etag);
    };
    HttpTestServer origin;
    origin.route("*", ranged);
    HttpTestServer recorder;
    recorder.route("*", ranged);
    platform::setCurrentNetSettings(settingsWith([](net::NetSettings& s) {
        s.transport.proxies = ProxyRules{{}, {}, {}, {}};
    }));

    // The first and third quarters are here from an earlier run, with the map
    // of them: the two holes go over two connections.
    TestFolder folder;
    const QString address = origin.url("/data.bin");
    const qsizetype quarter = content.size() / 4;
    // The holes are zero bytes, which never occur in the content, so a hole left unfilled shows
    // when the file is compared.
    QByteArray held(content.size(), '\0');
    RangeMap map(content.size(), QString::fromLatin1(etag));
    // Marks bytes 0-65535 and 131072-196607 as held; the end given to the map is the first byte
    // after the range. The holes are then 65536-131071 and 196608-262143.
    for (const qsizetype at : {qsizetype(0), 2 * quarter}) {
        held.replace(at, quarter, content.mid(at, quarter));
        map.add(quint64(at), quint64(at + quarter));
    }
    folder.write("data.bin", held);
    const int fd =
        ::open(QFile::encodeName(folder.pathOf("data.bin")).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Ties the file to this address, with the same validator and length as the map has. A file not
    // known to come from the address would be kept as foreign, not continued.
    writeFileAttributes(
        fd, {addressHash(address), QString::fromLatin1(etag), quint64(content.size()), {}, {}});
    // The result is held until the descriptor is closed, since an ASSERT that failed before that
    // would return and leave it open.
    const bool mapped = writeRangeMapText(fd, map.toText());
    ::close(fd);
    ASSERT_TRUE(mapped);

    Job& job = addJob(settingsWith([&](net::NetSettings& s) {
                          s.transport.proxies = ProxyRules{proxyAt(recorder.port()), {}, {}, {}};
                      }),
                      "split agent", "X-Job: split");
    job.downloader->DownloadMethod = TDownloadMethod::dlFile;
    job.downloader->DownloadDir = folder.path() + "/";
    job.downloader->Connections = 4;
    // Well under the 64 KiB of either hole, so the smallest size of a split does not keep the
    // holes from being fetched apart.
    job.downloader->MinSplitSize = 16 * 1024;
    job.downloader->StartDownload(address);
    ASSERT_TRUE(waitForAll());

    EXPECT_EQ(job.log.lastResult, S_OK);
    // Covers the held quarters as well as the fetched ones, so it also shows that nothing was
    // written over the parts already there.
    EXPECT_EQ(folder.read("data.bin"), content);
    EXPECT_TRUE(origin.requests().isEmpty()) << "a connection went by the process's settings";
    const QList<Request> asked = recorder.requests();
    // A lower bound, not an exact count, because up to four connections are allowed for the two
    // holes.
    EXPECT_GE(asked.size(), 2) << "the file was not split";
    for (const Request& request : asked) {
        SCOPED_TRACE(request.header("Range").constData());
        EXPECT_EQ(request.target, address.toUtf8());
        // A request with no range would mean that the file was being fetched afresh and not filled
        // in.
        EXPECT_TRUE(request.header("Range").startsWith("bytes="));
        EXPECT_EQ(request.header("User-Agent"), job.downloader->fullUserAgent().toUtf8());
        EXPECT_EQ(request.header("X-Job"), "split");
    }
}

// The state a run shares is its own: cookies one download's answers set go
// back with its later requests alone, and the HSTS policies of its store
// send its plain requests over TLS, while another download's do not.
TEST_F(OwnNetSettings, EachRunKeepsItsOwnCookiesAndHstsPolicies)
{
    HttpTestServer server;
    // The cookie's value is the query, so "/set?a" answers with job=a. The name and host are the
    // same for every job, so jobs sharing one jar would overwrite each other's value.
    server.route("/set", [](const Request& request) {
        return Reply::text("set").addHeader("Set-Cookie", "job=" + request.query() + "; Path=/");
    });
    server.route("/check", Reply::text("checked"));
    // The inner lambda holds its own copy of the pointer, so the settings and the test share one
    // jar and the test can look into it afterwards.
    const auto withJar = [](const std::shared_ptr<platform::CookieJar>& jar) {
        return settingsWith([jar](net::NetSettings& s) {
            s.httpExtras.cookies = true;
            s.httpExtras.cookieJar = jar;
        });
    };
    const auto jarA = std::make_shared<platform::CookieJar>();
    const auto jarB = std::make_shared<platform::CookieJar>();
    platform::setCurrentNetSettings(withJar(std::make_shared<platform::CookieJar>()));

    struct Case {
        const char* name;
        net::NetSettingsPtr settings;
        QByteArray job;
    };
    // clang-format off
    const Case cases[] = {
        {"own jar a",           withJar(jarA), "a"},
        {"own jar b",           withJar(jarB), "b"},
        {"none: the process's", nullptr,       "process"},
    };
    // clang-format on
    for (const Case& c : cases)
        addJob(c.settings)
            .downloader->StartDownload(server.url("/set?" + QString::fromLatin1(c.job)));
    ASSERT_TRUE(waitForAll());
    for (size_t i = 0; i < std::size(cases); ++i)
        jobs[i]->downloader->StartDownload(
            server.url("/check?" + QString::fromLatin1(cases[i].job)));
    // waitForAll() would return at once here, as the first round already counted one completion
    // per job, so this waits for the second.
    ASSERT_TRUE(runEventsUntil([&] {
        for (const auto& job : jobs)
            if (job->log.completions < 2)
                return false;
        return true;
    }));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<Request> checks;
        // The query says which job sent the request; the cookie is what is being tested and cannot
        // be used to find it.
        for (const Request& request : requestsFor(server.requests(), "/check"))
            if (request.query() == c.job)
                checks.append(request);
        ASSERT_EQ(checks.size(), 1);
        // The whole header is compared, so another job's cookie sent beside the right one fails
        // too.
        EXPECT_EQ(checks.first().header("Cookie"), "job=" + c.job);
    }
    EXPECT_EQ(jarA->cookies().size(), 1);
    EXPECT_EQ(jarB->cookies().size(), 1);

    // HSTS: a policy for the server's port in one store alone.
    HttpTestServer secure(TlsMode::Valid);
    secure.route("/plain", Reply::text("upgraded"));
    // Named localhost because HSTS policies apply to host names and not to IP addresses. The
    // address says http, yet the port speaks TLS, so the request can succeed only if it is
    // upgraded first.
    const QString plainUrl = QStringLiteral("http://localhost:%1/plain").arg(secure.port());
    QTemporaryDir dir;
    const QString database = dir.filePath("hsts");
    {
        // The block ends before the store is loaded, so the file is closed and its line written
        // out by then.
        QFile file(database);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("localhost\t" + QByteArray::number(secure.port()) + "\t0\t" +
                   QByteArray::number(QDateTime::currentSecsSinceEpoch()) + "\t86400\n");
    }
    const auto withStore = [](std::shared_ptr<platform::HstsStore> store) {
        return settingsWith([store](net::NetSettings& s) {
            // Both downloads get the test's CA and have HSTS switched on. What differs between
            // them is the content of the store, so neither the certificate nor the switch can
            // explain a different result.
            s.transport.caFile = HttpTestServer::caCertificatePath();
            s.transport.hsts = true;
            s.transport.hstsStore = store;
        });
    };
    const auto known = std::make_shared<platform::HstsStore>();
    known->load(database);
    // Drops the cookie downloads, so that the wait below is about the two HSTS ones.
    jobs.clear();
    Job& withPolicy = addJob(withStore(known));
    Job& without = addJob(withStore(std::make_shared<platform::HstsStore>()));
    withPolicy.downloader->StartDownload(plainUrl);
    without.downloader->StartDownload(plainUrl);
    ASSERT_TRUE(waitForAll());
    EXPECT_EQ(withPolicy.log.lastResult, S_OK);
    EXPECT_EQ(withPolicy.log.completedData, "upgraded");
    // Any failure will do, as what matters is that without a policy the plain request was not
    // upgraded.
    EXPECT_TRUE(FAILED(without.log.lastResult)) << "plain HTTP reached the TLS port";
}
