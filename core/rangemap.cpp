/*
 * Keeps the finished byte spans of one file as a sorted list of half-open pairs that neither touch
 * nor overlap, and turns it into text and back. Additions are merged into the list as they arrive,
 * which lets the coverage test look at single spans and the gap search walk the list once. The
 * text reader holds stored spans to the same order and separation before it fills the list
 * directly.
 */
#include "rangemap.h"

#include <QList>
#include <algorithm>

namespace korva
{

namespace
{

const QByteArray header = "korvalink-ranges 1";

// A decimal without sign or blanks, as the map writes numbers.
std::optional<quint64> number(const QByteArray& text)
{
    // The largest quint64, 18446744073709551615, has 20 digits, so longer text cannot fit; a
    // 20-digit number above it is caught by ok below.
    if (text.isEmpty() || text.size() > 20)
        return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9')
            return std::nullopt;
    bool ok = false;
    const quint64 value = text.toULongLong(&ok);
    return ok ? std::optional<quint64>(value) : std::nullopt;
}

} // namespace

RangeMap::RangeMap(quint64 total, QString validator)
    : total_(total), validator_(std::move(validator))
{
}

void RangeMap::add(quint64 begin, quint64 end)
{
    // Clipping comes before the emptiness test, so a span that starts at or past the total is
    // dropped too.
    end = std::min(end, total_);
    if (begin >= end)
        return;
    std::vector<Span> merged;
    Span added{begin, end};
    // With [0,10) and [20,30) recorded, adding [10,20) absorbs both and gives [0,30). One pass is
    // enough: the recorded spans are apart from each other, so growing over one of them cannot
    // reach another that was already passed by.
    for (const Span& s : done_) {
        // The comparisons are strict so that a span which merely touches the new one is joined,
        // not kept beside it.
        if (s.end < added.begin || s.begin > added.end) {
            merged.push_back(s);
            continue;
        }
        added.begin = std::min(added.begin, s.begin);
        added.end = std::max(added.end, s.end);
    }
    merged.push_back(added);
    // The joined span was appended last, whatever its position; missing() and toText() rely on
    // ascending order.
    std::sort(merged.begin(), merged.end(),
              [](const Span& a, const Span& b) { return a.begin < b.begin; });
    done_ = std::move(merged);
}

bool RangeMap::covers(quint64 begin, quint64 end) const
{
    if (begin >= end)
        return true;
    // One span has to hold the whole range. That suffices because touching spans are always
    // joined, so a covered range never lies across two of them. An empty range counts as covered,
    // which makes a map with total 0 complete.
    return std::any_of(done_.cbegin(), done_.cend(),
                       [&](const Span& s) { return s.begin <= begin && end <= s.end; });
}

bool RangeMap::complete() const
{
    return covers(0, total_);
}

quint64 RangeMap::doneBytes() const
{
    quint64 bytes = 0;
    for (const Span& s : done_)
        bytes += s.end - s.begin;
    return bytes;
}

std::vector<ByteRange> RangeMap::missing() const
{
    std::vector<ByteRange> gaps;
    // The end of the span before, where a possible gap begins. With total 100 and [0,10) and
    // [40,60) done, the gaps are [10,40) and [60,100).
    quint64 at = 0;
    for (const Span& s : done_) {
        if (s.begin > at)
            gaps.push_back({at, s.begin, at});
        at = s.end;
    }
    if (at < total_)
        gaps.push_back({at, total_, at});
    return gaps;
}

QByteArray RangeMap::toText() const
{
    QByteArray text = header + "\ntotal " + QByteArray::number(total_) + "\nvalidator " +
                      validator_.toUtf8() + '\n';
    // The text names the last byte itself, hence end - 1; this cannot wrap because no empty span
    // is ever stored.
    for (const Span& s : done_)
        text += "done " + QByteArray::number(s.begin) + '-' + QByteArray::number(s.end - 1) + '\n';
    return text;
}

std::optional<RangeMap> RangeMap::fromText(const QByteArray& text)
{
    const QList<QByteArray> lines = text.split('\n');
    // The header, the total, the validator and the empty rest after the last
    // line's end.
    if (lines.size() < 4 || lines.first() != header || !lines.last().isEmpty() ||
        !lines[1].startsWith("total ") || !lines[2].startsWith("validator "))
        return std::nullopt;
    const std::optional<quint64> total = number(lines[1].mid(6));
    const QByteArray validator = lines[2].mid(10);
    if (!total || validator.isEmpty())
        return std::nullopt;
    RangeMap map(*total, QString::fromUtf8(validator));
    quint64 after = 0; // the spans must come in order, apart
    // The last element is the empty rest after the final line end, so the loop stops before it.
    for (qsizetype i = 3; i + 1 < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        const qsizetype dash = line.indexOf('-');
        if (!line.startsWith("done ") || dash < 0)
            return std::nullopt;
        const std::optional<quint64> first = number(line.mid(5, dash - 5));
        const std::optional<quint64> last = number(line.mid(dash + 1));
        // A first byte equal to after would touch the span before, which the list must not hold,
        // so it is refused like an overlap. The first span has no predecessor and may start at 0.
        // Since last is below the total, last + 1 cannot overflow.
        if (!first || !last || *last < *first || *last >= *total || (i > 3 && *first <= after))
            return std::nullopt;
        map.done_.push_back({*first, *last + 1});
        after = *last + 1;
    }
    return map;
}

} // namespace korva
