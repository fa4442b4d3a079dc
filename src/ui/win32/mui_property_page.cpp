/*
 * Gives a property page its language, its translated title and captions, and its hold on the
 * camera interface. SetPageSite picks up the language that GetPageInfo and Localise use later.
 * OnConnect stores the camera and OnDisconnect releases it, while m_bActive is cleared on
 * connecting and deactivating and left for the derived page to set.
 */
#include "ui/win32/mui_property_page.h"

#include <cstring>
#include <cwchar>

#include "ui/win32/mui.h"

namespace halvec {

CMuiPropertyPage::CMuiPropertyPage(const wchar_t* objectName, IUnknown* outer, int dialogId, int titleId)
    : CBasePropertyPage(objectName, outer, dialogId, titleId)
{
}

HRESULT STDMETHODCALLTYPE CMuiPropertyPage::SetPageSite(IPropertyPageSite* site)
{
    const HRESULT hr = CBasePropertyPage::SetPageSite(site);
    if (SUCCEEDED(hr) && site) {
        LCID locale = 0;
        // The low word drops the sort order: locale 0x00010407 gives language 0x0407. If the
        // locale cannot be read, the earlier language stays.
        if (SUCCEEDED(site->GetLocaleID(&locale)))
            m_langId = LOWORD(locale);
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE CMuiPropertyPage::GetPageInfo(PROPPAGEINFO* info)
{
    const HRESULT hr = CBasePropertyPage::GetPageInfo(info);
    if (FAILED(hr))
        return hr;
    const wchar_t* title = MuiTranslate(m_langId, info->pszTitle);
    if (title == info->pszTitle)
        return hr;
    const std::size_t bytes = (wcslen(title) + 1) * sizeof(wchar_t);
    // The receiver of the page info frees the title with CoTaskMemFree, so it needs its own copy,
    // not the table's string.
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (!copy)
        return hr;  // the English title stays
    std::memcpy(copy, title, bytes);
    CoTaskMemFree(info->pszTitle);
    info->pszTitle = copy;
    return hr;
}

HRESULT CMuiPropertyPage::OnConnect(IUnknown* object)
{
    if (!object)
        return E_POINTER;
    ComPtr<IFerrux> camera;
    if (FAILED(object->QueryInterface(IID_IFerrux, camera.putVoid())))
        return E_NOINTERFACE;
    if (!camera)
        return E_FAIL;
    m_pCamera = std::move(camera);
    m_bActive = false;
    return S_OK;
}

HRESULT CMuiPropertyPage::OnDisconnect()
{
    m_pCamera.reset();
    return S_OK;
}

HRESULT CMuiPropertyPage::OnDeactivate()
{
    m_bActive = false;
    return S_OK;
}

HRESULT CMuiPropertyPage::OnApplyChanges() { return m_pCamera ? S_OK : E_POINTER; }

void CMuiPropertyPage::Localise()
{
    MuiInit(m_langId);
    if (g_muiTable.active() && m_hwnd)
        EnumChildWindows(m_hwnd, &MuiEnumChildProc, 0);
}

}  // namespace halvec
