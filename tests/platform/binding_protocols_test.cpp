// Bindings over FTP and file addresses, and a large file from nginx with the
// memory it takes.
#include "ftpserver.h"
#include "nginxserver.h"
#include "patternfile.h"
#include "recordingcallback.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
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

qint64 peakResidentKiB()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 memoryAllowanceKiB = 512 * 1024; // the sanitizer keeps freed blocks
#else
constexpr qint64 memoryAllowanceKiB = 64 * 1024;
#endif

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
        auto cb = newCallback();
        ASSERT_EQ(startBinding(cb.get(), url), MK_S_ASYNCHRONOUS);
        ASSERT_TRUE(cb->waitStopped()) << qPrintable(url);
        EXPECT_EQ(cb->result, S_OK) << qPrintable(url);
        EXPECT_EQ(cb->body, content) << qPrintable(url);
        EXPECT_EQ(cb->events.filter("BeginningTransaction").size(), 0);
        EXPECT_EQ(cb->events.filter("OnResponse").size(), 0);
        EXPECT_EQ(cb->events.count("OnStartBinding"), 1);
        EXPECT_LT(cb->events.indexOf("OnStartBinding"),
                  cb->events.indexOf(QRegularExpression("OnDataAvailable.*")));
        EXPECT_EQ(cb->lastTotal, 300000u) << qPrintable(url);
    }

    struct Case {
        QString url;
        HRESULT result;
    };
    const Case failures[] = {
        {ftp.url("/missing.bin"), INET_E_OBJECT_NOT_FOUND},
        {ftp.userUrl("/data.bin", "korva", "wrong"), INET_E_AUTHENTICATION_REQUIRED},
    };
    for (const Case& c : failures) {
        auto cb = newCallback();
        startBinding(cb.get(), c.url);
        ASSERT_TRUE(cb->waitStopped()) << qPrintable(c.url);
        EXPECT_EQ(cb->result, c.result) << qPrintable(c.url);
        EXPECT_FALSE(cb->events.contains("OnStartBinding"));
    }
}

TEST(BindingProtocols, OneGibibyteFromNginxInBoundedMemory)
{
    QTemporaryDir root;
    constexpr qint64 size = qint64(1) << 30;
    ASSERT_TRUE(PatternFile::write(root.filePath("big.bin"), size));
    NginxServer nginx(root.path());
    ASSERT_TRUE(nginx.ok()) << qPrintable(nginx.errorString());

    auto cb = newCallback();
    cb->keepBody = false;
    qint64 mismatch = -1;
    cb->onBytes = [&mismatch](const char* data, size_t n, ULONGLONG offset) {
        if (mismatch < 0) {
            const qint64 at = PatternFile::firstMismatch(
                QByteArray::fromRawData(data, qsizetype(n)), qint64(offset));
            if (at >= 0)
                mismatch = at;
        }
    };
    const qint64 before = peakResidentKiB();
    startBinding(cb.get(), nginx.url("/big.bin"));
    ASSERT_TRUE(cb->waitStopped(300000));
    EXPECT_EQ(cb->result, S_OK);
    EXPECT_EQ(cb->bytesRead, quint64(size));
    EXPECT_EQ(cb->lastTotal, quint64(size));
    EXPECT_EQ(mismatch, -1);
    EXPECT_LT(peakResidentKiB() - before, memoryAllowanceKiB);
}
