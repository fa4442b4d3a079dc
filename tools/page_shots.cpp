#include "page_shots.h"

#include <cstdio>

#include "dshow_base/com_ptr.h"
#include "page_site.h"

namespace halvec::tools {

namespace {

// How long a page is shown before it is copied: its first timers (histogram, cooling) run and
// the window manager has drawn it.
constexpr DWORD kSettleMs = 600;
constexpr wchar_t kFrameClass[] = L"HalvecPageShot";

LRESULT CALLBACK frameProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
    return DefWindowProcW(window, message, w, l);
}

void pump(DWORD ms)
{
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(10);
    }
}

// The window's client area off the screen as a bottom-up 24-bit BMP.
bool writeWindow(HWND window, const std::wstring& path)
{
    RECT rc;
    GetClientRect(window, &rc);
    const LONG w = rc.right - rc.left, h = rc.bottom - rc.top;
    if (w <= 0 || h <= 0)
        return false;
    HDC source = GetDC(window);
    HDC memory = CreateCompatibleDC(source);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    if (bitmap && bits) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        ok = BitBlt(memory, 0, 0, w, h, source, 0, 0, SRCCOPY) != FALSE;
        GdiFlush();
        const DWORD image = static_cast<DWORD>((w * 3 + 3) / 4 * 4 * h);
        BITMAPFILEHEADER file = {};
        file.bfType = 0x4D42;  // "BM"
        file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
        file.bfSize = file.bfOffBits + image;
        info.bmiHeader.biSizeImage = image;
        FILE* f = ok ? _wfopen(path.c_str(), L"wb") : nullptr;
        ok = f && std::fwrite(&file, sizeof(file), 1, f) == 1 &&
             std::fwrite(&info.bmiHeader, sizeof(BITMAPINFOHEADER), 1, f) == 1 &&
             std::fwrite(bits, 1, image, f) == image;
        if (f)
            ok = std::fclose(f) == 0 && ok;
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(window, source);
    return ok;
}

// A file-name form of a page title: letters and digits kept, runs of anything else one '-'.
std::wstring fileName(int position, const wchar_t* title)
{
    wchar_t number[8];
    swprintf(number, 8, L"%02d", position);
    std::wstring name = number;
    bool gap = true;
    for (const wchar_t* c = title ? title : L""; *c; ++c) {
        if (iswalnum(*c)) {
            if (gap)
                name += L'-';
            name += static_cast<wchar_t>(towlower(*c));
            gap = false;
        } else {
            gap = true;
        }
    }
    return name + L".bmp";
}

}  // namespace

std::vector<std::wstring> ShootPages(IUnknown* object, const std::wstring& folder, std::vector<std::wstring>* failures)
{
    std::vector<std::wstring> written;
    ComPtr<ISpecifyPropertyPages> specify;
    CAUUID pages = {};
    if (FAILED(object->QueryInterface(IID_ISpecifyPropertyPages, specify.putVoid())) ||
        FAILED(specify->GetPages(&pages))) {
        if (failures)
            failures->push_back(L"the object names no pages");
        return written;
    }
    WNDCLASSW wc = {};
    wc.lpfnWndProc = frameProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kFrameClass;
    RegisterClassW(&wc);
    CreateDirectoryW(folder.c_str(), nullptr);
    PageSite site;
    for (ULONG i = 0; i < pages.cElems; ++i) {
        ComPtr<IPropertyPage> page;
        PROPPAGEINFO info = {};
        info.cb = sizeof(info);
        HRESULT hr = CoCreateInstance(pages.pElems[i], nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                      page.putVoid());
        if (SUCCEEDED(hr))
            hr = page->SetPageSite(&site);
        if (SUCCEEDED(hr))
            hr = page->SetObjects(1, &object);
        if (SUCCEEDED(hr))
            hr = page->GetPageInfo(&info);
        const std::wstring title = info.pszTitle ? info.pszTitle : L"page";
        HWND frame = nullptr;
        if (SUCCEEDED(hr)) {
            RECT outer = {0, 0, info.size.cx, info.size.cy};
            AdjustWindowRect(&outer, WS_POPUP | WS_BORDER, FALSE);
            frame = CreateWindowExW(WS_EX_TOPMOST, kFrameClass, title.c_str(), WS_POPUP | WS_BORDER | WS_VISIBLE, 0, 0,
                                    outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
            RECT inner = {0, 0, info.size.cx, info.size.cy};
            hr = frame ? page->Activate(frame, &inner, FALSE) : E_FAIL;
        }
        if (SUCCEEDED(hr)) {
            page->Show(SW_SHOW);
            UpdateWindow(frame);
            pump(kSettleMs);
            const std::wstring path = folder + L"\\" + fileName(static_cast<int>(i + 1), title.c_str());
            if (writeWindow(frame, path)) {
                written.push_back(path);
            } else if (failures) {
                failures->push_back(title + L": the screen copy failed");
            }
            page->Deactivate();
        } else if (failures) {
            wchar_t code[16];
            swprintf(code, 16, L" (0x%08lx)", static_cast<unsigned long>(hr));
            failures->push_back(title + L": not shown" + code);
        }
        if (page) {
            page->SetObjects(0, nullptr);
            page->SetPageSite(nullptr);
        }
        if (frame)
            DestroyWindow(frame);
        CoTaskMemFree(info.pszTitle);
        CoTaskMemFree(info.pszDocString);
        CoTaskMemFree(info.pszHelpFile);
    }
    CoTaskMemFree(pages.pElems);
    return written;
}

}  // namespace halvec::tools
