// The answers to header queries on a response, as IWinInetHttpInfo::QueryInfo
// gives them.
#pragma once

#include "com.h"
#include "responseheaders.h"

namespace korva::platform
{

// S_OK with the value stored (text with a zero, or a 4- or 8-byte number),
// S_FALSE when the header is absent, E_INVALIDARG when the buffer is missing
// or too small or the value is not a number where one was asked for.
HRESULT queryHeader(const ResponseHeaders& headers, DWORD option, void* buffer, DWORD* bufferSize);

} // namespace korva::platform
