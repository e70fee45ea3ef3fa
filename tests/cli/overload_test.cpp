// korvalink-get under load: more transfers at once than the descriptors allow
// wait for a connection instead of failing, and a connection the server drops
// before answering is tried again.
#include "getprocess.h"
#include "httptestserver.h"
#include "nginxserver.h"
#include "patternfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korva::test;

namespace
{

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// 300 files fetched 150 at a time under a limit of 64 descriptors (soft and
// hard, so nothing can raise it): without a budget the connections and
// output files run out of descriptors and most files fail.
TEST(Overload, ManySmallFilesUnderALowDescriptorLimitAllArrive)
{
    constexpr int files = 300;
    QTemporaryDir www;
    QStringList addresses;
    QList<QByteArray> contents;
    for (int i = 0; i < files; ++i) {
        contents.append(PatternFile::generate(i * 7, 2000 + i));
        QFile file(www.filePath(QStringLiteral("f%1.bin").arg(i)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents.last());
    }
    NginxServer nginx(www.path());
    ASSERT_TRUE(nginx.ok());
    for (int i = 0; i < files; ++i)
        addresses.append(nginx.url(QStringLiteral("f%1.bin").arg(i)));
    QTemporaryDir work;
    QFile list(work.filePath("list.txt"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write(addresses.join('\n').toUtf8() + '\n');
    list.close();

    const GetRun run = runProgram(QStringLiteral("prlimit"),
                                  {"--nofile=64:64", QStringLiteral(KORVA_GET_BINARY), "-nv", "-j",
                                   "150", "-P", "out", "-i", list.fileName()},
                                  work.path(), 120000);
    EXPECT_EQ(run.exitCode, 0) << run.err.right(2000).constData();
    int arrived = 0;
    for (int i = 0; i < files; ++i)
        arrived += readFile(work.filePath(QStringLiteral("out/f%1.bin").arg(i))) == contents[i];
    EXPECT_EQ(arrived, files);
    EXPECT_EQ(QDir(work.filePath("out")).entryList(QDir::Files).size(), files);
}

// A server that takes the request and closes the connection without a word:
// the next try gets the file.
TEST(Overload, AConnectionDroppedBeforeAnsweringIsTriedAgain)
{
    HttpTestServer server;
    const QByteArray whole = PatternFile::generate(0, 5000);
    int served = 0;
    server.route("/dropped.bin", [whole, &served](const Request&) {
        Reply reply = Reply::text(whole, "application/octet-stream");
        reply.closeImmediately = served++ == 0;
        return reply;
    });
    QTemporaryDir dir;
    const GetRun run = runGet({"--waitretry=0", server.url("/dropped.bin")}, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(readFile(dir.filePath("dropped.bin")), whole);
    EXPECT_EQ(served, 2);
}

} // namespace
