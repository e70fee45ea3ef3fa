// Whole downloads into output files through the platform's binding, against
// the local servers: continuing partial files, names from the response, and
// requests and responses that the transfer has to survive.
#include "bscb.h"
#include "downloader.h"
#include "enginefixture.h"
#include "eventlog.h"
#include "fileattributes.h"
#include "httptestserver.h"
#include "nginxserver.h"
#include "patternfile.h"
#include "texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>

#include <gtest/gtest.h>

using namespace korva;
using namespace korva::test;

namespace
{

// Downloads into root/dl/ with the file method; root holds nothing else unless
// a test puts it there.
class FileDownload : public EngineTest
{
protected:
    // The order of these members matters: folder asks root for its path and log is built on
    // *downloader, so each must follow what it uses. Destruction runs in reverse, so the log goes
    // before the downloader and the folder on disk goes last.
    TestFolder root;
    QString folder = root.pathOf("dl");
    std::unique_ptr<TDownloader> downloader = std::make_unique<TDownloader>();
    EventLog log{*downloader};

    void SetUp() override
    {
        ASSERT_TRUE(QDir(root.path()).mkdir("dl"));
        downloader->DownloadDir = folder + "/";
        downloader->DownloadMethod = TDownloadMethod::dlFile;
    }

    // Starts a download of address and waits for its completion; its result.
    HRESULT download(const QString& address, ComPtr<TBSCB>* transfer = nullptr)
    {
        // The count is taken before the start, so a completion raised while StartDownload is still
        // running is not missed. The local reference keeps the transfer alive during the wait, and
        // the caller's copy lets a test read its state afterwards. After a timeout the expectation
        // fails and the returned result is that of an earlier download, if there was one.
        const int before = log.completions;
        ComPtr<TBSCB> started = downloader->StartDownload(address);
        if (transfer)
            *transfer = started;
        EXPECT_TRUE(runEventsUntil([&] { return log.completions > before; }, 60000))
            << qPrintable(address);
        return log.lastResult;
    }

    // A file in the download folder.
    QString pathOf(const QString& name) const
    {
        return root.pathOf("dl/" + name);
    }
    // An absent file reads as the text "<missing>" and an empty one as no bytes, so one table
    // column can hold either the expected content or the expected absence.
    QByteArray readFile(const QString& name) const
    {
        return root.read("dl/" + name);
    }
    void writeFile(const QString& name, const QByteArray& content) const
    {
        root.write("dl/" + name, content);
    }
    QStringList filesInFolder() const
    {
        return root.entries("dl");
    }
};

using ResumeDownload = FileDownload;
using OutputNameDownload = FileDownload;
using BadInputDownload = FileDownload;
using RequestDownload = FileDownload;
using VanishedFileDownload = FileDownload;

// Stretches a response so that a test can act, or start a second transfer, while the data is still
// coming. A body of 200000 bytes in chunks of 10000 with pauses of 40 ms makes 20 chunks and lasts
// about 0.8 seconds.
Reply paced(const QByteArray& body, int chunkSize, int pauseMs)
{
    Reply reply = Reply::text(body, "application/octet-stream");
    reply.chunkSize = chunkSize;
    reply.pauseMs = pauseMs;
    return reply;
}

TEST_F(ResumeDownload, NginxContinuesThePartialFile)
{
    const TestFolder served;
    constexpr qint64 size = 300000;
    ASSERT_TRUE(PatternFile::write(served.pathOf("data.bin"), size));
    // The partial file holds the first 100000 bytes of the served pattern, so its content agrees
    // with the resource. The test put it there itself, which is why ContinueExisting has to be on
    // for it to be continued.
    ASSERT_TRUE(PatternFile::write(pathOf("data.bin"), 100000));
    NginxServer nginx(served.path());
    ASSERT_TRUE(nginx.ok()) << qPrintable(nginx.errorString());
    downloader->ContinueExisting = true;

    ComPtr<TBSCB> transfer;
    EXPECT_EQ(download(nginx.url("/data.bin"), &transfer), S_OK);
    // The bytes alone would not prove a continuation, since a complete new download gives the same
    // file; the 206 shows that a part was requested and used.
    EXPECT_EQ(transfer->responseCode(), 206u);
    EXPECT_EQ(PatternFile::firstMismatch(pathOf("data.bin"), size), -1);
    EXPECT_EQ(log.lastProgress.status, "Загрузка завершена");
}

TEST_F(ResumeDownload, PartialFileOfMoreThanFourGibibytesContinuesAtItsEnd)
{
    // Sparse files: only the last part holds data.
    const TestFolder served;
    // This is 4294967396, which does not fit into 32 bits: an offset cut to 32 bits would become
    // 100 and the data would land near the start of the file.
    constexpr qint64 kept = (qint64(1) << 32) + 100;
    const QByteArray tail = PatternFile::generate(kept, 70000);
    {
        // The inner scope closes both files, and so flushes them, before the server reads one and
        // the transfer opens the other.
        QFile source(served.pathOf("big.bin"));
        ASSERT_TRUE(source.open(QIODevice::WriteOnly));
        // Seeking past the end and then writing leaves a hole that reads as zero bytes. The
        // resized partial file below is all zeros too, so the two agree over the whole kept
        // length.
        ASSERT_TRUE(source.seek(kept));
        ASSERT_EQ(source.write(tail), tail.size());
        QFile partial(pathOf("big.bin"));
        ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
        ASSERT_TRUE(partial.resize(kept));
    }
    NginxServer nginx(served.path());
    ASSERT_TRUE(nginx.ok()) << qPrintable(nginx.errorString());
    downloader->ContinueExisting = true;

    ComPtr<TBSCB> transfer;
    EXPECT_EQ(download(nginx.url("/big.bin"), &transfer), S_OK);
    EXPECT_EQ(transfer->responseCode(), 206u);
    QFile result(pathOf("big.bin"));
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    EXPECT_EQ(result.size(), kept + tail.size());
    // Reading starts 100 bytes before the seam, so a gap, an overlap or a shifted tail would show:
    // expected are 100 zeros followed directly by the 70000 bytes of the tail.
    ASSERT_TRUE(result.seek(kept - 100));
    EXPECT_EQ(result.read(100 + tail.size()), QByteArray(100, '\0') + tail);
}

TEST_F(ResumeDownload, ServerThatIgnoresTheRangeGetsTheFileCreatedAnew)
{
    HttpTestServer server;
    downloader->ContinueExisting = true;
    const QByteArray content = PatternFile::generate(0, 200000);
    for (const bool announcesRanges : {false, true}) {
        SCOPED_TRACE(announcesRanges ? "Accept-Ranges: bytes" : "no Accept-Ranges");
        // A 200 carries the whole file, whatever Accept-Ranges says.
        server.route("/data.bin", [content, announcesRanges](const Request&) {
            Reply reply = Reply::text(content, "application/octet-stream");
            if (announcesRanges)
                reply.addHeader("Accept-Ranges", "bytes");
            return reply;
        });
        server.clearRequests();
        // The previous pass left the complete file here, so the partial one is written again.
        // Appending the 200 body to it would put the resource's first byte at offset 50000 and
        // make 250000 bytes instead of 200000.
        ASSERT_TRUE(PatternFile::write(pathOf("data.bin"), 50000));
        ComPtr<TBSCB> transfer;
        EXPECT_EQ(download(server.url("/data.bin"), &transfer), S_OK);
        // A file shorter than the overlap is compared from its first byte.
        EXPECT_EQ(server.requests().first().header("Range"), "bytes=0-");
        EXPECT_EQ(transfer->info().RangeBegin, 0u);
        EXPECT_EQ(PatternFile::firstMismatch(pathOf("data.bin"), content.size()), -1);
    }
}

// Builds a reply with a given status code. The rows for 204 and 304 pass an empty body, because
// HTTP allows none with these codes.
Reply status(int code, const QByteArray& body = "error page")
{
    Reply reply = Reply::text(body);
    reply.status = code;
    return reply;
}

TEST_F(ResumeDownload, ResponsesThatCannotContinueTheFileLeaveItAlone)
{
    HttpTestServer server;
    downloader->ContinueExisting = true;
    const QByteArray content = PatternFile::generate(0, 200000);
    using Answer = std::function<Reply(const Request&)>;
    // Turns a fixed reply into a handler that ignores the request. The reply is captured by value,
    // so each handler owns its copy.
    const auto always = [](const Reply& reply) {
        return [reply](const Request&) { return reply; };
    };
    // The part is consistent in itself, 130000 bytes for the range 70000-199999, but it does not
    // begin where the 50000 bytes of the local file could use it. Only the offset in Content-Range
    // reveals that.
    Reply otherOffset = Reply::text(content.mid(70000), "application/octet-stream");
    otherOffset.status = 206;
    otherOffset.addHeader("Content-Range", "bytes 70000-199999/200000");
    Reply noContentRange = Reply::text(content.mid(50000), "application/octet-stream");
    noContentRange.status = 206;
    // The resource has exactly the 50000 bytes that the local file already holds, so the download
    // succeeds without anything to append.
    const Answer notLonger = [](const Request& request) {
        return Reply::ranged(request, PatternFile::generate(0, 50000));
    };
    // clang-format off
    const struct {
        const char* what;
        Answer reply;
        // A 206 that cannot be used becomes the failure result itself, although HTTP counts it
        // among the successes.
        HRESULT result;
    } cases[] = {
        {"part from another offset",   always(otherOffset),         hresultFromHttpStatus(206)},
        {"part without Content-Range", always(noContentRange),      hresultFromHttpStatus(206)},
        // An error page is no part of the file.
        {"server error",               always(status(503, "busy")), hresultFromHttpStatus(503)},
        // The resource is not longer than the file: nothing to do.
        {"range past the end",         notLonger,                   S_OK},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.route("/data.bin", c.reply);
        ASSERT_TRUE(PatternFile::write(pathOf("data.bin"), 50000));
        EXPECT_EQ(download(server.url("/data.bin")), c.result);
        EXPECT_EQ(PatternFile::firstMismatch(pathOf("data.bin"), 50000), -1);
        // No file with a free name appears either: these answers do not carry a complete resource
        // that could be saved beside the old file.
        EXPECT_EQ(filesInFolder(), QStringList{"data.bin"});
    }
}

TEST_F(ResumeDownload, NameFromContentDispositionIsNeverContinued)
{
    HttpTestServer server;
    const QByteArray content = PatternFile::generate(0, 200000);
    for (const bool acceptsRanges : {true, false}) {
        SCOPED_TRACE(acceptsRanges ? "accepts ranges" : "accepts no ranges");
        // The address suggests data.bin but the response names other.bin, and both exist with the
        // right leading bytes. Continuing either would therefore look plausible, which is what
        // makes the check meaningful.
        server.route("/data.bin", [content, acceptsRanges](const Request& request) {
            Reply reply = Reply::ranged(request, content, acceptsRanges);
            reply.addHeader("Content-Disposition", "attachment; filename=\"other.bin\"");
            return reply;
        });
        ASSERT_TRUE(PatternFile::write(pathOf("data.bin"), 50000));
        ASSERT_TRUE(PatternFile::write(pathOf("other.bin"), 70000));
        EXPECT_EQ(download(server.url("/data.bin")), S_OK);
        // The whole file goes to a free name; both files stay as they were.
        EXPECT_EQ(PatternFile::firstMismatch(pathOf("other (1).bin"), content.size()), -1);
        EXPECT_EQ(PatternFile::firstMismatch(pathOf("other.bin"), 70000), -1);
        EXPECT_EQ(PatternFile::firstMismatch(pathOf("data.bin"), 50000), -1);
        // Without this the second pass would find "other (1).bin" taken and could not save under
        // the name the checks expect.
        QFile::remove(pathOf("other (1).bin"));
    }
}

// What is in the folder before, what the server answers, and what is in the
// folder after: a server's answer never replaces or corrupts a file.
TEST_F(ResumeDownload, ServerAnswersNeverLoseOrReplaceAFile)
{
    HttpTestServer server;
    const QByteArray content = PatternFile::generate(0, 100000);
    const QByteArray local = "local file that must survive";
    // The body is 99990 bytes, just what the range 10-99999 announces, so the reply is refused for
    // being a part nobody asked for and not for a wrong length.
    Reply misplaced = Reply::text(content.mid(10), "application/octet-stream");
    misplaced.status = 206;
    misplaced.addHeader("Content-Range", "bytes 10-99999/100000");
    // Announces 200000 bytes but sends 100000. The download fails, yet the bytes that did arrive
    // stay under the free name as a partial file.
    Reply shortPart = Reply::text(content, "application/octet-stream");
    shortPart.contentLengthOverride = 200000;
    // A redirect that names no target cannot be followed, so the 302 itself ends up as the result.
    Reply noLocation = status(302);
    // A 200 with no bytes is still a resource and makes an empty file, while the 204 row makes
    // none; both end with S_OK.
    Reply empty = Reply::text("");
    // clang-format off
    const struct {
        const char* what;
        Reply reply;
        HRESULT result;
        QByteArray local;   // data.bin afterwards
        QByteArray freeName; // "data (1).bin" afterwards; "<missing>" when absent
    } cases[] = {
        {"404 touches nothing",         status(404), hresultFromHttpStatus(404), local, "<missing>"},
        {"500 touches nothing",         status(500), hresultFromHttpStatus(500), local, "<missing>"},
        {"503 touches nothing",         status(503), hresultFromHttpStatus(503), local, "<missing>"},
        {"204 touches nothing",         status(204, ""), S_OK,                   local, "<missing>"},
        {"unrequested 304",             status(304, ""), hresultFromHttpStatus(304), local, "<missing>"},
        {"302 without Location",        noLocation,  hresultFromHttpStatus(302), local, "<missing>"},
        {"unrequested 206",             misplaced,   hresultFromHttpStatus(206), local, "<missing>"},
        {"short body stays partial",    shortPart,   INET_E_DOWNLOAD_FAILURE,    local, content},
        {"200 goes to a free name",     Reply::text(content), S_OK,              local, content},
        {"empty resource is a file",    empty,       S_OK,                       local, ""},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.route("/data.bin", c.reply);
        // Each row needs the free name to be free. A leftover, such as the partial file of the
        // short body row, would change what the next row finds and where it writes.
        QFile::remove(pathOf("data (1).bin"));
        writeFile("data.bin", local);
        EXPECT_EQ(download(server.url("/data.bin")), c.result);
        EXPECT_EQ(readFile("data.bin"), c.local);
        EXPECT_EQ(readFile("data (1).bin"), c.freeName);
    }
}

TEST_F(ResumeDownload, OwnPartialIsContinuedWithItsValidatorAndChangedOneStartsOver)
{
    HttpTestServer server;
    const QByteArray first = PatternFile::generate(0, 300000);
    // The same length with the pattern shifted by 7, so the change of the resource cannot be
    // noticed by its size.
    const QByteArray second = PatternFile::generate(7, 300000);
    QByteArray etag = "\"one\"";
    QByteArray served = first;
    qint64 breakAfter = 120000;
    // Everything is captured by reference, so assigning etag, served or breakAfter later in the
    // test changes what the server answers from then on.
    server.route("/data.bin", [&](const Request& request) {
        // Honours If-Range as a server must: another tag gets the whole file.
        Request asked = request;
        // Clearing the headers drops Range together with If-Range, so Reply::ranged sees a plain
        // request and returns the whole resource.
        if (!request.header("If-Range").isEmpty() && request.header("If-Range") != etag)
            asked.headers.clear();
        Reply reply = Reply::ranged(asked, served, true);
        reply.addHeader("ETag", etag);
        // The exchange uses the limit up: the first request is cut after 120000 bytes, and later
        // ones get -1 and run to the end until the test sets a new limit.
        reply.disconnectAfterBytes = std::exchange(breakAfter, -1);
        return reply;
    });
    // The first attempt breaks off: the partial file is the transfer's own.
    EXPECT_NE(download(server.url("/data.bin")), S_OK);
    ASSERT_EQ(QFileInfo(pathOf("data.bin")).size(), 120000);

    server.clearRequests();
    EXPECT_EQ(download(server.url("/data.bin")), S_OK);
    // The transfer's own partial file is continued exactly at its end, without comparing an
    // overlap, because If-Range lets the server decide whether the kept bytes still fit.
    // ContinueExisting is not set here and is not needed for such a file.
    EXPECT_EQ(server.requests().first().header("Range"), "bytes=120000-");
    EXPECT_EQ(server.requests().first().header("If-Range"), etag);
    EXPECT_EQ(readFile("data.bin"), first);

    // Broken off again, then the resource changes: the own file starts over.
    QFile::remove(pathOf("data.bin"));
    breakAfter = 50000;
    EXPECT_NE(download(server.url("/data.bin")), S_OK);
    // The partial file now holds 50000 bytes of the old content recorded with the tag "one". The
    // next request's If-Range no longer matches "two", so the answer is a complete 200.
    served = second;
    etag = "\"two\"";
    EXPECT_EQ(download(server.url("/data.bin")), S_OK);
    // Appending would have left 50000 bytes of the old resource at the front. The file is
    // rewritten under its own name, and no numbered copy is made beside it.
    EXPECT_EQ(readFile("data.bin"), second);
    EXPECT_EQ(filesInFolder(), QStringList{"data.bin"});
}

// Stands in for a file system without extended attributes while it lives.
struct NoAttributes {
    // The initializer installs two failing calls, one for reading and one for writing an
    // attribute, and keeps the previous pair that setAttributeCalls returns. Both fail as a system
    // call does, with -1 and the reason in errno.
    AttributeCalls system = setAttributeCalls({[](int, const char*, void*, size_t) -> long {
                                                   errno = ENOTSUP;
                                                   return -1;
                                               },
                                               [](int, const char*, const void*, size_t) {
                                                   errno = ENOTSUP;
                                                   return -1;
                                               }});
    // Restoring in the destructor also covers a test that an ASSERT leaves early, so the failing
    // calls cannot reach later tests.
    ~NoAttributes()
    {
        setAttributeCalls(system);
    }
};

TEST_F(ResumeDownload, FileSystemWithoutAttributesKeepsThePartialFile)
{
    // Nothing is recorded: the partial file cannot be proven to be ours.
    const NoAttributes noAttributes;
    HttpTestServer server;
    const QByteArray content = PatternFile::generate(0, 200000);
    // Only the first request is cut, after 80000 bytes; the second attempt gets everything it asks
    // for.
    qint64 breakAfter = 80000;
    server.route("/data.bin", [&](const Request& request) {
        Reply reply = Reply::ranged(request, content, true);
        reply.disconnectAfterBytes = std::exchange(breakAfter, -1);
        return reply;
    });
    EXPECT_NE(download(server.url("/data.bin")), S_OK);
    EXPECT_EQ(download(server.url("/data.bin")), S_OK);
    // The 80000 bytes stay as they are and the whole resource is saved beside them. With working
    // attributes the same course of events continues data.bin, as the test with the validator
    // shows.
    EXPECT_EQ(QFileInfo(pathOf("data.bin")).size(), 80000);
    EXPECT_EQ(readFile("data (1).bin"), content);
}

TEST_F(ResumeDownload, ContinueAskedComparesTheOverlapBeforeAppending)
{
    HttpTestServer server;
    const QByteArray content = PatternFile::generate(0, 300000);
    server.route("/data.bin", [content](const Request& request) {
        return Reply::ranged(request, content, true);
    });
    downloader->ContinueExisting = true;
    // The same bytes are continued; different bytes are kept and the whole
    // resource goes to a free name.
    ASSERT_TRUE(PatternFile::write(pathOf("data.bin"), 100000));
    EXPECT_EQ(download(server.url("/data.bin")), S_OK);
    EXPECT_EQ(readFile("data.bin"), content);

    // As long as the partial file used before, so only comparing the bytes can tell it from a real
    // beginning of the resource.
    const QByteArray foreign = QByteArray(100000, 'x');
    // Attributes belong to the file itself, so removing it, instead of writing over it, also drops
    // any that the first download left on it.
    ASSERT_TRUE(QFile::remove(pathOf("data.bin")));
    writeFile("data.bin", foreign);
    EXPECT_EQ(download(server.url("/data.bin")), S_OK);
    EXPECT_EQ(readFile("data.bin"), foreign);
    EXPECT_EQ(readFile("data (1).bin"), content);
}

TEST_F(ResumeDownload, LinksAndOtherEntriesAtTheNameAreKept)
{
    HttpTestServer server;
    server.route("/data.bin", Reply::text("new data"));
    const TestFolder outside;
    outside.write("victim.txt", "outside");
    // The name the download wants is a link to a file in another folder; writing through it would
    // change that file.
    ASSERT_TRUE(QFile::link(outside.pathOf("victim.txt"), pathOf("data.bin")));
    // Neither answer of the OnResume handler may lead to writing through the link. The free name
    // is emptied before each pass so that both end at "data (1).bin".
    for (const DWORD action : {0u, 1u}) {
        SCOPED_TRACE(action);
        downloader->OnResume = [action](TBSCB*, const QString&, DWORD& a) { a = action; };
        QFile::remove(pathOf("data (1).bin"));
        EXPECT_EQ(download(server.url("/data.bin")), S_OK);
        EXPECT_EQ(readFile("data (1).bin"), "new data");
        EXPECT_EQ(outside.read("victim.txt"), "outside");
    }
}

TEST_F(ResumeDownload, TwoTransfersWithOneNameWriteTwoFiles)
{
    HttpTestServer server;
    // One byte every 20 ms keeps each transfer busy for about a tenth of a second, long enough for
    // the two to overlap although they are started one after the other.
    server.route("/a/data.bin", paced("first", 1, 20));
    server.route("/b/data.bin", paced("second", 1, 20));
    downloader->StartDownload(server.url("/a/data.bin"));
    downloader->StartDownload(server.url("/b/data.bin"));
    ASSERT_TRUE(runEventsUntil([&] { return log.completions >= 2; }, 20000));
    // Either transfer may get the plain name first, so the contents are sorted and only the set of
    // both is compared.
    QStringList contents{readFile("data.bin"), readFile("data (1).bin")};
    contents.sort();
    EXPECT_EQ(contents, (QStringList{"first", "second"}));
}

// Every event's handler may destroy the component; the transfer then goes
// quietly and nothing reads the freed component (AddressSanitizer watches).
TEST_F(ResumeDownload, AHandlerOfEveryEventMayDestroyTheComponent)
{
    HttpTestServer server;
    // The server asks for credentials first, so the OnAuthenticate row has a challenge to react
    // to; the user name and password set on each component let the other rows pass it.
    server.route("/data.bin", [](const Request& r) {
        return Reply::basicAuth(r, "korva", "pa55", Reply::text(QByteArray(100000, 'd')));
    });
    using Kill = std::function<void()>;
    // clang-format off
    const struct {
        const char* event;
        // Puts a handler on the one event of the row that does nothing but call Kill. The path
        // column exists because OnErrorText needs a download that fails, and "/missing.bin" has no
        // route.
        std::function<void(TDownloader&, Kill)> bind;
        const char* path;
    } cases[] = {
        {"OnBinding",       [](TDownloader& d, Kill k) { d.OnBinding = [k](TBSCB*&, bool&) { k(); }; }, "/data.bin"},
        {"OnBusyStateChange", [](TDownloader& d, Kill k) { d.OnBusyStateChange = [k](TDownloader*) { k(); }; }, "/data.bin"},
        {"OnErrorText",     [](TDownloader& d, Kill k) { d.OnErrorText = [k](TBSCB*, const QString&) { k(); }; }, "/missing.bin"},
        {"OnRespondText",   [](TDownloader& d, Kill k) { d.OnRespondText = [k](TBSCB*, const QString&) { k(); }; }, "/data.bin"},
        {"OnStatusText",    [](TDownloader& d, Kill k) { d.OnStatusText = [k](TBSCB*, const QString&) { k(); }; }, "/data.bin"},
        {"OnProgress",      [](TDownloader& d, Kill k) { d.OnProgress = [k](TBSCB*, quint64, quint64, ULONG, LPCWSTR, const QString&, const QString&, const QString&, const QString&, const QString&) { k(); }; }, "/data.bin"},
        {"OnResume",        [](TDownloader& d, Kill k) { d.OnResume = [k](TBSCB*, const QString&, DWORD&) { k(); }; }, "/data.bin"},
        {"OnBeginningTransaction", [](TDownloader& d, Kill k) { d.OnBeginningTransaction = [k](TBSCB*, LPCWSTR, LPCWSTR, DWORD, LPWSTR&) { k(); return S_OK; }; }, "/data.bin"},
        {"OnResponse",      [](TDownloader& d, Kill k) { d.OnResponse = [k](TBSCB*, DWORD, LPCWSTR, LPCWSTR, LPWSTR&) { k(); return S_OK; }; }, "/data.bin"},
        {"OnAuthenticate",  [](TDownloader& d, Kill k) { d.OnAuthenticate = [k](TBSCB*, HWND&, LPWSTR&, LPWSTR&) { k(); return S_OK; }; }, "/data.bin"},
        {"OnData",          [](TDownloader& d, Kill k) { d.OnData = [k](TBSCB*, char*&, quint64&) { k(); }; }, "/data.bin"},
        {"OnComplete",      [](TDownloader& d, Kill k) { d.OnComplete = [k](TBSCB*, const TMemoryStreamPtr&, HRESULT) { k(); }; }, "/data.bin"},
    };
    // clang-format on
    const int before = TBSCB::liveCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        ASSERT_TRUE(PatternFile::write(pathOf("data.bin"), 1000)); // raises OnResume
        // A component of its own for each row, since the handler destroys it; the fixture's
        // downloader and its log must outlive the test.
        auto owned = std::make_unique<TDownloader>();
        owned->DownloadDir = folder + "/";
        owned->DownloadMethod = TDownloadMethod::dlFile;
        owned->UserName = "korva";
        owned->Password = "pa55";
        bool killed = false;
        // Destroys the component while it is still raising the event. Nothing after StartDownload
        // may therefore use owned without considering that it can be null by then, even directly
        // after the call.
        c.bind(*owned, [&] {
            killed = true;
            owned.reset();
        });
        owned->StartDownload(server.url(c.path));
        // Both conditions are needed: the count alone could equal the baseline without the event
        // ever having been raised.
        EXPECT_TRUE(runEventsUntil([&] { return killed && TBSCB::liveCount() == before; }));
        // Does nothing after the handler has run. If the event never came, it destroys the
        // component here, so that a failed row does not leave a transfer behind for the next one.
        owned.reset();
        EXPECT_TRUE(runEventsUntil([&] { return TBSCB::liveCount() == before; }));
    }
}

TEST_F(OutputNameDownload, ContentDispositionNamesStayInsideTheFolder)
{
    HttpTestServer server;
    // clang-format off
    const struct {
        const char* what;
        // A list, because the repeated header row sends two; there the first one wins. In the
        // control bytes row the literal is split before "b.txt", since b is a hex digit and would
        // otherwise become part of the \x7f escape.
        QList<QByteArray> headers;
        // Names with no usable text, and the one of more than 5000 characters, fall back to
        // data.bin from the address. Otherwise only the part after the last slash or backslash
        // counts, without control bytes and leading dots: "..\..\evil.txt" becomes "evil.txt".
        QString name;
    } cases[] = {
        {"plain",              {"attachment; filename=\"report 1.pdf\"; size=3"},                         "report 1.pdf"},
        {"empty value",        {"attachment; filename="},                                                 "data.bin"},
        {"empty quotes",       {"attachment; filename=\"\""},                                             "data.bin"},
        {"unterminated quote", {"attachment; filename=\"unterminated"},                                   "unterminated"},
        {"repeated header",    {"attachment; filename=first.txt", "attachment; filename=second.txt"},     "first.txt"},
        {"huge value",         {"attachment; filename=\"" + QByteArray(5000, 'h') + ".txt\""},            "data.bin"},
        {"control bytes",      {"attachment; filename=\"a\x01\x1b\x7f" "b.txt\""},                        "ab.txt"},
        {"invalid UTF-8",      {"attachment; filename=\"\xff\xfe.txt\""},                                 QString::fromUtf8("\xff\xfe.txt")},
        {"parent folders",     {"attachment; filename=\"../../evil.txt\""},                               "evil.txt"},
        {"back slashes",       {"attachment; filename=\"..\\..\\evil.txt\""},                             "evil.txt"},
        {"absolute path",      {"attachment; filename=/etc/passwd"},                                      "passwd"},
        {"dots only",          {"attachment; filename=\"..\""},                                           "data.bin"},
        {"hidden file",        {"attachment; filename=.bashrc"},                                          "bashrc"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.route("/data.bin", [&c](const Request&) {
            Reply reply = Reply::text("payload");
            for (const QByteArray& header : c.headers)
                reply.addHeader("Content-Disposition", header);
            return reply;
        });
        EXPECT_EQ(download(server.url("/data.bin")), S_OK);
        EXPECT_EQ(filesInFolder(), QStringList{c.name});
        EXPECT_EQ(readFile(c.name), "payload");
        // Looks one level above the download folder, where a name that kept its "../" could have
        // ended up.
        EXPECT_EQ(root.entries(), QStringList{"dl"});
        QFile::remove(pathOf(c.name));
    }
}

TEST_F(OutputNameDownload, AddressesNameTheFileWhenTheResponseDoesNot)
{
    HttpTestServer server;
    server.route("*", Reply::text("any"));
    // With the extension this is 3004 characters. The expected name has 251 letters and the 4
    // characters of ".bin", 255 in all, so the cut is made in front of the extension and keeps it.
    const QString longSegment = QString(3000, 'a') + ".bin";
    // clang-format off
    const struct {
        const char* what;
        QString path;
        // The last segment is used only when it contains a dot, even if a slash follows, so
        // "/pub/v1.5/" gives "v1.5" while "/files/setup" gives index.html.
        QString name;
    } cases[] = {
        {"query after a name", "/files/setup.exe?x=1", "setup.exe"},
        {"no dot",             "/files/setup",         "index.html"},
        {"folder",             "/files/",              "index.html"},
        {"folder with a dot",  "/pub/v1.5/",           "v1.5"},
        // Longer than the address buffer: the name comes from the address text,
        // cut to what a file system takes.
        {"overlong path",      "/" + longSegment,      QString(251, 'a') + ".bin"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(download(server.url(c.path)), S_OK);
        EXPECT_EQ(filesInFolder(), QStringList{c.name});
        EXPECT_EQ(readFile(c.name), "any");
        // Several rows expect index.html; a file left behind would push the next one to a numbered
        // name.
        QFile::remove(pathOf(c.name));
    }
    EXPECT_EQ(root.entries(), QStringList{"dl"});
}

TEST_F(OutputNameDownload, WgetRuleNamesTheFileAndContentDispositionMayBeOff)
{
    HttpTestServer server;
    // Each response carries a Content-Disposition name. Seeing names from the address in the table
    // therefore proves that the header is ignored while the option is off.
    server.route("*", [](const Request&) {
        Reply reply = Reply::text("any");
        reply.addHeader("Content-Disposition", "attachment; filename=sent.txt");
        return reply;
    });
    downloader->NameRule = AddressNameRule::Wget;
    downloader->ContentDisposition = false;
    const RestrictFileNames windows{RestrictFileNames::System::Windows};
    // clang-format off
    const struct {
        const char* what;
        QString path;
        RestrictFileNames modes;
        QString defaultPage;
        // Under this rule a segment needs no dot and the query stays part of the name. Escapes
        // stay as well, so "a%2Fb" does not turn into a folder and a file. The Windows mode writes
        // "@" for the question mark and "%3A" for the colon.
        QString name;
    } cases[] = {
        {"segment without a dot", "/plain/File1",     {},      "index.html", "File1"},
        {"query",                 "/a.cgi?x=1",       {},      "index.html", "a.cgi?x=1"},
        {"escaped slash",         "/a%2Fb",           {},      "index.html", "a%2Fb"},
        {"bare host",             "",                 {},      "index.html", "index.html"},
        {"folder",                "/files/",          {},      "start.htm",  "start.htm"},
        {"windows query",         "/a.cgi?x=1:2",     windows, "index.html", "a.cgi@x=1%3A2"},
        // The checks every name passes still apply: no hidden files.
        {"leading dot",           "/.profile",        {},      "index.html", "profile"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        downloader->RestrictNames = c.modes;
        downloader->DefaultPage = c.defaultPage;
        EXPECT_EQ(download(server.url(c.path)), S_OK);
        EXPECT_EQ(filesInFolder(), QStringList{c.name});
        EXPECT_EQ(readFile(c.name), "any");
        QFile::remove(pathOf(c.name));
    }
    // Content-Disposition on names the file as the response says.
    downloader->ContentDisposition = true;
    // The same address gave "File1" in the first row; only the option has changed, so the new name
    // comes from the header.
    EXPECT_EQ(download(server.url("/plain/File1")), S_OK);
    EXPECT_EQ(filesInFolder(), QStringList{"sent.txt"});
    EXPECT_EQ(root.entries(), QStringList{"dl"});
}

TEST_F(OutputNameDownload, FileAddressIsWrittenAtItsFirstData)
{
    const TestFolder served;
    const QByteArray content = PatternFile::generate(0, 300000);
    served.write("data.bin", content);
    // Longer than the 300000 bytes being downloaded, so writing over it would also leave an old
    // tail that the check can see.
    writeFile("data.bin", QByteArray(400000, 'o'));

    EXPECT_EQ(download(QUrl::fromLocalFile(served.pathOf("data.bin")).toString()), S_OK);
    // The file already there is kept; the download takes a free name.
    EXPECT_EQ(readFile("data (1).bin"), content);
    EXPECT_EQ(readFile("data.bin"), QByteArray(400000, 'o'));
    EXPECT_EQ(log.lastProgress.status, "Загрузка завершена");
}

TEST_F(BadInputDownload, FullDiskFailsWithItsOwnResult)
{
    HttpTestServer server;
    server.route("/data.bin", Reply::text(QByteArray(300000, 'd')));
    // A path the caller names is followed, link and all.
    ASSERT_TRUE(QFile::link("/dev/full", pathOf("data.bin")));
    downloader->OutputDocument = pathOf("data.bin");
    // Written from the stream in place, and from blocks an OnData handler sees.
    for (const bool watched : {false, true}) {
        SCOPED_TRACE(watched ? "OnData" : "in place");
        QList<quint64> chunks;
        if (watched)
            downloader->OnData = [&chunks](TBSCB*, char*&, quint64& length) { chunks << length; };
        ComPtr<TBSCB> transfer;
        const HRESULT full = hresultFromErrno(ENOSPC);
        // The result is the error of the write itself, not a general download failure, and the
        // status text and the error line are derived from the same code.
        EXPECT_EQ(download(server.url("/data.bin"), &transfer), full);
        EXPECT_EQ(log.lastProgress.status, ResultCodeToText(full));
        EXPECT_TRUE(log.lines.contains("error " + ResultCodeToText(full)));
        EXPECT_EQ(transfer->state(), TransferState::Failed);
        EXPECT_FALSE(downloader->busy());
        // The reading the failed write stopped still ends with its closing chunk.
        if (watched) {
            ASSERT_FALSE(chunks.isEmpty());
            EXPECT_GT(chunks.first(), 0u);
            EXPECT_EQ(chunks.last(), 0u);
        }
    }
}

// The file taken from its name while the data comes is no success: its name
// removed, its folder removed or another file put in its place. Nothing is
// made again. A path named through a link is followed, and not vanished.
TEST_F(VanishedFileDownload, AFileRemovedOrReplacedWhileWrittenFails)
{
    HttpTestServer server;
    const QByteArray body = PatternFile::generate(0, 200000);
    // The transfer takes about 0.8 seconds, which leaves time to touch the file after its first
    // 20000 bytes.
    server.route("/data.bin", paced(body, 10000, 40));
    const QString named = root.pathOf("named.bin");
    const QString linked = root.pathOf("link.bin");
    const QString target = root.pathOf("target.bin");
    // The target does not exist yet, so the link points nowhere until the download creates the
    // target through it.
    ASSERT_TRUE(QFile::link(target, linked));
    const QString inFolder = pathOf("data.bin");
    // Writes a second file and renames it over the first. The name then leads to a different file,
    // while the transfer still has the old one open; writing into the existing file would not have
    // that effect.
    const auto replace = [](const QString& path) {
        const QString other = path + ".other";
        QFile file(other);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("other");
        file.close();
        // The system's rename replaces an existing target, whereas QFile::rename refuses to.
        ASSERT_EQ(
            ::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
    };
    const auto contentOf = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    };
    using Act = std::function<void()>;
    // clang-format off
    const struct {
        const char* what;
        QString outputDocument; // empty: the name in the download folder
        QString written;        // the file the transfer writes
        Act act;
        HRESULT result;
    } cases[] = {
        {"the file removed",        {},     inFolder, [&] { QFile::remove(inFolder); }, resultFileVanished},
        {"the folder removed",      {},     inFolder, [&] { QDir(folder).removeRecursively(); },
                                                                                         resultFileVanished},
        {"another file put there",  {},     inFolder, [&] { replace(inFolder); },       resultFileVanished},
        {"-O's file removed",       named,  named,    [&] { QFile::remove(named); },    resultFileVanished},
        {"-O's file replaced",      named,  named,    [&] { replace(named); },          resultFileVanished},
        {"-O through a link",       linked, target,   [] {},                            S_OK},
        {"nothing happens",         {},     inFolder, [] {},                            S_OK},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An earlier row removes the whole download folder, so it is made again before each one,
        // and the files of earlier rows are cleared away.
        QDir().mkpath(folder);
        QFile::remove(inFolder);
        QFile::remove(named);
        QFile::remove(target);
        downloader->OutputDocument = c.outputDocument;
        // The download helper waits until the end, but this test has to act in the middle, so it
        // starts the transfer and waits by itself.
        const int before = log.completions;
        downloader->StartDownload(server.url("/data.bin"));
        ASSERT_TRUE(runEventsUntil([&] { return QFileInfo(c.written).size() >= 20000; }, 30000));
        // Recorded before the act: had the download already ended, the act would come too late and
        // the row would prove nothing. It is checked only after the wait, so that the row still
        // finishes its transfer.
        const bool ended = log.completions > before;
        c.act();
        // A snapshot of what the act left behind. After a removal both the file and any removed
        // folder must still be missing at the end; after a replacement the file must still be
        // there with its content "other".
        const bool written = QFileInfo::exists(c.written);
        const bool folderThere = QFileInfo::exists(folder);
        ASSERT_TRUE(runEventsUntil([&] { return log.completions > before; }, 30000));
        EXPECT_FALSE(ended) << "the download ended before the file was touched";
        EXPECT_EQ(log.lastResult, c.result);
        if (c.result == S_OK) {
            EXPECT_EQ(contentOf(c.written), body);
            EXPECT_EQ(log.lastProgress.status, "Загрузка завершена");
        } else {
            EXPECT_EQ(log.lastProgress.status, ResultCodeToText(resultFileVanished));
            // Nothing is made again, and what took the file's place is kept.
            EXPECT_EQ(QFileInfo::exists(c.written), written);
            EXPECT_EQ(QFileInfo::exists(folder), folderThere);
            if (written) {
                EXPECT_EQ(contentOf(c.written), "other");
            }
        }
    }
    // The download went through the link into its target and did not put a regular file in the
    // link's place.
    EXPECT_TRUE(QFileInfo(linked).isSymLink());
}

TEST_F(BadInputDownload, FailuresEndWithAReportAndACleanStop)
{
    HttpTestServer server;
    server.route("/data.bin", Reply::text("payload"));
    Reply longer;
    // Sent as it stands. Content-Length counts only the five bytes of "hello", so the rest does
    // not belong to the body and must not reach the file.
    longer.rawResponse = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello and more bytes";
    server.route("/longer.bin", longer);
    using SetUp = std::function<void(TDownloader&)>;
    const SetUp missingPutFile = [this](TDownloader& d) {
        d.setMethod(TBindVerbOption::Put);
        d.PutFileName = root.pathOf("missing.txt");
    };
    // Missing parents are created; a file in a parent's place cannot be passed.
    const SetUp fileInTheWay = [this](TDownloader& d) {
        writeFile("blocker", {});
        d.DownloadDir = pathOf("blocker/deeper/");
    };
    // clang-format off
    const struct {
        const char* what;
        SetUp setUp;
        QString path;
        HRESULT result;
        // The files add up from row to row: longer.bin from the second row is still there in the
        // third. Reordering the rows means changing this column.
        QStringList files;
        // The missing PUT file is noticed before anything is sent, hence 0. The blocked folder is
        // noticed only when the file is to be created, after the response, hence 1.
        int requests;
    } cases[] = {
        {"PUT file that does not exist",           missingPutFile,      "/data.bin",   hresultFromBits(0x80070002), {},                        0},
        {"more bytes than Content-Length",         [](TDownloader&) {}, "/longer.bin", S_OK,                        {"longer.bin"},            1},
        {"download folder that cannot be created", fileInTheWay,        "/data.bin",   hresultFromErrno(ENOTDIR),   {"blocker", "longer.bin"}, 1},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Takes back what the previous row's setUp changed, so that each row starts as a plain GET
        // into the normal folder.
        downloader->setMethod(TBindVerbOption::Get);
        downloader->PutFileName.clear();
        downloader->DownloadDir = folder + "/";
        c.setUp(*downloader);
        server.clearRequests();
        EXPECT_EQ(download(server.url(c.path)), c.result);
        EXPECT_EQ(log.lastProgress.status,
                  c.result == S_OK ? QString("Загрузка завершена") : ResultCodeToText(c.result));
        EXPECT_FALSE(downloader->busy());
        // A finished transfer has to leave the component's list after a failure as well, or the
        // component would keep counting it.
        EXPECT_EQ(downloader->bscbList().count(), 0);
        EXPECT_EQ(server.requests().size(), c.requests);
        EXPECT_EQ(filesInFolder(), c.files);
        EXPECT_EQ(root.entries(), QStringList{"dl"});
    }
    EXPECT_EQ(readFile("longer.bin"), "hello");
}

// The folder is made when the file cannot be created without it, so one that
// vanishes between downloads is made again, with its missing parents; a server
// failure makes none.
TEST_F(BadInputDownload, AMissingDownloadFolderIsMadeWhenTheFileIsCreated)
{
    HttpTestServer server;
    server.route("/data.bin", Reply::text("payload"));
    server.route("/missing.bin", status(404));
    // Two levels are missing here, so creating only the last folder would not be enough.
    downloader->DownloadDir = pathOf("a/b/");
    EXPECT_EQ(download(server.url("/missing.bin")), hresultFromHttpStatus(404));
    EXPECT_FALSE(QFileInfo::exists(pathOf("a")));
    EXPECT_EQ(download(server.url("/data.bin")), S_OK);
    EXPECT_EQ(readFile("a/b/data.bin"), "payload");
    // Removes both levels between two downloads of the same component, so the second one must look
    // at the disk again and not rely on having made the folder before.
    ASSERT_TRUE(QDir(pathOf("a")).removeRecursively());
    EXPECT_EQ(download(server.url("/data.bin")), S_OK);
    EXPECT_EQ(readFile("a/b/data.bin"), "payload");
}

TEST_F(RequestDownload, BodiesAreSentAsTheirBytes)
{
    HttpTestServer server;
    server.route("/upload", Reply::text("stored"));
    const QByteArray fileBody = PatternFile::generate(0, 70000);
    root.write("upload.bin", fileBody);
    // The eight Cyrillic letters take two bytes each in UTF-8, so the 17 characters of the form
    // become 25 bytes. A length counted in characters would cut the body short.
    const QByteArray form = QString("name=значение&x=1").toUtf8();
    // clang-format off
    const struct {
        TBindVerbOption method;
        QString postData;
        QString putFileName;
        QByteArray verb;
        QByteArray body;
    } cases[] = {
        {TBindVerbOption::Post, "name=значение&x=1", "",                         "POST", form},
        {TBindVerbOption::Put,  "",                  root.pathOf("upload.bin"), "PUT",  fileBody},
    };
    // clang-format on
    downloader->DownloadMethod = TDownloadMethod::dlStream;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.verb.constData());
        downloader->setMethod(c.method);
        downloader->PostData = c.postData;
        downloader->PutFileName = c.putFileName;
        server.clearRequests();
        EXPECT_EQ(download(server.url("/upload")), S_OK);
        EXPECT_EQ(log.completedData, "stored");
        // An assertion, because taking the first element of an empty list below would be invalid.
        // It also shows that the body was sent once.
        ASSERT_EQ(server.requests().size(), 1);
        const Request request = server.requests().first();
        EXPECT_EQ(request.method, c.verb);
        EXPECT_EQ(request.body, c.body);
        // Both verbs are sent with this type, so it says nothing about the content of the file
        // that PUT sends.
        EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    }
}

TEST_F(RequestDownload, BasicChallengeIsAnsweredByTheHandlerOrRefused)
{
    HttpTestServer server;
    server.route("/private", [](const Request& request) {
        return Reply::basicAuth(request, "user", "secret", Reply::text("inside"));
    });
    downloader->DownloadMethod = TDownloadMethod::dlStream;
    // The handler returns strings allocated the COM way through its reference parameters, and the
    // receiver takes them over. String literals or buffers owned by the test could not be released
    // by it.
    downloader->OnAuthenticate = [](TBSCB*, HWND&, LPWSTR& user, LPWSTR& password) {
        user = coTaskStrDupUtf8("user");
        password = coTaskStrDupUtf8("secret");
        return S_OK;
    };
    EXPECT_EQ(download(server.url("/private")), S_OK);
    EXPECT_EQ(log.completedData, "inside");

    // Without a handler and without credentials the 401 reaches the response
    // check.
    downloader->OnAuthenticate = nullptr;
    // The first download has logged lines of its own; without clearing them the checks below could
    // match those.
    log.lines.clear();
    // The server's answer is the result, never a cancellation.
    const HRESULT unauthorized = hresultFromHttpStatus(401);
    EXPECT_EQ(download(server.url("/private")), unauthorized);
    EXPECT_TRUE(log.lines.contains("progress 401 Ошибка"));
    // The failure is reported twice: first with the plain status 401, then with the result code
    // made from it. The cast is needed because the log prints that code as an unsigned number.
    EXPECT_TRUE(log.lines.contains(QString("progress %1 %2")
                                       .arg(static_cast<ULONG>(unauthorized))
                                       .arg(HttpStatusToText(401))));
}

TEST_F(RequestDownload, IgnoringSecurityProblemsNeedsNoHandler)
{
    HttpTestServer selfSigned{TlsMode::SelfSigned};
    selfSigned.route("/secure", Reply::text("unverified"));
    downloader->DownloadMethod = TDownloadMethod::dlStream;
    // Works on a copy of the options and writes it back, so the other options keep their values.
    TBindInfoOptions options = downloader->options();
    options.insert(TBindInfoOption::IgnoreSecurityProblem);
    downloader->setOptions(options);
    EXPECT_EQ(download(selfSigned.url("/secure")), S_OK);
    EXPECT_EQ(log.completedData, "unverified");
    // The self-signed certificate is accepted through the option alone, so no security problem is
    // reported to anybody on the way.
    EXPECT_FALSE(log.lines.contains("progress 12045 Проблема защиты"));
}

} // namespace
