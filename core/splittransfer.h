// The ranges of one file fetched over several connections of one transfer:
// which connection writes which bytes, where they go, what is recorded as
// written, and when the file is whole. The decisions (how to split, which
// half a free connection takes) are rangesplit.h's; this class keeps the
// state and carries them out.
//
// Connection 0 is the transfer's own binding, whose response started the
// split; the others are RangeConnections. A connection's range is cut short
// by lowering its end: its data past the end is dropped and the connection
// ended there, which is no failure.
#pragma once

#include "rangeconnection.h"
#include "rangemap.h"
#include "rangesplit.h"
#include "splitowner.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <map>
#include <memory>
#include <vector>

namespace korva
{

class TransferOutput;

class SplitTransfer
{
public:
    struct Settings {
        QString address;        // where the other connections ask
        int maxConnections = 1; // connections at once, the first included
        quint64 minSplitSize = defaultMinSplitSize;
        // Connection 0's request has no end, so its range may grow again.
        bool firstOpenEnded = true;
    };

    // map holds what the file has already (nothing for a new file); first
    // is what connection 0 delivers, from first.begin on. owner is the
    // transfer, whose own binding is connection 0; it outlives the split.
    SplitTransfer(SplitOwner& owner, TransferOutput& output, RangeMap map, Settings settings);
    ~SplitTransfer();
    SplitTransfer(const SplitTransfer&) = delete;
    SplitTransfer& operator=(const SplitTransfer&) = delete;

    // Connection 0 takes first; the parts in waiting (ascending, what the
    // map misses beside first) wait for connections, which start from the
    // event loop. With probe, connection 0 runs alone, and its remainder is
    // shared out once it would still take a while at connection 0's rate.
    void start(const ByteRange& first, std::vector<ByteRange> waiting, bool probe);

    enum class Delivery {
        More,      // written; the connection goes on
        RangeDone, // its range is written (what came past its end dropped): end it
        Failed,    // the write failed: the transfer fails (output's failure())
    };
    struct DeliveryResult {
        Delivery what = Delivery::More;
        quint64 written = 0; // the leading bytes of the data that were written
    };
    // Bytes of connection id, which follow what it delivered before.
    DeliveryResult deliver(int id, const char* data, quint64 length);
    // Whether connection id still has bytes to write: false once its range
    // is written, the split is ending or the connection has stopped (what
    // deliver() answered with RangeDone stays so).
    bool takesData(int id) const;
    // Connection id has stopped as end says. A range that is not written to
    // its end goes to another connection; a connection that fails keeps the
    // transfer to the connections it has. Destroys the connection.
    void connectionStopped(int id, const ConnectionEnd& end);
    // Ends every connection; the transfer ends once they have stopped, as
    // why says (Stopped or OutputFailed) unless the file is whole by then.
    void abortAll(SplitEnd::What why);

    // Bytes written in this run, and the bytes this run had to fetch.
    quint64 delivered() const
    {
        return delivered_;
    }
    quint64 toFetch() const
    {
        return toFetch_;
    }
    // The bytes the file held when the split began.
    quint64 heldAtStart() const
    {
        return heldAtStart_;
    }
    // What the file holds now: recorded parts and the running ones so far.
    RangeMap written() const;

private:
    struct Slot {
        int id = 0;
        ByteRange range;
        std::unique_ptr<RangeConnection> connection; // null for connection 0
        // It would take the whole resource too: its failure is not a refusal
        // of ranges that the next connection gets round.
        bool wholeAllowed = false;
        // Its request has no end: it may go on into the part that follows.
        bool openEnded = false;
        // It asked for the whole resource: the last way of asking for its
        // part, whose failure no other connection gets round.
        bool askedWhole = false;
        // The answers to the range before this one that ended short of it,
        // one after another.
        int shortAnswers = 0;
    };

    Slot* slotOf(int id);
    // Records what is written; false when the file has vanished, which ends
    // every connection and the transfer with that failure.
    bool recordWritten();
    // Lengthens slot's range by the waiting part that follows it, when its
    // connection can go on into it; false when it cannot.
    bool takeFollowingPart(Slot& slot);
    // Gives back the unwritten part of a range whose connection stopped,
    // after shortAnswers answers in a row that ended short of it.
    void giveBack(const ByteRange& range, int shortAnswers);
    // Starts connections for waiting parts, or for halves of running ones,
    // while there is room; ends the transfer when nothing runs any more.
    void scheduleLater();
    void schedule();
    // Starts a connection for range, asked for as its shortAnswers say.
    bool startConnection(const ByteRange& range, int shortAnswers);
    void finishIfIdle();
    // Every splitProbeMs while connection 0 runs alone: shares out its
    // remainder once that would take a while at the rate of the last span.
    void probeLater();
    void probe();

    SplitOwner& owner_;
    TransferOutput& output_;
    Settings settings_;
    // The parts recorded as written (those of stopped connections included).
    RangeMap done_;
    std::vector<Slot> running_;
    // Parts no connection has, in ascending order.
    std::vector<ByteRange> waiting_;
    // For waiting parts (by their begin) whose answers ended short of them:
    // how many did in a row.
    std::map<quint64, int> shortAnswers_;
    // A part came without the file's validator: the server's parts do not
    // prove their version, so none is asked for any more (one connection,
    // taking the whole resource from where it is needed).
    bool unproven_ = false;
    int nextId_ = 1;
    quint64 delivered_ = 0;
    quint64 toFetch_ = 0;
    quint64 heldAtStart_ = 0;
    // Written since the map was last recorded.
    quint64 unrecorded_ = 0;
    // Connections that failed since a byte last arrived, not counting those
    // that only found ranges refused (the next ones take the whole resource).
    int failuresInARow_ = 0;
    // A connection failed: later ones also take the whole resource, read
    // from their range on (a server that ignores ranges).
    bool hadFailure_ = false;
    // The connection that failed last, and how it stopped.
    int lastFailed_ = 0;
    ConnectionEnd lastFailure_{ConnectionEnd::What::Refused, {}};
    // Ending: no connection is started; the transfer ends as endWhy_ says.
    bool ending_ = false;
    SplitEnd::What endWhy_ = SplitEnd::What::Stopped;
    bool finished_ = false;
    // Connection 0 runs alone to see how fast the file comes.
    bool probing_ = false;
    QElapsedTimer probeTime_;
    quint64 probeDelivered_ = 0; // delivered_ when the span began
    // More than one connection has worked on the file: what is written is
    // recorded as it goes (a file one connection fetched is not worth it).
    bool splitStarted_ = false;
    bool scheduled_ = false;
    // Lets a queued scheduling pass know the split still exists.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace korva
