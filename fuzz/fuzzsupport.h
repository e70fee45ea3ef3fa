// What the fuzz targets share: a check that stops the run when a parser breaks
// its own promise, and a scratch file for parsers that only read files.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

// Stops the run like a crash, so libFuzzer keeps the input that did it.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: broken promise: %s\n", __FILE__, __LINE__, #condition);   \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace korva::fuzz
{

inline QByteArray bytesOf(const std::uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Where scratch files go: memory when the system offers it. On ext4 every
// rewrite of a truncated file is flushed to the disk when it is closed, which
// would hold each run up for milliseconds.
inline QString scratchBase()
{
    const QFileInfo shared(QStringLiteral("/dev/shm"));
    return shared.isDir() && shared.isWritable() ? shared.filePath() : QDir::tempPath();
}

// One file in a folder of its own, made when first asked for and removed with
// the folder when the process ends; each input overwrites it.
class ScratchFile
{
public:
    explicit ScratchFile(const QString& name)
        : folder_(scratchBase() + QStringLiteral("/korvalink-fuzz-XXXXXX")),
          path_(folder_.filePath(name))
    {
        FUZZ_CHECK(folder_.isValid());
    }

    const QString& path() const
    {
        return path_;
    }

    void write(const std::uint8_t* data, std::size_t size) const
    {
        const QByteArray name = path_.toLocal8Bit();
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        FUZZ_CHECK(fd >= 0);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(fd, data + done, size - done);
            FUZZ_CHECK(n > 0);
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }

private:
    QTemporaryDir folder_;
    QString path_;
};

} // namespace korva::fuzz
