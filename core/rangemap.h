// The parts of a file split among several connections that are written and
// flushed, kept with the file while it is incomplete so that a later run
// fetches only what is missing. The map belongs to one version of one
// resource: its total length and strong validator travel with it.
//
// Text form, one item a line ('\n'), as it is stored:
//   korvalink-ranges 1
//   total 268435456
//   validator "5f3a-10000000"
//   done 0-1048575
//   done 4194304-8388607
// "done" spans are inclusive and in ascending order; a text that is not of
// this form gives no map (the file is then fetched again from its start).
#pragma once

#include "rangesplit.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace korva
{

class RangeMap
{
public:
    RangeMap() = default;
    RangeMap(quint64 total, QString validator);

    quint64 total() const
    {
        return total_;
    }
    const QString& validator() const
    {
        return validator_;
    }

    // Records [begin, end) as written, joined with what it touches; bytes
    // past the total are left out.
    void add(quint64 begin, quint64 end);
    // Every byte of [begin, end) is recorded.
    bool covers(quint64 begin, quint64 end) const;
    // Every byte of the file is recorded.
    bool complete() const;
    // The bytes recorded.
    quint64 doneBytes() const;
    // What is still to fetch, in order, as ranges with nothing delivered.
    std::vector<ByteRange> missing() const;

    QByteArray toText() const;
    static std::optional<RangeMap> fromText(const QByteArray& text);

    bool operator==(const RangeMap&) const = default;

private:
    struct Span {
        quint64 begin = 0;
        quint64 end = 0; // one past the last byte
        bool operator==(const Span&) const = default;
    };

    quint64 total_ = 0;
    QString validator_;
    std::vector<Span> done_; // ascending, neither touching nor overlapping
};

} // namespace korva
