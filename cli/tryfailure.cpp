#include "tryfailure.h"

namespace korva::cli
{

namespace
{

core::TryFailure failureOf(HRESULT result)
{
    using core::TryFailure;
    if (SUCCEEDED(result))
        return TryFailure::None;
    if (isHttpStatusResult(result))
        return TryFailure::HttpStatus;
    switch (result) {
    case INET_E_DOWNLOAD_FAILURE:
        return TryFailure::BrokenOff;
    case INET_E_CONNECTION_TIMEOUT:
        return TryFailure::TimedOut;
    case resultUndecodableBody:
        return TryFailure::UndecodableBody;
    case INET_E_CANNOT_CONNECT:
        return TryFailure::Refused;
    case INET_E_RESOURCE_NOT_FOUND:
        return TryFailure::HostUnknown;
    case INET_E_SECURITY_PROBLEM:
        return TryFailure::Certificate;
    default:
        return TryFailure::Other;
    }
}

} // namespace

core::TryOutcome tryOutcomeOf(HRESULT result)
{
    core::TryOutcome outcome;
    outcome.failure = failureOf(result);
    outcome.errnoCode = errnoOfResult(result);
    return outcome;
}

} // namespace korva::cli
