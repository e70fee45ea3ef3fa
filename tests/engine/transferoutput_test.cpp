// The proof a file carries for a later resume: a new file that arrives whole
// needs none and gets none; one that ends early, or a file that was there
// before, carries it. And when a file written is still the one at its path.
#include "fileattributes.h"
#include "transferoutput.h"

#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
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
        ASSERT_EQ(output.open(verdict, facts), core::JobEnd{core::JobOutcome::Stored});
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

// Whether a file written through a descriptor is still the one its path names.
TEST(StillAtPath, TheDescriptorAndThePathNameOneFile)
{
    constexpr dev_t device = 1;
    constexpr ino_t inode = 10;
    const auto statOf = [](mode_t mode, dev_t dev, ino_t ino, nlink_t links) {
        struct stat st {
        };
        st.st_mode = mode;
        st.st_dev = dev;
        st.st_ino = ino;
        st.st_nlink = links;
        return st;
    };
    // clang-format off
    const struct {
        const char* what;
        mode_t mode;     // of the file written
        nlink_t links;   // its links now
        bool named;      // the path names an entry now
        dev_t dev;       // and that entry's device and inode
        ino_t ino;
        bool still;
    } cases[] = {
        {"the same file",                   S_IFREG, 1, true,  device, inode,     true},
        {"a second link made to it",        S_IFREG, 2, true,  device, inode,     true},
        {"its name removed",                S_IFREG, 0, false, 0,      0,         false},
        {"its name moved away",             S_IFREG, 1, false, 0,      0,         false},
        {"another file at its name",        S_IFREG, 1, true,  device, inode + 1, false},
        {"its inode number on another disk", S_IFREG, 1, true, device + 1, inode, false},
        {"no link left, yet named",         S_IFREG, 0, true,  device, inode,     false},
        {"a FIFO whose name went",          S_IFIFO, 0, false, 0,      0,         true},
        {"a device with another at its name", S_IFCHR, 1, true, device, inode + 1, true},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const struct stat opened = statOf(c.mode, device, inode, c.links);
        const std::optional<struct stat> atPath =
            c.named ? std::optional(statOf(S_IFREG, c.dev, c.ino, 1)) : std::nullopt;
        EXPECT_EQ(stillAtPath(opened, atPath), c.still);
    }
}

} // namespace
