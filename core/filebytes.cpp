#include "filebytes.h"

#include "bytestext.h"

#include <QByteArray>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korva
{

namespace
{

// The largest piece handed to one read.
constexpr quint64 largestTransfer = quint64{1} << 30;

} // namespace

FileBytes readFileBytes(const QString& path, const std::function<char*(quint64 size)>& place)
{
    const QByteArray name = platform::bytesFromText(path);
    // Not blocking: a pipe in the file's place must not hang the transfer.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {0, errno};
    struct stat st {
    };
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return {0, error};
    }
    // Only a regular file has a size to read; anything else gives an empty body.
    const quint64 size = S_ISREG(st.st_mode) ? static_cast<quint64>(st.st_size) : 0;
    char* const bytes = size > SIZE_MAX ? nullptr : place(size);
    if (!bytes) {
        ::close(fd);
        return {0, ENOMEM};
    }
    quint64 done = 0;
    while (done < size) {
        const ssize_t got =
            ::read(fd, bytes + done, static_cast<size_t>(std::min(size - done, largestTransfer)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            return {0, error};
        }
        // A file that shrank while it was read gives what it still held.
        if (got == 0)
            break;
        done += static_cast<quint64>(got);
    }
    ::close(fd);
    return {done, 0};
}

} // namespace korva
