// How a request ended, in its own terms: what the owner's layer makes of it
// (a result code, a message) is its own table.
#pragma once

#include "certificateproblem.h"

#include <QByteArray>
#include <curl/curl.h>

namespace korva::net
{

enum class NetOutcome {
    Done,               // the transfer ended as it should
    CurlFailure,        // libcurl ended it with code (with its text)
    HeaderTooLarge,     // the response head passed the request's limit
    UndecodableBody,    // the body is not a stream of its Content-Encoding, or
                        // its framing shows it whole while the stream did not end
    RedirectFailed,     // a redirect to an address that does not parse or whose
                        // scheme the request may not follow
    TooManyRedirects,   // more redirects than the settings allow
    CertificateRefused, // the peer's certificate failed a check (certificate)
                        // the request may not skip, or its listener refused
    NoHandle,           // libcurl had no handle for the request, or its
                        // driver refused it
};

struct NetResult {
    NetOutcome outcome = NetOutcome::Done;
    CURLcode code = CURLE_OK;
    // For a CurlFailure of an HTTP request: the request had gone out and the
    // final response head had not come (some codes mean something narrower
    // then).
    bool readingHead = false;
    // For CertificateRefused: what is wrong with the certificate.
    CertificateProblem certificate = CertificateProblem::Other;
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
