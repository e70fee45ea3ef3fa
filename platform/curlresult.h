// What a finished libcurl transfer means for the caller of a binding.
#pragma once

#include "com.h"
#include "netresult.h"

#include <curl/curl.h>

namespace korva::platform
{

// How far an HTTP transfer had come when libcurl ended it. Some libcurl codes
// mean something narrower once the request is out and the response head is
// being read.
enum class TransferStage {
    Other,       // not HTTP, nothing sent yet, or the head was whole
    ReadingHead, // the request went out; the final response head is not in
};

// The binding result for a libcurl failure code (one table; anything not
// listed is a download failure). While the head is read, "unsupported
// protocol" and "weird server reply" mean the answer is no HTTP response, and
// "out of memory" means libcurl refused a header line over its limit.
HRESULT resultFromCurl(CURLcode code, TransferStage stage = TransferStage::Other);

// The binding result for how a request ended.
HRESULT resultFromNet(const net::NetResult& result);

// The security problem number for a certificate's problem.
DWORD securityProblemCode(net::CertificateProblem problem);

} // namespace korva::platform
