// What a file fetched over several connections needs from its transfer. The
// SplitTransfer and its RangeConnections see the transfer through this alone;
// the transfer (TBSCB) implements it, privately.
//
// Every call is made on the transfer's thread: from the event loop, or from
// inside a platform callback of one connection's binding. What a call may do
// to its caller is said with it; "may end the split" means that it may abort
// every connection, the caller's included, and so lead to the split's end
// (completeSplit, whose work runs from the event loop). No call destroys the
// SplitTransfer or the transfer: the transfer keeps its split until it is
// freed itself, and a connection holds the transfer while its binding runs.
#pragma once

#include "urlmon.h"
#include "urlmonservices.h"

#include <QString>

namespace korva
{

class SplitOwner
{
public:
    // ---- Lifetime: the transfer's own reference count. A connection holds
    // its transfer from its start until its binding has stopped.
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

    // ---- What a connection reads
    // The platform entry points the connections bind through.
    virtual const UrlMonServices& bindServices() const = 0;
    // The transfer's answer when a connection's binding asks for an interface
    // of its callback that the connection does not have itself: credentials
    // (IAuthenticate) and security questions (IHttpSecurity,
    // IWindowForBindingUI) are the transfer's. Answers as QueryInterface
    // (with a reference to what it hands out).
    virtual HRESULT transferInterface(REFIID riid, void** ppvObject) = 0;
    // The header block of a connection's request to address, the lines of
    // the transfer's first request: range is the Range value (an empty one
    // asks for the whole resource, without Range and If-Range), validator
    // the If-Range value. Empty once the component is gone.
    virtual QString rangeHeaderBlock(const QString& range, const QString& validator,
                                     const QString& address) const = 0;
    // The bind information of a connection's request: a GET with the
    // transfer's flags and code page. E_ABORT once the component is gone,
    // E_INVALIDARG for a null argument.
    virtual HRESULT rangeBindInfo(DWORD* grfBINDF, BINDINFO* pbindinfo) = 0;

    // ---- What a connection tells
    // Bytes of connection id, following what it delivered before; the
    // transfer writes them in place (through the split) and raises OnData
    // with a copy. Runs the cancel check, and a failed write fails the
    // transfer: may end the split. False once the connection is to end: its
    // range is written, the split is ending, the write failed or the
    // component is gone.
    virtual bool rangeData(int id, const char* data, quint64 length) = 0;
    // Connection id has handed over what one notification of its binding
    // brought: a delivery that raised data ends with OnData's chunk of 0
    // bytes. A handler that destroys the component may end the split.
    virtual void rangeDeliveryEnded(int id) = 0;
    // Connection id's binding has stopped with result (S_OK, or the failure
    // it ended with): called once for every connection that started, also
    // when its binding stopped inside its start. Calls back into the split,
    // which gives back what the connection left unwritten, records the map
    // (failOutput when it cannot) and starts others from the event loop, or,
    // with this the last one, ends.
    virtual void rangeStopped(int id, HRESULT result) = 0;
    // A connection's data came: the transfer reports the progress of every
    // connection together (OnProgress). Runs the cancel check: may end the
    // split.
    virtual void rangeProgress() = 0;

    // ---- What the split tells
    // The output failed while the split ran (its map could not be recorded:
    // the file left its path): the transfer keeps result as its result and
    // aborts its own binding, connection 0, without calling the split. The
    // split ends the other connections itself.
    virtual void failOutput(HRESULT result) = 0;
    // Every connection has stopped: the transfer ends with result (S_OK for a
    // whole file) from the event loop, never inside this call: the last
    // figures and the end of all the connections together (for a whole
    // file), then its completion and OnComplete, reading the split's figures
    // and written map on the way. Called once.
    virtual void completeSplit(HRESULT result) = 0;

protected:
    ~SplitOwner() = default;
};

} // namespace korva
