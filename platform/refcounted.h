// The reference count behind the platform's own COM objects. An object starts
// with one reference, held by whoever created it, and deletes itself when the
// last reference is released. Objects live on one thread; the count is plain.
#pragma once

#include "com.h"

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

// Holds one reference to a COM object and gives it back when destroyed.
template <class T> class ComPtr
{
public:
    ComPtr() = default;
    // Adopts a reference the caller already holds.
    static ComPtr adopt(T* p)
    {
        ComPtr c;
        c.p_ = p;
        return c;
    }
    // Takes a new reference.
    static ComPtr share(T* p)
    {
        if (p)
            p->AddRef();
        return adopt(p);
    }
    ComPtr(const ComPtr& o) : p_(o.p_)
    {
        if (p_)
            p_->AddRef();
    }
    ComPtr(ComPtr&& o) noexcept : p_(o.p_)
    {
        o.p_ = nullptr;
    }
    ComPtr& operator=(ComPtr o) noexcept
    {
        std::swap(p_, o.p_);
        return *this;
    }
    ~ComPtr()
    {
        reset();
    }
    void reset()
    {
        if (T* p = p_) {
            p_ = nullptr;
            p->Release();
        }
    }
    T* get() const
    {
        return p_;
    }
    T* operator->() const
    {
        return p_;
    }
    explicit operator bool() const
    {
        return p_ != nullptr;
    }

private:
    T* p_ = nullptr;
};

// Asks obj for interface I; an empty pointer when it does not answer.
template <class I> ComPtr<I> queryInterface(IUnknown* obj, REFIID iid)
{
    void* out = nullptr;
    if (!obj || obj->QueryInterface(iid, &out) != S_OK)
        return {};
    return ComPtr<I>::adopt(static_cast<I*>(out));
}

} // namespace korva::platform
