#include "heapusage.h"

#if defined(__SANITIZE_ADDRESS__)
#include <cstddef>
// The sanitizer's own count, from its run-time library (GCC ships no header).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace korva::test
{

qint64 heapBytesInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<qint64>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return static_cast<qint64>(info.uordblks + info.hblkhd);
#endif
}

} // namespace korva::test
