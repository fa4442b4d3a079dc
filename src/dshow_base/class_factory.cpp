#include "dshow_base/class_factory.h"

#include <new>

namespace halvec {

namespace {

HMODULE g_module = nullptr;

}  // namespace

CClassFactory::CClassFactory(const CFactoryTemplate* tmpl) : m_template(tmpl) {}

HRESULT STDMETHODCALLTYPE CClassFactory::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
        *out = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CClassFactory::AddRef() { return static_cast<ULONG>(m_ref.fetch_add(1) + 1); }

ULONG STDMETHODCALLTYPE CClassFactory::Release()
{
    const long now = m_ref.fetch_sub(1) - 1;
    if (now == 0)
        delete this;
    return static_cast<ULONG>(now);
}

HRESULT STDMETHODCALLTYPE CClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // An aggregated object can only be handed to its outer object as its inner IUnknown.
    if (outer && !IsEqualIID(iid, IID_IUnknown))
        return CLASS_E_NOAGGREGATION;

    HRESULT hr = S_OK;
    CUnknown* object = m_template->m_lpfnNew(outer, &hr);
    if (!object)
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    if (FAILED(hr)) {
        if (m_template->m_bCreatorHoldsReference) {
            object->NonDelegatingRelease();
        } else {
            delete object;
        }
        return hr;
    }
    // Hold a reference across the query, so that a failing query destroys the new object.
    if (!m_template->m_bCreatorHoldsReference)
        object->NonDelegatingAddRef();
    hr = object->NonDelegatingQueryInterface(iid, out);
    object->NonDelegatingRelease();
    return hr;
}

HRESULT STDMETHODCALLTYPE CClassFactory::LockServer(BOOL lock)
{
    CUnknown::LockServer(lock != FALSE);
    return S_OK;
}

HRESULT GetClassObjectFromTable(const CFactoryTemplate* table, int count, REFCLSID clsid, REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory))
        return E_NOINTERFACE;
    for (int i = 0; i < count; ++i) {
        if (!table[i].IsClassID(clsid))
            continue;
        auto* factory = new (std::nothrow) CClassFactory(&table[i]);
        if (!factory)
            return E_OUTOFMEMORY;
        factory->AddRef();
        *out = static_cast<IClassFactory*>(factory);
        return S_OK;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CanUnloadNow() { return CUnknown::ObjectCount() == 0 && CUnknown::LockCount() == 0 ? S_OK : S_FALSE; }

BOOL DllEntryPoint(const CFactoryTemplate* table, int count, HINSTANCE module, DWORD reason)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = module;
        for (int i = 0; i < count; ++i) {
            if (table[i].m_lpfnInit)
                table[i].m_lpfnInit(TRUE, table[i].m_ClsID);
        }
    } else if (reason == DLL_PROCESS_DETACH) {
        for (int i = 0; i < count; ++i) {
            if (table[i].m_lpfnInit)
                table[i].m_lpfnInit(FALSE, table[i].m_ClsID);
        }
    }
    return TRUE;
}

HMODULE ShellModule()
{
    if (g_module)
        return g_module;
    // Not told by a DLL entry: find the module this code lives in.
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ShellModule), &module);
    return module;
}

}  // namespace halvec
