/*
 * Judges a finished try in two steps, first whether its failure can pass and then whether tries
 * are left, and works out the pause before the next one. Everything follows from the arguments; no
 * state is kept between tries.
 */
#include "retrypolicy.h"

#include <algorithm>

namespace korva::core
{

bool isPassingFailure(const TryOutcome& outcome, const RetrySettings& settings)
{
    if ((outcome.answered && outcome.sentBody) || outcome.unrepeatable)
        return false;
    // A failure status is settled by the list alone, before the kind of failure is looked at.
    if (outcome.httpStatus >= 400)
        return settings.retryStatuses.contains(outcome.httpStatus);
    switch (outcome.failure) {
    case TryFailure::BrokenOff:
    case TryFailure::TimedOut:
    // A body that does not decode may have been spoilt on its way, as wget
    // tries it again.
    case TryFailure::UndecodableBody:
        return true;
    case TryFailure::Refused:
        return settings.retryConnectionRefused;
    case TryFailure::None:
    case TryFailure::HostUnknown:
    case TryFailure::Certificate:
    case TryFailure::HttpStatus:
    case TryFailure::Other:
        return false;
    }
    return false;
}

bool shouldRetry(const TryOutcome& outcome, int tryNumber, const RetrySettings& settings)
{
    // With tries at 20, try 20 is the last; 0 skips the limit.
    if (settings.tries > 0 && tryNumber >= settings.tries)
        return false;
    return isPassingFailure(outcome, settings);
}

TryVerdict verdictFor(const TryOutcome& outcome, int tryNumber, const RetrySettings& settings)
{
    // Asked first, so that a refusal from shouldRetry below can only mean the tries are used up.
    if (!isPassingFailure(outcome, settings))
        return TryVerdict::Final;
    return shouldRetry(outcome, tryNumber, settings) ? TryVerdict::Retry : TryVerdict::GiveUp;
}

double waitBefore(int tryNumber, bool firstRetrieval, const RetrySettings& settings, double random)
{
    if (firstRetrieval)
        return 0;
    // Grows by a second per try: 1 before try 2, 2 before try 3, up to waitRetry. The first try of
    // a later address falls through to the ordinary wait.
    if (settings.waitRetry > 0 && tryNumber > 1)
        return std::min(double(tryNumber - 1), settings.waitRetry);
    // A wait of 4 with random 0.25 gives 3 seconds.
    if (settings.randomWait)
        return settings.wait * (0.5 + std::clamp(random, 0.0, 1.0));
    return settings.wait;
}

} // namespace korva::core
