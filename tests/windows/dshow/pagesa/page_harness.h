#pragma once
// One page of the suite, shown in the fixture's window on a camera: created through its class's
// creator, with an English site, connected and activated. Helpers drive its controls with the
// messages the controls themselves send.

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "dshow_base/base_property_page.h"
#include "dshow_base/com_ptr.h"
#include "settings_camera.h"
#include "../../dshow_base/fake_page_site.h"
#include "../../dshow_base/page_frame_fixture.h"

#include <commctrl.h>

namespace halvec::test {

// English: no translation, so captions read as the templates and the code write them.
inline constexpr LCID kEnglish = 0x0409;

class PageTest : public PageFrameFixture {
protected:
    // Creates, connects and activates a page of class `Page` on `camera` in `parent`.
    template <typename Page>
    HWND open(SettingsCamera* camera, HWND parent = nullptr)
    {
        HRESULT hr = S_OK;
        CUnknown* page = Page::CreateInstance(nullptr, &hr);
        EXPECT_TRUE(page && SUCCEEDED(hr));
        if (!page)
            return nullptr;
        ComPtr<IPropertyPage> ipage;
        EXPECT_EQ(page->NonDelegatingQueryInterface(IID_IPropertyPage, ipage.putVoid()), S_OK);
        EXPECT_EQ(ipage->SetPageSite(&site_), S_OK);
        IUnknown* objects[] = {static_cast<IFerrux*>(camera)};
        EXPECT_EQ(ipage->SetObjects(1, objects), S_OK);
        RECT rect = {0, 0, 460, 600};
        EXPECT_EQ(ipage->Activate(parent ? parent : parent_, &rect, FALSE), S_OK);
        pages_.push_back(std::move(ipage));
        // The page's dialog keeps the page it belongs to.
        const auto owner = reinterpret_cast<LONG_PTR>(static_cast<CBasePropertyPage*>(static_cast<Page*>(page)));
        for (HWND child = GetWindow(parent ? parent : parent_, GW_CHILD); child;
             child = GetWindow(child, GW_HWNDNEXT)) {
            if (GetWindowLongPtrW(child, DWLP_USER) == owner)
                return child;
        }
        return nullptr;
    }
    // A camera that lives as long as the fixture, so pages may hold it until they are closed.
    SettingsCamera& newCamera() { return cameras_.emplace_back(); }
    IPropertyPage* page(std::size_t i = 0) { return pages_.at(i).get(); }

    void TearDown() override
    {
        for (auto& p : pages_) {
            p->Deactivate();
            p->SetObjects(0, nullptr);
            p->SetPageSite(nullptr);
        }
        pages_.clear();
        PageFrameFixture::TearDown();
    }

    static std::wstring text(HWND dialog, int id)
    {
        wchar_t buffer[256] = {};
        GetDlgItemTextW(dialog, id, buffer, 256);
        return buffer;
    }
    // A trackbar moved by the user: its position, then its notification.
    static void slide(HWND dialog, int id, int position)
    {
        HWND slider = GetDlgItem(dialog, id);
        SendMessageW(slider, TBM_SETPOS, TRUE, position);
        SendMessageW(dialog, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, position), reinterpret_cast<LPARAM>(slider));
    }
    static int sliderPos(HWND dialog, int id)
    {
        return static_cast<int>(SendDlgItemMessageW(dialog, id, TBM_GETPOS, 0, 0));
    }
    static int sliderMin(HWND dialog, int id)
    {
        return static_cast<int>(SendDlgItemMessageW(dialog, id, TBM_GETRANGEMIN, 0, 0));
    }
    static int sliderMax(HWND dialog, int id)
    {
        return static_cast<int>(SendDlgItemMessageW(dialog, id, TBM_GETRANGEMAX, 0, 0));
    }
    // A button clicked: a check box or radio button first takes the state the click gives it.
    static void click(HWND dialog, int id, bool checked = true)
    {
        CheckDlgButton(dialog, id, checked ? BST_CHECKED : BST_UNCHECKED);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    }
    static bool checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
    static bool enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }
    static bool shown(HWND dialog, int id)
    {
        return (GetWindowLongPtrW(GetDlgItem(dialog, id), GWL_STYLE) & WS_VISIBLE) != 0;
    }
    // Runs the thread's messages until `done` holds, for at most ten seconds.
    template <typename Done>
    static bool pumpUntil(Done done)
    {
        const DWORD start = GetTickCount();
        while (!done()) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            if (done())
                break;
            if (GetTickCount() - start > 10000)
                return false;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        }
        return true;
    }

    FakePageSite site_{kEnglish};
    std::deque<SettingsCamera> cameras_;
    std::vector<ComPtr<IPropertyPage>> pages_;
};

}  // namespace halvec::test
