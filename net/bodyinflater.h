// A gzip or deflate body inflated a step at a time: each step takes what input
// it can and writes no more than the room it is given, so the decoded bytes
// never run ahead of whoever takes them. It accepts what libcurl accepts:
// gzip (or a zlib stream sent as gzip), deflate with the zlib header and
// without it (then up to 4 bytes after the stream's end), and nothing after
// the end of the stream, a second gzip member included.
#pragma once

#include <QByteArrayView>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace korva::platform
{

enum class BodyCoding {
    Identity,    // nothing to decode
    Gzip,        // "gzip", "x-gzip"
    Deflate,     // "deflate"
    Unsupported, // any other coding, or more than one
};

// The coding a Content-Encoding value asks to undo; "identity" entries and
// blanks count for nothing.
BodyCoding bodyCoding(QByteArrayView contentEncoding);

// Whether two bytes begin a zlib stream (the header a deflate body may carry).
bool isZlibHeader(unsigned char cmf, unsigned char flg);

class BodyInflater
{
public:
    enum class Status {
        More,   // the stream goes on
        Ended,  // the stream is complete
        Failed, // the bytes are not a stream of the coding
    };
    struct Step {
        std::size_t consumed = 0; // input bytes taken
        std::size_t produced = 0; // bytes written to the output
        Status status = Status::More;
    };

    // coding is Gzip or Deflate.
    explicit BodyInflater(BodyCoding coding);
    ~BodyInflater();
    BodyInflater(const BodyInflater&) = delete;
    BodyInflater& operator=(const BodyInflater&) = delete;

    // Inflates from input into out, writing at most room bytes.
    Step inflate(const char* input, std::size_t length, char* out, std::size_t room);
    // Whether the last step may have left decoded bytes inside (it filled its
    // room): another step with no new input can give more.
    bool holdsOutput() const
    {
        return holdsOutput_;
    }
    // At the end of the body: whether what came was a whole stream (or no
    // byte at all, as a body without content is).
    bool complete() const;
    Status status() const
    {
        return status_;
    }

private:
    struct Stream;
    Step fail(Step step);
    bool start(bool raw);
    Step afterEnd(std::size_t length);

    BodyCoding coding_;
    std::unique_ptr<Stream> stream_; // zlib's state, made once the wrapper is known
    bool raw_ = false;               // deflate without the zlib header
    unsigned char head_[2] = {};     // deflate: the first bytes, until the wrapper is known
    std::size_t headLength_ = 0;
    std::size_t headFed_ = 0; // of head_, the bytes zlib has taken
    std::size_t trailer_ = 0; // bytes seen after the end of a raw stream
    bool anyInput_ = false;
    bool holdsOutput_ = false;
    Status status_ = Status::More;
};

} // namespace korva::platform
