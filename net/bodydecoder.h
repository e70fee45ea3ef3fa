// The encoded bytes of a response body that have come and are not inflated
// yet, and their inflater: decoded bytes are made only into the room the
// reader's queue leaves, so however well the body compresses, what is held
// stays within the queue's limit.
#pragma once

#include "bodyinflater.h"
#include "bytequeue.h"

#include <cstdint>

namespace korva::platform
{

class BodyDecoder
{
public:
    // coding is Gzip or Deflate.
    explicit BodyDecoder(BodyCoding coding);

    // Keeps encoded bytes as they come from the connection.
    void append(const char* data, std::size_t length)
    {
        encoded_.append(data, length);
    }
    // Encoded bytes not inflated yet.
    std::uint64_t waiting() const
    {
        return encoded_.size();
    }
    // Whether a step could add decoded bytes now, given room.
    bool hasWork() const
    {
        return !failed() && (!encoded_.empty() || inflater_.holdsOutput());
    }
    // Inflates into out until out holds limit bytes, step bytes have been
    // added, or nothing more can be made; answers the bytes added.
    std::uint64_t decodeInto(ByteQueue& out, std::uint64_t limit, std::uint64_t step);
    bool failed() const
    {
        return inflater_.status() == BodyInflater::Status::Failed;
    }
    // At the end of the body: every byte inflated and the stream whole.
    bool complete() const
    {
        return encoded_.empty() && !inflater_.holdsOutput() && inflater_.complete();
    }

private:
    ByteQueue encoded_;
    BodyInflater inflater_;
};

} // namespace korva::platform
