// The bridge's reading of the component's result codes: each code a transfer
// ends with becomes an end that the design's own table turns back into that
// code, and korvalink-get's exit status for it is what it has always been.
#include "componentdriver.h"
#include "curlresult.h"
#include "exitstatus.h"
#include "jobresult.h"
#include "lasterror.h"
#include "urlmon.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace korva::cli
{
namespace
{

// Each row is taken through downloadEndOf and then judged by exitStatusFor. A new result code
// needs a row here, with its exit status and whether the code survives the way back.
TEST(ComponentDriver, EachResultCodeIsTheEndItStandsFor)
{
    struct Case {
        const char* name;
        HRESULT result;
        // The HTTP status that came with the result. It does not make a transfer succeed: a
        // timeout after a 200 is still a NetworkFailure.
        DWORD responseCode;
        // Codes that look alike can differ here: 401 is an AuthenticationFailure, while the
        // proxy's 407 counts as a ServerError.
        ExitStatus status;
        bool roundTrip; // the design's table gives the code back
    };
    // System errors are wrapped into an HRESULT by the conversion function, as opposed to the
    // certificate errors below.
    const auto system = [](DWORD error) { return hresultFromSystemError(error); };
    // These error numbers are used as the result just as they are, with only the type changed.
    // Wrapping them like system errors would give different codes, and the rows would no longer
    // test the values meant.
    const auto problem = [](DWORD number) { return static_cast<HRESULT>(number); };
    // clang-format off
    const Case cases[] = {
        {"success",              S_OK,                              200, ExitStatus::Success,               true},
        {"proxy's 407",          hresultFromHttpStatus(407),        407, ExitStatus::ServerError,           true},
        {"401",                  hresultFromHttpStatus(401),        401, ExitStatus::AuthenticationFailure, true},
        {"404",                  hresultFromHttpStatus(404),        404, ExitStatus::ServerError,           true},
        {"login denied",         INET_E_AUTHENTICATION_REQUIRED,    0,   ExitStatus::AuthenticationFailure, true},
        {"too many redirects",   resultTooManyRedirects,            302, ExitStatus::ServerError,           true},
        {"passive refused",      resultServerRefused,               0,   ExitStatus::ServerError,           true},
        {"folder refused",       resultFolderRefused,               0,   ExitStatus::ServerError,           true},
        {"REST refused",         resultRestRefused,                 0,   ExitStatus::ServerError,           true},
        {"no such file",         INET_E_OBJECT_NOT_FOUND,           0,   ExitStatus::ServerError,           true},
        {"unknown issuer",       problem(ERROR_INTERNET_INVALID_CA), 0,  ExitStatus::CertificateFailure,    true},
        {"other host name",      problem(ERROR_INTERNET_SEC_CERT_CN_INVALID), 0, ExitStatus::CertificateFailure, true},
        {"expired",              problem(ERROR_INTERNET_SEC_CERT_DATE_INVALID), 0, ExitStatus::CertificateFailure, true},
        {"revoked",              problem(ERROR_INTERNET_SEC_CERT_REVOKED), 0, ExitStatus::CertificateFailure, true},
        {"certificate errors",   problem(ERROR_INTERNET_SEC_CERT_ERRORS), 0, ExitStatus::CertificateFailure, true},
        {"revocation unknown",   problem(ERROR_INTERNET_SEC_CERT_REV_FAILED), 0, ExitStatus::CertificateFailure, false},
        {"pinned key",           INET_E_SECURITY_PROBLEM,           0,   ExitStatus::CertificateFailure,    true},
        {"host unknown",         INET_E_RESOURCE_NOT_FOUND,         0,   ExitStatus::NetworkFailure,        true},
        {"refused",              INET_E_CANNOT_CONNECT,             0,   ExitStatus::NetworkFailure,        true},
        {"timed out",            INET_E_CONNECTION_TIMEOUT,         200, ExitStatus::NetworkFailure,        true},
        {"broken off",           INET_E_DOWNLOAD_FAILURE,           200, ExitStatus::NetworkFailure,        true},
        {"undecodable",          resultUndecodableBody,             200, ExitStatus::NetworkFailure,        true},
        {"TLS failed",           resultTlsFailed,                   0,   ExitStatus::NetworkFailure,        true},
        {"disk full",            hresultFromErrno(ENOSPC),          200, ExitStatus::FileError,             true},
        {"file vanished",        resultFileVanished,                200, ExitStatus::FileError,             true},
        {"unplanned",            E_FAIL,                            200, ExitStatus::FileError,             true},
        {"body file missing",    system(ERROR_FILE_NOT_FOUND),      0,   ExitStatus::FileError,             false},
        {"body file's folder",   system(ERROR_PATH_NOT_FOUND),      0,   ExitStatus::FileError,             false},
        {"body file unreadable", system(ERROR_READ_FAULT),          0,   ExitStatus::FileError,             false},
        {"no memory",            E_OUTOFMEMORY,                     0,   ExitStatus::Generic,               true},
        {"stopped",              E_ABORT,                           0,   ExitStatus::Generic,               false},
        {"not started",          MK_E_SYNTAX,                       0,   ExitStatus::Generic,               false},
        {"invalid address",      INET_E_INVALID_URL,                0,   ExitStatus::Generic,               true},
        {"unknown scheme",       INET_E_UNKNOWN_PROTOCOL,           0,   ExitStatus::Generic,               true},
        {"malformed answer",     resultMalformedResponse,           0,   ExitStatus::Generic,               true},
        {"head too large",       resultHeaderTooLarge,              0,   ExitStatus::Generic,               true},
        {"redirect failed",      INET_E_REDIRECT_FAILED,            301, ExitStatus::Generic,               true},
        {"CRL unreadable",       E_INVALIDARG,                      0,   ExitStatus::Generic,               true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored is passed for failures as well, so the result code alone has to decide whether
        // the end is good.
        const core::DownloadEnd end =
            downloadEndOf(c.result, c.responseCode, TransferOutcome::Stored);
        EXPECT_EQ(end.ok(), c.result == S_OK);
        EXPECT_EQ(exitStatusFor(end), c.status);
        // Rows marked false have their success and exit status checked but not the way back. Among
        // them are the missing body file, the stop by E_ABORT and the start refused with
        // MK_E_SYNTAX.
        if (c.roundTrip) {
            // The way back takes two steps: resultFromNet turns the network part of the end into a
            // code, and jobResult combines that with the job's part. For a 404 the outcome has to
            // be hresultFromHttpStatus(404) again, and for a full disk hresultFromErrno(ENOSPC).
            EXPECT_EQ(jobResult(end.job, platform::resultFromNet(end.net)), c.result);
        }
    }
}

// Covers what the table leaves out: which start failure is recorded, a redirect that needs more
// than the end to be judged, and successes that store no file.
TEST(ComponentDriver, StartsThatFailedAndSuccessesWithoutAFile)
{
    const core::DownloadEnd unparsable = downloadEndOf(MK_E_SYNTAX, 0, TransferOutcome::Stored);
    // MK_E_SYNTAX means the address could not be parsed, so the end records a failed start and not
    // a failed transfer.
    EXPECT_EQ(unparsable.startFailure, core::StartFailure::Unparsable);
    const core::DownloadEnd body =
        downloadEndOf(hresultFromSystemError(ERROR_ACCESS_DENIED), 0, TransferOutcome::Stored);
    EXPECT_EQ(body.startFailure, core::StartFailure::BodyUnreadable);
    // The Windows error is kept as its errno counterpart: ERROR_ACCESS_DENIED goes in and EACCES
    // comes out. Code that reads startCode must treat it as an errno value.
    EXPECT_EQ(body.startCode, EACCES);
    // A refused redirect to plain http is told from the addresses.
    const core::DownloadEnd plain = downloadEndOf(
        static_cast<HRESULT>(ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR), 302, TransferOutcome::Stored);
    EXPECT_EQ(plain.net.outcome, net::NetOutcome::RedirectFailed);
    // The end says only that a redirect failed. The second argument adds that it led from https to
    // plain http, which makes the status NetworkFailure. INET_E_REDIRECT_FAILED in the table
    // above, judged without that argument, gives Generic.
    EXPECT_EQ(exitStatusFor(plain, true), ExitStatus::NetworkFailure);
    // A 416 says that the requested range lies outside the file, as when a resumed download is
    // already complete. S_OK together with NothingToDo makes it a success, and the 416 stays
    // readable in httpStatus.
    const core::DownloadEnd nothing = downloadEndOf(S_OK, 416, TransferOutcome::NothingToDo);
    EXPECT_TRUE(nothing.ok());
    EXPECT_EQ(nothing.job.outcome, core::JobOutcome::NothingToDo);
    EXPECT_EQ(nothing.httpStatus, 416);
    const core::DownloadEnd noBody = downloadEndOf(S_OK, 204, TransferOutcome::NoBody);
    EXPECT_TRUE(noBody.ok());
    // A 204 carries no content by definition. The flag lets a caller tell this success from one
    // that stored a file, since ok() is true for both.
    EXPECT_TRUE(noBody.noBody);
}

} // namespace
} // namespace korva::cli
