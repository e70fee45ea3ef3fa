/*
 * Computes test content in which each byte depends only on its offset, and writes it to files or
 * compares data with it. fill() is the single source of the bytes: every public method goes
 * through it, so they agree on the content for any offset. Files are handled in pieces of at most
 * 4 MiB, so memory use does not grow with their size.
 */
#include "patternfile.h"

#include <QFile>
#include <QtEndian>

#include <array>
#include <cstring>

namespace korva::test
{
namespace
{

// Must stay a multiple of 8: the base block is filled 8 bytes at a time and the key repeats every
// 8 bytes.
constexpr qint64 blockSize = 64 * 1024;
constexpr qint64 ioSize = 4 * 1024 * 1024;

// A 64-bit mixer whose sums and products wrap around. Each step can be undone, so different inputs
// never give the same result.
quint64 splitMix(quint64 x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// One random block; block n of the content is this XOR an 8-byte key made from n.
const std::array<uchar, blockSize>& baseBlock()
{
    static const std::array<uchar, blockSize> block = [] {
        std::array<uchar, blockSize> bytes{};
        for (qint64 i = 0; i < blockSize; i += 8) {
            // The fixed byte order makes the block the same on every machine.
            qToLittleEndian(splitMix(0x6B6F72766100ull + quint64(i)), bytes.data() + i);
        }
        return bytes;
    }();
    return block;
}

std::array<uchar, 8> blockKey(qint64 block)
{
    std::array<uchar, 8> key{};
    // Multiplying by an odd number is one-to-one in 64 bits, as is splitMix(), so no two blocks
    // share a key.
    qToLittleEndian(splitMix(quint64(block) * 0xD1B54A32D192ED03ull + 1), key.data());
    return key;
}

// Writes the content's bytes [offset, offset + length) to out.
void fill(char* out, qint64 offset, qint64 length)
{
    const uchar* base = baseBlock().data();
    while (length > 0) {
        // Each turn covers the part of the range inside one block. Offset 65530 with length 10
        // takes 6 bytes at the end of block 0, then 4 at the start of block 1.
        const qint64 within = offset % blockSize;
        const qint64 count = qMin(blockSize - within, length);
        const std::array<uchar, 8> key = blockKey(offset / blockSize);
        qint64 i = 0;
        // Whole words work only if the piece starts at key byte 0. memcpy is used because out may
        // have any alignment.
        if (within % 8 == 0) {
            // XOR is bytewise, so whole words give the same bytes on any byte order.
            quint64 keyWord = 0;
            std::memcpy(&keyWord, key.data(), 8);
            for (; i + 8 <= count; i += 8) {
                quint64 word = 0;
                std::memcpy(&word, base + within + i, 8);
                word ^= keyWord;
                std::memcpy(out + i, &word, 8);
            }
        }
        // Handles the last 0 to 7 bytes after the word loop, or the whole piece if it started off
        // an 8-byte boundary.
        for (; i < count; ++i) {
            out[i] = char(base[within + i] ^ key[(within + i) % 8]);
        }
        out += count;
        offset += count;
        length -= count;
    }
}

qint64 firstDifference(const char* actual, const char* expected, qint64 length)
{
    if (std::memcmp(actual, expected, size_t(length)) == 0) {
        return -1;
    }
    qint64 i = 0;
    // Needs no bound, because memcmp has already shown that a difference exists.
    while (actual[i] == expected[i]) {
        ++i;
    }
    return i;
}

} // namespace

QByteArray PatternFile::generate(qint64 offset, qint64 length)
{
    QByteArray data(length, Qt::Uninitialized);
    fill(data.data(), offset, length);
    return data;
}

char PatternFile::byteAt(qint64 offset)
{
    char byte = 0;
    fill(&byte, offset, 1);
    return byte;
}

bool PatternFile::write(const QString& path, qint64 size, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error) {
            *error = file.errorString();
        }
        return false;
    }
    // For size 0 the buffer is empty and the loop is skipped, which leaves an empty file.
    QByteArray buffer(qMin(size, ioSize), Qt::Uninitialized);
    for (qint64 offset = 0; offset < size; offset += buffer.size()) {
        const qint64 count = qMin<qint64>(buffer.size(), size - offset);
        fill(buffer.data(), offset, count);
        if (file.write(buffer.constData(), count) != count) {
            if (error) {
                *error = file.errorString();
            }
            return false;
        }
    }
    return true;
}

qint64 PatternFile::firstMismatch(const QString& path, qint64 expectedSize)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const qint64 common = qMin(file.size(), expectedSize);
    QByteArray actual(qMin(common, ioSize), Qt::Uninitialized);
    QByteArray expected(actual.size(), Qt::Uninitialized);
    for (qint64 offset = 0; offset < common; offset += actual.size()) {
        const qint64 count = qMin<qint64>(actual.size(), common - offset);
        if (file.read(actual.data(), count) != count) {
            // A short read gives the start of the piece, not the exact byte where reading stopped.
            return offset;
        }
        fill(expected.data(), offset, count);
        if (const qint64 at = firstDifference(actual.constData(), expected.constData(), count);
            at >= 0) {
            return offset + at;
        }
    }
    // The shared part matches, so only the lengths can differ: 100 bytes where 120 are expected
    // gives 100.
    return file.size() == expectedSize ? -1 : common;
}

qint64 PatternFile::firstMismatch(const QByteArray& data, qint64 offset)
{
    const QByteArray expected = generate(offset, data.size());
    return firstDifference(data.constData(), expected.constData(), data.size());
}

} // namespace korva::test
