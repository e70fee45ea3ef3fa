#include "jobresult.h"

#include "lasterror.h"

#include <cerrno>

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
        return hresultFromErrno(end.code);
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

HRESULT readFailureResult(int err)
{
    switch (err) {
    case ENOENT:
        return hresultFromSystemError(ERROR_FILE_NOT_FOUND);
    case ENOTDIR:
        return hresultFromSystemError(ERROR_PATH_NOT_FOUND);
    case EACCES:
    case EPERM:
    case EISDIR:
        return hresultFromSystemError(ERROR_ACCESS_DENIED);
    case ENAMETOOLONG:
        return hresultFromSystemError(ERROR_FILENAME_EXCED_RANGE);
    case EMFILE:
    case ENFILE:
        return hresultFromSystemError(ERROR_TOO_MANY_OPEN_FILES);
    case ENOMEM:
        return E_OUTOFMEMORY;
    default:
        return hresultFromSystemError(ERROR_READ_FAULT);
    }
}

} // namespace korva
