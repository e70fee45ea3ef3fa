// One file fetched over several connections at once, against nginx and the
// scriptable server: the bytes, a run stopped half-way and resumed, a server
// that ignores ranges, and a resource that changed between two runs.
#include "bscb.h"
#include "downloader.h"
#include "enginefixture.h"
#include "eventlog.h"
#include "fileattributes.h"
#include "httptestserver.h"
#include "nginxserver.h"
#include "patternfile.h"
#include "rangemap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utime.h>

#include <gtest/gtest.h>

using namespace korva;
using namespace korva::test;

namespace
{

constexpr qint64 mebibyte = 1024 * 1024;

class SplitDownload : public EngineTest
{
protected:
    TestFolder root;
    TestFolder served;
    std::unique_ptr<TDownloader> downloader = std::make_unique<TDownloader>();
    EventLog log{*downloader};

    void SetUp() override
    {
        ASSERT_TRUE(QDir(root.path()).mkdir("dl"));
        downloader->DownloadDir = root.pathOf("dl") + "/";
        downloader->DownloadMethod = TDownloadMethod::dlFile;
        downloader->Connections = 4;
        downloader->MinSplitSize = mebibyte;
    }

    QString pathOf(const QString& name) const
    {
        return root.pathOf("dl/" + name);
    }

    HRESULT download(const QString& address)
    {
        const int before = log.completions;
        downloader->StartDownload(address);
        EXPECT_TRUE(runEventsUntil([&] { return log.completions > before; }, 60000));
        return log.lastResult;
    }

    // Starts a download and stops it once half of size has arrived.
    void stopHalfWay(const QString& address, qint64 size)
    {
        const int before = log.completions;
        downloader->StartDownload(address);
        EXPECT_TRUE(runEventsUntil(
            [&] {
                return log.completions > before ||
                       log.lastProgress.progress >= static_cast<quint64>(size / 2);
            },
            60000));
        downloader->Stop();
        EXPECT_TRUE(runEventsUntil([&] { return log.completions > before; }, 60000));
        EXPECT_NE(log.lastResult, S_OK) << "the download ended before it was stopped";
    }

    // The first half of content written as name by an earlier run for
    // address, with the map of its parts; answers the file's bytes.
    QByteArray writeHalfMapped(const QString& name, const QString& address,
                               const QByteArray& content, const QByteArray& validator)
    {
        QByteArray held = content.left(content.size() / 2);
        held.append(QByteArray(content.size() - held.size(), '\0'));
        root.write("dl/" + name, held);
        RangeMap map(content.size(), validator);
        map.add(0, content.size() / 2);
        const int fd = ::open(QFile::encodeName(pathOf(name)).constData(), O_RDWR | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        writeFileAttributes(fd, {addressHash(address), validator, quint64(content.size()), {}, {}});
        EXPECT_TRUE(writeRangeMapText(fd, map.toText()));
        ::close(fd);
        return held;
    }

    // Serves content as /data.bin with its ranges and a strong validator,
    // slowly enough to be split.
    static void serveSplittable(HttpTestServer& server, const QByteArray& content)
    {
        server.route("/data.bin", [content](const Request& request) {
            Reply reply = Reply::ranged(request, content);
            reply.addHeader("ETag", "\"fixed\"");
            reply.chunkSize = 64 * 1024;
            reply.pauseMs = 10;
            return reply;
        });
    }

    // The requests server had that asked for a range.
    static int rangedRequests(const HttpTestServer& server)
    {
        int ranged = 0;
        for (const Request& request : server.requests())
            ranged += request.header("Range").isEmpty() ? 0 : 1;
        return ranged;
    }

    // The range map kept with the file; none when it has none.
    std::optional<RangeMap> mapOf(const QString& name) const
    {
        const int fd = ::open(QFile::encodeName(pathOf(name)).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return std::nullopt;
        const QByteArray text = readRangeMapText(fd);
        ::close(fd);
        return RangeMap::fromText(text);
    }
};

struct LoggedRequest {
    int status = 0;
    // The range asked for, inclusive; none for the whole resource.
    std::optional<std::pair<quint64, quint64>> range;
    QString agent;
};

// nginx's access log: request, status, bytes, Range and agent on each line.
QList<LoggedRequest> accessLog(const NginxServer& nginx)
{
    QFile file(nginx.accessLogPath());
    QList<LoggedRequest> requests;
    if (!file.open(QIODevice::ReadOnly))
        return requests;
    static const QRegularExpression line(
        R"re( (\d+) \d+ "(?:bytes=(\d+)-(\d+)|[^"]*)" "([^"]*)"$)re");
    for (const QByteArray& text : file.readAll().split('\n')) {
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(text));
        if (!m.hasMatch())
            continue;
        LoggedRequest request{m.captured(1).toInt(), std::nullopt, m.captured(4)};
        if (m.hasCaptured(2))
            request.range = {m.captured(2).toULongLong(), m.captured(3).toULongLong()};
        requests.append(request);
    }
    return requests;
}

// The inclusive range [first, last] lies in one part that map misses.
bool withinMissing(const RangeMap& map, quint64 first, quint64 last)
{
    for (const ByteRange& part : map.missing())
        if (part.begin <= first && last < part.end)
            return true;
    return false;
}

TEST_F(SplitDownload, FetchesTheFileInPartsOverSeveralConnections)
{
    constexpr qint64 size = 12 * mebibyte + 123;
    ASSERT_TRUE(PatternFile::write(served.pathOf("data.bin"), size));
    NginxServer nginx(served.path());
    ASSERT_TRUE(nginx.ok()) << qPrintable(nginx.errorString());

    EXPECT_EQ(download(nginx.url("/limited/data.bin")), S_OK);
    EXPECT_EQ(PatternFile::firstMismatch(pathOf("data.bin"), size), -1);
    EXPECT_FALSE(mapOf("data.bin")) << "a whole file keeps no map";
    int parts = 0;
    for (const LoggedRequest& request : accessLog(nginx))
        parts += request.status == 206 ? 1 : 0;
    EXPECT_GE(parts, 2) << "the file came over one connection";
    EXPECT_EQ(log.lastProgress.status, "Загрузка завершена");
    EXPECT_EQ(QDir(root.pathOf("dl")).entryList(QDir::Files), QStringList{"data.bin"});
}

// Stopped half-way, the file keeps the map of its written parts; the next run
// asks for the rest alone, or, when the resource changed meanwhile, fetches
// the new one whole: the two versions never mix.
TEST_F(SplitDownload, AStoppedRunResumesOnlyWhatIsMissing)
{
    constexpr qint64 size = 16 * mebibyte;
    const int transfers = TBSCB::liveCount();
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "resource changed" : "same resource");
        ASSERT_TRUE(PatternFile::write(served.pathOf("data.bin"), size));
        QFile::remove(pathOf("data.bin"));
        NginxServer nginx(served.path());
        ASSERT_TRUE(nginx.ok()) << qPrintable(nginx.errorString());
        const QString address = nginx.url("/limited/data.bin");

        stopHalfWay(address, size);
        const std::optional<RangeMap> kept = mapOf("data.bin");
        ASSERT_TRUE(kept);
        ASSERT_GT(kept->doneBytes(), 0u);
        ASSERT_FALSE(kept->complete());
        QByteArray expected = PatternFile::generate(0, size);
        if (changed) {
            // Other bytes and another time, so another ETag.
            expected = PatternFile::generate(7, size);
            served.write("data.bin", expected);
            const utimbuf times{1000000000, 1000000000};
            ASSERT_EQ(::utime(QFile::encodeName(served.pathOf("data.bin")).constData(), &times), 0);
        }

        downloader->UserAgent = "second run";
        downloader->Loaded();
        EXPECT_EQ(download(address), S_OK);
        EXPECT_EQ(root.read("dl/data.bin") == expected, true);
        EXPECT_FALSE(mapOf("data.bin"));
        // The same resource: no byte the map held is asked for again. A changed
        // one comes whole to the first request (If-Range). Lines are logged as
        // requests end, not as they start.
        int asked = 0;
        int whole = 0;
        for (const LoggedRequest& request : accessLog(nginx)) {
            if (!request.agent.endsWith("second run"))
                continue;
            ++asked;
            whole += request.status == 200 ? 1 : 0;
            if (!changed) {
                EXPECT_TRUE(request.range &&
                            withinMissing(*kept, request.range->first, request.range->second));
            }
        }
        EXPECT_GT(asked, 0);
        EXPECT_EQ(whole, changed ? 1 : 0);
        downloader->UserAgent.clear();
        downloader->Loaded();
    }
    // Every connection let go of its transfer, the stopped ones too.
    EXPECT_TRUE(runEventsUntil([&] { return TBSCB::liveCount() == transfers; }));
}

// The component destroyed while its connections run: each of them ends, and
// the transfer goes with the last.
TEST_F(SplitDownload, TheComponentDestroyedMidWayEndsEveryConnection)
{
    constexpr qint64 size = 16 * mebibyte;
    ASSERT_TRUE(PatternFile::write(served.pathOf("data.bin"), size));
    NginxServer nginx(served.path());
    ASSERT_TRUE(nginx.ok()) << qPrintable(nginx.errorString());
    const int transfers = TBSCB::liveCount();

    downloader->StartDownload(nginx.url("/limited/data.bin"));
    ASSERT_TRUE(runEventsUntil(
        [&] { return mapOf("data.bin") && mapOf("data.bin")->doneBytes() > 0; }, 60000));
    downloader.reset();
    EXPECT_TRUE(runEventsUntil([&] { return TBSCB::liveCount() == transfers; }));
    EXPECT_TRUE(mapOf("data.bin")) << "the parts written are kept for a resume";
}

// A server that says it takes ranges and then sends the whole resource to
// every request, or refuses every connection beyond the first: the first
// connection takes the refused parts back and the file arrives whole.
TEST_F(SplitDownload, AServerRefusingRangesOrConnectionsFallsBackToOne)
{
    const QByteArray content = PatternFile::generate(0, 8 * mebibyte);
    for (const bool dropsConnections : {false, true}) {
        SCOPED_TRACE(dropsConnections ? "drops further connections" : "ignores ranges");
        QFile::remove(pathOf("data.bin"));
        HttpTestServer server;
        server.route("/data.bin", [content, dropsConnections](const Request& request) {
            Reply reply = Reply::text(content, "application/octet-stream");
            reply.addHeader("Accept-Ranges", "bytes");
            reply.addHeader("ETag", "\"fixed\"");
            reply.chunkSize = 64 * 1024;
            reply.pauseMs = 10;
            reply.closeImmediately = dropsConnections && !request.header("Range").isEmpty();
            return reply;
        });

        EXPECT_EQ(download(server.url("/data.bin")), S_OK);
        EXPECT_EQ(root.read("dl/data.bin") == content, true);
        EXPECT_FALSE(mapOf("data.bin"));
        EXPECT_GE(server.requests().size(), 2) << "no second connection was tried";
    }
}

// A server whose parts carry no validator (its resource changed meanwhile,
// and If-Range is ignored): no such part is written, on a new file (the
// first connection takes the whole file) or on the mapped file of an earlier
// run (started over on its name by a request without Range).
TEST_F(SplitDownload, PartsWithoutTheFilesValidatorAreNeverWritten)
{
    const QByteArray first = PatternFile::generate(0, 8 * mebibyte);
    const QByteArray changed = PatternFile::generate(7, 8 * mebibyte);
    for (const bool mapped : {false, true}) {
        SCOPED_TRACE(mapped ? "the mapped file of an earlier run" : "a new file");
        QFile::remove(pathOf("data.bin"));
        HttpTestServer server;
        const QByteArray whole = mapped ? changed : first;
        server.route("/data.bin", [whole, changed](const Request& request) {
            if (request.hasHeader("Range"))
                return Reply::ranged(request, changed);
            Reply reply = Reply::ranged(request, whole);
            reply.addHeader("ETag", whole == changed ? "\"changed\"" : "\"first\"");
            reply.chunkSize = 64 * 1024;
            reply.pauseMs = 10;
            return reply;
        });
        const QString address = server.url("/data.bin");
        // Half of the first version written, with the map of its parts.
        if (mapped)
            writeHalfMapped("data.bin", address, first, "\"first\"");

        EXPECT_EQ(download(address), S_OK);
        EXPECT_EQ(root.read("dl/data.bin") == whole, true) << "two versions mixed";
        EXPECT_FALSE(mapOf("data.bin"));
        const QList<Request> requests = server.requests();
        ASSERT_GE(requests.size(), 2) << "no part was asked for";
        EXPECT_EQ(requests.first().hasHeader("Range"), mapped);
        if (mapped) {
            EXPECT_FALSE(requests[1].hasHeader("Range")) << "not started over";
        }
    }
}

// A server that cuts its ranged answers short (their heads announce the whole
// part): after two of them the rest of a part is asked for open-ended, and
// when that is cut too, as the whole resource, so the file arrives as it
// would over one connection.
TEST_F(SplitDownload, PartsCutShortAreAskedForOpenEndedThenWhole)
{
    const QByteArray content = PatternFile::generate(0, 8 * mebibyte);
    for (const bool openEndedCut : {false, true}) {
        SCOPED_TRACE(openEndedCut ? "every ranged answer cut" : "bounded answers cut");
        QFile::remove(pathOf("data.bin"));
        HttpTestServer server;
        server.route("/data.bin", [content, openEndedCut](const Request& request) {
            Reply reply = Reply::ranged(request, content);
            reply.addHeader("ETag", "\"fixed\"");
            const QByteArray range = request.header("Range");
            if (!range.isEmpty() && (openEndedCut || !range.endsWith('-')))
                reply.disconnectAfterBytes = reply.body.size() / 2;
            reply.chunkSize = 64 * 1024;
            reply.pauseMs = 10;
            return reply;
        });

        EXPECT_EQ(download(server.url("/data.bin")), S_OK);
        EXPECT_EQ(root.read("dl/data.bin") == content, true);
        EXPECT_FALSE(mapOf("data.bin"));
        int bounded = 0;
        int openEnded = 0;
        int whole = 0;
        for (const Request& request : server.requests()) {
            const QByteArray range = request.header("Range");
            (range.isEmpty() ? whole : range.endsWith('-') ? openEnded : bounded) += 1;
        }
        EXPECT_GE(bounded, 2);
        EXPECT_GE(openEnded, 1);
        EXPECT_GE(whole, openEndedCut ? 2 : 1);
    }
}

// A small file system of its own (tmpfs), unmounted when it goes.
class SmallDisk
{
public:
    SmallDisk(const QString& path, qint64 bytes) : path_(QFile::encodeName(path))
    {
        const QByteArray options = "size=" + QByteArray::number(bytes);
        mounted_ = QDir().mkpath(path) &&
                   ::mount("tmpfs", path_.constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallDisk()
    {
        if (mounted_)
            ::umount2(path_.constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const
    {
        return mounted_;
    }

private:
    QByteArray path_;
    bool mounted_ = false;
};

// A file is split, and so extended to its length at once, only on a disk
// with room for it: on a smaller one it comes over one connection, and the
// full disk is reported as ever.
TEST_F(SplitDownload, NoSplitOnADiskWithoutRoomForTheFile)
{
    constexpr qint64 size = 8 * mebibyte;
    const QByteArray content = PatternFile::generate(0, size);
    for (const qint64 disk : {6 * mebibyte, 64 * mebibyte}) {
        SCOPED_TRACE(disk);
        HttpTestServer server;
        serveSplittable(server, content);
        const QString folder = root.pathOf("disk" + QString::number(disk));
        const SmallDisk small(folder, disk);
        if (!small.mounted())
            GTEST_SKIP() << "no tmpfs can be mounted here";
        downloader->DownloadDir = folder + "/";

        const bool room = disk > size;
        EXPECT_EQ(download(server.url("/data.bin")), room ? S_OK : hresultFromErrno(ENOSPC));
        int ranged = 0;
        for (const Request& request : server.requests())
            ranged += request.hasHeader("Range") ? 1 : 0;
        EXPECT_EQ(ranged > 0, room);
        struct stat st {
        };
        ASSERT_EQ(::stat(QFile::encodeName(folder + "/data.bin").constData(), &st), 0);
        EXPECT_EQ(st.st_size < size, !room) << "extended beyond the disk";
    }
}

// The file of a split removed while its connections run: the map is not
// recorded into it, and every connection ends at once with the failure, the
// first one too, which has stalled and would never end by itself.
TEST_F(SplitDownload, AFileRemovedWhileItsPartsComeEndsTheTransfer)
{
    const QByteArray content = PatternFile::generate(0, 8 * mebibyte);
    HttpTestServer server;
    server.route("/data.bin", [content](const Request& request) {
        Reply reply = Reply::ranged(request, content);
        reply.addHeader("ETag", "\"fixed\"");
        if (request.header("Range").isEmpty()) {
            reply.stallAfterBytes = 64 * 1024;
        } else {
            reply.chunkSize = 32 * 1024;
            reply.pauseMs = 20;
        }
        return reply;
    });
    const int before = log.completions;
    downloader->StartDownload(server.url("/data.bin"));
    ASSERT_TRUE(runEventsUntil([&] { return QFileInfo::exists(pathOf("data.bin")); }, 30000));
    ASSERT_TRUE(QFile::remove(pathOf("data.bin")));
    ASSERT_TRUE(runEventsUntil([&] { return log.completions > before; }, 30000));
    EXPECT_EQ(log.lastResult, resultFileVanished);
    EXPECT_FALSE(QFileInfo::exists(pathOf("data.bin")));
}

// With several connections, as with one, every delivery of data to OnData
// ends with its chunk of 0 bytes before anything else is reported.
TEST_F(SplitDownload, EveryDeliveryOfEveryConnectionEndsWithItsClosingChunk)
{
    const QByteArray content = PatternFile::generate(0, 8 * mebibyte);
    HttpTestServer server;
    serveSplittable(server, content);
    quint64 delivered = 0;
    downloader->OnData = [&](TBSCB*, char*& buffer, quint64& length) {
        EXPECT_EQ(buffer[length], '\0');
        delivered += length;
        log.lines << QStringLiteral("data %1").arg(length);
    };

    EXPECT_EQ(download(server.url("/data.bin")), S_OK);
    EXPECT_EQ(root.read("dl/data.bin") == content, true);
    EXPECT_EQ(delivered, static_cast<quint64>(content.size()));
    const int ranged = rangedRequests(server);
    EXPECT_GE(ranged, 1) << "the file came over one connection";
    // A delivery is open from its first data chunk to its closing chunk.
    bool open = false;
    int closings = 0;
    for (const QString& line : std::as_const(log.lines)) {
        if (line == "data 0") {
            open = false;
            ++closings;
        } else if (line.startsWith("data ")) {
            open = true;
        } else {
            EXPECT_FALSE(open) << "reported before the closing chunk: " << qPrintable(line);
            if (open)
                break;
        }
    }
    EXPECT_FALSE(open);
    EXPECT_GT(closings, ranged);
}

// The end of a split is reported once, for all its connections together, as
// a single connection's is: the last figures with every byte, the end with
// every byte, then only the completion.
TEST_F(SplitDownload, TheEndOfAllTheConnectionsIsReportedOnce)
{
    const QByteArray content = PatternFile::generate(0, 8 * mebibyte);
    HttpTestServer server;
    serveSplittable(server, content);
    struct Report {
        ULONG code;
        quint64 progress;
        quint64 progressMax;
    };
    std::vector<Report> reports;
    const TOnProgressEvent logged = downloader->OnProgress;
    downloader->OnProgress = [&](TBSCB* sender, quint64 progress, quint64 progressMax, ULONG code,
                                 LPCWSTR statusTextW, const QString& downloaded,
                                 const QString& elapsed, const QString& speed,
                                 const QString& remaining, const QString& status) {
        reports.push_back({code, progress, progressMax});
        logged(sender, progress, progressMax, code, statusTextW, downloaded, elapsed, speed,
               remaining, status);
    };

    EXPECT_EQ(download(server.url("/data.bin")), S_OK);
    EXPECT_GE(rangedRequests(server), 1) << "the file came over one connection";
    const quint64 size = content.size();
    const auto end = std::find_if(reports.begin(), reports.end(), [](const Report& r) {
        return r.code == BINDSTATUS_ENDDOWNLOADDATA;
    });
    ASSERT_NE(end, reports.end()) << "no end reported";
    EXPECT_EQ(end->progress, size);
    EXPECT_EQ(end->progressMax, size);
    ASSERT_NE(end, reports.begin());
    const Report& last = *(end - 1);
    EXPECT_EQ(last.code, static_cast<ULONG>(BINDSTATUS_DOWNLOADINGDATA));
    EXPECT_EQ(last.progress, size) << "the last figures miss bytes";
    for (auto later = end + 1; later != reports.end(); ++later)
        EXPECT_TRUE(later->code != BINDSTATUS_ENDDOWNLOADDATA &&
                    later->code != BINDSTATUS_DOWNLOADINGDATA)
            << "reported after the end: " << later->code;
    const qsizetype endLine = log.lines.indexOf(QStringLiteral("progress 6 Done."));
    ASSERT_GE(endLine, 0);
    EXPECT_EQ(log.lines.mid(endLine + 1).filter(QStringLiteral("complete ")),
              QStringList{"complete 0"});
}

} // namespace

// The mapped file of an earlier run whose map can no longer be recorded (its
// file system refuses the attribute now): its parts cannot go where they
// belong, so the transfer fails and no byte is written, least of all after
// the file's end.
TEST_F(SplitDownload, AMappedFileWhoseMapIsRefusedFailsUntouched)
{
    const QByteArray content = PatternFile::generate(0, 8 * mebibyte);
    HttpTestServer server;
    server.route("/data.bin", [content](const Request& request) {
        Reply reply = Reply::ranged(request, content);
        reply.addHeader("ETag", "\"first\"");
        return reply;
    });
    const QString address = server.url("/data.bin");
    const QByteArray held = writeHalfMapped("data.bin", address, content, "\"first\"");
    const std::optional<RangeMap> map = mapOf("data.bin");
    ASSERT_TRUE(map);
    const AttributeCalls system =
        setAttributeCalls({{}, [](int fd, const char* name, const void* value, size_t size) {
                               if (std::strcmp(name, "user.korvalink.ranges") == 0) {
                                   errno = ENOSPC;
                                   return -1;
                               }
                               return ::fsetxattr(fd, name, value, size, 0);
                           }});

    const HRESULT result = download(address);
    setAttributeCalls(system);
    EXPECT_TRUE(FAILED(result));
    EXPECT_EQ(root.read("dl/data.bin") == held, true) << "the file was written";
    const std::optional<RangeMap> kept = mapOf("data.bin");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->toText(), map->toText());
}

namespace
{

// content as /data.bin, worth splitting, over TLS as mode says; with
// guardedRanges the requests for a range alone are asked for korva:pa55.
void serveQuestioning(HttpTestServer& server, const QByteArray& content, bool guardedRanges)
{
    server.route("/data.bin", [content, guardedRanges](const Request& request) {
        Reply reply = Reply::ranged(request, content);
        reply.addHeader("ETag", "\"fixed\"");
        reply.chunkSize = 64 * 1024;
        // The first connection is slow enough for every other to have met
        // its question before it reaches the end of its own range, however
        // loaded the machine: a refused part goes over it only while it runs.
        reply.pauseMs = request.hasHeader("Range") ? 10 : 25;
        if (guardedRanges && request.hasHeader("Range"))
            return Reply::basicAuth(request, "korva", "pa55", reply);
        return reply;
    });
}

int authorizedRanges(const HttpTestServer& server)
{
    int count = 0;
    for (const Request& request : server.requests())
        count += request.hasHeader("Range") && request.hasHeader("Authorization") ? 1 : 0;
    return count;
}

} // namespace

// Each connection asks the transfer's own questions, a challenge to its
// range (credentials) or its server's certificate: answered, the connection
// takes its part; refused, the part comes over the first connection, and the
// file is whole either way.
TEST_F(SplitDownload, EachConnectionAsksTheTransfersQuestions)
{
    const QByteArray content = PatternFile::generate(0, 8 * mebibyte);
    // clang-format off
    const struct {
        const char* what;
        TlsMode tls;
        bool credentials;     // the transfer has korva:pa55
        bool acceptOthers;    // the certificate is accepted past the first request
        bool othersTakeParts; // the other connections' parts reach the server
    } cases[] = {
        {"a challenge, answered",          TlsMode::None,       true,  true,  true},
        {"a challenge, without an answer", TlsMode::None,       false, true,  false},
        {"a certificate, accepted",        TlsMode::SelfSigned, false, true,  true},
        {"a certificate, refused",         TlsMode::SelfSigned, false, false, false},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(pathOf("data.bin"));
        HttpTestServer server(c.tls);
        const bool tls = c.tls != TlsMode::None;
        serveQuestioning(server, content, !tls);
        downloader->UserName = c.credentials ? "korva" : "";
        downloader->Password = c.credentials ? "pa55" : "";
        int securityQuestions = 0;
        downloader->OnSecurityProblem = [&](TBSCB*, DWORD) {
            return securityQuestions++ == 0 || c.acceptOthers ? S_OK : E_ABORT;
        };

        EXPECT_EQ(download(server.url("/data.bin")), S_OK);
        EXPECT_EQ(root.read("dl/data.bin") == content, true);
        EXPECT_FALSE(mapOf("data.bin"));
        if (tls) {
            EXPECT_GE(securityQuestions, 2) << "a connection went past the problem unasked";
            EXPECT_EQ(rangedRequests(server) > 0, c.othersTakeParts);
        } else {
            EXPECT_GE(rangedRequests(server), 1);
            EXPECT_EQ(authorizedRanges(server) > 0, c.othersTakeParts);
        }
    }
    downloader->OnSecurityProblem = nullptr;
}

// A handler that a connection's call raises may destroy the component: every
// connection ends, the transfer goes with the last, and nothing reads what
// was freed (AddressSanitizer watches).
TEST_F(SplitDownload, AHandlerOfAConnectionMayDestroyTheComponent)
{
    const QByteArray content = PatternFile::generate(0, 8 * mebibyte);
    using Kill = std::function<void()>;
    // Whether a range request has reached server: the split runs.
    using Ranged = std::function<bool()>;
    // clang-format off
    const struct {
        const char* event;
        TlsMode tls;
        std::function<void(TDownloader&, Kill, Ranged)> bind;
    } cases[] = {
        {"OnAuthenticate", TlsMode::None, [](TDownloader& d, Kill k, Ranged) {
             d.OnAuthenticate = [k](TBSCB*, HWND&, LPWSTR&, LPWSTR&) { k(); return S_OK; }; }},
        {"OnSecurityProblem", TlsMode::SelfSigned, [](TDownloader& d, Kill k, Ranged) {
             auto asked = std::make_shared<int>(0);
             d.OnSecurityProblem = [k, asked](TBSCB*, DWORD) { if ((*asked)++ > 0) k(); return S_OK; }; }},
        {"OnData", TlsMode::None, [](TDownloader& d, Kill k, Ranged ranged) {
             d.OnData = [k, ranged](TBSCB*, char*&, quint64&) { if (ranged()) k(); }; }},
        {"OnProgress", TlsMode::None, [](TDownloader& d, Kill k, Ranged ranged) {
             d.OnProgress = [k, ranged](TBSCB*, quint64, quint64, ULONG, LPCWSTR, const QString&, const QString&, const QString&, const QString&, const QString&) { if (ranged()) k(); }; }},
    };
    // clang-format on
    const int before = TBSCB::liveCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        QFile::remove(pathOf("data.bin"));
        HttpTestServer server(c.tls);
        serveQuestioning(server, content, c.tls == TlsMode::None);
        auto owned = std::make_unique<TDownloader>();
        owned->DownloadDir = root.pathOf("dl") + "/";
        owned->DownloadMethod = TDownloadMethod::dlFile;
        owned->Connections = 4;
        owned->MinSplitSize = mebibyte;
        bool killed = false;
        c.bind(
            *owned,
            [&] {
                killed = true;
                owned.reset();
            },
            [&] { return rangedRequests(server) > 0; });
        owned->StartDownload(server.url("/data.bin"));
        EXPECT_TRUE(runEventsUntil([&] { return killed && TBSCB::liveCount() == before; }, 60000));
        owned.reset();
        EXPECT_TRUE(runEventsUntil([&] { return TBSCB::liveCount() == before; }));
    }
}
