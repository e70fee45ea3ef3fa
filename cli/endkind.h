// What kind of end a try of korvalink-get had, as its messages, exit statuses,
// retries and FTP fall-backs tell ends apart: one decision on how a download
// ended (the job's end, the request's, a start that failed), which each of
// them reads. Pure functions.
#pragma once

#include "downloadend.h"

namespace korva::cli
{

enum class EndKind {
    Success,
    HostUnknown,       // the host's name did not resolve
    Refused,           // the connection could not be made
    TimedOut,          // connecting or receiving took longer than allowed
    BrokenOff,         // the connection broke, or the transfer failed on its way
    NotFound,          // the server has no such file (FTP, file:)
    LoginDenied,       // the server refused the credentials
    UnknownScheme,     // the address's scheme is not one fetched
    InvalidUrl,        // libcurl refused the address
    OutOfMemory,       // no memory for the transfer
    ServerRefused,     // an FTP server refused a command the transfer needs
    FolderRefused,     // an FTP server refused to enter a folder of the address
    RestRefused,       // the server cannot start where it was asked
    HttpStatus,        // an answer with a failure status (endStatus)
    KeyOrAuthorities,  // the pinned key differs, or the authorities cannot be read
    CrlUnreadable,     // the revocation list cannot be read
    TlsFailed,         // no TLS connection could be set up
    MalformedResponse, // what came back is no HTTP response
    HeaderTooLarge,    // the response head passed the limit
    UndecodableBody,   // the body does not decode
    RedirectFailed,    // a redirect to an address that is not followed
    PlainHttpRefused,  // a redirect from https to plain http, not followed
    TooManyRedirects,  // more redirects than allowed
    Certificate,       // the server's certificate failed a check (certificateProblem)
    FileFailed,        // the file could not be opened or written (endErrno)
    FileVanished,      // the file left its path while it was written
    Unplanned,         // the data could not go where the plan said
    Stopped,           // the try was stopped
    Unparsable,        // the address does not parse: no request went out
    BodyUnreadable,    // the request's body file cannot be read (endErrno)
};

// The kind of end. toPlainHttp: the last answer redirected from https to plain
// http (a redirect that failed is then that one refused).
EndKind endKind(const core::DownloadEnd& end, bool toPlainHttp = false);

// The status of the failure answer the end stands for, else the last
// response's status (0 when none came).
int endStatus(const core::DownloadEnd& end);

// The errno value behind a file failure or an unreadable body file; 0 for
// other ends.
int endErrno(const core::DownloadEnd& end);

// Whether the Location of an answer to url leads from https to plain http.
bool isPlainHttpRedirect(const QString& url, const QString& location);

} // namespace korva::cli
