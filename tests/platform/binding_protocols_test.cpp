// Bindings over FTP and file addresses, and callers that stop reading a large
// file from nginx or read it as fast as it comes.
#include "ftpserver.h"
#include "heapusage.h"
#include "nginxserver.h"
#include "patternfile.h"
#include "recordingcallback.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

using korva::platform::ComPtr;
using namespace korva::test;

namespace
{

ComPtr<RecordingCallback> newCallback()
{
    return ComPtr<RecordingCallback>::adopt(new RecordingCallback);
}

// Runs the event loop until done() answers true or timeoutMs have passed.
template <typename Predicate> bool runEventsUntil(Predicate done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

} // namespace

TEST(BindingProtocols, FtpAndFileDownloadsHaveNoHttpSteps)
{
    QTemporaryDir root;
    const QByteArray content = PatternFile::generate(0, 300000);
    QFile f(root.filePath("data.bin"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    FtpServer ftp(root.path());
    ASSERT_TRUE(ftp.ok()) << qPrintable(ftp.errorString());

    for (const QString& url : {ftp.url("/data.bin"), ftp.userUrl("/data.bin"),
                               QUrl::fromLocalFile(root.filePath("data.bin")).toString()}) {
        SCOPED_TRACE(qPrintable(url));
        auto cb = newCallback();
        ASSERT_EQ(startBinding(cb.get(), url), MK_S_ASYNCHRONOUS);
        ASSERT_TRUE(cb->waitStopped());
        EXPECT_EQ(cb->result, S_OK);
        EXPECT_EQ(cb->body, content);
        EXPECT_EQ(cb->events.filter("BeginningTransaction").size(), 0);
        EXPECT_EQ(cb->events.filter("OnResponse").size(), 0);
        EXPECT_EQ(cb->events.count("OnStartBinding"), 1);
        EXPECT_LT(cb->events.indexOf("OnStartBinding"),
                  cb->events.indexOf(QRegularExpression("OnDataAvailable.*")));
        EXPECT_EQ(cb->lastTotal, 300000u);
    }

    FtpServer activeOnly(root.path(), FtpServer::Passive::Refused);
    ASSERT_TRUE(activeOnly.ok()) << qPrintable(activeOnly.errorString());
    struct Case {
        QString url;
        HRESULT result;
    };
    // clang-format off
    const Case failures[] = {
        {ftp.url("/missing.bin"), INET_E_OBJECT_NOT_FOUND},
        {ftp.userUrl("/data.bin", "korva", "wrong"), INET_E_AUTHENTICATION_REQUIRED},
        {activeOnly.url("/data.bin"), resultServerRefused},
    };
    // clang-format on
    for (const Case& c : failures) {
        SCOPED_TRACE(qPrintable(c.url));
        auto cb = newCallback();
        startBinding(cb.get(), c.url);
        ASSERT_TRUE(cb->waitStopped());
        EXPECT_EQ(cb->result, c.result);
        EXPECT_FALSE(cb->events.contains("OnStartBinding"));
    }
}

// A caller that leaves the data unread stops the connection: the binding holds
// no more than its pause limit and one chunk from libcurl, and once the caller
// reads again the rest arrives intact. (The speed and memory of a 1 GiB
// download are measured in bench/binding_bench.py.)
TEST(BindingProtocols, UnreadDataStopsTheConnectionWithBoundedMemory)
{
    QTemporaryDir root;
    constexpr qint64 size = qint64(64) << 20;
    constexpr ULONGLONG pauseLimit = 8 << 20;  // the binding's limit of unread bytes
    constexpr ULONGLONG lastChunk = 512 << 10; // libcurl's receive buffer
    ASSERT_TRUE(PatternFile::write(root.filePath("big.bin"), size));
    NginxServer nginx(root.path());
    ASSERT_TRUE(nginx.ok()) << qPrintable(nginx.errorString());

    auto cb = newCallback();
    cb->keepBody = false;
    cb->leaveUnread = true;
    qint64 mismatch = -1;
    cb->onBytes = [&mismatch](const char* data, size_t n, ULONGLONG offset) {
        if (mismatch < 0) {
            const qint64 at = PatternFile::firstMismatch(
                QByteArray::fromRawData(data, qsizetype(n)), qint64(offset));
            if (at >= 0)
                mismatch = qint64(offset) + at;
        }
    };
    const auto received = [&cb] { return cb->dataSizes.isEmpty() ? 0 : cb->dataSizes.last(); };
    const qint64 before = heapBytesInUse();
    startBinding(cb.get(), nginx.url("/big.bin"));
    ASSERT_TRUE(runEventsUntil([&] { return received() >= pauseLimit; }, 20000));
    // Ample time for the local server to send all 64 MiB, were nothing stopping it.
    runEventsUntil([] { return false; }, 500);
    EXPECT_FALSE(cb->stopped);
    EXPECT_LE(received(), pauseLimit + lastChunk);
    EXPECT_LT(heapBytesInUse() - before, qint64(pauseLimit + lastChunk) + (4 << 20));

    cb->leaveUnread = false;
    cb->readHeld();
    ASSERT_TRUE(cb->waitStopped(60000));
    EXPECT_EQ(cb->result, S_OK);
    EXPECT_EQ(cb->bytesRead, quint64(size));
    EXPECT_EQ(mismatch, -1);
}

// However fast the data comes, one notification announces at most 1 MiB more,
// and what was posted to the event loop during a notification (the user's
// input) is handled before the next one: a caller writing each slice to a slow
// disk holds the thread for one slice at a time. Every byte still arrives.
TEST(BindingProtocols, FastDataAnnouncedInSlicesWithTheEventLoopBetween)
{
    QTemporaryDir root;
    constexpr qint64 size = qint64(32) << 20;
    constexpr ULONGLONG slice = 1 << 20;
    ASSERT_TRUE(PatternFile::write(root.filePath("big.bin"), size));
    NginxServer nginx(root.path());
    ASSERT_TRUE(nginx.ok()) << qPrintable(nginx.errorString());

    int posted = 0;
    int handled = 0;
    int overtaken = 0;
    QObject postedTo;
    auto cb = newCallback();
    cb->keepBody = false;
    cb->onData = [&] {
        overtaken += handled < posted ? 1 : 0;
        ++posted;
        QMetaObject::invokeMethod(
            &postedTo, [&handled] { ++handled; }, Qt::QueuedConnection);
    };
    startBinding(cb.get(), nginx.url("/big.bin"));
    ASSERT_TRUE(cb->waitStopped(60000));
    EXPECT_EQ(cb->result, S_OK);
    EXPECT_EQ(cb->bytesRead, quint64(size));
    ULONGLONG announced = 0;
    for (const ULONGLONG total : cb->dataSizes) {
        EXPECT_LE(total - announced, slice);
        announced = total;
    }
    EXPECT_EQ(announced, quint64(size));
    EXPECT_EQ(cb->events.filter("last").size(), 1);
    EXPECT_EQ(overtaken, 0);
}
