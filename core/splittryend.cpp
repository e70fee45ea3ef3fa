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
    // Ended by the split or its owner after its answer came, as a stop ends
    // a request.
    const net::NetResult aborted =
        net::NetResult::of(net::NetOutcome::CurlFailure, CURLE_ABORTED_BY_CALLBACK);
    // A connection that ended as it should, short of its range, was cut off.
    if (end.last.what == What::Done) {
        out.job = incomplete;
        return out;
    }
    if (end.connection == 0) {
        const net::NetResult first = end.last.what == What::Ended ? aborted : firstConnection;
        if (first.ok())
            out.job = incomplete;
        else
            out.net = first;
        return out;
    }
    switch (end.last.what) {
    case What::Ended:
        out.net = aborted;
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
