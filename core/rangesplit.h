// How one file is split among several connections, as pure decisions: whether
// a response allows it, the ranges the connections start with, and the range
// a connection that has finished takes over from the others. They read and
// touch nothing, so tables test them; the transfer carries them out.
//
// Ranges are half-open: [begin, end). A running range also has next, the
// first byte its connection has not delivered yet; its connection is ended
// when next reaches end, so a range is shortened by lowering end.
#pragma once

#include <QtGlobal>
#include <optional>
#include <vector>

namespace korva
{

// The size below which a range is not split again: a connection costs a
// request, and a small file is over before a second one has answered.
constexpr quint64 defaultMinSplitSize = 4 * 1024 * 1024;

struct SplitInputs {
    int connections = 1; // the most connections the file may use
    quint64 minSplitSize = defaultMinSplitSize;
    std::optional<quint64> length; // the resource's whole length, when known
    bool rangesAccepted = false;   // "Accept-Ranges: bytes", or a 206 came
    bool strongValidator = false;  // a strong ETag or a Last-Modified date
    bool encoded = false;          // a Content-Encoding other than identity
    // The bytes the file system offers this user (none when unknown): a
    // file fetched in parts is extended to its length at once, sparse, so a
    // disk without room for the rest is filled over one connection, in order.
    std::optional<quint64> room;
};

// How many connections fetch the file: 1 unless there are several to use, the
// length is known and fits in the room, ranges are accepted, a validator
// proves that every range comes from the same version and the body is the
// file's own bytes; then as many as ranges of at least minSplitSize fit, at
// most connections.
int connectionsFor(const SplitInputs& in);

struct ByteRange {
    quint64 begin = 0;
    quint64 end = 0;  // one past the last byte
    quint64 next = 0; // the first byte not yet delivered (begin when none came)

    quint64 remaining() const
    {
        return end - next;
    }
    bool operator==(const ByteRange&) const = default;
};

// The ranges of a file of length bytes for count connections: equal parts in
// order, the first beginning at 0, the last taking what division leaves.
std::vector<ByteRange> initialRanges(quint64 length, int count);

// The parts of a running range's remainder [next, end) for count
// connections: equal parts in order, the first of which stays with the
// running range (its begin and next kept, its end lowered).
std::vector<ByteRange> splitRemainder(const ByteRange& running, int count);

// How often the rate of the first connection, running alone, is looked at,
// and the time left at that rate from which splitting is worth new
// connections: a file that one connection brings in less is not split, as
// each connection costs a request (and on a fast link only adds work).
constexpr int splitProbeMs = 100;
constexpr qint64 splitWorthMs = 500;

// true when left bytes take longer than splitWorthMs at the rate of
// delivered bytes in elapsedMs (or when nothing came in that time).
bool worthSplitting(quint64 left, quint64 delivered, qint64 elapsedMs);

// When a connection is free: the running range with the most bytes left gives
// up the second half of them, which the free connection takes; nothing when
// no range has at least twice minSplitSize left. The part given up starts on
// a 4 KiB boundary when the half allows it. Answers the index of the range
// cut short and the new range.
struct Steal {
    std::size_t from = 0;
    ByteRange taken;
};
std::optional<Steal> stealHalf(const std::vector<ByteRange>& running, quint64 minSplitSize);

// How a connection asks for a part of the file:
enum class PartRequest {
    Bounded,   // "Range: bytes=begin-last", the part alone
    OpenEnded, // "Range: bytes=begin-", read until the part is written
    Whole,     // no Range: the whole resource, read from the part's begin on
};

// Answers that ended short of their part one after another before the rest
// of it is asked for open-ended: some servers cut every bounded answer.
constexpr int shortAnswersBeforeOpenEnded = 2;

// The request for a part whose earlier answers ended short of it shortAnswers
// times in a row: bounded, then open-ended, then the whole resource (what one
// connection asks for); the whole resource at once when the server's parts
// were found not to prove their version (unproven), as for a server that
// ignores ranges.
PartRequest partRequestFor(int shortAnswers, bool unproven);

} // namespace korva
