// What the retry policy learns of a try from how it ended.
#pragma once

#include "downloadend.h"
#include "retrypolicy.h"

namespace korva::cli
{

// A try's outcome as far as its end tells: the kind of failure, with the
// system error of a file that failed. The caller adds what the end does not
// tell (the status of an answer, whether a body was sent...).
core::TryOutcome tryOutcomeOf(const core::DownloadEnd& end);

} // namespace korva::cli
