#pragma once
// The histogram page: one processed frame's histogram per channel, and the level range set by
// dragging two handles over the plot or by typing the values. The camera's callbacks only post
// messages to the page; the page never calls the camera from them.

#include "ui/win32/edit_enter_hook.h"
#include "ui/win32/mui_property_page.h"
#include "ui/win32/page_controls.h"

namespace halvec {

class CHistogramPropertyPage : public CMuiPropertyPage {
public:
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* result);

    HRESULT OnConnect(IUnknown* object) override;
    HRESULT OnActivate() override;
    HRESULT OnDeactivate() override;
    INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

    // Bytes of the histogram block: grey, red, green and blue, 256 floats each.
    static constexpr std::size_t kBlockBytes = 4 * 256 * sizeof(float);

private:
    template <class Page>
    friend CUnknown* CreatePageInstance(IUnknown* outer, HRESULT* result);
    explicit CHistogramPropertyPage(IUnknown* outer);
    ~CHistogramPropertyPage() override;

    static void OnHistogram(const float* luma, const float* red, const float* green, const float* blue, void* ctx);
    static void OnChrome(void* ctx);

    void ReadChrome();
    void FillList();
    void ShowLevels();
    void Repaint();
    void OnSelection();
    void ApplyTyped(bool left);
    void PutLevels(std::uint16_t low[4], std::uint16_t high[4]);
    // The output and the view channel agree (grey with grey, colour with a colour view).
    bool ViewMatchesOutput() const;
    // 1 the low handle, 2 the high one, 0 neither.
    int HandleAt(int x) const;
    int LevelX(int level) const;
    void DrawPlot(HDC target);
    LRESULT PlotMessage(HWND plot, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK PlotProc(HWND plot, UINT message, WPARAM wParam, LPARAM lParam);

    float m_block[4][256] = {};
    int m_view = 4;
    bool m_grey = false;
    bool m_color = false;
    int m_dragHandle = 0;
    int m_dragX = 0;
    RECT m_plot = {};
    int m_stripHeight = 0;
    HFONT m_scaleFont = nullptr;
    WNDPROC m_plotPrevious = nullptr;
    EditEnterHook m_leftHook;
    EditEnterHook m_rightHook;
};

}  // namespace halvec
