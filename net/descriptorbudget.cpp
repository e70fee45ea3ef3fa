/*
 * Turns the process's descriptor limit into a number of simultaneous transfers.
 * raiseDescriptorLimit() measures the limit and the descriptors in use, and transfersAllowed()
 * does the arithmetic on those two numbers alone.
 */
#include "descriptorbudget.h"

#include <dirent.h>
#include <mutex>
#include <sys/resource.h>

namespace korva::platform
{

namespace
{

// Descriptors open in this process: the entries of /proc/self/fd, less the
// one the listing itself holds.
std::uint64_t openDescriptors()
{
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return 0;
    std::uint64_t count = 0;
    while (const dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.')
            ++count;
    ::closedir(dir);
    return count > 0 ? count - 1 : 0;
}

} // namespace

std::uint64_t transfersAllowed(const DescriptorLimits& limits)
{
    const std::uint64_t kept = limits.inUse + spareDescriptors;
    // Returning here also keeps the unsigned subtraction below from wrapping.
    if (limits.limit <= kept)
        return 1;
    // With a limit of 1024 and 24 in use, 40 are kept and 984 / 4 allows 246.
    const std::uint64_t allowed = (limits.limit - kept) / descriptorsPerTransfer;
    return allowed > 0 ? allowed : 1;
}

DescriptorLimits raiseDescriptorLimit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
            limit.rlim_cur = limit.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
    });
    DescriptorLimits limits;
    rlimit now{};
    // Asked on each call, after the raise, so a refused raise shows here. If this fails, the limit
    // stays 0 and one transfer is allowed.
    if (::getrlimit(RLIMIT_NOFILE, &now) == 0)
        limits.limit = now.rlim_cur == RLIM_INFINITY ? UINT64_MAX : now.rlim_cur;
    limits.inUse = openDescriptors();
    return limits;
}

} // namespace korva::platform
