#include "bodyinflater.h"

#include <QByteArray>
#include <QByteArrayList>
#include <algorithm>
#include <climits>
#include <cstring>
#include <zlib.h>

namespace korva::platform
{

namespace
{

// libcurl lets a raw deflate stream be followed by this many bytes (servers
// that strip the zlib header but keep its checksum).
constexpr std::size_t rawTrailerBytes = 4;

uInt zlibSize(std::size_t n)
{
    return static_cast<uInt>(std::min<std::size_t>(n, UINT_MAX));
}

} // namespace

BodyCoding bodyCoding(QByteArrayView contentEncoding)
{
    BodyCoding found = BodyCoding::Identity;
    for (const QByteArray& entry : contentEncoding.toByteArray().split(',')) {
        const QByteArray name = entry.trimmed().toLower();
        if (name.isEmpty() || name == "identity")
            continue;
        if (found != BodyCoding::Identity)
            return BodyCoding::Unsupported;
        if (name == "gzip" || name == "x-gzip")
            found = BodyCoding::Gzip;
        else if (name == "deflate")
            found = BodyCoding::Deflate;
        else
            return BodyCoding::Unsupported;
    }
    return found;
}

bool isZlibHeader(unsigned char cmf, unsigned char flg)
{
    // Method 8 (deflate), a window of at most 32 KiB, and the check bits; a
    // preset dictionary counts too (zlib then refuses the stream, as libcurl does).
    return (cmf & 0x0f) == 8 && (cmf >> 4) <= 7 && ((cmf << 8) | flg) % 31 == 0;
}

struct BodyInflater::Stream {
    z_stream z{};
    ~Stream()
    {
        inflateEnd(&z);
    }
};

BodyInflater::BodyInflater(BodyCoding coding) : coding_(coding)
{
    if (coding_ == BodyCoding::Gzip)
        start(false);
    else if (coding_ != BodyCoding::Deflate)
        status_ = Status::Failed;
}

BodyInflater::~BodyInflater() = default;

bool BodyInflater::start(bool raw)
{
    auto made = std::make_unique<Stream>();
    // Gzip takes a zlib stream too (zlib tells them apart by their header).
    const int bits = coding_ == BodyCoding::Gzip ? MAX_WBITS + 32 : raw ? -MAX_WBITS : MAX_WBITS;
    if (inflateInit2(&made->z, bits) != Z_OK) {
        status_ = Status::Failed;
        return false;
    }
    stream_ = std::move(made);
    raw_ = raw;
    return true;
}

BodyInflater::Step BodyInflater::fail(Step step)
{
    status_ = Status::Failed;
    holdsOutput_ = false;
    step.status = status_;
    return step;
}

BodyInflater::Step BodyInflater::afterEnd(std::size_t length)
{
    Step step;
    step.consumed = length;
    step.status = status_;
    if (length == 0)
        return step;
    trailer_ += length;
    if (!raw_ || trailer_ > rawTrailerBytes)
        return fail(step);
    return step;
}

BodyInflater::Step BodyInflater::inflate(const char* input, std::size_t length, char* out,
                                         std::size_t room)
{
    Step step;
    holdsOutput_ = false;
    anyInput_ = anyInput_ || length > 0;
    if (status_ == Status::Failed)
        return fail(step);
    if (status_ == Status::Ended)
        return afterEnd(length);
    if (!stream_) {
        // A deflate body: its first two bytes tell whether the zlib header is there.
        const std::size_t n = std::min(length, sizeof head_ - headLength_);
        std::memcpy(head_ + headLength_, input, n);
        headLength_ += n;
        step.consumed = n;
        input += n;
        length -= n;
        if (headLength_ < sizeof head_)
            return step;
        if (!start(!isZlibHeader(head_[0], head_[1])))
            return fail(step);
    }
    if (room == 0)
        return step;
    z_stream& z = stream_->z;
    z.next_out = reinterpret_cast<Bytef*>(out);
    z.avail_out = zlibSize(room);
    int result = Z_OK;
    if (headFed_ < headLength_) {
        z.next_in = head_ + headFed_;
        z.avail_in = zlibSize(headLength_ - headFed_);
        result = ::inflate(&z, Z_NO_FLUSH);
        headFed_ = headLength_ - z.avail_in;
    }
    std::size_t left = length;
    if (headFed_ == headLength_ && (result == Z_OK || result == Z_BUF_ERROR)) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input));
        z.avail_in = zlibSize(length);
        result = ::inflate(&z, Z_NO_FLUSH);
        step.consumed += length - z.avail_in;
        left = z.avail_in;
    }
    step.produced = room - z.avail_out;
    switch (result) {
    case Z_OK:
    case Z_BUF_ERROR: // no progress possible without more input or room
        holdsOutput_ = z.avail_out == 0;
        step.status = status_;
        return step;
    case Z_STREAM_END: {
        status_ = Status::Ended;
        // What follows the end: the rest of this input, and of the first bytes.
        const std::size_t after = left + (headLength_ - headFed_);
        const Step trailing = afterEnd(after);
        step.consumed += left;
        step.status = trailing.status;
        return step;
    }
    default:
        return fail(step);
    }
}

bool BodyInflater::complete() const
{
    return status_ == Status::Ended || (status_ == Status::More && !anyInput_);
}

} // namespace korva::platform
