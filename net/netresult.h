// How a request ended, in its own terms: what the owner's layer makes of it
// (a result code, a message) is its own table.
#pragma once

#include <QByteArray>
#include <curl/curl.h>

namespace korva::net
{

enum class NetOutcome {
    Done,            // the transfer ended as it should
    CurlFailure,     // libcurl ended it with code (with its text)
    HeaderTooLarge,  // the response head passed the request's limit
    UndecodableBody, // the body is not a stream of its Content-Encoding, or
                     // its framing shows it whole while the stream did not end
};

struct NetResult {
    NetOutcome outcome = NetOutcome::Done;
    CURLcode code = CURLE_OK;
    // For a CurlFailure of an HTTP request: the request had gone out and the
    // final response head had not come (some codes mean something narrower
    // then).
    bool readingHead = false;
    // libcurl's words on the failure; empty when it gave none.
    QByteArray errorText;

    static NetResult of(NetOutcome outcome, CURLcode code = CURLE_OK)
    {
        NetResult result;
        result.outcome = outcome;
        result.code = code;
        return result;
    }
    bool ok() const
    {
        return outcome == NetOutcome::Done;
    }
};

} // namespace korva::net
