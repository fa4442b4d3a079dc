#pragma once
// IPropertyPage over a dialog template in the shell's module: page site, connection to the
// object the page edits (OnConnect / OnDisconnect), the dialog's life from Activate to
// Deactivate with every dialog message routed to OnReceiveMessage, the title from the string
// table, and the dirty flag that Apply clears.

#include "dshow_base/unknown.h"

namespace halvec {

class CBasePropertyPage : public CUnknown, public IPropertyPage {
public:
    // dialogId: the page's dialog template; titleId: its title in the string table.
    CBasePropertyPage(const wchar_t* objectName, IUnknown* outer, int dialogId, int titleId);
    ~CBasePropertyPage() override;

    HALVEC_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

    // IPropertyPage
    HRESULT STDMETHODCALLTYPE SetPageSite(IPropertyPageSite* site) override;
    HRESULT STDMETHODCALLTYPE Activate(HWND parent, LPCRECT rect, BOOL modal) override;
    HRESULT STDMETHODCALLTYPE Deactivate() override;
    HRESULT STDMETHODCALLTYPE GetPageInfo(PROPPAGEINFO* info) override;
    HRESULT STDMETHODCALLTYPE SetObjects(ULONG count, IUnknown** objects) override;
    HRESULT STDMETHODCALLTYPE Show(UINT command) override;
    HRESULT STDMETHODCALLTYPE Move(LPCRECT rect) override;
    HRESULT STDMETHODCALLTYPE IsPageDirty() override;
    HRESULT STDMETHODCALLTYPE Apply() override;
    HRESULT STDMETHODCALLTYPE Help(LPCOLESTR helpDir) override;
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG* msg) override;

    virtual HRESULT OnConnect(IUnknown* object) { return S_OK; }
    virtual HRESULT OnDisconnect() { return S_OK; }
    // After the dialog exists (and WM_INITDIALOG went through OnReceiveMessage).
    virtual HRESULT OnActivate() { return S_OK; }
    // Before the dialog is destroyed.
    virtual HRESULT OnDeactivate() { return S_OK; }
    virtual HRESULT OnApplyChanges() { return S_OK; }
    // Every message of the page's dialog; the result is the dialog procedure's.
    virtual INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    // Marks the page changed and tells the site, which enables its Apply button.
    void SetDirty();
    // The dialog's size in pixels, measured on a hidden instance of the template.
    HRESULT GetDialogSize(SIZE* size);

    HWND m_hwnd = nullptr;
    IPropertyPageSite* m_pPageSite = nullptr;  // owned reference
    bool m_bDirty = false;
    bool m_bObjectSet = false;
    const int m_DialogId;
    const int m_TitleId;

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
};

}  // namespace halvec
