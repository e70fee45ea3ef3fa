// The reference count behind the platform's own COM objects. An object starts
// with one reference, held by whoever created it, and deletes itself when the
// last reference is released. Objects live on one thread; the count is plain.
#pragma once

#include "com.h"
#include "comptr.h"

#include <utility>

namespace korva::platform
{

class RefCounted
{
public:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

protected:
    virtual ~RefCounted() = default;
    ULONG addRefImpl()
    {
        return ++refs_;
    }
    ULONG releaseImpl()
    {
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

private:
    ULONG refs_ = 1;
};

using korva::ComPtr;

// Asks obj for interface I; an empty pointer when it does not answer.
template <class I> ComPtr<I> queryInterface(IUnknown* obj, REFIID iid)
{
    void* out = nullptr;
    if (!obj || obj->QueryInterface(iid, &out) != S_OK)
        return {};
    return ComPtr<I>::adopt(static_cast<I*>(out));
}

} // namespace korva::platform
