// How a try whose file came over several connections ends: the end of all of
// them as the end of one request, which the job then finishes the try with.
// A pure decision, beside the window's table of result codes for the same
// ends.
#pragma once

#include "jobend.h"
#include "netresult.h"
#include "splitowner.h"

namespace korva::core
{

struct SplitTryEnd {
    // Every byte came: the job finishes the file, as after a request that
    // ended as it should.
    bool whole = false;
    // Otherwise, the end that stands: a request's (Transport, with net), or
    // the job's own when no request's end tells what went wrong. A file that
    // failed is the job's failure whatever this says.
    JobEnd job{JobOutcome::Transport};
    net::NetResult net;
    // The owner ended the connections (a stop).
    bool stopped = false;
};

// firstConnection is how connection 0's request, the try's own, ended.
SplitTryEnd splitTryEnd(const SplitEnd& end, const net::NetResult& firstConnection);

} // namespace korva::core
