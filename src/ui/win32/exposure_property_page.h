#pragma once
// The exposure page: exposure time on a cube-root slider and, exactly, through a dialog opened
// from the button that shows the time; analog gain; black level, whose range follows the bit
// depth in force.

#include "ui/win32/mui_property_page.h"

namespace halvec {

class CExposurePropertyPage : public CMuiPropertyPage {
public:
    explicit CExposurePropertyPage(IUnknown* outer);
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);

    HRESULT OnConnect(IUnknown* object) override;
    HRESULT OnActivate() override;
    HRESULT OnDeactivate() override;
    INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Refresh();
    void SetUpBlackLevel();
    void UpdateTimeButton();
    void ShowGain(std::uint16_t gain);
    void OnSlider(HWND slider);
    void OpenTimeDialog();
    void PaintTimeButton(const DRAWITEMSTRUCT& item);
    static LRESULT CALLBACK TimeButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam);

    std::uint32_t m_nExpoMin = 0;
    std::uint32_t m_nExpoMax = 0;
    std::uint32_t m_nExpoDef = 0;
    std::uint16_t m_nGainMin = 0;
    std::uint16_t m_nGainMax = 0;
    std::uint16_t m_nGainDef = 0;
    std::uint32_t m_nExpoTime = 0;
    std::uint32_t m_nShownTime = 0;
    bool m_bTimeShown = false;
    bool m_bHover = false;
    WNDPROC m_pfnButtonProc = nullptr;
};

}  // namespace halvec
