// What the retry policy learns of a try from how it ended.
#include "tryfailure.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace korva::cli
{
namespace
{

core::DownloadEnd jobEnd(core::JobOutcome outcome, int code = 0)
{
    core::DownloadEnd end;
    end.job = {outcome, code};
    return end;
}

core::DownloadEnd netEnd(net::NetOutcome outcome, CURLcode code = CURLE_OK)
{
    core::DownloadEnd end = jobEnd(core::JobOutcome::Transport);
    end.net = net::NetResult::of(outcome, code);
    return end;
}

core::DownloadEnd curlEnd(CURLcode code)
{
    return netEnd(net::NetOutcome::CurlFailure, code);
}

TEST(TryFailure, EachEndIsTheFailureItStandsFor)
{
    using core::JobOutcome;
    using core::TryFailure;
    using net::NetOutcome;
    struct Case {
        const char* name;
        core::DownloadEnd end;
        TryFailure failure;
        int errnoCode;
    };
    core::DownloadEnd bodyUnreadable;
    bodyUnreadable.startFailure = core::StartFailure::BodyUnreadable;
    bodyUnreadable.startCode = ENOENT;
    // clang-format off
    const Case cases[] = {
        {"success",                 jobEnd(JobOutcome::Stored),                 TryFailure::None,            0},
        {"success, nothing more",   jobEnd(JobOutcome::NothingToDo),            TryFailure::None,            0},
        {"request done",            netEnd(NetOutcome::Done),                   TryFailure::None,            0},
        {"broken off",              curlEnd(CURLE_PARTIAL_FILE),                TryFailure::BrokenOff,       0},
        {"fewer bytes than told",   jobEnd(JobOutcome::Incomplete),             TryFailure::BrokenOff,       0},
        {"timed out",               curlEnd(CURLE_OPERATION_TIMEDOUT),          TryFailure::TimedOut,        0},
        {"the job's time-out",      jobEnd(JobOutcome::TimedOut),               TryFailure::TimedOut,        0},
        {"body that does not decode", netEnd(NetOutcome::UndecodableBody),      TryFailure::UndecodableBody, 0},
        {"refused",                 curlEnd(CURLE_COULDNT_CONNECT),             TryFailure::Refused,         0},
        {"host unknown",            curlEnd(CURLE_COULDNT_RESOLVE_HOST),        TryFailure::HostUnknown,     0},
        {"certificate",             curlEnd(CURLE_SSL_CACERT_BADFILE),          TryFailure::Certificate,     0},
        {"certificate refused",     netEnd(NetOutcome::CertificateRefused),     TryFailure::Other,           0},
        {"504",                     jobEnd(JobOutcome::HttpStatus, 504),        TryFailure::HttpStatus,      0},
        {"404",                     jobEnd(JobOutcome::HttpStatus, 404),        TryFailure::HttpStatus,      0},
        {"304",                     jobEnd(JobOutcome::HttpStatus, 304),        TryFailure::HttpStatus,      0},
        {"disk full",               jobEnd(JobOutcome::FileFailed, ENOSPC),     TryFailure::Other,           ENOSPC},
        {"no permission",           jobEnd(JobOutcome::FileFailed, EACCES),     TryFailure::Other,           EACCES},
        {"body file unreadable",    bodyUnreadable,                             TryFailure::Other,           0},
        {"file vanished",           jobEnd(JobOutcome::FileVanished),           TryFailure::Other,           0},
        {"stopped",                 curlEnd(CURLE_ABORTED_BY_CALLBACK),         TryFailure::Other,           0},
        {"too many redirects",      netEnd(NetOutcome::TooManyRedirects),       TryFailure::Other,           0},
        {"object not found",        curlEnd(CURLE_REMOTE_FILE_NOT_FOUND),       TryFailure::Other,           0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const core::TryOutcome outcome = tryOutcomeOf(c.end);
        EXPECT_EQ(outcome.failure, c.failure);
        EXPECT_EQ(outcome.errnoCode, c.errnoCode);
        EXPECT_EQ(outcome.curlCode, 0);
        EXPECT_EQ(outcome.httpStatus, 0);
    }
}

} // namespace
} // namespace korva::cli
