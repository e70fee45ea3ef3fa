// The end of a split's connections as the end of the command line's try, row
// by row beside the window's result codes for the same ends.
#include "splittryend.h"

#include <gtest/gtest.h>

using namespace korva;
using core::JobOutcome;

namespace
{

// One table drives the test: each row gives a split's end and connection 0's own result, then the
// two flags, the job outcome and the network result expected back. Incomplete splits turn on how
// the named connection stopped: Failed passes its network result on, Ended becomes an abort, and
// Done or Refused makes the job Incomplete.
TEST(SplitTryEnd, EachEndOfASplitIsOneRequestsEnd)
{
    using What = SplitEnd::What;
    using Stop = ConnectionEnd::What;
    const net::NetResult refused =
        net::NetResult::of(net::NetOutcome::CurlFailure, CURLE_COULDNT_CONNECT);
    const net::NetResult timedOut =
        net::NetResult::of(net::NetOutcome::CurlFailure, CURLE_OPERATION_TIMEDOUT);
    // Rows whose connection was Ended expect this code although their inputs hold no such result,
    // so splitTryEnd has to supply it itself.
    const net::NetResult aborted =
        net::NetResult::of(net::NetOutcome::CurlFailure, CURLE_ABORTED_BY_CALLBACK);
    // The default-built result is what rows expect when no network failure explains the end, such
    // as a failed file or a connection that ended short.
    const net::NetResult done;
    struct Row {
        const char* name;
        SplitEnd end;
        net::NetResult first; // how connection 0's request ended
        bool whole;
        bool stopped;
        JobOutcome job;
        net::NetResult net;
    };
    // clang-format off
    const Row rows[] = {
        {"whole",                          {What::Whole,        0, {Stop::Refused, {}}},      done,    true,  false, JobOutcome::Transport,  done},
        {"stopped",                        {What::Stopped,      0, {Stop::Refused, {}}},      done,    false, true,  JobOutcome::Transport,  done},
        {"the file failed",                {What::OutputFailed, 0, {Stop::Refused, {}}},      done,    false, false, JobOutcome::Transport,  done},
        {"connection 0 failed",            {What::Incomplete,   0, {Stop::Failed, refused}},  refused, false, false, JobOutcome::Transport,  refused},
        {"connection 0 was ended",         {What::Incomplete,   0, {Stop::Ended, {}}},        done,    false, false, JobOutcome::Transport,  aborted},
        {"connection 0 ended short",       {What::Incomplete,   0, {Stop::Done, {}}},         done,    false, false, JobOutcome::Incomplete, done},
        {"another ended short",            {What::Incomplete,   2, {Stop::Done, {}}},         refused, false, false, JobOutcome::Incomplete, done},
        {"another's request failed",       {What::Incomplete,   2, {Stop::Failed, timedOut}}, refused, false, false, JobOutcome::Transport,  timedOut},
        {"another was ended",              {What::Incomplete,   2, {Stop::Ended, {}}},        done,    false, false, JobOutcome::Transport,  aborted},
        {"another got no answer it takes", {What::Incomplete,   2, {Stop::Refused, {}}},      refused, false, false, JobOutcome::Incomplete, done},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Three of the rows naming connection 2 pass a refused first result that must not surface:
        // with connection 2 timed out, the answer is timedOut, not refused.
        const core::SplitTryEnd end = core::splitTryEnd(row.end, row.first);
        EXPECT_EQ(end.whole, row.whole);
        EXPECT_EQ(end.stopped, row.stopped);
        EXPECT_EQ(end.job.outcome, row.job);
        EXPECT_EQ(end.net.outcome, row.net.outcome);
        EXPECT_EQ(end.net.code, row.net.code);
    }
}

} // namespace
