// The streaming inflater behind decoded bodies: the codings and wrappers a
// server may send, fed a byte at a time into a small room, and the streams
// that must not pass for whole ones.
#include "bodydecoder.h"
#include "bodyinflater.h"
#include "deflated.h"

#include <gtest/gtest.h>

using namespace korva::platform;
using korva::test::deflated;
using korva::test::Wrapper;

TEST(BodyInflater, TellsTheCodingOfAContentEncoding)
{
    struct Case {
        const char* value;
        BodyCoding coding;
    };
    // clang-format off
    const Case cases[] = {
        {"",                  BodyCoding::Identity},
        {"identity",          BodyCoding::Identity},
        {"gzip",              BodyCoding::Gzip},
        {" GZip ",            BodyCoding::Gzip},
        {"x-gzip",            BodyCoding::Gzip},
        {"deflate",           BodyCoding::Deflate},
        {"identity, gzip",    BodyCoding::Gzip},
        {"gzip, gzip",        BodyCoding::Unsupported},
        {"br",                BodyCoding::Unsupported},
        {"compress",          BodyCoding::Unsupported},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(bodyCoding(c.value), c.coding);
    }
}

namespace
{

struct Outcome {
    QByteArray out;
    BodyInflater::Status status = BodyInflater::Status::More;
    bool complete = false;
    bool roomKept = true; // no step wrote past its room
};

// Feeds encoded a byte at a time (and then nothing, until no more comes out)
// into steps of room bytes.
Outcome inflateAll(BodyCoding coding, const QByteArray& encoded, std::size_t room)
{
    BodyInflater inflater(coding);
    Outcome o;
    std::vector<char> buffer(room + 16, '\x55');
    qsizetype at = 0;
    while (inflater.status() != BodyInflater::Status::Failed) {
        const std::size_t length = at < encoded.size() ? 1 : 0;
        const BodyInflater::Step step =
            inflater.inflate(encoded.constData() + at, length, buffer.data(), room);
        o.roomKept = o.roomKept && step.produced <= room && buffer[room] == '\x55';
        o.out.append(buffer.data(), qsizetype(step.produced));
        at += qsizetype(step.consumed);
        if (at >= encoded.size() && !inflater.holdsOutput())
            break;
    }
    o.status = inflater.status();
    o.complete = inflater.complete();
    return o;
}

} // namespace

TEST(BodyInflater, InflatesWhatLibcurlAcceptsAndRefusesTheRest)
{
    const QByteArray text = QByteArray("korvalink ").repeated(500) + "end\n";
    const QByteArray gzip = deflated(text, Wrapper::Gzip);
    const QByteArray zlib = deflated(text, Wrapper::Zlib);
    const QByteArray raw = deflated(text, Wrapper::Raw);
    QByteArray corrupt = gzip;
    corrupt[20] = char(~corrupt[20]);
    corrupt[21] = char(~corrupt[21]);
    using S = BodyInflater::Status;
    struct Case {
        const char* name;
        BodyCoding coding;
        QByteArray encoded;
        QByteArray out; // what comes out (for a failure, none where corrupt)
        S status;
        bool complete;
    };
    // clang-format off
    const Case cases[] = {
        {"gzip",                          BodyCoding::Gzip,    gzip,               text, S::Ended,  true},
        {"a zlib stream sent as gzip",    BodyCoding::Gzip,    zlib,               text, S::Ended,  true},
        {"deflate with the zlib header",  BodyCoding::Deflate, zlib,               text, S::Ended,  true},
        {"deflate without it",            BodyCoding::Deflate, raw,                text, S::Ended,  true},
        {"raw, then a 4-byte checksum",   BodyCoding::Deflate, raw + zlib.right(4), text, S::Ended, true},
        {"raw, then 5 more bytes",        BodyCoding::Deflate, raw + "abcde",      text, S::Failed, false},
        {"zlib, then a byte more",        BodyCoding::Deflate, zlib + "x",         text, S::Failed, false},
        {"two gzip members",              BodyCoding::Gzip,    gzip + deflated("more", Wrapper::Gzip), text, S::Failed, false},
        {"gzip, then garbage",            BodyCoding::Gzip,    gzip + "garbage",   text, S::Failed, false},
        {"gzip cut short",                BodyCoding::Gzip,    gzip.chopped(8),    text, S::More,   false},
        {"deflate cut in its header",     BodyCoding::Deflate, zlib.left(1),       "",   S::More,   false},
        {"no byte at all",                BodyCoding::Gzip,    "",                 "",   S::More,   true},
        {"corrupt gzip",                  BodyCoding::Gzip,    corrupt,            "",   S::Failed, false},
        {"gzip sent as deflate",          BodyCoding::Deflate, gzip,               "",   S::Failed, false},
        {"not gzip at all",               BodyCoding::Gzip,    text,               "",   S::Failed, false},
        {"a coding it does not know",     BodyCoding::Unsupported, text,           "",   S::Failed, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        for (std::size_t room : {std::size_t(7), std::size_t(64 * 1024)}) {
            SCOPED_TRACE(testing::Message() << c.name << ", room " << room);
            const Outcome o = inflateAll(c.coding, c.encoded, room);
            EXPECT_EQ(o.status, c.status);
            EXPECT_EQ(o.complete, c.complete);
            EXPECT_TRUE(o.roomKept);
            // A broken stream may give anything before its fault shows.
            if (c.status != S::Failed || !c.out.isEmpty()) {
                EXPECT_EQ(o.out, c.out);
            }
        }
    }
}

// The decoder adds to the reader's queue no more than its limit and its step
// allow, and takes the encoded bytes only as far as it inflates them.
TEST(BodyInflater, DecoderFillsTheQueueOnlyUpToItsLimit)
{
    const QByteArray text(3 << 20, 'k');
    BodyDecoder decoder(BodyCoding::Gzip);
    const QByteArray gzip = deflated(text, Wrapper::Gzip);
    decoder.append(gzip.constData(), std::size_t(gzip.size()));
    ByteQueue queue;
    EXPECT_EQ(decoder.decodeInto(queue, 1 << 20, 256 << 10), 256u << 10);
    EXPECT_EQ(decoder.decodeInto(queue, 1 << 20, 4 << 20), 768u << 10);
    EXPECT_EQ(decoder.decodeInto(queue, 1 << 20, 4 << 20), 0u);
    EXPECT_TRUE(decoder.hasWork());
    EXPECT_FALSE(decoder.complete());
    QByteArray out;
    std::vector<char> buffer(300 << 10);
    while (decoder.hasWork() || !queue.empty()) {
        const std::size_t n = queue.read(buffer.data(), buffer.size());
        out.append(buffer.data(), qsizetype(n));
        decoder.decodeInto(queue, 1 << 20, 4 << 20);
    }
    EXPECT_EQ(queue.peak(), 1u << 20);
    EXPECT_EQ(out, text);
    EXPECT_TRUE(decoder.complete());
    EXPECT_EQ(decoder.waiting(), 0u);
}
