#include "splittransfer.h"

#include "splitowner.h"
#include "transferoutput.h"

#include <QTimer>
#include <algorithm>

namespace korva
{

namespace
{

// The map is recorded again after this many bytes are written: a run that is
// killed fetches at most about this much again (the connections' data since).
constexpr quint64 recordEvery = 4 * 1024 * 1024;

// Connections that fail one after another without a byte arriving before the
// transfer gives up (the map keeps what was written for a later run).
constexpr int mostFailuresInARow = 3;

} // namespace

SplitTransfer::SplitTransfer(SplitOwner& owner, TransferOutput& output, RangeMap map,
                             Settings settings)
    : owner_(owner), output_(output), settings_(std::move(settings)), done_(std::move(map))
{
    settings_.maxConnections = std::max(1, settings_.maxConnections);
    heldAtStart_ = done_.doneBytes();
    toFetch_ = done_.total() - heldAtStart_;
}

SplitTransfer::~SplitTransfer()
{
    *alive_ = false;
}

void SplitTransfer::start(const ByteRange& first, std::vector<ByteRange> waiting, bool probe)
{
    running_.push_back({0, first, {}, false, settings_.firstOpenEnded, 0});
    waiting_ = std::move(waiting);
    if (!probe || settings_.maxConnections <= 1) {
        splitStarted_ = true;
        scheduleLater();
        return;
    }
    probing_ = true;
    probeLater();
}

void SplitTransfer::probeLater()
{
    probeTime_.start();
    probeDelivered_ = delivered_;
    QTimer::singleShot(splitProbeMs, [this, alive = alive_] {
        if (*alive)
            probe();
    });
}

void SplitTransfer::probe()
{
    if (!probing_)
        return;
    Slot* first = slotOf(0);
    if (ending_ || finished_ || !first) {
        probing_ = false;
        return;
    }
    // The rate of the last probe's span, not since the start: a server that
    // lets a burst through first would look fast for good.
    if (!worthSplitting(first->range.remaining(), delivered_ - probeDelivered_,
                        probeTime_.elapsed())) {
        probeLater();
        return;
    }
    probing_ = false;
    SplitInputs in;
    in.connections = settings_.maxConnections;
    in.minSplitSize = settings_.minSplitSize;
    in.length = first->range.remaining();
    in.rangesAccepted = true;
    in.strongValidator = true;
    std::vector<ByteRange> parts = splitRemainder(first->range, connectionsFor(in));
    first->range = parts.front();
    waiting_.insert(waiting_.begin(), parts.begin() + 1, parts.end());
    splitStarted_ = true;
    recordWritten();
    scheduleLater();
}

SplitTransfer::Slot* SplitTransfer::slotOf(int id)
{
    const auto it =
        std::find_if(running_.begin(), running_.end(), [id](const Slot& s) { return s.id == id; });
    return it == running_.end() ? nullptr : &*it;
}

bool SplitTransfer::takesData(int id) const
{
    return !ending_ && std::any_of(running_.begin(), running_.end(), [id](const Slot& s) {
        return s.id == id && s.range.remaining() > 0;
    });
}

SplitTransfer::DeliveryResult SplitTransfer::deliver(int id, const char* data, quint64 length)
{
    Slot* slot = slotOf(id);
    if (!slot || ending_)
        return {Delivery::RangeDone, 0};
    ByteRange& range = slot->range;
    quint64 written = 0;
    do {
        const quint64 n = std::min(length - written, range.remaining());
        if (n > 0 &&
            output_.writeAt(range.next, data + written, n) == TransferOutput::WriteResult::Failed)
            return {Delivery::Failed, written};
        range.next += n;
        written += n;
    } while (written < length && range.remaining() == 0 && takeFollowingPart(*slot));
    delivered_ += written;
    unrecorded_ += written;
    if (written > 0)
        failuresInARow_ = 0;
    const Delivery what = range.remaining() == 0 ? Delivery::RangeDone : Delivery::More;
    if (splitStarted_ && unrecorded_ >= recordEvery && !recordWritten())
        return {Delivery::Failed, written};
    return {what, written};
}

bool SplitTransfer::takeFollowingPart(Slot& slot)
{
    // A request without end (connection 0's, mostly): at the end of its range
    // it goes on into a waiting part that begins there instead of being ended.
    if (!slot.openEnded)
        return false;
    const auto part = std::find_if(waiting_.begin(), waiting_.end(),
                                   [&](const ByteRange& w) { return w.begin == slot.range.end; });
    if (part == waiting_.end())
        return false;
    slot.range.end = part->end;
    shortAnswers_.erase(part->begin);
    waiting_.erase(part);
    return true;
}

RangeMap SplitTransfer::written() const
{
    RangeMap map = done_;
    for (const Slot& slot : running_)
        map.add(slot.range.begin, slot.range.next);
    return map;
}

bool SplitTransfer::recordWritten()
{
    unrecorded_ = 0;
    if (output_.recordRanges(written()))
        return true;
    // The file vanished: every connection ends, connection 0 by its transfer.
    owner_.failOutput();
    abortAll(SplitEnd::What::OutputFailed);
    return false;
}

void SplitTransfer::giveBack(const ByteRange& range, int shortAnswers)
{
    if (range.remaining() == 0)
        return;
    const ByteRange left{range.next, range.end, range.next};
    // The rest returns to a connection that still fetches and ends where it
    // begins, when that one's request has no end (connection 0's, mostly): it
    // simply goes on.
    for (Slot& open : running_)
        if (open.openEnded && open.range.remaining() > 0 && open.range.end == left.begin) {
            open.range.end = left.end;
            return;
        }
    if (shortAnswers > 0)
        shortAnswers_[left.begin] = shortAnswers;
    const auto at =
        std::lower_bound(waiting_.begin(), waiting_.end(), left,
                         [](const ByteRange& a, const ByteRange& b) { return a.begin < b.begin; });
    waiting_.insert(at, left);
}

void SplitTransfer::connectionStopped(int id, const ConnectionEnd& end)
{
    Slot* found = slotOf(id);
    if (!found)
        return;
    // The connection goes with this call's end.
    const Slot slot = std::move(*found);
    running_.erase(running_.begin() + (found - running_.data()));
    // Connection 0 stopped before the probe ended: what is left goes on now.
    if (probing_) {
        probing_ = false;
        splitStarted_ = true;
    }
    done_.add(slot.range.begin, slot.range.next);
    int shortAnswers = slot.shortAnswers;
    if (slot.range.remaining() > 0 && !ending_) {
        // An answer that came and ended before its range did (cut short, or
        // ended early by the server) counts towards asking differently; so
        // does a refusal once a connection has failed before (a server that
        // drops every request for a range): the part is asked for open-ended
        // and then as the whole resource, which such a server still sends.
        if (slot.id == 0 || (slot.connection && slot.connection->answered()) || hadFailure_)
            ++shortAnswers;
        // A part without the file's validator: as a server that refuses
        // ranges, it is left to one connection.
        if (slot.connection && slot.connection->unproven()) {
            unproven_ = true;
            settings_.maxConnections = 1;
        }
        // A server that refuses a connection or a range, or drops one: the
        // transfer makes do with the connections it has (at least one). A
        // part is asked for in every way before its failures count towards
        // giving up: counted from the first refusal on, the refusals of
        // several parts ended the transfer before any was asked for whole
        // (when the first connection had ended its own range first).
        if (slot.askedWhole || slot.id == 0)
            ++failuresInARow_;
        hadFailure_ = true;
        lastFailed_ = slot.id;
        lastFailure_ = end;
        settings_.maxConnections =
            std::max(1, std::min(settings_.maxConnections, static_cast<int>(running_.size())));
    }
    if (!ending_)
        giveBack(slot.range, shortAnswers);
    // A whole file needs no record: its map goes at the end.
    if (slot.range.next > slot.range.begin && splitStarted_ && !written().complete())
        recordWritten();
    if (ending_)
        finishIfIdle();
    else
        scheduleLater();
}

void SplitTransfer::abortAll(SplitEnd::What why)
{
    if (ending_ || finished_)
        return;
    ending_ = true;
    endWhy_ = why;
    // Connection 0 is ended by its transfer, which calls this. A connection
    // tells its stop from the event loop, never inside abort().
    for (const Slot& slot : running_)
        if (slot.connection)
            slot.connection->abort();
    finishIfIdle();
}

void SplitTransfer::scheduleLater()
{
    if (scheduled_ || finished_)
        return;
    scheduled_ = true;
    // New bindings start from the event loop, never inside another's call.
    QTimer::singleShot(0, [this, alive = alive_] {
        if (!*alive)
            return;
        scheduled_ = false;
        schedule();
    });
}

void SplitTransfer::schedule()
{
    while (!ending_ && !probing_ && static_cast<int>(running_.size()) < settings_.maxConnections &&
           failuresInARow_ < mostFailuresInARow) {
        ByteRange part;
        if (!waiting_.empty()) {
            part = waiting_.front();
            waiting_.erase(waiting_.begin());
        } else {
            std::vector<ByteRange> ranges;
            for (const Slot& slot : running_)
                ranges.push_back(slot.range);
            const std::optional<Steal> steal = stealHalf(ranges, settings_.minSplitSize);
            if (!steal)
                break;
            running_[steal->from].range.end = steal->taken.begin;
            part = steal->taken;
        }
        const auto counted = shortAnswers_.find(part.begin);
        const int shortAnswers = counted == shortAnswers_.end() ? 0 : counted->second;
        if (counted != shortAnswers_.end())
            shortAnswers_.erase(counted);
        if (!startConnection(part, shortAnswers)) {
            giveBack(part, shortAnswers);
            ++failuresInARow_;
            lastFailed_ = nextId_ - 1;
            lastFailure_ = {ConnectionEnd::What::Refused, {}};
        }
    }
    finishIfIdle();
}

bool SplitTransfer::startConnection(const ByteRange& range, int shortAnswers)
{
    const int id = nextId_++;
    const PartRequest ask = partRequestFor(shortAnswers, unproven_);
    const bool whole = hadFailure_ || ask == PartRequest::Whole;
    running_.push_back({id,
                        range,
                        {},
                        whole,
                        ask != PartRequest::Bounded,
                        ask == PartRequest::Whole,
                        shortAnswers});
    const RangeConnection::Request request{settings_.address, range,       done_.total(),
                                           done_.validator(), hadFailure_, ask};
    Slot& slot = running_.back();
    slot.connection = std::make_unique<RangeConnection>(owner_, id, request);
    // Its request goes from the event loop; its stop is told from there too.
    if (slot.connection->start())
        return true;
    running_.pop_back();
    return false;
}

void SplitTransfer::finishIfIdle()
{
    if (finished_ || !running_.empty())
        return;
    if (!ending_ && !waiting_.empty() && failuresInARow_ < mostFailuresInARow) {
        scheduleLater();
        return;
    }
    finished_ = true;
    SplitEnd end;
    if (!written().complete()) {
        end.what = ending_ ? endWhy_ : SplitEnd::What::Incomplete;
        end.connection = lastFailed_;
        end.last = lastFailure_;
    }
    owner_.completeSplit(end);
}

} // namespace korva
