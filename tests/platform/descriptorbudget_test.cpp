// The descriptor budget: how many transfers may hold a connection at once
// under a limit on open descriptors.
#include "curldriver.h"
#include "descriptorbudget.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

using namespace korva::platform;

namespace
{

TEST(DescriptorBudget, LeavesRoomForOutputFilesTheResolverAndWhatIsOpen)
{
    // clang-format off
    const struct {
        const char* what;
        std::uint64_t limit;
        std::uint64_t inUse;
        std::uint64_t allowed;
    } cases[] = {
        {"Debian's default soft limit",          1024,       10,  249},
        {"ulimit -n 256",                        256,        10,  57},
        {"four descriptors each, rounded down",  256,        13,  56},
        {"a large hard limit",                   1048576,    12,  262137},
        {"no limit",                             UINT64_MAX, 12,  (UINT64_MAX - 28) / 4},
        {"barely more than what is open",        30,         10,  1},
        {"less than what is open and spare",     20,         10,  1},
        {"nothing known",                        0,          0,   1},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(transfersAllowed({c.limit, c.inUse}), c.allowed);
    }
}

TEST(DescriptorBudget, TheSoftLimitIsRaisedToTheHardOneAndBoundsTheConnections)
{
    const DescriptorLimits limits = raiseDescriptorLimit();
    rlimit now{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &now), 0);
    if (now.rlim_max != RLIM_INFINITY) {
        EXPECT_EQ(now.rlim_cur, now.rlim_max);
    }
    EXPECT_GT(limits.inUse, 2u);
    const long connections = CurlDriver::forThisThread().connectionLimit();
    EXPECT_GE(connections, 1);
    EXPECT_LE(static_cast<std::uint64_t>(connections), limits.limit / descriptorsPerTransfer);
}

} // namespace
