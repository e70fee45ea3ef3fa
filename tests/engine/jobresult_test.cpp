// The one table that turns a job's end, and a request body file's read
// failure, into the component's result codes.
#include "jobresult.h"

#include <cerrno>
#include <gtest/gtest.h>

using namespace korva;
using core::JobOutcome;

namespace
{

TEST(JobResult, EachOutcomeHasItsResultCode)
{
    const HRESULT transport = INET_E_RESOURCE_NOT_FOUND;
    // clang-format off
    const struct {
        const char* name;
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
        SCOPED_TRACE(c.name);
        EXPECT_EQ(jobResult(c.end, c.transport), c.result);
    }
}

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

} // namespace
