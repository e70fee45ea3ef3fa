// How many bytes the process holds on its heap right now, for tests that check
// that work returns its memory or keeps it bounded.
#pragma once

#include <QtGlobal>

namespace korva::test
{

// The bytes allocated and not yet freed: the sanitizer's count when the build
// has AddressSanitizer (which replaces the allocator), else glibc's (arena and
// mapped blocks together). Freed blocks the sanitizer keeps in quarantine do
// not count.
qint64 heapBytesInUse();

} // namespace korva::test
