#include "exitstatus.h"

#include "urlmon.h"

namespace korva::cli
{

namespace
{

bool isCertificateProblem(HRESULT result)
{
    return result == 12037 || result == 12038 || result == 12045 || result == 12055 ||
           result == 12057 || result == 12170 || result == INET_E_SECURITY_PROBLEM;
}

bool isNetworkFailure(HRESULT result)
{
    switch (result) {
    case INET_E_RESOURCE_NOT_FOUND:
    case INET_E_CANNOT_CONNECT:
    case INET_E_CONNECTION_TIMEOUT:
    case INET_E_DOWNLOAD_FAILURE:
    case INET_E_REDIRECT_FAILED:
    case INET_E_NO_SESSION:
    case INET_E_DATA_NOT_AVAILABLE:
    case 12040:
        return true;
    default:
        return false;
    }
}

bool isFileError(HRESULT result)
{
    return isErrnoResult(result) || result == STG_E_MEDIUMFULL || result == STG_E_WRITEFAULT ||
           result == STG_E_ACCESSDENIED || result == E_FAIL;
}

int rank(ExitStatus s)
{
    // 0 and 1 rank below every specific failure.
    if (s == exitSuccess)
        return 1000;
    if (s == exitGeneric)
        return 999;
    return s;
}

} // namespace

ExitStatus exitStatusFor(HRESULT result, DWORD responseCode)
{
    if (result == S_OK)
        return exitSuccess;
    if (responseCode == 401 || responseCode == 407 || result == INET_E_AUTHENTICATION_REQUIRED)
        return exitAuthenticationFailure;
    // wget counts a redirect loop as the server's error too.
    if (responseCode >= 400 || isHttpStatusResult(result) || result == resultTooManyRedirects)
        return exitServerError;
    if (isCertificateProblem(result))
        return exitCertificateFailure;
    if (isNetworkFailure(result))
        return exitNetworkFailure;
    if (isFileError(result))
        return exitFileError;
    return exitGeneric;
}

ExitStatus moreSerious(ExitStatus a, ExitStatus b)
{
    if (a == exitInterrupted || b == exitInterrupted)
        return exitInterrupted;
    return rank(a) <= rank(b) ? a : b;
}

} // namespace korva::cli
