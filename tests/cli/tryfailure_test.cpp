// What the retry policy learns of a try from the component's result code.
#include "tryfailure.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace korva::cli
{
namespace
{

TEST(TryFailure, EachResultIsTheFailureItStandsFor)
{
    using core::TryFailure;
    struct Case {
        const char* name;
        HRESULT result;
        TryFailure failure;
        int errnoCode;
    };
    // clang-format off
    const Case cases[] = {
        {"success",                 S_OK,                          TryFailure::None,            0},
        {"success, nothing more",   S_FALSE,                       TryFailure::None,            0},
        {"broken off",              INET_E_DOWNLOAD_FAILURE,       TryFailure::BrokenOff,       0},
        {"timed out",               INET_E_CONNECTION_TIMEOUT,     TryFailure::TimedOut,        0},
        {"body that does not decode", resultUndecodableBody,       TryFailure::UndecodableBody, 0},
        {"refused",                 INET_E_CANNOT_CONNECT,         TryFailure::Refused,         0},
        {"host unknown",            INET_E_RESOURCE_NOT_FOUND,     TryFailure::HostUnknown,     0},
        {"certificate",             INET_E_SECURITY_PROBLEM,       TryFailure::Certificate,     0},
        {"504",                     hresultFromHttpStatus(504),    TryFailure::HttpStatus,      0},
        {"404",                     hresultFromHttpStatus(404),    TryFailure::HttpStatus,      0},
        {"304",                     hresultFromHttpStatus(304),    TryFailure::HttpStatus,      0},
        {"disk full",               hresultFromErrno(ENOSPC),      TryFailure::Other,           ENOSPC},
        {"no permission",           hresultFromErrno(EACCES),      TryFailure::Other,           EACCES},
        {"file vanished",           resultFileVanished,            TryFailure::Other,           0},
        {"stopped",                 E_ABORT,                       TryFailure::Other,           0},
        {"too many redirects",      resultTooManyRedirects,        TryFailure::Other,           0},
        {"object not found",        INET_E_OBJECT_NOT_FOUND,       TryFailure::Other,           0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const core::TryOutcome outcome = tryOutcomeOf(c.result);
        EXPECT_EQ(outcome.failure, c.failure);
        EXPECT_EQ(outcome.errnoCode, c.errnoCode);
        EXPECT_EQ(outcome.curlCode, 0);
        EXPECT_EQ(outcome.httpStatus, 0);
    }
}

} // namespace
} // namespace korva::cli
