// Whole downloads into output files through the platform's binding, against
// the local servers: continuing partial files, names from the response, and
// requests and responses that the transfer has to survive.
#include "bscb.h"
#include "downloader.h"
#include "enginefixture.h"
#include "eventlog.h"
#include "httptestserver.h"
#include "nginxserver.h"
#include "patternfile.h"
#include "texts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>
#include <memory>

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
    QTemporaryDir root;
    QString folder;
    std::unique_ptr<TDownloader> downloader = std::make_unique<TDownloader>();
    EventLog log{*downloader};

    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir(root.path()).mkdir("dl"));
        folder = root.filePath("dl");
        downloader->DownloadDir = folder + "/";
        downloader->DownloadMethod = TDownloadMethod::dlFile;
    }

    // Starts a download of address and waits for its completion; its result.
    HRESULT download(const QString& address, ComPtr<TBSCB>* transfer = nullptr)
    {
        const int before = log.completions;
        ComPtr<TBSCB> started = downloader->StartDownload(address);
        if (transfer)
            *transfer = started;
        EXPECT_TRUE(runEventsUntil([&] { return log.completions > before; }, 60000))
            << qPrintable(address);
        return log.lastResult;
    }

    QString pathOf(const QString& name) const
    {
        return folder + "/" + name;
    }

    QByteArray readFile(const QString& name) const
    {
        QFile file(pathOf(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QStringList filesInFolder() const
    {
        return QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
    }

    QStringList entriesOfRoot() const
    {
        return QDir(root.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    }
};

using ResumeDownload = FileDownload;
using OutputNameDownload = FileDownload;
using BadInputDownload = FileDownload;
using RequestDownload = FileDownload;

TEST_F(ResumeDownload, NginxContinuesThePartialFile)
{
    QTemporaryDir served;
    constexpr qint64 size = 300000;
    ASSERT_TRUE(PatternFile::write(served.filePath("data.bin"), size));
    ASSERT_TRUE(PatternFile::write(pathOf("data.bin"), 100000));
    NginxServer nginx(served.path());
    ASSERT_TRUE(nginx.ok()) << qPrintable(nginx.errorString());

    ComPtr<TBSCB> transfer;
    EXPECT_EQ(download(nginx.url("/data.bin"), &transfer), S_OK);
    EXPECT_EQ(transfer->responseCode(), 206u);
    EXPECT_EQ(PatternFile::firstMismatch(pathOf("data.bin"), size), -1);
    EXPECT_EQ(log.lastProgress.status, "Загрузка завершена");
}

TEST_F(ResumeDownload, PartialFileOfMoreThanFourGibibytesContinuesAtItsEnd)
{
    // Sparse files: only the last part holds data.
    QTemporaryDir served;
    constexpr qint64 kept = (qint64(1) << 32) + 100;
    const QByteArray tail = PatternFile::generate(kept, 70000);
    {
        QFile source(served.filePath("big.bin"));
        ASSERT_TRUE(source.open(QIODevice::WriteOnly));
        ASSERT_TRUE(source.seek(kept));
        ASSERT_EQ(source.write(tail), tail.size());
        QFile partial(pathOf("big.bin"));
        ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
        ASSERT_TRUE(partial.resize(kept));
    }
    NginxServer nginx(served.path());
    ASSERT_TRUE(nginx.ok()) << qPrintable(nginx.errorString());

    ComPtr<TBSCB> transfer;
    EXPECT_EQ(download(nginx.url("/big.bin"), &transfer), S_OK);
    EXPECT_EQ(transfer->responseCode(), 206u);
    QFile result(pathOf("big.bin"));
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    EXPECT_EQ(result.size(), kept + tail.size());
    ASSERT_TRUE(result.seek(kept - 100));
    EXPECT_EQ(result.read(100 + tail.size()), QByteArray(100, '\0') + tail);
}

TEST_F(ResumeDownload, ServerThatIgnoresTheRangeGetsTheFileCreatedAnew)
{
    HttpTestServer server;
    const QByteArray content = PatternFile::generate(0, 200000);
    for (const bool announcesRanges : {false, true}) {
        // A 200 carries the whole file, whatever Accept-Ranges says.
        server.route("/data.bin", [content, announcesRanges](const Request&) {
            Reply reply = Reply::text(content, "application/octet-stream");
            if (announcesRanges)
                reply.addHeader("Accept-Ranges", "bytes");
            return reply;
        });
        server.clearRequests();
        ASSERT_TRUE(PatternFile::write(pathOf("data.bin"), 50000));
        ComPtr<TBSCB> transfer;
        EXPECT_EQ(download(server.url("/data.bin"), &transfer), S_OK) << announcesRanges;
        EXPECT_EQ(server.requests().first().header("Range"), "bytes=50000-") << announcesRanges;
        EXPECT_EQ(transfer->info().RangeBegin, 0u) << announcesRanges;
        EXPECT_EQ(PatternFile::firstMismatch(pathOf("data.bin"), content.size()), -1)
            << announcesRanges;
    }
}

TEST_F(ResumeDownload, ResponsesThatCannotContinueTheFileLeaveItAlone)
{
    HttpTestServer server;
    const QByteArray content = PatternFile::generate(0, 200000);
    const struct {
        const char* what;
        std::function<Reply(const Request&)> reply;
        HRESULT result;
    } cases[] = {
        {"part from another offset",
         [content](const Request&) {
             Reply reply = Reply::text(content.mid(70000), "application/octet-stream");
             reply.status = 206;
             reply.addHeader("Content-Range", "bytes 70000-199999/200000");
             return reply;
         },
         E_FAIL},
        {"part without Content-Range",
         [content](const Request&) {
             Reply reply = Reply::text(content.mid(50000), "application/octet-stream");
             reply.status = 206;
             return reply;
         },
         E_FAIL},
        // An error page goes on as a download but is not written into the file.
        {"server error",
         [](const Request&) {
             Reply reply = Reply::text("busy");
             reply.status = 503;
             return reply;
         },
         S_OK},
        // The file is complete already.
        {"range past the end",
         [](const Request& request) {
             return Reply::ranged(request, PatternFile::generate(0, 50000));
         },
         E_ABORT},
    };
    for (const auto& c : cases) {
        server.route("/data.bin", c.reply);
        ASSERT_TRUE(PatternFile::write(pathOf("data.bin"), 50000));
        EXPECT_EQ(download(server.url("/data.bin")), c.result) << c.what;
        EXPECT_EQ(PatternFile::firstMismatch(pathOf("data.bin"), 50000), -1) << c.what;
        EXPECT_EQ(filesInFolder(), QStringList{"data.bin"}) << c.what;
    }
}

TEST_F(ResumeDownload, ContinuedFileKeepsItsNameOverContentDisposition)
{
    HttpTestServer server;
    const QByteArray content = PatternFile::generate(0, 200000);
    for (const bool acceptsRanges : {true, false}) {
        server.route("/data.bin", [content, acceptsRanges](const Request& request) {
            Reply reply = Reply::ranged(request, content, acceptsRanges);
            reply.addHeader("Content-Disposition", "attachment; filename=\"other.bin\"");
            return reply;
        });
        QFile::remove(pathOf("other.bin"));
        ASSERT_TRUE(PatternFile::write(pathOf("data.bin"), 50000));
        EXPECT_EQ(download(server.url("/data.bin")), S_OK) << acceptsRanges;
        if (acceptsRanges) {
            // The part continues the file whose size was the offset.
            EXPECT_EQ(PatternFile::firstMismatch(pathOf("data.bin"), content.size()), -1);
            EXPECT_FALSE(QFile::exists(pathOf("other.bin")));
        } else {
            // The whole file goes under the server's name; the partial file stays.
            EXPECT_EQ(PatternFile::firstMismatch(pathOf("other.bin"), content.size()), -1);
            EXPECT_EQ(PatternFile::firstMismatch(pathOf("data.bin"), 50000), -1);
        }
    }
}

TEST_F(OutputNameDownload, ContentDispositionNamesStayInsideTheFolder)
{
    HttpTestServer server;
    const struct {
        const char* what;
        QList<QByteArray> headers;
        QString name;
    } cases[] = {
        {"plain", {"attachment; filename=\"report 1.pdf\"; size=3"}, "report 1.pdf"},
        {"empty value", {"attachment; filename="}, "data.bin"},
        {"empty quotes", {"attachment; filename=\"\""}, "data.bin"},
        {"unterminated quote", {"attachment; filename=\"unterminated"}, "unterminate"},
        {"repeated header",
         {"attachment; filename=first.txt", "attachment; filename=second.txt"},
         "first.txt"},
        {"huge value", {"attachment; filename=\"" + QByteArray(5000, 'h') + ".txt\""}, "data.bin"},
        {"control bytes",
         {"attachment; filename=\"a\x01\x1b\x7f"
          "b.txt\""},
         "ab.txt"},
        {"invalid UTF-8",
         {"attachment; filename=\"\xff\xfe.txt\""},
         QString::fromUtf8("\xff\xfe.txt")},
        {"parent folders", {"attachment; filename=\"../../evil.txt\""}, "evil.txt"},
        {"back slashes", {"attachment; filename=\"..\\..\\evil.txt\""}, "evil.txt"},
        {"absolute path", {"attachment; filename=/etc/passwd"}, "passwd"},
        {"dots only", {"attachment; filename=\"..\""}, "data.bin"},
        {"hidden file", {"attachment; filename=.bashrc"}, "bashrc"},
    };
    for (const auto& c : cases) {
        server.route("/data.bin", [&c](const Request&) {
            Reply reply = Reply::text("payload");
            for (const QByteArray& header : c.headers)
                reply.addHeader("Content-Disposition", header);
            return reply;
        });
        EXPECT_EQ(download(server.url("/data.bin")), S_OK) << c.what;
        EXPECT_EQ(filesInFolder(), QStringList{c.name}) << c.what;
        EXPECT_EQ(readFile(c.name), "payload") << c.what;
        EXPECT_EQ(entriesOfRoot(), QStringList{"dl"}) << c.what;
        QFile::remove(pathOf(c.name));
    }
}

TEST_F(OutputNameDownload, AddressesNameTheFileWhenTheResponseDoesNot)
{
    HttpTestServer server;
    server.route("*", Reply::text("any"));
    const QString longSegment = QString(3000, 'a') + ".bin";
    const struct {
        const char* what;
        QString path;
        QString name;
    } cases[] = {
        {"query after a name", "/files/setup.exe?x=1", "setup.exe"},
        {"no dot", "/files/setup", "index.html"},
        {"folder", "/files/", "index.html"},
        {"folder with a dot", "/pub/v1.5/", "v1.5"},
        // Longer than the address buffer: the name comes from the address text,
        // cut to what a file system takes.
        {"overlong path", "/" + longSegment, QString(255, 'a')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(download(server.url(c.path)), S_OK) << c.what;
        EXPECT_EQ(filesInFolder(), QStringList{c.name}) << c.what;
        EXPECT_EQ(readFile(c.name), "any") << c.what;
        QFile::remove(pathOf(c.name));
    }
    EXPECT_EQ(entriesOfRoot(), QStringList{"dl"});
}

TEST_F(OutputNameDownload, FileAddressIsWrittenAtItsFirstData)
{
    QTemporaryDir served;
    const QByteArray content = PatternFile::generate(0, 300000);
    QFile source(served.filePath("data.bin"));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write(content);
    source.close();
    QFile older(pathOf("data.bin"));
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.write(QByteArray(400000, 'o'));
    older.close();

    EXPECT_EQ(download(QUrl::fromLocalFile(served.filePath("data.bin")).toString()), S_OK);
    EXPECT_EQ(readFile("data.bin"), content);
    EXPECT_EQ(log.lastProgress.status, "Загрузка завершена");
}

TEST_F(BadInputDownload, FullDiskFailsWithItsOwnResult)
{
    HttpTestServer server;
    server.route("/data.bin", Reply::text(QByteArray(300000, 'd')));
    ASSERT_TRUE(QFile::link("/dev/full", pathOf("data.bin")));
    ComPtr<TBSCB> transfer;
    EXPECT_EQ(download(server.url("/data.bin"), &transfer), STG_E_MEDIUMFULL);
    EXPECT_EQ(log.lastProgress.status, ResultCodeToText(STG_E_MEDIUMFULL));
    EXPECT_TRUE(log.lines.contains("error " + ResultCodeToText(STG_E_MEDIUMFULL)));
    EXPECT_EQ(transfer->state(), stateFailed);
    EXPECT_FALSE(downloader->busy());
}

TEST_F(BadInputDownload, FailuresEndWithAReportAndACleanStop)
{
    HttpTestServer server;
    server.route("/data.bin", Reply::text("payload"));
    Reply longer;
    longer.rawResponse = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello and more bytes";
    server.route("/longer.bin", longer);
    const struct {
        const char* what;
        std::function<void(TDownloader&)> setUp;
        QString path;
        HRESULT result;
        QStringList files;
        int requests;
    } cases[] = {
        {"PUT file that does not exist",
         [this](TDownloader& d) {
             d.setMethod(TBindVerbOption::Put);
             d.PutFileName = root.filePath("missing.txt");
         },
         "/data.bin",
         hresultFromBits(0x80070002),
         {},
         0},
        {"download folder that cannot be created",
         [this](TDownloader& d) { d.DownloadDir = root.filePath("missing/deeper/"); },
         "/data.bin",
         E_FAIL,
         {},
         1},
        {"more bytes than Content-Length",
         [](TDownloader&) {},
         "/longer.bin",
         S_OK,
         {"longer.bin"},
         1},
    };
    for (const auto& c : cases) {
        downloader->setMethod(TBindVerbOption::Get);
        downloader->PutFileName.clear();
        downloader->DownloadDir = folder + "/";
        c.setUp(*downloader);
        server.clearRequests();
        EXPECT_EQ(download(server.url(c.path)), c.result) << c.what;
        EXPECT_EQ(log.lastProgress.status,
                  c.result == S_OK ? QString("Загрузка завершена") : ResultCodeToText(c.result))
            << c.what;
        EXPECT_FALSE(downloader->busy()) << c.what;
        EXPECT_EQ(downloader->bscbList().count(), 0) << c.what;
        EXPECT_EQ(server.requests().size(), c.requests) << c.what;
        EXPECT_EQ(filesInFolder(), c.files) << c.what;
        EXPECT_EQ(entriesOfRoot(), QStringList{"dl"}) << c.what;
    }
    EXPECT_EQ(readFile("longer.bin"), "hello");
}

TEST_F(RequestDownload, BodiesAreSentAsTheirBytes)
{
    HttpTestServer server;
    server.route("/upload", Reply::text("stored"));
    QFile upload(root.filePath("upload.bin"));
    ASSERT_TRUE(upload.open(QIODevice::WriteOnly));
    const QByteArray fileBody = PatternFile::generate(0, 70000);
    upload.write(fileBody);
    upload.close();
    const struct {
        TBindVerbOption method;
        QString postData;
        QString putFileName;
        QByteArray verb;
        QByteArray body;
    } cases[] = {
        {TBindVerbOption::Post, "name=значение&x=1", "", "POST",
         QString("name=значение&x=1").toUtf8()},
        {TBindVerbOption::Put, "", root.filePath("upload.bin"), "PUT", fileBody},
    };
    downloader->DownloadMethod = TDownloadMethod::dlStream;
    for (const auto& c : cases) {
        downloader->setMethod(c.method);
        downloader->PostData = c.postData;
        downloader->PutFileName = c.putFileName;
        server.clearRequests();
        EXPECT_EQ(download(server.url("/upload")), S_OK) << c.verb.constData();
        EXPECT_EQ(log.completedData, "stored");
        ASSERT_EQ(server.requests().size(), 1);
        const Request request = server.requests().first();
        EXPECT_EQ(request.method, c.verb);
        EXPECT_EQ(request.body, c.body) << c.verb.constData();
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
    log.lines.clear();
    EXPECT_EQ(download(server.url("/private")), E_ABORT);
    EXPECT_TRUE(log.lines.contains("progress 401 Ошибка"));
    EXPECT_TRUE(log.lines.contains(
        QString("progress %1 %2").arg(static_cast<ULONG>(E_ABORT)).arg(HttpStatusToText(401))));
}

TEST_F(RequestDownload, IgnoringSecurityProblemsNeedsNoHandler)
{
    HttpTestServer selfSigned{TlsMode::SelfSigned};
    selfSigned.route("/secure", Reply::text("unverified"));
    downloader->DownloadMethod = TDownloadMethod::dlStream;
    TBindInfoOptions options = downloader->options();
    options.insert(TBindInfoOption::IgnoreSecurityProblem);
    downloader->setOptions(options);
    EXPECT_EQ(download(selfSigned.url("/secure")), S_OK);
    EXPECT_EQ(log.completedData, "unverified");
    EXPECT_FALSE(log.lines.contains("progress 12045 Проблема защиты"));
}

} // namespace
