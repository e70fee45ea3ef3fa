// Decoded bodies: the input's first byte picks the coding, the room of each
// step and the size of each piece fed; the rest is a body as a server may
// send it. Every step keeps to its room and its input, a failure stays one,
// and the same bytes compressed by zlib itself (gzip, zlib or raw, by the
// choice byte) come back whole whatever the room and the pieces.
#include "bodyinflater.h"
#include "fuzzsupport.h"

#include <vector>
#include <zlib.h>

using korva::platform::BodyCoding;
using korva::platform::BodyInflater;

namespace
{

// Far more than a test input inflates to unless it is a bomb, which is cut.
constexpr std::size_t maxOutput = 8 << 20;

struct Run {
    QByteArray out;
    BodyInflater::Status status = BodyInflater::Status::More;
    bool complete = false;
};

Run inflateInPieces(BodyCoding coding, const QByteArray& body, std::size_t room, std::size_t piece)
{
    BodyInflater inflater(coding);
    std::vector<char> buffer(room);
    Run run;
    qsizetype at = 0;
    bool failed = false;
    while (run.out.size() < qsizetype(maxOutput)) {
        const std::size_t length = std::min<std::size_t>(piece, std::size_t(body.size() - at));
        const BodyInflater::Step step =
            inflater.inflate(body.constData() + at, length, buffer.data(), room);
        FUZZ_CHECK(step.consumed <= length);
        FUZZ_CHECK(step.produced <= room);
        FUZZ_CHECK(step.status == inflater.status());
        FUZZ_CHECK(!failed || step.status == BodyInflater::Status::Failed);
        failed = step.status == BodyInflater::Status::Failed;
        run.out.append(buffer.data(), qsizetype(step.produced));
        at += qsizetype(step.consumed);
        if (failed || (at == body.size() && !inflater.holdsOutput()))
            break;
        // A step with input and room always takes or gives something.
        FUZZ_CHECK(step.consumed > 0 || step.produced > 0 || length == 0);
    }
    run.status = inflater.status();
    run.complete = inflater.complete();
    return run;
}

QByteArray compressed(const QByteArray& data, int bits)
{
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, bits, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&z, uLong(data.size())) + 32), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.truncate(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t choice = data[0];
    const QByteArray body = korva::fuzz::bytesOf(data + 1, size - 1);
    const BodyCoding coding = (choice & 1) ? BodyCoding::Deflate : BodyCoding::Gzip;
    const std::size_t room = 1 + ((choice >> 1) & 7) * 97;
    const std::size_t piece = 1 + ((choice >> 4) & 15) * 61;

    const Run run = inflateInPieces(coding, body, room, piece);
    FUZZ_CHECK(!run.complete || run.status != BodyInflater::Status::Failed);
    // Another room and other pieces make the same bytes.
    const Run again = inflateInPieces(coding, body, 4096, body.size() + 1);
    if (run.out.size() < qsizetype(maxOutput) && again.out.size() < qsizetype(maxOutput)) {
        FUZZ_CHECK(run.status == again.status);
        FUZZ_CHECK(run.complete == again.complete);
        if (run.status != BodyInflater::Status::Failed)
            FUZZ_CHECK(run.out == again.out);
    }

    // What zlib makes of the body is taken back whole.
    static const int wrappers[] = {MAX_WBITS + 16, MAX_WBITS, -MAX_WBITS};
    const int bits = wrappers[(choice >> 6) % 3];
    const BodyCoding sent = bits == MAX_WBITS + 16 ? BodyCoding::Gzip : BodyCoding::Deflate;
    const Run back = inflateInPieces(sent, compressed(body, bits), room, piece);
    FUZZ_CHECK(back.status == BodyInflater::Status::Ended);
    FUZZ_CHECK(back.complete);
    FUZZ_CHECK(back.out == body);
    return 0;
}
