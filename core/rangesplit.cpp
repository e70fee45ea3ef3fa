/*
 * Plain arithmetic on half-open byte ranges: how many connections a file gets, where their ranges
 * lie, and how a remainder is divided later. The division of a running range reuses the one for a
 * whole file, shifted to the first undelivered byte. Nothing here changes a caller's ranges;
 * results are returned for the caller to apply.
 */
#include "rangesplit.h"

#include <algorithm>

namespace korva
{

namespace
{

// Where a stolen part starts: a page boundary keeps the writes of the two
// connections off each other's pages.
constexpr quint64 stealAlignment = 4096;

} // namespace

int connectionsFor(const SplitInputs& in)
{
    if (in.connections <= 1 || !in.length || !in.rangesAccepted || !in.strongValidator ||
        in.encoded || (in.room && *in.length > *in.room))
        return 1;
    // At least 1, so that the division below is defined. A length of 10 MiB with 4 MiB parts gives
    // 2 connections, and a file smaller than one part is raised from 0 to 1.
    const quint64 part = std::max<quint64>(in.minSplitSize, 1);
    const quint64 fitting = *in.length / part;
    return static_cast<int>(std::clamp<quint64>(fitting, 1, quint64(in.connections)));
}

std::vector<ByteRange> initialRanges(quint64 length, int count)
{
    const quint64 n = static_cast<quint64>(std::max(count, 1));
    const quint64 part = length / n;
    std::vector<ByteRange> ranges;
    for (quint64 i = 0; i < n; ++i) {
        const quint64 begin = i * part;
        // For 10 bytes and 3 connections: [0,3), [3,6), [6,10). When the length is below the
        // count, part is 0 and the last range takes everything while the others are empty.
        const quint64 end = i + 1 == n ? length : begin + part;
        ranges.push_back({begin, end, begin});
    }
    return ranges;
}

std::vector<ByteRange> splitRemainder(const ByteRange& running, int count)
{
    // Splits the remaining length as if it were a file, then moves the parts up by next. A range
    // {0, 100} with next 40 and count 3 becomes [0,60) still at 40, [60,80) and [80,100).
    std::vector<ByteRange> parts = initialRanges(running.remaining(), count);
    for (ByteRange& part : parts) {
        part.begin += running.next;
        part.end += running.next;
        part.next = part.begin;
    }
    parts.front().begin = running.begin;
    parts.front().next = running.next;
    return parts;
}

bool worthSplitting(quint64 left, quint64 delivered, qint64 elapsedMs)
{
    // Without a rate there is nothing to divide by.
    if (delivered == 0)
        return left > 0;
    // left / (delivered / elapsed) > worth, without dividing.
    const long double timeLeft = static_cast<long double>(left) *
                                 static_cast<long double>(std::max<qint64>(elapsedMs, 1)) /
                                 static_cast<long double>(delivered);
    return timeLeft > static_cast<long double>(splitWorthMs);
}

std::optional<Steal> stealHalf(const std::vector<ByteRange>& running, quint64 minSplitSize)
{
    const auto largest =
        std::max_element(running.cbegin(), running.cend(), [](const auto& a, const auto& b) {
            return a.remaining() < b.remaining();
        });
    if (largest == running.cend() || largest->remaining() < 2 * std::max<quint64>(minSplitSize, 1))
        return std::nullopt;
    // With next 1000 and end 21000 the middle is 11000, rounded down to 8192, so [8192,21000) is
    // given up. Rounding is skipped when it would reach next or fall below it, which would leave
    // the running range nothing or hand over delivered bytes.
    quint64 cut = largest->next + largest->remaining() / 2;
    const quint64 aligned = cut - cut % stealAlignment;
    if (aligned > largest->next)
        cut = aligned;
    Steal steal;
    steal.from = static_cast<std::size_t>(largest - running.cbegin());
    steal.taken = {cut, largest->end, cut};
    return steal;
}

PartRequest partRequestFor(int shortAnswers, bool unproven)
{
    if (unproven || shortAnswers > shortAnswersBeforeOpenEnded)
        return PartRequest::Whole;
    return shortAnswers == shortAnswersBeforeOpenEnded ? PartRequest::OpenEnded
                                                       : PartRequest::Bounded;
}

} // namespace korva
