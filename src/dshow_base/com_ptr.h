#pragma once
// Owning wrapper for a COM interface pointer: one reference per wrapper, released on reset or
// destruction, so no path of the shell can leak or double-release a reference.

#include <cstddef>
#include <utility>

#include "dshow_base/dshow_platform.h"

namespace halvec {

template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a new reference on p.
    explicit ComPtr(T* p) : p_(p)
    {
        if (p_)
            p_->AddRef();
    }
    ComPtr(const ComPtr& other) : p_(other.p_)
    {
        if (p_)
            p_->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ~ComPtr() { reset(); }

    ComPtr& operator=(const ComPtr& other)
    {
        if (this != &other) {
            T* old = p_;
            p_ = other.p_;
            if (p_)
                p_->AddRef();
            if (old)
                old->Release();
        }
        return *this;
    }
    ComPtr& operator=(ComPtr&& other) noexcept
    {
        if (this != &other) {
            reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    ComPtr& operator=(std::nullptr_t)
    {
        reset();
        return *this;
    }

    // Adopts a reference the caller already owns (no AddRef).
    static ComPtr adopt(T* p)
    {
        ComPtr r;
        r.p_ = p;
        return r;
    }

    void reset()
    {
        if (T* old = std::exchange(p_, nullptr))
            old->Release();
    }
    // Gives up ownership without releasing.
    T* detach() { return std::exchange(p_, nullptr); }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }

    // Out-parameter for creation functions: releases what is held first.
    T** put()
    {
        reset();
        return &p_;
    }
    void** putVoid()
    {
        reset();
        return reinterpret_cast<void**>(&p_);
    }

    // Copies out with a new reference for the caller (null out pointer gives E_POINTER).
    HRESULT copyTo(T** out) const
    {
        if (!out)
            return E_POINTER;
        *out = p_;
        if (p_)
            p_->AddRef();
        return S_OK;
    }

    template <typename U>
    HRESULT as(ComPtr<U>& out, REFIID iid) const
    {
        if (!p_)
            return E_POINTER;
        return p_->QueryInterface(iid, out.putVoid());
    }

private:
    T* p_ = nullptr;
};

}  // namespace halvec
