// When a failed try is tried again, and the waits before tries: wget's rules.
#include "retrypolicy.h"

#include <gtest/gtest.h>

namespace korva::cli
{
namespace
{

TEST(RetryPolicy, TriesAgainWhatAnotherTryMayMend)
{
    struct Case {
        const char* name;
        TryOutcome outcome;
        int tryNumber;
        RetrySettings settings;
        bool again;
    };
    RetrySettings refusedToo;
    refusedToo.retryConnectionRefused = true;
    RetrySettings once;
    once.tries = 1;
    RetrySettings endless;
    endless.tries = 0;
    // clang-format off
    const Case cases[] = {
        {"broken off",                {INET_E_DOWNLOAD_FAILURE, 0, true, false, false},   1, {},         true},
        {"dropped before answering",  {INET_E_DOWNLOAD_FAILURE, 0, false, false, false},  1, {},         true},
        {"body that does not decode", {resultUndecodableBody, 0, true, false, false},     1, {},         true},
        {"timed out",                 {INET_E_CONNECTION_TIMEOUT, 0, false, false, false}, 1, {},        true},
        {"refused",                   {INET_E_CANNOT_CONNECT, 0, false, false, false},    1, {},         false},
        {"refused, asked to retry",   {INET_E_CANNOT_CONNECT, 0, false, false, false},    1, refusedToo, true},
        {"host unknown",              {INET_E_RESOURCE_NOT_FOUND, 0, false, false, false}, 1, refusedToo, false},
        {"504",                       {hresultFromHttpStatus(504), 504, true, false, false}, 1, {},     true},
        {"503",                       {hresultFromHttpStatus(503), 503, true, false, false}, 1, {},     false},
        {"404",                       {hresultFromHttpStatus(404), 404, true, false, false}, 1, {},     false},
        {"certificate",               {INET_E_SECURITY_PROBLEM, 0, false, false, false}, 1, {},      false},
        {"body sent, answer begun",   {INET_E_DOWNLOAD_FAILURE, 0, true, true, false},    1, {},         false},
        {"body sent, no answer",      {INET_E_CONNECTION_TIMEOUT, 0, false, true, false}, 1, {},         true},
        {"standard output written",   {INET_E_DOWNLOAD_FAILURE, 0, true, false, true},    1, {},         false},
        {"tries used up",             {INET_E_DOWNLOAD_FAILURE, 0, true, false, false},   20, {},        false},
        {"one try only",              {INET_E_DOWNLOAD_FAILURE, 0, true, false, false},   1, once,       false},
        {"no limit",                  {INET_E_DOWNLOAD_FAILURE, 0, true, false, false},   500, endless,  true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shouldRetry(c.outcome, c.tryNumber, c.settings), c.again);
    }
}

TEST(RetryPolicy, WaitsBeforeTriesAsWgetDoes)
{
    struct Case {
        const char* name;
        int tryNumber;
        bool first;
        double waitRetry, wait;
        bool randomWait;
        double random;
        double seconds;
    };
    // clang-format off
    const Case cases[] = {
        {"the run's first retrieval",  1, true,  10, 5, false, 0,    0},
        {"second try",                 2, false, 10, 0, false, 0,    1},
        {"backoff grows by a second",  5, false, 10, 0, false, 0,    4},
        {"backoff stops at waitretry", 15, false, 10, 0, false, 0,   10},
        {"next address waits -w",      1, false, 10, 5, false, 0,    5},
        {"retry without waitretry",    3, false, 0,  5, false, 0,    5},
        {"random wait, low end",       1, false, 10, 4, true,  0,    2},
        {"random wait, high end",      1, false, 10, 4, true,  1,    6},
        {"no waits at all",            1, false, 10, 0, false, 0,    0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RetrySettings settings;
        settings.waitRetry = c.waitRetry;
        settings.wait = c.wait;
        settings.randomWait = c.randomWait;
        EXPECT_DOUBLE_EQ(waitBefore(c.tryNumber, c.first, settings, c.random), c.seconds);
    }
}

} // namespace
} // namespace korva::cli
