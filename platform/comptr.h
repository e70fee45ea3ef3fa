// An owning reference to a reference-counted object (AddRef/Release).
#pragma once

#include <cstddef>
#include <utility>

namespace korva
{

template <typename T> class ComPtr
{
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a reference of its own on object.
    explicit ComPtr(T* object) : ptr_(object)
    {
        if (ptr_)
            ptr_->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.ptr_) {}
    ComPtr(ComPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    ~ComPtr()
    {
        reset();
    }

    ComPtr& operator=(ComPtr other) noexcept
    {
        std::swap(ptr_, other.ptr_);
        return *this;
    }

    // Wraps a reference that the caller already owns (a new object, or an out
    // parameter filled by the platform), without adding one.
    static ComPtr adopt(T* object)
    {
        ComPtr p;
        p.ptr_ = object;
        return p;
    }
    // Takes a reference of its own on object.
    static ComPtr share(T* object)
    {
        return ComPtr(object);
    }

    // Gives up the reference held (which may free the object).
    void reset()
    {
        if (T* old = std::exchange(ptr_, nullptr))
            old->Release();
    }

    // The slot for an out parameter: drops the reference held, then lets the
    // callee store a new, already counted one.
    T** put()
    {
        reset();
        return &ptr_;
    }
    void** putVoid()
    {
        return reinterpret_cast<void**>(put());
    }

    T* get() const
    {
        return ptr_;
    }
    T* operator->() const
    {
        return ptr_;
    }
    explicit operator bool() const
    {
        return ptr_ != nullptr;
    }

private:
    T* ptr_ = nullptr;
};

} // namespace korva
