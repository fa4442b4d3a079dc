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
    explicit ComPtr(T* p) : m_p(p)
    {
        if (m_p)
            m_p->AddRef();
    }
    ComPtr(const ComPtr& other) : m_p(other.m_p)
    {
        if (m_p)
            m_p->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    ~ComPtr() { reset(); }

    ComPtr& operator=(const ComPtr& other)
    {
        if (this != &other) {
            T* old = m_p;
            m_p = other.m_p;
            if (m_p)
                m_p->AddRef();
            if (old)
                old->Release();
        }
        return *this;
    }
    ComPtr& operator=(ComPtr&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_p = std::exchange(other.m_p, nullptr);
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
        r.m_p = p;
        return r;
    }

    void reset()
    {
        if (T* old = std::exchange(m_p, nullptr))
            old->Release();
    }
    // Gives up ownership without releasing.
    T* detach() { return std::exchange(m_p, nullptr); }

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }

    // Out-parameter for creation functions: releases what is held first.
    T** put()
    {
        reset();
        return &m_p;
    }
    void** putVoid()
    {
        reset();
        return reinterpret_cast<void**>(&m_p);
    }

    // Copies out with a new reference for the caller (null out pointer gives E_POINTER).
    HRESULT copyTo(T** out) const
    {
        if (!out)
            return E_POINTER;
        *out = m_p;
        if (m_p)
            m_p->AddRef();
        return S_OK;
    }

    template <typename U>
    HRESULT as(ComPtr<U>& out, REFIID iid) const
    {
        if (!m_p)
            return E_POINTER;
        return m_p->QueryInterface(iid, out.putVoid());
    }

private:
    T* m_p = nullptr;
};

}  // namespace halvec
