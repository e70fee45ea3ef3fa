#pragma once

#include <QByteArray>
#include <QString>

namespace korva::test
{

// Deterministic pseudo-random content of any length, cheap to make and to check
// without holding it in memory: byte i is always the same. Every 64 KiB block
// differs from every other, and bytes within a block look random, so content that
// is shifted, repeated or put at the wrong offset does not match.
class PatternFile
{
public:
    // The content's bytes [offset, offset + length).
    static QByteArray generate(qint64 offset, qint64 length);
    static char byteAt(qint64 offset);

    // Writes the first size bytes of the content to path (replacing the file), in large
    // blocks. Making the bytes costs well under a second per GiB even in an unoptimised
    // build; the rest is the disk. False with *error set on failure.
    static bool write(const QString& path, qint64 size, QString* error = nullptr);

    // -1 if the file holds exactly the first expectedSize bytes of the content; else the
    // first offset that differs (the shorter size if one is a prefix of the other), or
    // 0 if the file cannot be read.
    static qint64 firstMismatch(const QString& path, qint64 expectedSize);
    // -1 if data equals the content's bytes starting at offset; else the index in data
    // of the first byte that differs.
    static qint64 firstMismatch(const QByteArray& data, qint64 offset);
};

} // namespace korva::test
