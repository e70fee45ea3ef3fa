// The whole content of a file read for a request body, into the memory its
// caller gives, or the system error number of what failed.
#include "filebytes.h"
#include "outputfile.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <vector>

using namespace korva;

namespace
{

TEST(ReadFileBytes, ReadsTheWholeFileIntoTheGivenMemoryOrSaysWhatFailed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray content("put\0body", 8);
    {
        QFile file(dir.filePath("body.bin"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(content), content.size());
    }
    // Opened without blocking: a pipe with no writer is an empty body.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0600), 0);
    // clang-format off
    const struct {
        const char* what;
        QString path;
        bool memory;        // place gives memory
        int error;
        QByteArray bytes;
        bool asked;         // place was asked for memory
    } cases[] = {
        {"a regular file",     dir.filePath("body.bin"),  true,  0,       content, true},
        {"no memory for it",   dir.filePath("body.bin"),  false, ENOMEM,  {},      true},
        {"a pipe",             dir.filePath("pipe"),      true,  0,       {},      true},
        {"a folder",           dir.path(),                true,  EISDIR,  {},      false},
        {"missing",            dir.filePath("none.bin"),  true,  ENOENT,  {},      false},
        {"in a missing folder",dir.filePath("no/x.bin"),  true,  ENOENT,  {},      false},
        {"below a file",       dir.filePath("body.bin/x"),true,  ENOTDIR, {},      false},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<char> memory;
        bool asked = false;
        const FileBytes read = readFileBytes(c.path, [&](quint64 size) -> char* {
            asked = true;
            if (!c.memory)
                return nullptr;
            memory.resize(size + 1);
            return memory.data();
        });
        EXPECT_EQ(read.error, c.error);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(QByteArray(memory.data(), static_cast<qsizetype>(read.size)), c.bytes);
    }
}

} // namespace
