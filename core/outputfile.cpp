#include "outputfile.h"

#include "bytestext.h"

#include <QByteArray>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korva
{

namespace
{

// The largest piece handed to one system call.
constexpr quint64 largestTransfer = quint64{1} << 30;

// The file descriptor fd, opened for mode, as an open QFile that closes it;
// fd is closed when that fails.
OutputFile adoptDescriptor(int fd, QIODevice::OpenMode mode)
{
    OutputFile out;
    out.file = std::make_unique<QFile>();
    if (!out.file->open(fd, mode | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        out.file.reset();
        out.error = EIO;
    }
    return out;
}

OutputFile failure(int fd, int error)
{
    if (fd >= 0)
        ::close(fd);
    OutputFile out;
    out.error = error;
    return out;
}

// Takes this program's lock on fd: a transfer that writes a file keeps every
// other transfer off it.
bool lockForWriting(int fd)
{
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

// Takes the write lock and checks that fd is a regular file.
int checkRegularAndLock(int fd, struct stat& st)
{
    if (::fstat(fd, &st) != 0)
        return errno;
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    if (!S_ISREG(st.st_mode))
        return EEXIST;
    if (!lockForWriting(fd))
        return EBUSY;
    return 0;
}

} // namespace

OutputFile createNewFile(const QString& path)
{
    const int fd = ::open(platform::bytesFromText(path).constData(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return failure(-1, errno);
    // No lock: O_EXCL made the file this transfer's alone, and a later try
    // that continues it takes the lock (openRegularFile).
    return adoptDescriptor(fd, QIODevice::ReadWrite);
}

OutputFile openRegularFile(const QString& path, bool truncate, quint64 offset)
{
    // Not blocking, so that a FIFO put in the file's place cannot hang the
    // open; the check below refuses it anyway.
    const int fd = ::open(platform::bytesFromText(path).constData(),
                          O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return failure(-1, errno);
    struct stat st {
    };
    if (const int error = checkRegularAndLock(fd, st))
        return failure(fd, error);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const quint64 size = static_cast<quint64>(st.st_size);
    if (truncate)
        offset = 0;
    else if (size < offset)
        return failure(fd, ERANGE);
    const auto position = static_cast<off_t>(offset);
    if (size > offset && ::ftruncate(fd, position) != 0)
        return failure(fd, errno);
    if (::lseek(fd, position, SEEK_SET) != position)
        return failure(fd, errno);
    return adoptDescriptor(fd, QIODevice::ReadWrite);
}

OutputFile openNamedPath(const QString& path)
{
    if (path == QLatin1String("-")) {
        const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
        if (fd < 0)
            return failure(-1, errno);
        const bool writeOnly = (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_WRONLY;
        return adoptDescriptor(fd, writeOnly ? QIODevice::WriteOnly : QIODevice::ReadWrite);
    }
    // Not blocking: a FIFO without a reader fails (ENXIO) instead of hanging.
    const int fd = ::open(platform::bytesFromText(path).constData(),
                          O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return failure(-1, errno);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return adoptDescriptor(fd, QIODevice::WriteOnly);
}

int truncateOutput(QFile& file)
{
    struct stat st {
    };
    const int fd = file.handle();
    if (::fstat(fd, &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return 0;
    if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0)
        return errno;
    return 0;
}

int appendOutput(QFile& file)
{
    struct stat st {
    };
    const int fd = file.handle();
    if (::fstat(fd, &st) != 0)
        return errno;
    if (S_ISREG(st.st_mode) && ::lseek(fd, 0, SEEK_END) < 0)
        return errno;
    return 0;
}

bool stillAtPath(const struct stat& opened, const std::optional<struct stat>& atPath)
{
    if (!S_ISREG(opened.st_mode))
        return true;
    return opened.st_nlink > 0 && atPath && atPath->st_dev == opened.st_dev &&
           atPath->st_ino == opened.st_ino;
}

bool fileStillAtPath(const QFile& file, const QString& path, bool followLinks)
{
    struct stat opened {
    };
    // A descriptor that cannot be looked at is no file of ours to judge.
    if (::fstat(file.handle(), &opened) != 0)
        return true;
    const QByteArray name = platform::bytesFromText(path);
    struct stat now {
    };
    const int looked =
        followLinks ? ::stat(name.constData(), &now) : ::lstat(name.constData(), &now);
    return stillAtPath(opened, looked == 0 ? std::optional<struct stat>(now) : std::nullopt);
}

bool readAt(QFile& file, quint64 offset, quint64 length, QByteArray& bytes)
{
    bytes.resize(static_cast<qsizetype>(length));
    quint64 done = 0;
    while (done < length) {
        const ssize_t got =
            ::pread(file.handle(), bytes.data() + done, static_cast<size_t>(length - done),
                    static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<quint64>(got);
    }
    return true;
}

int writeOutput(QFile& file, const char* data, quint64 length)
{
    const int fd = file.handle();
    while (length > 0) {
        const ssize_t written =
            ::write(fd, data, static_cast<size_t>(std::min(length, largestTransfer)));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return EIO;
        data += written;
        length -= static_cast<quint64>(written);
    }
    return 0;
}

} // namespace korva
