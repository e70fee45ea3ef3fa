// A request body read from a file into a global memory block, as the binding
// hands it over in its bind information.
#pragma once

#include "com.h"

#include <QString>

namespace korva
{

// The whole content of the file at path in a new zero-initialised fixed global
// memory block of the file's size.
struct FileBlock {
    HGLOBAL handle = nullptr;
    quint64 size = 0;
    // S_OK, or readFailureResult of the failure (no block then).
    HRESULT result = S_OK;
};
FileBlock readFileBlock(const QString& path);

} // namespace korva
