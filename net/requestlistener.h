// What a Request tells its owner. Every call is made after libcurl has
// returned, never from inside one of its calls; a request made to allow
// nesting makes them from a job of the driver's queue, so a listener may run
// a nested event loop and the other requests of the thread go on meanwhile.
// Any call may close or destroy the request, or its owner: the request then
// makes no further call and touches nothing of itself.
#pragma once

#include "netresult.h"

#include <cstdint>

namespace korva::net
{

class Request;

class RequestListener
{
public:
    // The connection is made and the request goes out on it (once for each
    // time it is sent).
    virtual void requestConnected(Request& request) = 0;
    // The head of a final response is in (request.headers()); a challenge
    // libcurl answers on the same handle, or a 1xx, is not one.
    virtual void requestHead(Request& request) = 0;
    // The body queue holds fresh bytes more than when last told.
    virtual void requestBody(Request& request, std::uint64_t fresh) = 0;
    // The transfer is over and every byte of its body is in the queue (or the
    // body failed): nothing more comes until the request is sent again.
    virtual void requestEnded(Request& request, const NetResult& result) = 0;

protected:
    ~RequestListener() = default;
};

} // namespace korva::net
