// The result code the window's component reports for the end of a download
// as its job says it.
#pragma once

#include "com.h"
#include "jobend.h"

namespace korva
{

// transport is what the last request itself ended with (the binding's
// result), which an end of JobOutcome::Transport reports unchanged.
HRESULT jobResult(const core::JobEnd& end, HRESULT transport);

} // namespace korva
