#include "splittryend.h"

namespace korva::core
{

SplitTryEnd splitTryEnd(const SplitEnd& end, const net::NetResult& firstConnection)
{
    using What = ConnectionEnd::What;
    SplitTryEnd out;
    switch (end.what) {
    case SplitEnd::What::Whole:
        out.whole = true;
        return out;
    case SplitEnd::What::Stopped:
        out.stopped = true;
        return out;
    case SplitEnd::What::OutputFailed:
        return out;
    case SplitEnd::What::Incomplete:
        break;
    }
    const JobEnd incomplete{JobOutcome::Incomplete};
    // A connection that ended as it should, short of its range, was cut off.
    if (end.last.what == What::Done) {
        out.job = incomplete;
        return out;
    }
    if (end.connection == 0) {
        if (firstConnection.ok())
            out.job = incomplete;
        else
            out.net = firstConnection;
        return out;
    }
    switch (end.last.what) {
    case What::Ended:
        // Ended by the split after its answer came, as a stop ends a request.
        out.net = net::NetResult::of(net::NetOutcome::CurlFailure, CURLE_ABORTED_BY_CALLBACK);
        return out;
    case What::Failed:
        out.net = end.last.net;
        return out;
    case What::Done:
    case What::Refused:
        break;
    }
    out.job = incomplete;
    return out;
}

} // namespace korva::core
