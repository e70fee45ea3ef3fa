// The files a transfer touches: its output file (created anew or continued at
// a resume offset, written with the error of a failed write kept) and the file
// whose content forms a request body. Failures come back as system error
// numbers.
#pragma once

#include <QFile>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace korva
{

// An output file opened for writing, positioned for the next byte. The QFile
// closes the file.
struct OutputFile {
    std::unique_ptr<QFile> file;
    // The system error number when the file could not be opened; 0 otherwise.
    int error = 0;
};

// Opening never follows a link at the last component of path, and only a
// regular file is ever written (a folder holding the path may be a link and
// is used as it is). A file this program continues or starts over carries
// its advisory lock, so that no other transfer, of this process or another,
// continues it at the same time (EBUSY); a file created anew is the creator's
// alone by O_EXCL.

// Creates a new file at path; EEXIST when any entry is there already.
OutputFile createNewFile(const QString& path);

// Opens the regular file at path to write it from its start: emptied when
// truncate, else positioned at offset after cutting what lies beyond it (a
// file shorter than offset gives ERANGE). Anything but a regular file gives
// ELOOP (a link), EISDIR or EEXIST (a FIFO, device or socket).
OutputFile openRegularFile(const QString& path, bool truncate, quint64 offset = 0);

// Opens a path the caller named, following links, creating it when missing;
// nothing is emptied here (see truncateOutput). "-" is standard output.
OutputFile openNamedPath(const QString& path);

// Empties a regular file; other outputs (a pipe, a device) are left alone.
// Answers 0 or the system error number.
int truncateOutput(QFile& file);
// Moves a regular file's position to its end, so that what is written comes
// after what it holds; other files are left as they are. 0 or errno.
int appendOutput(QFile& file);

// Whether a file opened by a path is still the file at that path, from what
// fstat tells of its descriptor (opened) and what stat or lstat tells of the
// path now (atPath; nothing when the path names nothing or cannot be looked
// at). A regular file has vanished when its last link is gone or the path
// names another file or nothing; what is written to anything else (a device,
// a FIFO) has reached its reader whatever the path names now.
bool stillAtPath(const struct stat& opened, const std::optional<struct stat>& atPath);

// stillAtPath for file and path as they are now: lstat for a name the
// transfer chose (followLinks false), stat for a path the caller named.
bool fileStillAtPath(const QFile& file, const QString& path, bool followLinks);

// Reads length bytes of the file at offset into bytes; false when fewer come.
bool readAt(QFile& file, quint64 offset, quint64 length, QByteArray& bytes);

// Writes all length bytes of data at the file's position; answers 0, or the
// system error number of the write that failed (the bytes written before it
// stay in the file).
int writeOutput(QFile& file, const char* data, quint64 length);

} // namespace korva
