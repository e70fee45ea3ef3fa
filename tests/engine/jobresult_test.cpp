// The one table that turns a job's end, and a request body file's read
// failure, into the component's result codes.
#include "jobresult.h"

#include "curlresult.h"

#include <cerrno>
#include <gtest/gtest.h>

using namespace korva;
using core::JobOutcome;

namespace
{

// The table crosses a job's end with the transport's own result. The transport's result passes
// through only for the Transport end; in the other rows the end alone decides.
TEST(JobResult, EachOutcomeHasItsResultCode)
{
    // The two ends that give S_OK are paired with this failing code, so a table that let the
    // transport's result win would be caught there.
    const HRESULT transport = INET_E_RESOURCE_NOT_FOUND;
    // clang-format off
    const struct {
        const char* name;
        // The second value of an end depends on its outcome: an HTTP status for HttpStatus, an
        // errno for FileFailed. The other rows leave it out.
        core::JobEnd end;
        HRESULT transport;
        HRESULT result;
    } cases[] = {
        {"stored",                 {JobOutcome::Stored},             transport, S_OK},
        {"nothing to do",          {JobOutcome::NothingToDo},        transport, S_OK},
        {"the request's failure",  {JobOutcome::Transport},          transport, transport},
        {"the request's success",  {JobOutcome::Transport},          S_OK,      S_OK},
        {"timed out",              {JobOutcome::TimedOut},           S_OK,      INET_E_CONNECTION_TIMEOUT},
        {"an error answer",        {JobOutcome::HttpStatus, 404},    S_OK,      hresultFromHttpStatus(404)},
        {"a write failed",         {JobOutcome::FileFailed, ENOSPC}, S_OK,      hresultFromErrno(ENOSPC)},
        {"the file left its path", {JobOutcome::FileVanished},       S_OK,      resultFileVanished},
        {"short",                  {JobOutcome::Incomplete},         S_OK,      INET_E_DOWNLOAD_FAILURE},
        {"unplanned data",         {JobOutcome::Unplanned},          S_OK,      E_FAIL},
        {"no block for the data",  {JobOutcome::OutOfMemory},        S_OK,      E_OUTOFMEMORY},
    };
    // clang-format on
    for (const auto& c : cases) {
        // Every row fails at the same line below, so the trace adds the row's name to the message.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(jobResult(c.end, c.transport), c.result);
    }
}

// Several errno values share one code: EACCES, EPERM and EISDIR all give 0x80070005, and EMFILE
// and ENFILE both give 0x80070004. ENOMEM has E_OUTOFMEMORY, and EIO stands for the errors without
// a row of their own.
TEST(JobResult, ARequestBodyFileThatCannotBeReadHasTheSystemsResultCode)
{
    // clang-format off
    const struct {
        const char* name;
        int err;
        HRESULT result;
    } cases[] = {
        {"missing file",         ENOENT,       hresultFromBits(0x80070002)},
        {"missing folder",       ENOTDIR,      hresultFromBits(0x80070003)},
        {"no read access",       EACCES,       hresultFromBits(0x80070005)},
        {"not permitted",        EPERM,        hresultFromBits(0x80070005)},
        {"a folder",             EISDIR,       hresultFromBits(0x80070005)},
        {"name too long",        ENAMETOOLONG, hresultFromBits(0x800700CE)},
        {"no descriptor left",   EMFILE,       hresultFromBits(0x80070004)},
        {"none in the system",   ENFILE,       hresultFromBits(0x80070004)},
        {"no block for it",      ENOMEM,       E_OUTOFMEMORY},
        {"anything else",        EIO,          hresultFromBits(0x8007001E)},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readFailureResult(c.err), c.result);
    }
}

// A split's end is the end of its last request: connection 0's own result
// when it failed last, else the other connection's, as its request ended.
TEST(JobResult, EachEndOfASplitHasItsResultCode)
{
    using What = SplitEnd::What;
    using Stop = ConnectionEnd::What;
    // Connection 0's result is handed to splitResult for every row, but it may show only where
    // connection 0's request itself failed.
    const HRESULT first = INET_E_CANNOT_CONNECT;
    // The expected code for this failure is computed with resultFromNet, so its row checks that
    // the other connection's result goes through that conversion, not which code comes out.
    const net::NetResult timedOut =
        net::NetResult::of(net::NetOutcome::CurlFailure, CURLE_OPERATION_TIMEDOUT);
    // Passed for every row too, and used only by the OutputFailed one, whose result comes from
    // this ENOSPC.
    const core::JobEnd full{JobOutcome::FileFailed, ENOSPC};
    // clang-format off
    const struct {
        const char* name;
        // The number is the connection that ended last, and the inner braces hold how its request
        // ended. In the Whole, Stopped and OutputFailed rows that inner end is a mere filler:
        // Refused must not turn Whole into a failure, though with Incomplete it gives
        // INET_E_DOWNLOAD_FAILURE.
        SplitEnd end;
        HRESULT result;
    } cases[] = {
        {"whole",                           {What::Whole,        0, {Stop::Refused, {}}},       S_OK},
        {"stopped",                         {What::Stopped,      0, {Stop::Refused, {}}},       E_ABORT},
        {"the file failed",                 {What::OutputFailed, 0, {Stop::Refused, {}}},       hresultFromErrno(ENOSPC)},
        {"connection 0 failed",             {What::Incomplete,   0, {Stop::Failed, {}}},        first},
        {"connection 0 ended short",        {What::Incomplete,   0, {Stop::Done, {}}},          INET_E_DOWNLOAD_FAILURE},
        {"another ended short",             {What::Incomplete,   2, {Stop::Done, {}}},          INET_E_DOWNLOAD_FAILURE},
        {"another's request failed",        {What::Incomplete,   2, {Stop::Failed, timedOut}},  platform::resultFromNet(timedOut)},
        {"another was ended",               {What::Incomplete,   2, {Stop::Ended, {}}},         E_ABORT},
        {"another got no answer it takes",  {What::Incomplete,   2, {Stop::Refused, {}}},       INET_E_DOWNLOAD_FAILURE},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A short end (Done) gives the same code for connection 0 and connection 2; a failed one
        // does not, as 0 reads `first` and 2 reads its own net result.
        EXPECT_EQ(splitResult(c.end, first, full), c.result);
    }
}

} // namespace
