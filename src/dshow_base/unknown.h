#pragma once
// COM identity for every object of the shell: a reference count that starts at 0, an optional
// outer IUnknown for aggregation, and the process-wide object and lock counts behind
// DllCanUnloadNow.

#include <atomic>

#include "dshow_base/dshow_platform.h"

namespace halvec {

// The inner IUnknown of an aggregatable object. Its three slots have the layout of IUnknown, so
// a pointer to it can be handed out as the object's own IUnknown.
struct INonDelegatingUnknown {
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;
};

class CUnknown : public INonDelegatingUnknown {
public:
    // outer: the aggregating object's IUnknown, or null for a stand-alone object.
    CUnknown(const wchar_t* objectName, IUnknown* outer);
    virtual ~CUnknown();
    CUnknown(const CUnknown&) = delete;
    CUnknown& operator=(const CUnknown&) = delete;

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

    // Takes a reference only while the object is alive (count above 0 and not being destroyed),
    // for caches that hand out an existing object on another thread than the one releasing it.
    bool TryNonDelegatingAddRef();

    // The IUnknown the object's faces delegate to: the outer object, or this object's own.
    IUnknown* GetOwner() const { return m_owner; }
    const wchar_t* ObjectName() const { return m_objectName; }

    // Live objects of the shell and LockServer locks in this module.
    static long ObjectCount();
    static long LockCount();
    static void LockServer(bool lock);

protected:
    ULONG RefCount() const { return static_cast<ULONG>(m_ref.load()); }

private:
    // Set while the destructor runs: reference pairs taken inside it must not delete again,
    // and TryNonDelegatingAddRef must not revive the object.
    static constexpr long kDestroying = 0x40000000;

    const wchar_t* m_objectName;
    IUnknown* m_owner;
    std::atomic<long> m_ref{0};
};

// Hands out a face with a reference taken through it.
HRESULT GetInterface(IUnknown* face, void** out);

}  // namespace halvec

// The public IUnknown of a face of a CUnknown-derived class: everything goes to the owner.
#define HALVEC_DECLARE_IUNKNOWN \
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override \
    { \
        return GetOwner()->QueryInterface(iid, out); \
    } \
    ULONG STDMETHODCALLTYPE AddRef() override { return GetOwner()->AddRef(); } \
    ULONG STDMETHODCALLTYPE Release() override { return GetOwner()->Release(); }
