#include "exitstatus.h"

#include "endkind.h"

namespace korva::cli
{

namespace
{

// The status of a failure the server's last answer does not decide.
ExitStatus statusOfKind(EndKind kind)
{
    switch (kind) {
    case EndKind::Success:
        return ExitStatus::Success;
    // wget counts a redirect loop as the server's error too.
    case EndKind::HttpStatus:
    case EndKind::TooManyRedirects:
    case EndKind::ServerRefused:
    case EndKind::FolderRefused:
    case EndKind::RestRefused:
    case EndKind::NotFound:
        return ExitStatus::ServerError;
    case EndKind::Certificate:
    case EndKind::KeyOrAuthorities:
        return ExitStatus::CertificateFailure;
    // A redirect from https to http that was not accepted is the network's.
    case EndKind::HostUnknown:
    case EndKind::Refused:
    case EndKind::TimedOut:
    case EndKind::BrokenOff:
    case EndKind::UndecodableBody:
    case EndKind::TlsFailed:
    case EndKind::PlainHttpRefused:
        return ExitStatus::NetworkFailure;
    // A file of ours that could not be read (a request body from
    // --post-file) or written.
    case EndKind::FileFailed:
    case EndKind::FileVanished:
    case EndKind::Unplanned:
    case EndKind::BodyUnreadable:
        return ExitStatus::FileError;
    case EndKind::LoginDenied: // decided above
    case EndKind::UnknownScheme:
    case EndKind::InvalidUrl:
    case EndKind::OutOfMemory:
    case EndKind::CrlUnreadable:
    case EndKind::MalformedResponse:
    case EndKind::HeaderTooLarge:
    case EndKind::RedirectFailed:
    case EndKind::Stopped:
    case EndKind::Unparsable:
        break;
    }
    return ExitStatus::Generic;
}

int rank(ExitStatus s)
{
    // 0 and 1 rank below every specific failure.
    if (s == ExitStatus::Success)
        return 1000;
    if (s == ExitStatus::Generic)
        return 999;
    return exitCode(s);
}

} // namespace

ExitStatus exitStatusFor(const core::DownloadEnd& end, bool toPlainHttp)
{
    const EndKind kind = endKind(end, toPlainHttp);
    if (kind == EndKind::Success)
        return ExitStatus::Success;
    // A proxy's 407 is the server's error to wget, as any other answer.
    if (end.httpStatus == 407)
        return ExitStatus::ServerError;
    if (end.httpStatus == 401 || kind == EndKind::LoginDenied)
        return ExitStatus::AuthenticationFailure;
    if (end.httpStatus >= 400)
        return ExitStatus::ServerError;
    return statusOfKind(kind);
}

ExitStatus moreSerious(ExitStatus a, ExitStatus b)
{
    if (a == ExitStatus::Interrupted || b == ExitStatus::Interrupted)
        return ExitStatus::Interrupted;
    return rank(a) <= rank(b) ? a : b;
}

} // namespace korva::cli
