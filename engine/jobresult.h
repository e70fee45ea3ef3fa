// The result code the window's component reports for the end of a download
// as its job says it, and for the end of a split over several connections.
#pragma once

#include "com.h"
#include "jobend.h"
#include "splitowner.h"

namespace korva
{

// transport is what the last request itself ended with (the binding's
// result), which an end of JobOutcome::Transport reports unchanged.
HRESULT jobResult(const core::JobEnd& end, HRESULT transport);

// The result a split's end stands for, as its last request's: firstConnection
// is what the transfer's own binding, connection 0, ended with, and
// outputFailure the job's end once the file failed.
HRESULT splitResult(const SplitEnd& end, HRESULT firstConnection,
                    const core::JobEnd& outputFailure);

} // namespace korva
