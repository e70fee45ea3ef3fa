#include "jobresult.h"

#include "outputfile.h"

namespace korva
{

HRESULT jobResult(const core::JobEnd& end, HRESULT transport)
{
    using core::JobOutcome;
    switch (end.outcome) {
    case JobOutcome::Stored:
    case JobOutcome::NothingToDo:
        return S_OK;
    case JobOutcome::Transport:
        return transport;
    case JobOutcome::TimedOut:
        return INET_E_CONNECTION_TIMEOUT;
    case JobOutcome::HttpStatus:
        return hresultFromHttpStatus(end.code);
    case JobOutcome::FileFailed:
        return writeFailureResult(end.code);
    case JobOutcome::FileVanished:
        return resultFileVanished;
    case JobOutcome::Incomplete:
        return INET_E_DOWNLOAD_FAILURE;
    case JobOutcome::Unplanned:
        return E_FAIL;
    case JobOutcome::OutOfMemory:
        return E_OUTOFMEMORY;
    }
    return E_FAIL;
}

} // namespace korva
