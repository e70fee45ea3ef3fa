// The result codes the window's component reports for the end of a download
// as its job says it, for the end of a split over several connections, and
// for a request body file that cannot be read.
#pragma once

#include "com.h"
#include "jobend.h"
#include "splitowner.h"

namespace korva
{

// transport is what the last request itself ended with (the binding's
// result), which an end of JobOutcome::Transport reports unchanged.
HRESULT jobResult(const core::JobEnd& end, HRESULT transport);

// The result code of a file that cannot be opened or read, with the system
// error number err: the system error wrapped in a result code (a missing file,
// a missing folder, access denied, a name too long), E_OUTOFMEMORY, or the
// read fault of the system for anything else.
HRESULT readFailureResult(int err);
// The result a split's end stands for, as its last request's: firstConnection
// is what the transfer's own binding, connection 0, ended with, and
// outputFailure the job's end once the file failed.
HRESULT splitResult(const SplitEnd& end, HRESULT firstConnection,
                    const core::JobEnd& outputFailure);

} // namespace korva
