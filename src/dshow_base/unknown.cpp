/*
 * Implements the reference counting and identity that COM objects inherit from CUnknown, plus two
 * module-wide counters. A stand-alone object is its own owner, so calls on its faces come back to
 * the non-delegating methods; an aggregated one sends them to the outer object.
 */
#include "dshow_base/unknown.h"

namespace halvec {

namespace {
std::atomic<long> g_objectCount{0};
std::atomic<long> g_lockCount{0};
}  // namespace

CUnknown::CUnknown(const wchar_t* objectName, IUnknown* outer)
    : m_objectName(objectName),
      m_owner(outer ? outer : reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(this)))
{
    g_objectCount.fetch_add(1);
}

CUnknown::~CUnknown() { g_objectCount.fetch_sub(1); }

HRESULT STDMETHODCALLTYPE CUnknown::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown)) {
        // The inner unknown, never the owner: an aggregator needs it to reach our faces.
        return GetInterface(reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(this)), out);
    }
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingAddRef() { return static_cast<ULONG>(m_ref.fetch_add(1) + 1); }

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingRelease()
{
    const long now = m_ref.fetch_sub(1) - 1;
    if (now == 0) {
        // The last release takes the count from 1 to 0, then parks it at 0x40000000 before
        // deleting. An AddRef and Release pair inside the destructor goes to 0x40000001 and back,
        // so it does not reach 0 and delete twice.
        m_ref.store(kDestroying);
        delete this;
        return 0;
    }
    return static_cast<ULONG>(now >= kDestroying ? 0 : now);
}

bool CUnknown::TryNonDelegatingAddRef()
{
    long current = m_ref.load();
    // A failed exchange reloads current, so the range is tested again before each retry. A new
    // object still at 0 is refused too.
    while (current > 0 && current < kDestroying) {
        if (m_ref.compare_exchange_weak(current, current + 1))
            return true;
    }
    return false;
}

long CUnknown::ObjectCount() { return g_objectCount.load(); }
long CUnknown::LockCount() { return g_lockCount.load(); }

void CUnknown::LockServer(bool lock)
{
    if (lock) {
        g_lockCount.fetch_add(1);
        return;
    }
    // An unlock without a lock must not leave the module locked for ever.
    long current = g_lockCount.load();
    while (current > 0 && !g_lockCount.compare_exchange_weak(current, current - 1)) {
    }
}

HRESULT GetInterface(IUnknown* face, void** out)
{
    if (!out)
        return E_POINTER;
    *out = face;
    face->AddRef();
    return S_OK;
}

}  // namespace halvec
