/*
 * Allocates the global block inside the callback of readFileBytes, which supplies the size, and
 * turns a failed read into a result code without a block.
 */
#include "fileblock.h"

#include "filebytes.h"
#include "jobresult.h"

namespace korva
{

FileBlock readFileBlock(const QString& path)
{
    HGLOBAL block = nullptr;
    const FileBytes read = readFileBytes(path, [&block](quint64 size) -> char* {
        block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, static_cast<SIZE_T>(size));
        return block ? static_cast<char*>(GlobalLock(block)) : nullptr;
    });
    if (read.error != 0) {
        // Still null when the read failed before the allocation.
        if (block)
            GlobalFree(block);
        return {nullptr, 0, readFailureResult(read.error)};
    }
    GlobalUnlock(block);
    return {block, read.size, S_OK};
}

} // namespace korva
