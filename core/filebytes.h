// A request body read from a file, for either door.
#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

namespace korva
{

// The whole content of the file at path, for a request body, read into the
// memory that place gives for the file's size (anything but a regular file
// has size 0). A file that shrinks while it is read gives what it still held.
struct FileBytes {
    // The bytes read into place's memory.
    quint64 size = 0;
    // 0, or the system error number of the open or read that failed (EISDIR
    // for a folder); ENOMEM when place gave no memory. The memory place gave
    // is its caller's to free either way.
    int error = 0;
};
FileBytes readFileBytes(const QString& path, const std::function<char*(quint64 size)>& place);

} // namespace korva
