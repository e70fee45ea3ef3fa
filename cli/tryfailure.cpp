/*
 * Translates how a download ended into the failure kind the retry policy works with, and adds the
 * errno only when no start failure is recorded.
 */
#include "tryfailure.h"

#include "endkind.h"

namespace korva::cli
{

namespace
{

core::TryFailure failureOf(EndKind kind)
{
    using core::TryFailure;
    switch (kind) {
    case EndKind::Success:
        return TryFailure::None;
    case EndKind::HttpStatus:
        return TryFailure::HttpStatus;
    case EndKind::BrokenOff:
        return TryFailure::BrokenOff;
    case EndKind::TimedOut:
        return TryFailure::TimedOut;
    case EndKind::UndecodableBody:
        return TryFailure::UndecodableBody;
    case EndKind::Refused:
        return TryFailure::Refused;
    case EndKind::HostUnknown:
        return TryFailure::HostUnknown;
    case EndKind::KeyOrAuthorities:
        return TryFailure::Certificate;
    // An EndKind added later falls in here silently, so one that the retry policy must tell apart
    // needs a case of its own.
    default:
        return TryFailure::Other;
    }
}

} // namespace

core::TryOutcome tryOutcomeOf(const core::DownloadEnd& end)
{
    core::TryOutcome outcome;
    outcome.failure = failureOf(endKind(end));
    // Only a file of ours that failed is told by its errno.
    if (end.startFailure == core::StartFailure::None)
        outcome.errnoCode = endErrno(end);
    return outcome;
}

} // namespace korva::cli
