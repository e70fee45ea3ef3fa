// The bridge that runs korvalink-get's tries on the design's component until
// the core's own driver drives its requests: core::JobDriver carried out on
// one TDownloader that the drivers running at once share, set from each try's
// settings as it starts, whose events become the listener calls of the
// transfer's driver and whose result codes become a DownloadEnd. This file pair (componentdriver.h, componentdriver.cpp)
// is the only one of cli/ that sees the component or a result code; it goes,
// whole, when core/jobdriver.cpp lands.
#pragma once

#include "bscb.h"
#include "com.h"
#include "downloadend.h"

namespace korva::cli
{

// The end a transfer that finished with result (after the last response's
// status responseCode, 0 for none) stands for: the job's end, with a
// representative libcurl code or request outcome for each result the
// component ends a transfer with. A start that failed is told as one.
core::DownloadEnd downloadEndOf(HRESULT result, DWORD responseCode, TransferOutcome outcome);

} // namespace korva::cli
