/*
 * Maps the end of a download, of a split or of a file read to one HRESULT, without keeping state.
 * splitResult hands a failure of the output file on to jobResult, so a split reports it with the
 * same code as a plain download.
 */
#include "jobresult.h"

#include "curlresult.h"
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
    // Reached for an outcome that no case above names.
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
    // A folder in the file's place counts as access denied.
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

HRESULT splitResult(const SplitEnd& end, HRESULT firstConnection, const core::JobEnd& outputFailure)
{
    using What = ConnectionEnd::What;
    switch (end.what) {
    case SplitEnd::What::Whole:
        return S_OK;
    case SplitEnd::What::Stopped:
        return E_ABORT;
    case SplitEnd::What::OutputFailed:
        // E_FAIL fills the transport argument, which jobResult reads only for the outcome
        // Transport.
        return jobResult(outputFailure, E_FAIL);
    case SplitEnd::What::Incomplete:
        break;
    }
    // A connection that ended as it should, short of its range, was cut off.
    if (end.last.what == What::Done)
        return INET_E_DOWNLOAD_FAILURE;
    // Connection 0 reports its own binding's result, but a success code must not stand for an
    // incomplete file: S_OK in firstConnection gives INET_E_DOWNLOAD_FAILURE, while E_ABORT is
    // returned as it is.
    if (end.connection == 0)
        return FAILED(firstConnection) ? firstConnection : INET_E_DOWNLOAD_FAILURE;
    switch (end.last.what) {
    case What::Ended:
        return E_ABORT;
    case What::Failed:
        return platform::resultFromNet(end.last.net);
    // Done has already returned above; Refused leaves the switch for the general download failure.
    case What::Done:
    case What::Refused:
        break;
    }
    return INET_E_DOWNLOAD_FAILURE;
}

} // namespace korva
