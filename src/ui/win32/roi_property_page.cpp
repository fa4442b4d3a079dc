/*
 * Edits the camera's auto exposure rectangle by subclassing a static control in the dialog and
 * drawing on it. SetUp, run from WM_INITDIALOG, builds m_frame and installs AreaProc, which finds
 * the page through a window property and passes messages to AreaMessage. Mouse and arrow input
 * becomes a new rectangle in DragTo or Nudge, goes to the camera, and Draw then reads it back. The
 * camera holds the only lasting copy, so CameraRect must run before m_frame converts or hit-tests,
 * because it also refreshes the flips.
 */
#include "ui/win32/roi_property_page.h"

#include <windowsx.h>

namespace halvec {

namespace {

constexpr int kDialogId = 130;
constexpr int kTitleId = 117;
constexpr int kArea = 1041;
constexpr int kMoveCursorId = 131;
// Window property that holds the page pointer on the drawing area; SetUp sets it, AreaProc reads
// it and WM_NCDESTROY removes it.
constexpr wchar_t kAreaProperty[] = L"{CD907613-4162-51CA-9ABA-C9D3FDE5F905}";
constexpr COLORREF kRectHatch = RGB(0x80, 0x80, 0x80);

// How near an edge a point must be to take it.
int HandleTolerance() { return ScaleForDpi(2); }

}  // namespace

CRoiPropertyPage::CRoiPropertyPage(IUnknown* outer) : CMuiPropertyPage(L"HalvecROI", outer, kDialogId, kTitleId) {}

CUnknown* WINAPI CRoiPropertyPage::CreateInstance(LPUNKNOWN outer, HRESULT* result)
{
    return CreatePageInstance<CRoiPropertyPage>(outer, result);
}

HRESULT CRoiPropertyPage::OnActivate()
{
    Localise();
    m_pCamera->put_AERectShow(1);
    m_bActive = true;
    return S_OK;
}

// Takes back the mark OnActivate switched on; the camera pointer is tested because the page can be
// deactivated without one.
HRESULT CRoiPropertyPage::OnDeactivate()
{
    m_bActive = false;
    if (m_pCamera)
        m_pCamera->put_AERectShow(0);
    return S_OK;
}

void CRoiPropertyPage::SetUp()
{
    HWND area = GetDlgItem(m_hwnd, kArea);
    int width = 0;
    int height = 0;
    // A failed query may have written one of the two values, so both go back to 0 and RoiFrame
    // gets 0 x 0.
    if (FAILED(m_pCamera->get_Size(&width, &height)))
        width = height = 0;
    RECT client = {};
    GetClientRect(area, &client);
    m_frame = RoiFrame(width, height, client.right, client.bottom);
    HINSTANCE module = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(m_hwnd, GWLP_HINSTANCE));
    m_moveCursor = LoadCursorW(module, MAKEINTRESOURCEW(kMoveCursorId));
    // Falls back to the system's four-way arrow when the module has no such cursor resource.
    if (!m_moveCursor)
        m_moveCursor = LoadCursorW(nullptr, IDC_SIZEALL);
    // The property must be in place before the window procedure is swapped, or AreaProc would find
    // no page and bypass the control's own procedure.
    SetPropW(area, kAreaProperty, this);
    // A static control without SS_NOTIFY reports itself transparent to hit testing, so the mouse
    // messages would go to the dialog instead.
    SetWindowLongPtrW(area, GWL_STYLE, GetWindowLongPtrW(area, GWL_STYLE) | SS_NOTIFY);
    m_areaPrevious = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(area, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CRoiPropertyPage::AreaProc)));
    SetFocus(area);
}

// The camera's rectangle, with the flips in force; an empty one when it cannot tell.
FerruxRect CRoiPropertyPage::CameraRect()
{
    // The flags start at 0, so a getter that writes nothing counts as no flip. The vertical flip
    // is an exclusive or: vflip 0 with topDown 1 mirrors the rows, while 1 with 1 cancels out.
    int hflip = 0;
    int vflip = 0;
    int topDown = 0;
    m_pCamera->get_HFlip(&hflip);
    m_pCamera->get_VFlip(&vflip);
    m_pCamera->get_Option(OPTION_UPSIDE_DOWN, &topDown);
    // The filter's video is a bottom-up bitmap: rows the camera stores top-down (its upside-down
    // mounting, on by default) reach the screen mirrored, and the marker it draws with them. The
    // page shows the rectangle where that marker appears.
    m_frame.SetFlips(hflip != 0, (vflip != 0) != (topDown != 0));
    FerruxRect rect;
    if (FAILED(m_pCamera->get_AutoRect(&rect)))
        rect = FerruxRect();
    return rect;
}

void CRoiPropertyPage::Draw()
{
    HWND area = GetDlgItem(m_hwnd, kArea);
    HDC dc = GetDC(area);
    if (!dc)
        return;
    const FerruxRect& f = m_frame.frame();
    // CameraRect runs as the argument, so the flips are up to date when ToScreen maps the
    // rectangle.
    const FerruxRect r = m_frame.ToScreen(CameraRect());
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    // The frame's hatch doubles as the focus sign: the active caption colour with the focus, black
    // without it.
    HBRUSH frameBrush = CreateHatchBrush(HS_DIAGCROSS, GetFocus() == area ? GetSysColor(COLOR_ACTIVECAPTION) : 0);
    HGDIOBJ oldBrush = SelectObject(dc, frameBrush);
    // Repainting the whole frame first wipes the rectangle drawn last time.
    Rectangle(dc, f.left, f.top, f.right, f.bottom);
    HBRUSH rectBrush = CreateHatchBrush(HS_CROSS, kRectHatch);
    SelectObject(dc, rectBrush);
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    // The old brush and pen go back before the deletes, since GDI does not delete a brush still
    // selected into a device context. The stock pen needs no delete.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(frameBrush);
    DeleteObject(rectBrush);
    ReleaseDC(area, dc);
}

// Works from the rectangle and point saved at the button press, not from the previous move, so
// rounding and the camera's corrections do not add up during a drag. When Drag gives no rectangle,
// nothing is written or redrawn.
void CRoiPropertyPage::DragTo(int x, int y)
{
    FerruxRect rect;
    if (!m_frame.Drag(m_dragKind, m_anchor.x, m_anchor.y, x, y, m_dragStart, &rect))
        return;
    m_pCamera->put_AutoRect(&rect);  // the camera checks it; the drawing shows what it kept
    Draw();
}

// Starts from the camera's present rectangle each time, so repeated key presses build on what the
// camera accepted.
void CRoiPropertyPage::Nudge(int stepX, int stepY)
{
    const FerruxRect rect = m_frame.Nudge(CameraRect(), stepX, stepY);
    m_pCamera->put_AutoRect(&rect);
    Draw();
}

LRESULT CRoiPropertyPage::AreaMessage(HWND area, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        // BeginPaint and EndPaint only validate the update region, without which WM_PAINT would
        // keep coming; Draw then paints through its own GetDC, unclipped by that region.
        PAINTSTRUCT paint;
        BeginPaint(area, &paint);
        EndPaint(area, &paint);
        Draw();
        return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        // The control's own procedure goes first; the redraw is needed because the frame's hatch
        // colour depends on the focus.
        const LRESULT result = CallWindowProcW(m_areaPrevious, area, message, wParam, lParam);
        Draw();
        return result;
    }
    case WM_GETDLGCODE:
        // Without this the dialog manager would use the arrow keys to move the focus, and
        // WM_KEYDOWN below would not see them.
        return DLGC_WANTARROWS;
    case WM_SETCURSOR: {
        // WM_SETCURSOR carries no coordinates, so the position is fetched and converted to the
        // area's own.
        POINT point;
        GetCursorPos(&point);
        ScreenToClient(area, &point);
        const RoiFrame::Hit hit = m_frame.HitTest(CameraRect(), point.x, point.y, HandleTolerance());
        // Indexed by the Hit value, so the entries must stay in the enum's order; kMove takes
        // m_moveCursor and does not read the table.
        const wchar_t* shapes[] = {IDC_ARROW, IDC_SIZENS, IDC_SIZEWE, IDC_SIZENS, IDC_SIZEWE, nullptr, IDC_CROSS};
        SetCursor(hit == RoiFrame::kMove ? m_moveCursor : LoadCursorW(nullptr, shapes[hit]));
        // TRUE ends the cursor handling, so no default cursor replaces this one.
        return TRUE;
    }
    case WM_LBUTTONDOWN: {
        const int x = GET_X_LPARAM(lParam);
        const int y = GET_Y_LPARAM(lParam);
        // Read before the hit test, which needs the current flips, and kept as the base for the
        // whole drag.
        m_dragStart = CameraRect();
        m_dragKind = m_frame.HitTest(m_dragStart, x, y, HandleTolerance());
        m_anchor = {x, y};
        // Capture keeps the moves coming when the pointer leaves the area, and it is also the test
        // for a drag in progress in the two cases below.
        SetCapture(area);
        SetFocus(area);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (GetCapture() == area)
            DragTo(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    case WM_LBUTTONUP:
        if (GetCapture() == area) {
            ReleaseCapture();
            // The release point is applied too, and before m_dragKind is cleared, because DragTo
            // still reads it.
            DragTo(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        }
        m_dragKind = RoiFrame::kNone;
        return 0;
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_LEFT:
            Nudge(-1, 0);
            return 0;
        case VK_RIGHT:
            Nudge(1, 0);
            return 0;
        case VK_UP:
            Nudge(0, -1);
            return 0;
        case VK_DOWN:
            Nudge(0, 1);
            return 0;
        default:
            break;
        }
        break;
    case WM_NCDESTROY: {
        // WM_NCDESTROY is the window's last message: the property and the subclass are undone
        // here, then the message goes on to the control's own procedure.
        WNDPROC previous = m_areaPrevious;
        RemovePropW(area, kAreaProperty);
        SetWindowLongPtrW(area, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        return CallWindowProcW(previous, area, message, wParam, lParam);
    }
    default:
        break;
    }
    return CallWindowProcW(m_areaPrevious, area, message, wParam, lParam);
}

LRESULT CALLBACK CRoiPropertyPage::AreaProc(HWND area, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* page = static_cast<CRoiPropertyPage*>(GetPropW(area, kAreaProperty));
    if (!page)
        return DefWindowProcW(area, message, wParam, lParam);
    return page->AreaMessage(area, message, wParam, lParam);
}

INT_PTR CRoiPropertyPage::OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        SetUp();
        // TRUE would let the dialog manager move the focus to its default control, undoing the
        // SetFocus in SetUp.
        return FALSE;  // the focus stays on the drawing area
    }
    return CMuiPropertyPage::OnReceiveMessage(hwnd, message, wParam, lParam);
}

}  // namespace halvec
