// The engine's module initialisation: COM for the calling thread, as a
// single-threaded apartment whose event loop serves every binding the thread
// starts.
#pragma once

#include "com.h"

namespace korva
{

// Initialises COM for the calling thread on construction and ends it on
// destruction. The program's main creates one before the first download
// component and keeps it for the whole run.
class ComApartment
{
public:
    ComApartment();
    ~ComApartment();

    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

    // The answer of CoInitialize: S_OK, S_FALSE when the thread already had COM.
    HRESULT result() const
    {
        return initResult_;
    }

private:
    HRESULT initResult_;
};

} // namespace korva
