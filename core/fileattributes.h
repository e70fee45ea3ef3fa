// What the engine records on the files it writes, as extended attributes set
// on the open descriptor: where the file came from and what proves that a
// later download may continue it.
//
//   user.xdg.origin.url          the address without user name, password,
//                                query or fragment (written when asked)
//   user.xdg.referrer.url        the page that referred to it, shortened
//                                the same way (written when known)
//   user.korvalink.address       SHA-256 of the whole address, in hex
//   user.korvalink.validator     the strong ETag or Last-Modified
//   user.korvalink.total         the resource's total length, in decimal
//   user.korvalink.ranges        the parts written of a file fetched over
//                                several connections (RangeMap's text form)
//
// A file system without extended attributes (or one that refuses their size)
// is no error: the file is then simply not provable, and a later download
// keeps it and takes a free name.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace korva
{

struct FileAttributes {
    // The address hash: SHA-256 of the whole address, in hex.
    QByteArray addressHash;
    QString validator;
    std::optional<quint64> total;
    // The address for user.xdg.origin.url; empty writes none.
    QString originUrl;
    // The address for user.xdg.referrer.url; empty writes none.
    QString referrerUrl;
};

// SHA-256 of address, in lower-case hex.
QByteArray addressHash(const QString& address);

// address without user name, password, query and fragment.
QString originUrl(const QString& address);

// The attributes of the open file fd (any that are missing stay empty).
FileAttributes readFileAttributes(int fd);

// Sets the attributes that have a value on the open file fd; failures are
// ignored.
void writeFileAttributes(int fd, const FileAttributes& attributes);

// Removes what proves a file may be continued (address, validator, total,
// range map) from the open file fd: it was emptied for something that is not its
// resource from the first byte.
void clearProofAttributes(int fd);

// The range map of a file fetched in parts: its text, empty when none; set
// (false when the file system refuses it); removed once the file is whole.
QByteArray readRangeMapText(int fd);
bool writeRangeMapText(int fd, const QByteArray& text);
void removeRangeMapText(int fd);

// The system calls behind the two functions above, replaceable for tests that
// need a file system without extended attributes. A getter answers the size
// read or -1; a setter 0 or -1, with errno as the system sets it.
struct AttributeCalls {
    std::function<long(int fd, const char* name, void* value, size_t size)> get;
    std::function<int(int fd, const char* name, const void* value, size_t size)> set;
};
// Installs calls (empty members restore the system's); answers the old ones.
AttributeCalls setAttributeCalls(AttributeCalls calls);

} // namespace korva
