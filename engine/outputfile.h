// The files a transfer touches: its output file (created anew or continued at
// a resume offset, written with the error of a failed write kept) and the file
// whose content forms a request body. Failures come back as result codes.
#pragma once

#include "com.h"

#include <QFile>
#include <QString>
#include <memory>
#include <optional>

namespace korva
{

// The result code of a failed write with the system error number err: a full
// disk or an exhausted quota gives STG_E_MEDIUMFULL, anything else
// STG_E_WRITEFAULT.
HRESULT writeFailureResult(int err);

// The result code of a file that cannot be opened or read, with the system
// error number err: the system error wrapped in a result code (a missing file,
// a missing folder, access denied, a name too long), E_OUTOFMEMORY, or the
// read fault of the system for anything else.
HRESULT readFailureResult(int err);

// The first byte position of a Content-Range header ("bytes 5000-9999/10000",
// unit case-insensitive, blanks allowed around the parts); no value when the
// text is not of that form.
std::optional<quint64> contentRangeStart(const QString& headerText);

// An output file opened for writing, locked against the other transfers of
// this program (an advisory lock: a file in use by another transfer is not
// touched), positioned for the next byte. The QFile closes the file.
struct OutputFile {
    std::unique_ptr<QFile> file;
    // The system error number when the file could not be opened; 0 otherwise.
    int error = 0;
};

// Creates the file at path anew: an existing file is emptied, but only once
// the lock is held.
OutputFile createOutputFile(const QString& path);

// Opens the existing file at path to continue it at offset: bytes past offset
// are cut off, so that the next byte written lands at offset. A file shorter
// than offset, or none, cannot be continued (error ERANGE or the system's).
OutputFile continueOutputFile(const QString& path, quint64 offset);

// Writes all length bytes of data at the file's position; answers 0, or the
// system error number of the write that failed (the bytes written before it
// stay in the file).
int writeOutput(QFile& file, const char* data, quint64 length);

// The whole content of the file at path in a new zero-initialised fixed global
// memory block of the file's size, for a request body.
struct FileBlock {
    HGLOBAL handle = nullptr;
    quint64 size = 0;
    // S_OK, or readFailureResult of the failure (no block then).
    HRESULT result = S_OK;
};
FileBlock readFileBlock(const QString& path);

} // namespace korva
