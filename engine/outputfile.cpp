#include "outputfile.h"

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

// System error numbers of the platform's message table, wrapped in result codes.
constexpr DWORD errorFileNotFound = 2;
constexpr DWORD errorPathNotFound = 3;
constexpr DWORD errorTooManyOpenFiles = 4;
constexpr DWORD errorAccessDenied = 5;
constexpr DWORD errorReadFault = 30;
constexpr DWORD errorFilenameTooLong = 206;

constexpr HRESULT resultFromSystemError(DWORD error)
{
    return hresultFromBits(0x80070000u | error);
}

// The largest piece handed to one system call.
constexpr quint64 largestTransfer = quint64{1} << 30;

// The file descriptor fd as an open QFile that closes it; fd is closed when
// that fails.
OutputFile adoptDescriptor(int fd)
{
    OutputFile out;
    out.file = std::make_unique<QFile>();
    if (!out.file->open(fd, QIODevice::ReadWrite | QIODevice::Unbuffered,
                        QFileDevice::AutoCloseHandle)) {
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

} // namespace

HRESULT writeFailureResult(int err)
{
    return (err == ENOSPC || err == EDQUOT) ? STG_E_MEDIUMFULL : STG_E_WRITEFAULT;
}

HRESULT readFailureResult(int err)
{
    switch (err) {
    case ENOENT:
        return resultFromSystemError(errorFileNotFound);
    case ENOTDIR:
        return resultFromSystemError(errorPathNotFound);
    case EACCES:
    case EPERM:
    case EISDIR:
        return resultFromSystemError(errorAccessDenied);
    case ENAMETOOLONG:
        return resultFromSystemError(errorFilenameTooLong);
    case EMFILE:
    case ENFILE:
        return resultFromSystemError(errorTooManyOpenFiles);
    case ENOMEM:
        return E_OUTOFMEMORY;
    default:
        return resultFromSystemError(errorReadFault);
    }
}

std::optional<quint64> contentRangeStart(const QString& headerText)
{
    const QString text = headerText.trimmed();
    const QLatin1String unit("bytes");
    if (!text.startsWith(unit, Qt::CaseInsensitive))
        return std::nullopt;
    const QString rest = text.mid(unit.size());
    if (rest.isEmpty() || !rest.front().isSpace())
        return std::nullopt;
    const QString range = rest.trimmed();
    const qsizetype dash = range.indexOf(QLatin1Char('-'));
    if (dash <= 0)
        return std::nullopt;
    const QString first = range.left(dash).trimmed();
    if (first.isEmpty() || first.size() > 20)
        return std::nullopt;
    for (QChar c : first)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    const quint64 start = first.toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return start;
}

namespace
{

// Opens path with flags, takes the write lock and reads the file's status
// into st. Answers the failure to hand back when a step fails (the descriptor
// is closed then), nothing when fd is ready.
std::optional<OutputFile> openLocked(const QString& path, int flags, int& fd, struct stat& st)
{
    fd = ::open(QFile::encodeName(path).constData(), flags, 0666);
    if (fd < 0)
        return failure(-1, errno);
    if (!lockForWriting(fd))
        return failure(fd, EBUSY);
    if (::fstat(fd, &st) != 0)
        return failure(fd, errno);
    return std::nullopt;
}

} // namespace

OutputFile createOutputFile(const QString& path)
{
    // Not truncated on opening: a file that another transfer holds stays as it is.
    int fd = -1;
    struct stat st {
    };
    if (auto failed = openLocked(path, O_RDWR | O_CREAT | O_CLOEXEC, fd, st))
        return std::move(*failed);
    // Devices (a link to one in the file's place) have nothing to empty.
    if (S_ISREG(st.st_mode) && st.st_size > 0 && ::ftruncate(fd, 0) != 0)
        return failure(fd, errno);
    return adoptDescriptor(fd);
}

OutputFile continueOutputFile(const QString& path, quint64 offset)
{
    int fd = -1;
    struct stat st {
    };
    if (auto failed = openLocked(path, O_RDWR | O_CLOEXEC, fd, st))
        return std::move(*failed);
    if (!S_ISREG(st.st_mode) || static_cast<quint64>(st.st_size) < offset)
        return failure(fd, ERANGE);
    const auto position = static_cast<off_t>(offset);
    if (static_cast<quint64>(st.st_size) > offset && ::ftruncate(fd, position) != 0)
        return failure(fd, errno);
    if (::lseek(fd, position, SEEK_SET) != position)
        return failure(fd, errno);
    return adoptDescriptor(fd);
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

FileBlock readFileBlock(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // Not blocking: a pipe in the file's place must not hang the transfer.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {nullptr, 0, readFailureResult(errno)};
    struct stat st {
    };
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return {nullptr, 0, readFailureResult(error)};
    }
    // Only a regular file has a size to read; anything else gives an empty body.
    const quint64 size = S_ISREG(st.st_mode) ? static_cast<quint64>(st.st_size) : 0;
    if (size > SIZE_MAX) {
        ::close(fd);
        return {nullptr, 0, E_OUTOFMEMORY};
    }
    const HGLOBAL block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, static_cast<SIZE_T>(size));
    if (!block) {
        ::close(fd);
        return {nullptr, 0, E_OUTOFMEMORY};
    }
    char* const bytes = static_cast<char*>(GlobalLock(block));
    quint64 done = 0;
    while (done < size) {
        const ssize_t got =
            ::read(fd, bytes + done, static_cast<size_t>(std::min(size - done, largestTransfer)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            GlobalFree(block);
            return {nullptr, 0, readFailureResult(error)};
        }
        // A file that shrank while it was read gives what it still held.
        if (got == 0)
            break;
        done += static_cast<quint64>(got);
    }
    GlobalUnlock(block);
    ::close(fd);
    return {block, done, S_OK};
}

} // namespace korva
