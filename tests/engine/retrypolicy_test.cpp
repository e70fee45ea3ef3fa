// When a failed try is tried again, and the waits before tries: wget's rules.
#include "retrypolicy.h"

#include <gtest/gtest.h>

namespace korva::core
{
namespace
{

// A try's outcome in the columns of a table row.
struct Tried {
    TryFailure failure;
    int httpStatus;
    // answered and sentBody matter together: a try that sent a body may be repeated only while no
    // answer has begun. unrepeatable rules out another try by itself.
    bool answered, sentBody, unrepeatable;
};

// Copies field by field, so that table rows can stay short and do not depend on the order of the
// members in TryOutcome.
TryOutcome tried(const Tried& t)
{
    TryOutcome outcome;
    outcome.failure = t.failure;
    outcome.httpStatus = t.httpStatus;
    outcome.answered = t.answered;
    outcome.sentBody = t.sentBody;
    outcome.unrepeatable = t.unrepeatable;
    return outcome;
}

// The kind of failure is weighed before the number of tries: a failure that another try cannot
// mend is Final, while a mendable one that has used up its tries is GiveUp. Default settings stop
// at try 20. Of the HTTP statuses listed, 504 is tried again, but 503 and 404 are not.
TEST(RetryPolicy, TriesAgainWhatAnotherTryMayMend)
{
    struct Case {
        const char* name;
        Tried outcome;
        int tryNumber;
        RetrySettings settings;
        bool again;
        TryVerdict verdict;
    };
    RetrySettings refusedToo;
    // Changes the verdict for a refused connection only; the row for an unknown host uses the same
    // settings and stays Final.
    refusedToo.retryConnectionRefused = true;
    RetrySettings once;
    once.tries = 1;
    RetrySettings endless;
    // Zero means no limit, not no tries: even try 500 is followed by another.
    endless.tries = 0;
    // clang-format off
    const Case cases[] = {
        {"broken off",                {TryFailure::BrokenOff, 0, true, false, false},       1, {},         true,  TryVerdict::Retry},
        {"dropped before answering",  {TryFailure::BrokenOff, 0, false, false, false},      1, {},         true,  TryVerdict::Retry},
        {"body that does not decode", {TryFailure::UndecodableBody, 0, true, false, false}, 1, {},         true,  TryVerdict::Retry},
        {"timed out",                 {TryFailure::TimedOut, 0, false, false, false},       1, {},         true,  TryVerdict::Retry},
        {"refused",                   {TryFailure::Refused, 0, false, false, false},        1, {},         false, TryVerdict::Final},
        {"refused, asked to retry",   {TryFailure::Refused, 0, false, false, false},        1, refusedToo, true,  TryVerdict::Retry},
        {"host unknown",              {TryFailure::HostUnknown, 0, false, false, false},    1, refusedToo, false, TryVerdict::Final},
        {"504",                       {TryFailure::HttpStatus, 504, true, false, false},    1, {},         true,  TryVerdict::Retry},
        {"503",                       {TryFailure::HttpStatus, 503, true, false, false},    1, {},         false, TryVerdict::Final},
        {"404",                       {TryFailure::HttpStatus, 404, true, false, false},    1, {},         false, TryVerdict::Final},
        {"certificate",               {TryFailure::Certificate, 0, false, false, false},    1, {},         false, TryVerdict::Final},
        {"body sent, answer begun",   {TryFailure::BrokenOff, 0, true, true, false},        1, {},         false, TryVerdict::Final},
        {"body sent, no answer",      {TryFailure::TimedOut, 0, false, true, false},        1, {},         true,  TryVerdict::Retry},
        {"standard output written",   {TryFailure::BrokenOff, 0, true, false, true},        1, {},         false, TryVerdict::Final},
        {"tries used up",             {TryFailure::BrokenOff, 0, true, false, false},       20, {},        false, TryVerdict::GiveUp},
        {"one try only",              {TryFailure::BrokenOff, 0, true, false, false},       1, once,       false, TryVerdict::GiveUp},
        {"no limit",                  {TryFailure::BrokenOff, 0, true, false, false},       500, endless,  true,  TryVerdict::Retry},
        {"a success",                 {TryFailure::None, 200, true, false, false},          1, {},         false, TryVerdict::Final},
        {"some other failure",        {TryFailure::Other, 0, true, false, false},           1, {},         false, TryVerdict::Final},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TryOutcome outcome = tried(c.outcome);
        EXPECT_EQ(shouldRetry(outcome, c.tryNumber, c.settings), c.again);
        // Separates the two ways of stopping, for which shouldRetry gives the same false.
        EXPECT_EQ(verdictFor(outcome, c.tryNumber, c.settings), c.verdict);
    }
}

// A retry with waitRetry set waits one second less than its try number, up to waitRetry: try 5
// waits 4 seconds, and try 15 waits 10 instead of 14. With waitRetry 0 a retry waits the plain
// wait, as the first try of a later address does.
TEST(RetryPolicy, WaitsBeforeTriesAsWgetDoes)
{
    struct Case {
        const char* name;
        int tryNumber;
        // True only for the very first retrieval of the run, which starts at once even though wait
        // is 5.
        bool first;
        double waitRetry, wait;
        bool randomWait;
        // Stands in for the random draw, from 0 to 1, so that results are exact. The ends of the
        // range give half and one and a half times the wait: 4 seconds become 2 or 6.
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
        // The draw is passed in rather than made inside waitBefore, which keeps the expected
        // seconds the same on every run.
        EXPECT_DOUBLE_EQ(waitBefore(c.tryNumber, c.first, settings, c.random), c.seconds);
    }
}

} // namespace
} // namespace korva::core
