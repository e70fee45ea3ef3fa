// korvalink-get's exit status: wget's numbers, from how each transfer ended.
#pragma once

#include "com.h"

namespace korva::cli
{

enum ExitStatus : int {
    exitSuccess = 0,
    exitGeneric = 1,
    exitBadOptions = 2,
    exitFileError = 3,
    exitNetworkFailure = 4,
    exitCertificateFailure = 5,
    exitAuthenticationFailure = 6,
    exitServerError = 8,
    exitInterrupted = 130,
};

// The status for one transfer that ended with result after the last HTTP
// response code responseCode (0 when none came).
ExitStatus exitStatusFor(HRESULT result, DWORD responseCode);

// The status of several transfers: 0 and 1 give way to any other status, and
// among the others the lower number wins (as wget does).
ExitStatus moreSerious(ExitStatus a, ExitStatus b);

} // namespace korva::cli
