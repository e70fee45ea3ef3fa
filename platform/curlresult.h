// What a finished libcurl transfer means for the caller of a binding.
#pragma once

#include "com.h"

#include <curl/curl.h>

namespace korva::platform
{

// The binding result for a libcurl failure code (one table; anything not
// listed is a download failure).
HRESULT resultFromCurl(CURLcode code);

// True when the code is a failure of the server's certificate or host name.
bool isCertificateFailure(CURLcode code);

// The security problem number for a certificate failure, from the TLS
// library's verification result and libcurl's error text (libcurl checks the
// host name itself and says so only in its text).
DWORD certificateProblem(long verifyResult, const char* errorText);

} // namespace korva::platform
