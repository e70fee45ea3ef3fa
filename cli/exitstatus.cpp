#include "exitstatus.h"

#include "lasterror.h"
#include "urlmon.h"

namespace korva::cli
{

namespace
{

bool isNetworkFailure(HRESULT result)
{
    switch (result) {
    case INET_E_RESOURCE_NOT_FOUND:
    case INET_E_CANNOT_CONNECT:
    case INET_E_CONNECTION_TIMEOUT:
    case INET_E_DOWNLOAD_FAILURE:
    case resultUndecodableBody:
    case INET_E_NO_SESSION:
    case INET_E_DATA_NOT_AVAILABLE:
    case resultTlsFailed:
        return true;
    default:
        // A redirect from https to http that was not accepted.
        return static_cast<DWORD>(result) == ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR;
    }
}

// A file of ours that could not be read (a request body from --post-file)
// comes back as the system error number the read failed with.
bool isFileReadError(HRESULT result)
{
    for (DWORD error : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_TOO_MANY_OPEN_FILES,
                        ERROR_ACCESS_DENIED, ERROR_READ_FAULT, ERROR_FILENAME_EXCED_RANGE})
        if (result == hresultFromSystemError(error))
            return true;
    return false;
}

bool isFileError(HRESULT result)
{
    return isErrnoResult(result) || isFileReadError(result) || result == STG_E_MEDIUMFULL ||
           result == STG_E_WRITEFAULT || result == STG_E_ACCESSDENIED || result == E_FAIL ||
           result == resultFileVanished;
}

int rank(ExitStatus s)
{
    // 0 and 1 rank below every specific failure.
    if (s == ExitStatus::Success)
        return 1000;
    if (s == ExitStatus::Generic)
        return 999;
    return exitCode(s);
}

} // namespace

bool isCertificateProblem(HRESULT result)
{
    switch (static_cast<DWORD>(result)) {
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
    case ERROR_INTERNET_INVALID_CA:
    case ERROR_INTERNET_SEC_CERT_ERRORS:
    case ERROR_INTERNET_SEC_CERT_REV_FAILED:
    case ERROR_INTERNET_SEC_CERT_REVOKED:
        return true;
    default:
        return false;
    }
}

ExitStatus exitStatusFor(HRESULT result, DWORD responseCode)
{
    if (result == S_OK)
        return ExitStatus::Success;
    // A proxy's 407 is the server's error to wget, as any other answer.
    if (responseCode == 407)
        return ExitStatus::ServerError;
    if (responseCode == 401 || result == INET_E_AUTHENTICATION_REQUIRED)
        return ExitStatus::AuthenticationFailure;
    // wget counts a redirect loop as the server's error too.
    if (responseCode >= 400 || isHttpStatusResult(result) || result == resultTooManyRedirects ||
        result == resultServerRefused || result == resultFolderRefused ||
        result == resultRestRefused || result == INET_E_OBJECT_NOT_FOUND)
        return ExitStatus::ServerError;
    if (isCertificateProblem(result) || result == INET_E_SECURITY_PROBLEM)
        return ExitStatus::CertificateFailure;
    if (isNetworkFailure(result))
        return ExitStatus::NetworkFailure;
    if (isFileError(result))
        return ExitStatus::FileError;
    return ExitStatus::Generic;
}

ExitStatus moreSerious(ExitStatus a, ExitStatus b)
{
    if (a == ExitStatus::Interrupted || b == ExitStatus::Interrupted)
        return ExitStatus::Interrupted;
    return rank(a) <= rank(b) ? a : b;
}

} // namespace korva::cli
