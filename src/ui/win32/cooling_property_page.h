#pragma once
// The cooling page: the thermoelectric cooler on or off with its target temperature, the fan
// and heater levels, and the sensor temperature and cooling power, read once a second.

#include "ui/win32/edit_enter_hook.h"
#include "ui/win32/mui_property_page.h"
#include "ui/win32/page_controls.h"

namespace halvec {

class CCoolingPropertyPage : public CMuiPropertyPage {
public:
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* result);

    // What a typed target temperature (degrees Celsius) comes to.
    enum class TargetCheck { kOk, kInvalid, kOutOfRange };
    // tenths: the target in tenths of a degree, truncated toward zero, when kOk.
    static TargetCheck CheckTarget(const wchar_t* text, int* tenths);

    HRESULT OnActivate() override;
    HRESULT OnApplyChanges() override;
    INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    template <class Page>
    friend CUnknown* CreatePageInstance(IUnknown* outer, HRESULT* result);
    explicit CCoolingPropertyPage(IUnknown* outer);

    void Refresh();
    void ShowStatus();
    void ShowCooler();
    void OnCoolerClick(bool on);
    void OnFanMoved();
    // S_OK, or E_UNEXPECTED after a message told the user what is wrong with the text.
    HRESULT ApplyTarget();

    EditEnterHook m_targetHook;
};

}  // namespace halvec
