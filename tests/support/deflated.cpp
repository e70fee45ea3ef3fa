#include "deflated.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace korva::test
{

namespace
{

constexpr qint64 segment = 1 << 20;

// Runs deflate over input with flush, appending what it makes to out.
void deflateInto(z_stream& z, const QByteArray& input, int flush, QByteArray& out)
{
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
    z.avail_in = static_cast<uInt>(input.size());
    char buffer[64 * 1024];
    do {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        deflate(&z, flush);
        out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
    } while (z.avail_out == 0);
}

int windowBits(Wrapper wrapper)
{
    switch (wrapper) {
    case Wrapper::Gzip:
        return MAX_WBITS + 16;
    case Wrapper::Zlib:
        return MAX_WBITS;
    case Wrapper::Raw:
        break;
    }
    return -MAX_WBITS;
}

} // namespace

QByteArray deflated(const QByteArray& data, Wrapper wrapper)
{
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, windowBits(wrapper), 8, Z_DEFAULT_STRATEGY);
    QByteArray out;
    deflateInto(z, data, Z_FINISH, out);
    deflateEnd(&z);
    return out;
}

QByteArray gzipOfZeros(qint64 size)
{
    EXPECT_EQ(size % segment, 0);
    const QByteArray zeros(segment, '\0');
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, MAX_WBITS + 16, 9, Z_DEFAULT_STRATEGY);
    // After a full flush deflate refers to nothing before it, so every later
    // MiB of zeros compresses to the same bytes.
    QByteArray out;
    deflateInto(z, zeros, Z_FULL_FLUSH, out);
    QByteArray repeated;
    deflateInto(z, zeros, Z_FULL_FLUSH, repeated);
    for (qint64 done = segment; done < size; done += segment)
        out.append(repeated);
    QByteArray end;
    deflateInto(z, QByteArray(), Z_FINISH, end);
    deflateEnd(&z);
    // The trailer is that of all the zeros: their CRC-32 and length.
    const uLong segmentCrc = crc32(0, reinterpret_cast<const Bytef*>(zeros.constData()), segment);
    uLong crc = 0;
    for (qint64 done = 0; done < size; done += segment)
        crc = crc32_combine(crc, segmentCrc, segment);
    const quint32 length = static_cast<quint32>(size);
    end.chop(8);
    for (quint32 word : {static_cast<quint32>(crc), length})
        for (int i = 0; i < 4; ++i)
            end.append(char((word >> (8 * i)) & 0xff));
    return out + end;
}

} // namespace korva::test
