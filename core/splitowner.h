// What a file fetched over several connections needs from whoever drives the
// download: the requests of the other connections, the answers to their
// questions, and what they and the split tell. The SplitTransfer and its
// RangeConnections see their owner through this alone; the window's transfer
// (TBSCB) implements it, privately.
//
// Every call is made on the owner's thread, from the event loop: never from
// inside a libcurl call. What a call may do to its caller is said with it;
// "may end the split" means that it may abort every connection, the caller's
// included, and so lead to the split's end (completeSplit). No call destroys
// the SplitTransfer or its owner: the owner keeps its split until it goes
// itself, and a connection holds its owner while it runs.
#pragma once

#include "certificateproblem.h"
#include "netresult.h"
#include "requestlistener.h"
#include "requestspec.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace korva
{

// How one connection of a split stopped.
struct ConnectionEnd {
    enum class What : quint8 {
        Done,    // its request ended as it should (its range may be short)
        Ended,   // the split or its owner ended it after its answer was taken
        Refused, // no answer it could take: none came, or not the part asked for
        Failed,  // its request failed after its answer was taken (net: how)
    };
    What what = What::Done;
    net::NetResult net;
};

// How a split ended.
struct SplitEnd {
    enum class What : quint8 {
        Whole,        // every byte of the file is written
        Stopped,      // its owner ended it (a stop, the owner gone)
        OutputFailed, // the file failed: the job keeps the failure as its end
        Incomplete,   // its connections gave up with parts missing
    };
    What what = What::Whole;
    // For Incomplete: the connection that failed last and how it stopped
    // (Refused when none failed, but none could go on).
    int connection = 0;
    ConnectionEnd last{ConnectionEnd::What::Refused, {}};
};

class SplitOwner
{
public:
    // ---- Lifetime: a connection holds its owner once, from its creation
    // until it has stopped (or its driver went away), and then lets go. An
    // owner whose split goes with it may ignore both.
    virtual void holdOwner() = 0;
    virtual void releaseOwner() = 0;

    // ---- What a connection reads
    // What a connection's request goes by: to address (the transfer's, as
    // given to the split), or to redirected, where a redirect led it; range is
    // the Range value (an empty one asks for the whole resource, without Range
    // and If-Range), validator the If-Range value. The header lines are those
    // of the transfer's first request, its Authorization and Cookie lines only
    // to the given origin; the network settings and the TLS checks skipped
    // are the transfer's. None once the owner is gone or the address does not
    // parse; the credentials are left to the connection.
    virtual std::optional<net::RequestSpec> rangeRequestSpec(const QString& address,
                                                             const QString& range,
                                                             const QString& validator,
                                                             const QByteArray& redirected) = 0;
    // The user's credentials for a connection's request to address (where
    // the challenged request went, after its redirects), asked as the
    // transfer's own request asks them (its own credentials go only to the
    // given origin): user or password stays empty for none. False when the
    // owner gave no answer at all (none is completed then). May end the
    // split.
    virtual bool rangeCredentials(const QByteArray& address, QByteArray& user,
                                  QByteArray& password) = 0;
    // Whether a connection may go on past problem with the peer's
    // certificate: the transfer's answer to its own security question. May
    // end the split.
    virtual bool rangeCertificate(net::CertificateProblem problem) = 0;
    // Whether a connection follows redirect (from https to plain http only as
    // the transfer's security question allows). May end the split.
    virtual bool rangeRedirect(const net::Redirect& redirect) = 0;

    // ---- What a connection tells
    // Bytes of connection id, following what it delivered before; the owner
    // writes them in place (through the split) and raises OnData with a copy.
    // Runs the cancel check, and a failed write fails the transfer: may end
    // the split. False once the connection is to end: its range is written,
    // the split is ending, the write failed or the component is gone.
    virtual bool rangeData(int id, const char* data, quint64 length) = 0;
    // Connection id has handed over what one delivery of its request brought:
    // a delivery that raised data ends with OnData's chunk of 0 bytes. A
    // handler that destroys the component may end the split.
    virtual void rangeDeliveryEnded(int id) = 0;
    // Connection id has stopped: called once for every connection that was
    // started, never inside its start, and it may destroy the connection.
    // Calls back into the split, which gives back what the connection left
    // unwritten, records the map (failOutput when it cannot) and starts
    // others from the event loop, or, with this the last one, ends.
    virtual void rangeStopped(int id, const ConnectionEnd& end) = 0;
    // A connection's data came: the owner reports the progress of every
    // connection together (OnProgress). Runs the cancel check: may end the
    // split.
    virtual void rangeProgress() = 0;

    // ---- What the split tells
    // The output failed while the split ran (its map could not be recorded:
    // the file left its path): the owner keeps the output's failure as its
    // end and ends its own connection 0, without calling the split. The split
    // ends the other connections itself.
    virtual void failOutput() = 0;
    // Every connection has stopped: the owner ends with end from the event
    // loop, never inside this call: the last figures and the end of all the
    // connections together (for a whole file), then its completion and
    // OnComplete, reading the split's figures and written map on the way.
    // Called once.
    virtual void completeSplit(const SplitEnd& end) = 0;

protected:
    ~SplitOwner() = default;
};

} // namespace korva
