/*
 * Runs waiting encoded bytes through the inflater straight into the tail block of the reader's
 * queue, so decoded bytes need no buffer in between.
 */
#include "bodydecoder.h"

#include <algorithm>

namespace korva::platform
{

BodyDecoder::BodyDecoder(BodyCoding coding) : inflater_(coding) {}

std::uint64_t BodyDecoder::decodeInto(ByteQueue& out, std::uint64_t limit, std::uint64_t step)
{
    std::uint64_t added = 0;
    while (hasWork() && out.size() < limit && added < step) {
        // With limit 100, 90 bytes in out and step 64, room is 10.
        const std::uint64_t room = std::min(limit - out.size(), step - added);
        std::size_t length = 0;
        const char* input = encoded_.front(length);
        BodyInflater::Step made;
        out.appendFrom(static_cast<std::size_t>(room), [&](char* to, std::size_t space) {
            made = inflater_.inflate(input, length, to, space);
            return made.produced;
        });
        encoded_.drop(made.consumed);
        added += made.produced;
        // A pass that takes and makes nothing would repeat forever.
        if (made.consumed == 0 && made.produced == 0)
            break;
    }
    return added;
}

} // namespace korva::platform
