#include "ui/win32/histogram_property_page.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "ui/histogram_levels.h"
#include "ui/win32/mui.h"
#include "ui/win32/page_messages.h"
#include "ui/win32/page_number.h"

namespace halvec {

namespace {

constexpr int kDialogId = 127;
constexpr int kTitleId = 116;
constexpr int kChannelList = 1022;
constexpr int kRefresh = 1018;
constexpr int kDefaults = 1019;
constexpr int kAuto = 1013;
constexpr int kPlot = 1021;
constexpr int kLeftEdit = 1044;
constexpr int kRightEdit = 1449;
constexpr int kLeftSpin = 1447;
constexpr int kRightSpin = 1448;
constexpr UINT kLeftEnter = 1034;
constexpr UINT kRightEnter = 1035;
constexpr wchar_t kPlotProperty[] = L"{932E5B0B-3261-571C-94FA-87D7194659AD}";
constexpr int kScalePoints = 7;
constexpr COLORREF kHandleColor = RGB(0xFF, 0x00, 0xFF);
// Curve colours of the views blue, green, red and grey.
constexpr COLORREF kCurveColor[] = {RGB(0, 0, 0xFF), RGB(0, 0xFF, 0), RGB(0xFF, 0, 0), RGB(0, 0, 0)};

// The block holds grey, red, green, blue; the views count blue, green, red, grey.
int BlockIndex(int view) { return 3 - view; }

bool ReadUnsigned(HWND dialog, int id, int* value)
{
    wchar_t text[16] = {};
    GetDlgItemTextW(dialog, id, text, 16);
    if (!text[0])
        return false;
    long long v = 0;
    for (const wchar_t* p = text; *p; ++p) {
        if (*p < L'0' || *p > L'9')
            return false;
        v = std::min(v * 10 + (*p - L'0'), 1000000LL);
    }
    *value = static_cast<int>(v);
    return true;
}

void ShowUnsigned(HWND dialog, int id, int value)
{
    wchar_t text[16];
    FormatPageNumber(text, 16, L"%u", static_cast<unsigned>(value));
    wchar_t shown[16] = {};
    GetDlgItemTextW(dialog, id, shown, 16);
    if (std::wcscmp(text, shown) != 0)
        SetDlgItemTextW(dialog, id, text);
}

}  // namespace

CHistogramPropertyPage::CHistogramPropertyPage(IUnknown* outer)
    : CMuiPropertyPage(L"HalvecHistogram", outer, kDialogId, kTitleId), m_leftHook(kLeftEnter), m_rightHook(kRightEnter)
{
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    LOGFONTW font = metrics.lfMessageFont;
    font.lfHeight = -MulDiv(kScalePoints, ScaleForDpi(96), 72);
    m_scaleFont = CreateFontIndirectW(&font);
    HDC screen = GetDC(nullptr);
    HGDIOBJ old = SelectObject(screen, m_scaleFont);
    TEXTMETRICW text = {};
    GetTextMetricsW(screen, &text);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    m_stripHeight = text.tmHeight + ScaleForDpi(2) + 1;
}

CHistogramPropertyPage::~CHistogramPropertyPage()
{
    if (m_scaleFont)
        DeleteObject(m_scaleFont);
}

CUnknown* WINAPI CHistogramPropertyPage::CreateInstance(LPUNKNOWN outer, HRESULT* result)
{
    return CreatePageInstance<CHistogramPropertyPage>(outer, result);
}

HRESULT CHistogramPropertyPage::OnConnect(IUnknown* object)
{
    const HRESULT hr = CMuiPropertyPage::OnConnect(object);
    if (FAILED(hr))
        return hr;
    m_color = m_pCamera->get_Mono() != S_OK;
    if (!m_color)
        m_grey = true;
    return S_OK;
}

void CHistogramPropertyPage::ReadChrome()
{
    if (!m_color)
        return;
    int chrome = 0;
    if (SUCCEEDED(m_pCamera->get_Chrome(&chrome)))
        m_grey = chrome != 0;
}

HRESULT CHistogramPropertyPage::OnActivate()
{
    Localise();
    for (int spin : {kLeftSpin, kRightSpin})
        SendDlgItemMessageW(m_hwnd, spin, UDM_SETRANGE32, 0, HistogramLevels::kMax);
    for (int edit : {kLeftEdit, kRightEdit})
        SendDlgItemMessageW(m_hwnd, edit, EM_SETLIMITTEXT, 3, 0);
    ReadChrome();
    m_view = m_grey ? HistogramLevels::kViewGrey : HistogramLevels::kViewRgb;
    FillList();
    ShowLevels();
    GetClientRect(GetDlgItem(m_hwnd, kPlot), &m_plot);
    m_plot.bottom -= m_stripHeight;
    m_pCamera->GetHistogram(&CHistogramPropertyPage::OnHistogram, m_hwnd);
    m_pCamera->put_ChromeCallback(&CHistogramPropertyPage::OnChrome, m_hwnd);
    m_bActive = true;
    return S_OK;
}

// The dialog goes right after this: the colour-change callback leaves the camera with it.
HRESULT CHistogramPropertyPage::OnDeactivate()
{
    CMuiPropertyPage::OnDeactivate();
    if (m_pCamera)
        m_pCamera->put_ChromeCallback(nullptr, nullptr);
    // Histograms posted but not taken would be lost with the window.
    MSG pending;
    while (PeekMessageW(&pending, m_hwnd, kHistogramArrived, kHistogramArrived, PM_REMOVE))
        std::free(reinterpret_cast<void*>(pending.wParam));
    return S_OK;
}

// On the camera's thread: copy the arrays into a block the page frees, and post it.
void CHistogramPropertyPage::OnHistogram(const float* luma, const float* red, const float* green, const float* blue,
                                         void* ctx)
{
    HWND page = static_cast<HWND>(ctx);
    if (!IsWindow(page))
        return;
    auto* block = static_cast<float*>(std::malloc(kBlockBytes));
    if (!block)
        return;
    const float* arrays[] = {luma, red, green, blue};
    for (int i = 0; i < 4; ++i)
        std::memcpy(block + 256 * i, arrays[i], 256 * sizeof(float));
    if (!PostMessageW(page, kHistogramArrived, reinterpret_cast<WPARAM>(block), 0))
        std::free(block);
}

void CHistogramPropertyPage::OnChrome(void* ctx)
{
    HWND page = static_cast<HWND>(ctx);
    if (IsWindow(page))
        PostMessageW(page, kChromeChanged, 0, 0);
}

void CHistogramPropertyPage::FillList()
{
    std::memset(m_block, 0, sizeof(m_block));
    HWND list = GetDlgItem(m_hwnd, kChannelList);
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    if (m_grey) {
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(MuiTranslate(m_langId, L"Gray")));
        SendMessageW(list, CB_SETCURSEL, 0, 0);
        m_view = HistogramLevels::kViewGrey;
        return;
    }
    if (m_view == HistogramLevels::kViewGrey)
        m_view = HistogramLevels::kViewRgb;
    for (const wchar_t* item : {L"Blue", L"Green", L"Red", L"RGB"})
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(MuiTranslate(m_langId, item)));
    SendMessageW(list, CB_SETCURSEL, m_view == HistogramLevels::kViewRgb ? 3 : m_view, 0);
}

void CHistogramPropertyPage::ShowLevels()
{
    std::uint16_t low[4] = {};
    std::uint16_t high[4] = {};
    if (FAILED(m_pCamera->get_LevelRange(low, high)))
        return;
    int l = 0;
    int h = 0;
    HistogramLevels(low, high).Shown(m_view, &l, &h);
    ShowUnsigned(m_hwnd, kLeftEdit, l);
    ShowUnsigned(m_hwnd, kRightEdit, h);
}

void CHistogramPropertyPage::Repaint() { InvalidateRect(GetDlgItem(m_hwnd, kPlot), nullptr, FALSE); }

void CHistogramPropertyPage::PutLevels(std::uint16_t low[4], std::uint16_t high[4])
{
    m_pCamera->put_LevelRange(low, high);
    ShowLevels();
    Repaint();
}

void CHistogramPropertyPage::OnSelection()
{
    if (!m_grey) {
        const int item = static_cast<int>(SendDlgItemMessageW(m_hwnd, kChannelList, CB_GETCURSEL, 0, 0));
        if (item == 3) {
            m_view = HistogramLevels::kViewRgb;
            std::uint16_t low[4] = {};
            std::uint16_t high[4] = {};
            if (SUCCEEDED(m_pCamera->get_LevelRange(low, high))) {
                HistogramLevels(low, high).Equalise();
                m_pCamera->put_LevelRange(low, high);
            }
        } else if (item >= 0 && item < 3) {
            m_view = item;
        }
    }
    ShowLevels();
    Repaint();
}

void CHistogramPropertyPage::ApplyTyped(bool left)
{
    int value = 0;
    if (!ReadUnsigned(m_hwnd, left ? kLeftEdit : kRightEdit, &value))
        return;
    std::uint16_t low[4] = {};
    std::uint16_t high[4] = {};
    if (FAILED(m_pCamera->get_LevelRange(low, high)))
        return;
    std::uint16_t oldLow[4];
    std::uint16_t oldHigh[4];
    std::memcpy(oldLow, low, sizeof(low));
    std::memcpy(oldHigh, high, sizeof(high));
    HistogramLevels(low, high).ApplyTyped(m_view, left, value);
    m_pCamera->put_LevelRange(low, high);
    ShowLevels();
    if (std::memcmp(oldLow, low, sizeof(low)) != 0 || std::memcmp(oldHigh, high, sizeof(high)) != 0)
        Repaint();
}

bool CHistogramPropertyPage::ViewMatchesOutput() const { return m_grey == (m_view == HistogramLevels::kViewGrey); }

int CHistogramPropertyPage::LevelX(int level) const
{
    return m_plot.left + level * (m_plot.right - m_plot.left) / HistogramLevels::kMax;
}

int CHistogramPropertyPage::HandleAt(int x) const
{
    std::uint16_t low[4] = {};
    std::uint16_t high[4] = {};
    if (FAILED(m_pCamera->get_LevelRange(low, high)))
        return 0;
    int l = 0;
    int h = 0;
    HistogramLevels(low, high).Shown(m_view, &l, &h);
    const int d = ScaleForDpi(2);
    if (std::abs(x - LevelX(l)) <= d)
        return 1;
    if (std::abs(x - LevelX(h)) <= d)
        return 2;
    return 0;
}

void CHistogramPropertyPage::DrawPlot(HDC target)
{
    const int width = m_plot.right - m_plot.left;
    const int height = m_plot.bottom - m_plot.top;
    const int fullHeight = height + m_stripHeight;
    if (width <= 0 || height <= 0)
        return;
    HDC dc = CreateCompatibleDC(target);
    HBITMAP bitmap = CreateCompatibleBitmap(target, m_plot.right, m_plot.top + fullHeight);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    RECT all = {0, 0, m_plot.right, m_plot.top + fullHeight};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));

    // Scale strip.
    HGDIOBJ oldFont = SelectObject(dc, m_scaleFont);
    SetBkMode(dc, TRANSPARENT);
    const int tick = ScaleForDpi(2);
    for (int level : {50, 100, 150, 200}) {
        const int x = m_plot.left + width * level / HistogramLevels::kMax;
        MoveToEx(dc, x, m_plot.bottom, nullptr);
        LineTo(dc, x, m_plot.bottom + tick);
        wchar_t text[8];
        FormatPageNumber(text, 8, L"%u", static_cast<unsigned>(level));
        RECT cell = {x - 20, m_plot.bottom + tick, x + 20, m_plot.top + fullHeight};
        DrawTextW(dc, text, -1, &cell, DT_CENTER | DT_TOP | DT_SINGLELINE);
    }
    RECT edge = {m_plot.left + 2, m_plot.bottom, m_plot.right - 2, m_plot.top + fullHeight};
    DrawTextW(dc, L"0", -1, &edge, DT_LEFT | DT_BOTTOM | DT_SINGLELINE);
    DrawTextW(dc, L"255", -1, &edge, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE);
    SelectObject(dc, oldFont);

    // Curves: view 4 draws blue, green and red.
    const int first = m_view == HistogramLevels::kViewRgb ? 0 : m_view;
    const int last = m_view == HistogramLevels::kViewRgb ? 2 : m_view;
    for (int view = first; view <= last; ++view) {
        const float* values = m_block[BlockIndex(view)];
        const float largest = *std::max_element(values, values + 256);
        if (!(largest > 0))
            continue;
        HPEN pen = CreatePen(PS_SOLID, 1, kCurveColor[view]);
        HGDIOBJ oldPen = SelectObject(dc, pen);
        for (int i = 0; i < 256; ++i) {
            const int x = m_plot.left + i * width / HistogramLevels::kMax;
            const int y = m_plot.bottom - static_cast<int>(values[i] / largest * height) - 1;
            if (i == 0)
                MoveToEx(dc, x, y, nullptr);
            else
                LineTo(dc, x, y);
        }
        SelectObject(dc, oldPen);
        DeleteObject(pen);
    }

    // Level handles.
    std::uint16_t low[4] = {};
    std::uint16_t high[4] = {};
    if (SUCCEEDED(m_pCamera->get_LevelRange(low, high))) {
        HPEN pen = CreatePen(PS_SOLID, 1, kHandleColor);
        HGDIOBJ oldPen = SelectObject(dc, pen);
        for (int view = first; view <= last; ++view) {
            int l = low[view];
            int h = high[view];
            HistogramLevels::Order(&l, &h);
            int lx = std::max(LevelX(l), static_cast<int>(m_plot.left) + 1);
            int hx = std::min(LevelX(h), static_cast<int>(m_plot.right) - 2);
            if (m_dragHandle == 1)
                lx = m_dragX;
            if (m_dragHandle == 2)
                hx = m_dragX;
            for (int x : {lx, hx}) {
                MoveToEx(dc, x, m_plot.top, nullptr);
                LineTo(dc, x, m_plot.bottom);
            }
        }
        SelectObject(dc, oldPen);
        DeleteObject(pen);
    }
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, m_plot.left, m_plot.top, m_plot.right, m_plot.bottom);
    SelectObject(dc, oldBrush);

    BitBlt(target, 0, 0, m_plot.right, m_plot.top + fullHeight, dc, 0, 0, SRCCOPY);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

LRESULT CHistogramPropertyPage::PlotMessage(HWND plot, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(plot, &paint);
        if (m_pCamera)
            DrawPlot(dc);
        EndPaint(plot, &paint);
        return 0;
    }
    case WM_SETCURSOR: {
        if (!m_pCamera || !ViewMatchesOutput())
            return TRUE;
        POINT point;
        GetCursorPos(&point);
        ScreenToClient(plot, &point);
        SetCursor(LoadCursorW(nullptr, HandleAt(point.x) ? IDC_SIZEWE : IDC_ARROW));
        return TRUE;
    }
    case WM_LBUTTONDOWN:
        if (m_pCamera && ViewMatchesOutput()) {
            m_dragHandle = HandleAt(GET_X_LPARAM(lParam));
            if (m_dragHandle) {
                m_dragX = GET_X_LPARAM(lParam);
                SetCapture(plot);
            }
        }
        return 0;
    case WM_MOUSEMOVE: {
        const int x = GET_X_LPARAM(lParam);
        if (m_dragHandle && GetCapture() == plot && x >= m_plot.left && x <= m_plot.right) {
            m_dragX = x;
            Repaint();
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        if (!m_dragHandle)
            return 0;
        const int handle = m_dragHandle;
        m_dragHandle = 0;
        ReleaseCapture();
        const int width = m_plot.right - m_plot.left;
        std::uint16_t low[4] = {};
        std::uint16_t high[4] = {};
        if (width <= 0 || FAILED(m_pCamera->get_LevelRange(low, high)))
            return 0;
        const int level = (GET_X_LPARAM(lParam) - m_plot.left) * HistogramLevels::kMax / width;
        HistogramLevels(low, high).ApplyDrag(m_view, handle == 1, level);
        PutLevels(low, high);
        return 0;
    }
    case WM_NCDESTROY: {
        WNDPROC previous = m_plotPrevious;
        RemovePropW(plot, kPlotProperty);
        SetWindowLongPtrW(plot, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        return CallWindowProcW(previous, plot, message, wParam, lParam);
    }
    default:
        break;
    }
    return CallWindowProcW(m_plotPrevious, plot, message, wParam, lParam);
}

LRESULT CALLBACK CHistogramPropertyPage::PlotProc(HWND plot, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* page = static_cast<CHistogramPropertyPage*>(GetPropW(plot, kPlotProperty));
    if (!page)
        return DefWindowProcW(plot, message, wParam, lParam);
    return page->PlotMessage(plot, message, wParam, lParam);
}

INT_PTR CHistogramPropertyPage::OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        HWND plot = GetDlgItem(hwnd, kPlot);
        SetPropW(plot, kPlotProperty, this);
        SetWindowLongPtrW(plot, GWL_STYLE, GetWindowLongPtrW(plot, GWL_STYLE) | SS_NOTIFY);
        m_plotPrevious = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(plot, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CHistogramPropertyPage::PlotProc)));
        SubclassEdit(&m_leftHook, hwnd, GetDlgItem(hwnd, kLeftEdit));
        SubclassEdit(&m_rightHook, hwnd, GetDlgItem(hwnd, kRightEdit));
        break;
    }
    case WM_COMMAND:
        if (!m_bActive)
            break;
        if (LOWORD(wParam) == kChannelList && HIWORD(wParam) == CBN_SELCHANGE) {
            OnSelection();
        } else if (HIWORD(wParam) == BN_CLICKED) {
            std::uint16_t low[4] = {0, 0, 0, 0};
            std::uint16_t high[4] = {255, 255, 255, 255};
            switch (LOWORD(wParam)) {
            case kAuto:
                m_pCamera->GetHistogram(&CHistogramPropertyPage::OnHistogram, m_hwnd);
                m_pCamera->LevelRangeAuto();
                ShowLevels();
                Repaint();
                break;
            case kRefresh:
                m_pCamera->GetHistogram(&CHistogramPropertyPage::OnHistogram, m_hwnd);
                break;
            case kDefaults:
                PutLevels(low, high);
                break;
            default:
                break;
            }
        }
        break;
    case WM_VSCROLL:
        if (!m_bActive)
            break;
        if (reinterpret_cast<HWND>(lParam) == GetDlgItem(hwnd, kLeftSpin))
            ApplyTyped(true);
        else if (reinterpret_cast<HWND>(lParam) == GetDlgItem(hwnd, kRightSpin))
            ApplyTyped(false);
        break;
    case kLeftEnter:
        ApplyTyped(true);
        return TRUE;
    case kRightEnter:
        ApplyTyped(false);
        return TRUE;
    case kHistogramArrived: {
        auto* block = reinterpret_cast<float*>(wParam);
        if (!block)
            return TRUE;
        std::memcpy(m_block, block, kBlockBytes);
        std::free(block);
        ShowLevels();
        Repaint();
        return TRUE;
    }
    case kChromeChanged:
        ReadChrome();
        FillList();
        ShowLevels();
        m_pCamera->GetHistogram(&CHistogramPropertyPage::OnHistogram, m_hwnd);
        return TRUE;
    case kPresetLoaded:
        ReadChrome();
        m_view = m_grey ? HistogramLevels::kViewGrey : HistogramLevels::kViewRgb;
        FillList();
        ShowLevels();
        return TRUE;
    default:
        break;
    }
    return CMuiPropertyPage::OnReceiveMessage(hwnd, message, wParam, lParam);
}

}  // namespace halvec
