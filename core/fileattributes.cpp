/*
 * Keeps a downloaded file's origin and its proof for continuing in extended attributes, reached
 * through an open descriptor. Reads and writes pass through one process-wide pair of replaceable
 * calls, while removals go straight to the system. A missing, refused or oversized value reads as
 * empty, so callers need no error path.
 */
#include "fileattributes.h"

#include <QCryptographicHash>
#include <QUrl>
#include <sys/xattr.h>

namespace korva
{

namespace
{

const char* const originName = "user.xdg.origin.url";
const char* const referrerName = "user.xdg.referrer.url";
const char* const addressName = "user.korvalink.address";
const char* const validatorName = "user.korvalink.validator";
const char* const totalName = "user.korvalink.total";
const char* const rangesName = "user.korvalink.ranges";

// Longer values are not ours: nothing the engine writes comes near it.
constexpr size_t largestValue = 4096;
// A range map of many parts is longer; the file system's own limit for one
// value is 64 KiB.
constexpr size_t largestRangeMap = 64 * 1024;

AttributeCalls systemCalls()
{
    return {[](int fd, const char* name, void* value, size_t size) -> long {
                return static_cast<long>(::fgetxattr(fd, name, value, size));
            },
            [](int fd, const char* name, const void* value, size_t size) {
                // Flags of 0 create the attribute or replace the one already there.
                return ::fsetxattr(fd, name, value, size, 0);
            }};
}

AttributeCalls& calls()
{
    // Built at first use and shared without a lock, so swap the calls only while no other thread
    // uses attributes.
    static AttributeCalls current = systemCalls();
    return current;
}

QByteArray readValue(int fd, const char* name, size_t largest = largestValue)
{
    // One call with a buffer of the largest size, without asking for the length first: a longer
    // value fails with ERANGE and reads as empty, never cut short.
    QByteArray value(static_cast<qsizetype>(largest), Qt::Uninitialized);
    const long got = calls().get(fd, name, value.data(), largest);
    if (got <= 0)
        return {};
    value.truncate(static_cast<qsizetype>(got));
    return value;
}

void writeValue(int fd, const char* name, const QByteArray& value)
{
    // An empty value makes no call, so an attribute already on the file keeps its old content.
    if (!value.isEmpty())
        calls().set(fd, name, value.constData(), static_cast<size_t>(value.size()));
}

} // namespace

QByteArray addressHash(const QString& address)
{
    return QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256).toHex();
}

QString originUrl(const QString& address)
{
    const QUrl url(address);
    if (!url.isValid())
        return {};
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)
        .toString(QUrl::FullyEncoded);
}

FileAttributes readFileAttributes(int fd)
{
    FileAttributes a;
    a.addressHash = readValue(fd, addressName);
    a.validator = QString::fromUtf8(readValue(fd, validatorName));
    bool ok = false;
    const quint64 total = readValue(fd, totalName).toULongLong(&ok);
    // Missing or non-decimal text leaves total unset, which stays distinct from a stored "0".
    if (ok)
        a.total = total;
    return a;
}

void writeFileAttributes(int fd, const FileAttributes& attributes)
{
    writeValue(fd, originName, attributes.originUrl.toUtf8());
    writeValue(fd, referrerName, attributes.referrerUrl.toUtf8());
    writeValue(fd, addressName, attributes.addressHash);
    writeValue(fd, validatorName, attributes.validator.toUtf8());
    // Tests presence, not value: a known length of 0 is written as "0".
    if (attributes.total)
        writeValue(fd, totalName, QByteArray::number(*attributes.total));
}

void clearProofAttributes(int fd)
{
    // The origin and referrer attributes stay.
    for (const char* name : {addressName, validatorName, totalName, rangesName})
        ::fremovexattr(fd, name);
}

QByteArray readRangeMapText(int fd)
{
    return readValue(fd, rangesName, largestRangeMap);
}

bool writeRangeMapText(int fd, const QByteArray& text)
{
    // Empty text answers false without a call.
    return !text.isEmpty() &&
           calls().set(fd, rangesName, text.constData(), static_cast<size_t>(text.size())) == 0;
}

void removeRangeMapText(int fd)
{
    ::fremovexattr(fd, rangesName);
}

AttributeCalls setAttributeCalls(AttributeCalls next)
{
    // Copied before the assignments below, since calls() returns a reference; passing the copy
    // back restores the earlier pair.
    AttributeCalls old = calls();
    const AttributeCalls system = systemCalls();
    calls().get = next.get ? next.get : system.get;
    calls().set = next.set ? next.set : system.set;
    return old;
}

} // namespace korva
