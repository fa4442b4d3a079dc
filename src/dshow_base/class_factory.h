#pragma once
// The module's COM classes: one template per class (name, CLSID, creator, optional
// load/unload hook, optional filter setup data), the class factory built on a template, and
// the DllGetClassObject / DllCanUnloadNow bodies over a template table.

#include "dshow_base/unknown.h"

namespace halvec {

struct FilterSetup;

// Creates an object for an outer IUnknown (null when not aggregated). Reports failures through
// hr; the factory deletes an object whose hr is a failure.
using CreatorFn = CUnknown* (*)(IUnknown* outer, HRESULT* hr);
// Called with TRUE at process attach and FALSE at detach.
using InitFn = void (*)(BOOL loading, const CLSID* clsid);

struct CFactoryTemplate {
    const wchar_t* m_Name;
    const CLSID* m_ClsID;
    CreatorFn m_lpfnNew;
    InitFn m_lpfnInit;
    const FilterSetup* m_pAMovieSetup_Filter;
    // The creator hands over an object with one reference already taken for the factory
    // (for creators that return a shared, already living object and must take the reference
    // under their own lock); such an object is released, not deleted, on failure.
    bool m_bCreatorHoldsReference = false;

    bool IsClassID(REFCLSID clsid) const { return m_ClsID && IsEqualCLSID(*m_ClsID, clsid); }
};

class CClassFactory : public IClassFactory {
public:
    explicit CClassFactory(const CFactoryTemplate* tmpl);
    virtual ~CClassFactory() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

private:
    const CFactoryTemplate* m_template;
    std::atomic<long> m_ref{0};
};

// DllGetClassObject over a template table.
HRESULT GetClassObjectFromTable(const CFactoryTemplate* table, int count, REFCLSID clsid, REFIID iid, void** out);
// DllCanUnloadNow: S_OK when no object of the shell lives and no LockServer lock is held.
HRESULT CanUnloadNow();
// The DLL entry's part for the table: records the module and runs the templates' hooks.
BOOL DllEntryPoint(const CFactoryTemplate* table, int count, HINSTANCE module, DWORD reason);
// The module the shell is linked into (the DLL, or the executable for in-process tests).
HMODULE ShellModule();

}  // namespace halvec
