/*
 * Reduces the layered result of a download to one EndKind, with a status and an errno value to go
 * with it. endKind asks the layers in order: a failed start decides first, then the job's outcome,
 * and the request's result counts only when the job's outcome is Transport. libcurl codes are
 * looked up in tables, with a separate one for failures while the response head is being read.
 * endStatus and endErrno follow the same precedence, so their values fit the kind reported.
 * Nothing is stored between calls.
 */
#include "endkind.h"

#include <QUrl>
#include <cerrno>

namespace korva::cli
{

namespace
{

// One row of a lookup table. Tables are searched from the top and the first match wins, so a code
// should appear once in each.
struct CurlKind {
    CURLcode code;
    EndKind kind;
};

// libcurl's codes as the kinds they stand for; any other is a transfer that
// failed on its way.
constexpr CurlKind curlKinds[] = {
    {CURLE_OK, EndKind::Success},
    {CURLE_COULDNT_RESOLVE_HOST, EndKind::HostUnknown},
    {CURLE_COULDNT_RESOLVE_PROXY, EndKind::HostUnknown},
    {CURLE_COULDNT_CONNECT, EndKind::Refused},
    {CURLE_OPERATION_TIMEDOUT, EndKind::TimedOut},
    {CURLE_FILE_COULDNT_READ_FILE, EndKind::NotFound},
    {CURLE_REMOTE_FILE_NOT_FOUND, EndKind::NotFound},
    {CURLE_FTP_COULDNT_RETR_FILE, EndKind::NotFound},
    {CURLE_LOGIN_DENIED, EndKind::LoginDenied},
    {CURLE_UNSUPPORTED_PROTOCOL, EndKind::UnknownScheme},
    {CURLE_URL_MALFORMAT, EndKind::InvalidUrl},
    {CURLE_OUT_OF_MEMORY, EndKind::OutOfMemory},
    {CURLE_FTP_WEIRD_PASV_REPLY, EndKind::ServerRefused},
    {CURLE_FTP_WEIRD_227_FORMAT, EndKind::ServerRefused},
    {CURLE_FTP_CANT_GET_HOST, EndKind::ServerRefused},
    {CURLE_FTP_COULDNT_SET_TYPE, EndKind::ServerRefused},
    {CURLE_FTP_PORT_FAILED, EndKind::ServerRefused},
    {CURLE_FTP_ACCEPT_FAILED, EndKind::ServerRefused},
    {CURLE_QUOTE_ERROR, EndKind::ServerRefused},
    {CURLE_REMOTE_ACCESS_DENIED, EndKind::FolderRefused},
    // FTP's REST past the end of the file: what HTTP says with 416.
    {CURLE_BAD_DOWNLOAD_RESUME, EndKind::HttpStatus},
    {CURLE_FTP_COULDNT_USE_REST, EndKind::RestRefused},
    {CURLE_SSL_PINNEDPUBKEYNOTMATCH, EndKind::KeyOrAuthorities},
    {CURLE_SSL_CACERT_BADFILE, EndKind::KeyOrAuthorities},
    {CURLE_SSL_CRL_BADFILE, EndKind::CrlUnreadable},
    {CURLE_SSL_CONNECT_ERROR, EndKind::TlsFailed},
    {CURLE_SSL_CIPHER, EndKind::TlsFailed},
    {CURLE_SSL_CERTPROBLEM, EndKind::TlsFailed},
    // Our own stop of a transfer.
    {CURLE_ABORTED_BY_CALLBACK, EndKind::Stopped},
};

// While the response head is read: an answer without an "HTTP/" status line
// or with one that does not parse, and a header line over libcurl's limit.
constexpr CurlKind readingHeadKinds[] = {
    {CURLE_UNSUPPORTED_PROTOCOL, EndKind::MalformedResponse},
    {CURLE_WEIRD_SERVER_REPLY, EndKind::MalformedResponse},
    {CURLE_OUT_OF_MEMORY, EndKind::HeaderTooLarge},
};

// The same code can mean different things by phase: CURLE_OUT_OF_MEMORY is HeaderTooLarge while
// the head is read and OutOfMemory otherwise. The head table therefore has to be searched first.
EndKind curlKind(const net::NetResult& net)
{
    if (net.readingHead)
        for (const CurlKind& k : readingHeadKinds)
            if (k.code == net.code)
                return k.kind;
    // Codes the head table does not list are still looked up here, so a timeout while reading the
    // head stays TimedOut.
    for (const CurlKind& k : curlKinds)
        if (k.code == net.code)
            return k.kind;
    // Reached by codes in neither table, such as CURLE_RECV_ERROR or CURLE_PARTIAL_FILE.
    return EndKind::BrokenOff;
}

// toPlainHttp matters only for RedirectFailed; with any other outcome it is ignored. The switch
// has no default label, so a compiler that warns about unhandled enumerators can point out a new
// outcome.
EndKind netKind(const net::NetResult& net, bool toPlainHttp)
{
    using net::NetOutcome;
    switch (net.outcome) {
    case NetOutcome::Done:
        return EndKind::Success;
    case NetOutcome::CurlFailure:
        return curlKind(net);
    case NetOutcome::HeaderTooLarge:
        return EndKind::HeaderTooLarge;
    case NetOutcome::UndecodableBody:
        return EndKind::UndecodableBody;
    case NetOutcome::RedirectFailed:
        return toPlainHttp ? EndKind::PlainHttpRefused : EndKind::RedirectFailed;
    case NetOutcome::TooManyRedirects:
        return EndKind::TooManyRedirects;
    case NetOutcome::CertificateRefused:
        return EndKind::Certificate;
    case NetOutcome::NoHandle:
        return EndKind::OutOfMemory;
    }
    return EndKind::BrokenOff;
}

// Judges the job without looking at the request. Transport maps to Success here, so the caller
// must send that outcome to netKind first, as endKind does; otherwise a failed transfer would pass
// for a success.
EndKind jobKind(const core::JobEnd& job)
{
    using core::JobOutcome;
    switch (job.outcome) {
    case JobOutcome::Stored:
    case JobOutcome::NothingToDo:
    case JobOutcome::Transport:
        return EndKind::Success;
    case JobOutcome::TimedOut:
        return EndKind::TimedOut;
    case JobOutcome::HttpStatus:
        return EndKind::HttpStatus;
    case JobOutcome::FileFailed:
        return EndKind::FileFailed;
    case JobOutcome::FileVanished:
        return EndKind::FileVanished;
    // A body that ended short is treated as a broken connection, the same kind netKind gives for
    // unlisted libcurl codes.
    case JobOutcome::Incomplete:
        return EndKind::BrokenOff;
    case JobOutcome::Unplanned:
        return EndKind::Unplanned;
    case JobOutcome::OutOfMemory:
        return EndKind::OutOfMemory;
    }
    return EndKind::Unplanned;
}

} // namespace

EndKind endKind(const core::DownloadEnd& end, bool toPlainHttp)
{
    // After a failed start neither the job nor the request is consulted, so their fields need not
    // mean anything then.
    switch (end.startFailure) {
    case core::StartFailure::None:
        break;
    case core::StartFailure::Unparsable:
        return EndKind::Unparsable;
    case core::StartFailure::BodyUnreadable:
        // A body file that could not be read for want of memory is that.
        return end.startCode == ENOMEM ? EndKind::OutOfMemory : EndKind::BodyUnreadable;
    case core::StartFailure::NoHandle:
        return EndKind::OutOfMemory;
    }
    if (end.job.outcome == core::JobOutcome::Transport)
        return netKind(end.net, toPlainHttp);
    return jobKind(end.job);
}

int endStatus(const core::DownloadEnd& end)
{
    // No request went out, so there is no status to report, whatever httpStatus holds.
    if (end.startFailure != core::StartFailure::None)
        return 0;
    if (end.job.outcome == core::JobOutcome::HttpStatus)
        return end.job.code;
    // Matches the table row that turns this code into HttpStatus. The 416 gives callers a failure
    // status for that kind, where httpStatus would give the last response's.
    if (end.job.outcome == core::JobOutcome::Transport &&
        end.net.outcome == net::NetOutcome::CurlFailure &&
        end.net.code == CURLE_BAD_DOWNLOAD_RESUME)
        return 416;
    // This may be a success status: a transfer that broke off after a 200 still gives 200, so the
    // status alone does not tell whether the download succeeded.
    return end.httpStatus;
}

int endErrno(const core::DownloadEnd& end)
{
    // A body file that failed with ENOMEM gives that value here too, although endKind calls it
    // OutOfMemory.
    if (end.startFailure == core::StartFailure::BodyUnreadable)
        return end.startCode;
    // job.code is an errno value only for FileFailed; for HttpStatus the same field holds the
    // status. FileVanished therefore gives 0.
    if (end.startFailure == core::StartFailure::None &&
        end.job.outcome == core::JobOutcome::FileFailed)
        return end.job.code;
    return 0;
}

bool isPlainHttpRedirect(const QString& url, const QString& location)
{
    if (location.isEmpty())
        return false;
    const QUrl from(url);
    return from.scheme() == QLatin1String("https") &&
           from.resolved(QUrl(location)).scheme() == QLatin1String("http");
}

} // namespace korva::cli
