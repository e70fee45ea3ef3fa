// How many transfers may hold a connection at once, from the process's limit
// on open descriptors: each needs its connection, its output file and, while
// its host name is resolved, the resolver's pair; descriptors already open
// and a few spare for settings files and the like stay out of the budget.
// Transfers beyond it wait for a connection instead of failing.
#pragma once

#include <cstdint>

namespace korva::platform
{

struct DescriptorLimits {
    std::uint64_t limit = 0; // the soft limit in force (RLIMIT_NOFILE)
    std::uint64_t inUse = 0; // descriptors open now
};

// Descriptors one running transfer may hold at once.
constexpr std::uint64_t descriptorsPerTransfer = 4;
// Descriptors kept free besides the transfers' (settings and cookie files,
// the HSTS database, a dialog of the window).
constexpr std::uint64_t spareDescriptors = 16;

// Transfers allowed a connection at once: what is left of the limit after the
// descriptors in use and the spare ones, divided among transfers; at least 1,
// so that a tight limit slows the downloads instead of stopping them.
std::uint64_t transfersAllowed(const DescriptorLimits& limits);

// Raises the soft limit on open descriptors to the hard one (once per
// process; a refusal leaves it as it was) and answers the limits now.
DescriptorLimits raiseDescriptorLimit();

} // namespace korva::platform
