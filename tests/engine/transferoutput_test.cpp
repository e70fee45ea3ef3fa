// The proof a file carries for a later resume: a new file that arrives whole
// needs none and gets none; one that ends early, or a file that was there
// before, carries it.
#include "fileattributes.h"
#include "transferoutput.h"

#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace korva;

namespace
{

FileAttributes attributesOf(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    const FileAttributes a = fd < 0 ? FileAttributes{} : readFileAttributes(fd);
    if (fd >= 0)
        ::close(fd);
    return a;
}

TEST(TransferOutput, ProofOnlyWhereALaterRunMayContinue)
{
    constexpr quint64 KiB = 1024;
    const QByteArray block(64 * 1024, 'x');
    // clang-format off
    const struct {
        const char* name;
        bool existing;       // a file of the name is there, and is emptied
        quint64 total;       // the length the response announces
        quint64 written;     // bytes that arrive before the end
        bool finished;       // the transfer ends through finish()
        bool proof;          // the file carries the proof afterwards
    } cases[] = {
        {"new, whole",                 false, 512 * KiB,  512 * KiB,  true,  false},
        {"new, cut short",             false, 512 * KiB,  128 * KiB,  false, true},
        {"new, short at finish",       false, 512 * KiB,  128 * KiB,  true,  true},
        {"new, past 1 MiB so far",     false, 3072 * KiB, 1536 * KiB, false, true},
        {"emptied, whole",             true,  512 * KiB,  512 * KiB,  true,  true},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("f.bin");
        if (c.existing) {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("an older version");
        }
        TransferOutput::Settings settings;
        settings.url = QStringLiteral("http://example.test/f.bin");
        settings.recordOrigin = false;
        TransferOutput output(settings, nullptr);
        output.inspect(dir.path(), QStringLiteral("f.bin"));
        output.decide(c.existing ? ResumeAction::StartOver : ResumeAction::ContinueIfProven);
        ResponseFacts facts;
        facts.status = 200;
        facts.contentLength = c.total;
        facts.validator = QStringLiteral("\"v1\"");
        const ResponseVerdict verdict = output.judge(facts);
        ASSERT_EQ(output.open(verdict, facts), S_OK);
        for (quint64 done = 0; done < c.written; done += quint64(block.size()))
            ASSERT_EQ(output.write(block.constData(), quint64(block.size())),
                      TransferOutput::WriteResult::Written);
        if (c.finished)
            output.finish();
        else
            output.close();
        const FileAttributes a = attributesOf(path);
        EXPECT_EQ(!a.addressHash.isEmpty(), c.proof);
        if (c.proof) {
            EXPECT_EQ(a.addressHash, addressHash(settings.url));
            EXPECT_EQ(a.validator, facts.validator);
            EXPECT_EQ(a.total, std::optional<quint64>(c.total));
        }
    }
}

} // namespace
