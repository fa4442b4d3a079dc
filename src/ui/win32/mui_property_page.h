#pragma once
// The base of every property page of the filter: the DirectShow page base, the language of
// the page site with the translation of the page's texts, and the connection to the filter's
// camera interface. Pages write every change at once, so there is nothing to apply.

#include "camera_face/ferrux_interfaces.h"
#include "dshow_base/base_property_page.h"
#include "dshow_base/com_ptr.h"
#include "ui/win32/mui_lang_id.h"

namespace halvec {

class CMuiPropertyPage : public CBasePropertyPage, public CMuiLangID {
public:
    // dialogId: the page's dialog template; titleId: its English title in the string table.
    CMuiPropertyPage(const wchar_t* objectName, IUnknown* outer, int dialogId, int titleId);

    // The base's, then the site's locale gives the page's language.
    HRESULT STDMETHODCALLTYPE SetPageSite(IPropertyPageSite* site) override;
    // The base's, with the title translated.
    HRESULT STDMETHODCALLTYPE GetPageInfo(PROPPAGEINFO* info) override;

    // Takes the object's camera interface: E_POINTER, E_NOINTERFACE or E_FAIL without one.
    HRESULT OnConnect(IUnknown* object) override;
    HRESULT OnDisconnect() override;
    HRESULT OnDeactivate() override;
    // E_POINTER without a camera interface.
    HRESULT OnApplyChanges() override;

protected:
    // Translates the captions of the page's controls; pages call it when they are activated.
    void Localise();

    // Set while the page is active; pages ignore control notifications while it is clear.
    bool m_bActive = false;
    ComPtr<IFerrux> m_pCamera;
};

}  // namespace halvec
