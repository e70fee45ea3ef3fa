// korvalink-get's exit status: wget's numbers, from how each transfer ended.
#pragma once

#include "downloadend.h"

namespace korva::cli
{

enum class ExitStatus : int {
    Success = 0,
    Generic = 1,               // a failure with no number of its own
    BadOptions = 2,            // the command line does not parse
    FileError = 3,             // a file could not be read or written
    NetworkFailure = 4,        // the connection failed or broke off
    CertificateFailure = 5,    // the server's certificate was not accepted
    AuthenticationFailure = 6, // the credentials were refused or missing
    ServerError = 8,           // the server answered with an error
    Interrupted = 130,         // SIGINT or SIGTERM ended the run
};

// The number the process exits with.
constexpr int exitCode(ExitStatus status)
{
    return static_cast<int>(status);
}

// The status for one try that ended so. toPlainHttp: its last answer
// redirected from https to plain http (see endKind).
ExitStatus exitStatusFor(const core::DownloadEnd& end, bool toPlainHttp = false);

// The status of several transfers: 0 and 1 give way to any other status, and
// among the others the lower number wins (as wget does).
ExitStatus moreSerious(ExitStatus a, ExitStatus b);

} // namespace korva::cli
