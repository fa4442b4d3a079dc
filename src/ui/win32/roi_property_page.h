#pragma once
// The ROI page: the rectangle that auto exposure and the balances measure, drawn over the image
// frame; the user drags its edges, moves it, draws a new one or nudges it with the arrow keys.
// While the page is active the camera marks the rectangle in the video.

#include "ui/roi_frame.h"
#include "ui/win32/mui_property_page.h"
#include "ui/win32/page_controls.h"

namespace halvec {

class CRoiPropertyPage : public CMuiPropertyPage {
public:
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* result);

    HRESULT OnActivate() override;
    HRESULT OnDeactivate() override;
    INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    template <class Page>
    friend CUnknown* CreatePageInstance(IUnknown* outer, HRESULT* result);
    explicit CRoiPropertyPage(IUnknown* outer);

    void SetUp();
    FerruxRect CameraRect();
    void Draw();
    void DragTo(int x, int y);
    void Nudge(int stepX, int stepY);
    LRESULT AreaMessage(HWND area, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK AreaProc(HWND area, UINT message, WPARAM wParam, LPARAM lParam);

    RoiFrame m_frame;
    RoiFrame::Hit m_dragKind = RoiFrame::kNone;
    POINT m_anchor = {};
    FerruxRect m_dragStart;
    HCURSOR m_moveCursor = nullptr;
    WNDPROC m_areaPrevious = nullptr;
};

}  // namespace halvec
