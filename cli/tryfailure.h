// korvalink-get's transfers end with the component's result codes; the retry
// policy below them goes by what failed. Until korvalink-get runs on core/,
// this is where one becomes the other.
#pragma once

#include "com.h"
#include "retrypolicy.h"

namespace korva::cli
{

// A try's outcome as far as its result tells: the kind of failure, with the
// system error a result carries. The caller adds what the result does not
// tell (the status of an answer, whether a body was sent...).
core::TryOutcome tryOutcomeOf(HRESULT result);

} // namespace korva::cli
