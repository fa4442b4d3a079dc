// The property-page base in a window (Wine with a display): site, connection, the dialog's
// life, message routing, title and size, and the dirty flag.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dshow_base/base_property_page.h"
#include "dshow_base/com_ptr.h"
#include "fake_page_site.h"
#include "page_frame_fixture.h"

using namespace halvec;

namespace {

// Ids of page_test.rc.
constexpr int kDialogId = 100;
constexpr int kTitleId = 101;
constexpr int kEditId = 1001;
constexpr UINT kProbeMessage = WM_APP + 7;

class TestPage : public CBasePropertyPage {
public:
    TestPage() : CBasePropertyPage(L"TestPage", nullptr, kDialogId, kTitleId) {}

    HRESULT OnConnect(IUnknown* object) override
    {
        connected = object;
        return connectResult;
    }
    HRESULT OnDisconnect() override
    {
        connected = nullptr;
        ++disconnects;
        return S_OK;
    }
    HRESULT OnActivate() override
    {
        activatedWithDialog = m_hwnd != nullptr && GetDlgItem(m_hwnd, kEditId) != nullptr;
        return S_OK;
    }
    HRESULT OnDeactivate() override
    {
        ++deactivates;
        return S_OK;
    }
    HRESULT OnApplyChanges() override
    {
        ++applies;
        return S_OK;
    }
    INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_INITDIALOG)
            initDialogWindow = hwnd;
        if (message == kProbeMessage) {
            probes.push_back(static_cast<int>(wParam));
            return TRUE;
        }
        return CBasePropertyPage::OnReceiveMessage(hwnd, message, wParam, lParam);
    }

    void MarkDirty() { SetDirty(); }
    HWND Window() const { return m_hwnd; }

    IUnknown* connected = nullptr;
    HRESULT connectResult = S_OK;
    int disconnects = 0;
    int deactivates = 0;
    int applies = 0;
    bool activatedWithDialog = false;
    HWND initDialogWindow = nullptr;
    std::vector<int> probes;
};

using FakeSite = test::FakePageSite;

class PropertyPageTest : public test::PageFrameFixture {
protected:
    void SetUp() override
    {
        PageFrameFixture::SetUp();
        if (IsSkipped())
            return;
        page_ = new TestPage();
        ASSERT_EQ(page_->NonDelegatingQueryInterface(IID_IPropertyPage, ipage_.putVoid()), S_OK);
    }
    void TearDown() override
    {
        ipage_.reset();
        PageFrameFixture::TearDown();
    }

    TestPage* page_ = nullptr;
    ComPtr<IPropertyPage> ipage_;
    FakeSite site_;
};

}  // namespace

TEST_F(PropertyPageTest, PageInfoHasTheTitleAndTheDialogSize)
{
    PROPPAGEINFO info = {};
    ASSERT_EQ(ipage_->GetPageInfo(&info), S_OK);
    EXPECT_EQ(std::wstring(info.pszTitle), L"Test Page");
    // The template is 200 x 100 dialog units; the system converts them for its font.
    HWND dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kDialogId), parent_, nullptr, 0);
    ASSERT_NE(dialog, nullptr);
    RECT units = {0, 0, 200, 100};
    ASSERT_TRUE(MapDialogRect(dialog, &units));
    DestroyWindow(dialog);
    EXPECT_EQ(info.size.cx, units.right);
    EXPECT_EQ(info.size.cy, units.bottom);
    CoTaskMemFree(info.pszTitle);
    EXPECT_EQ(ipage_->GetPageInfo(nullptr), E_POINTER);
}

TEST_F(PropertyPageTest, LifecycleRoutesMessagesAndTracksChanges)
{
    RECT rect = {10, 20, 310, 220};
    ComPtr<IUnknown> object(static_cast<IUnknown*>(&site_));

    EXPECT_EQ(ipage_->Activate(parent_, &rect, FALSE), E_UNEXPECTED);  // nothing to edit yet
    EXPECT_EQ(ipage_->SetPageSite(nullptr), E_UNEXPECTED);
    ASSERT_EQ(ipage_->SetPageSite(&site_), S_OK);
    EXPECT_EQ(ipage_->SetPageSite(&site_), E_UNEXPECTED);

    // A refused connection leaves the page without an object.
    page_->connectResult = E_NOINTERFACE;
    IUnknown* objects[] = {object.get()};
    EXPECT_EQ(ipage_->SetObjects(1, objects), E_NOINTERFACE);
    EXPECT_EQ(ipage_->Activate(parent_, &rect, FALSE), E_UNEXPECTED);
    page_->connectResult = S_OK;
    ASSERT_EQ(ipage_->SetObjects(1, objects), S_OK);
    EXPECT_EQ(page_->connected, object.get());
    EXPECT_EQ(ipage_->SetObjects(2, objects), E_UNEXPECTED);

    ASSERT_EQ(ipage_->Activate(parent_, &rect, FALSE), S_OK);
    HWND dialog = page_->Window();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(page_->initDialogWindow, dialog);
    EXPECT_TRUE(page_->activatedWithDialog);
    EXPECT_EQ(GetParent(dialog), parent_);
    RECT placed = {};
    GetWindowRect(dialog, &placed);
    MapWindowPoints(nullptr, parent_, reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_EQ(placed.left, 10);
    EXPECT_EQ(placed.top, 20);
    EXPECT_EQ(placed.right - placed.left, 300);
    EXPECT_EQ(ipage_->Activate(parent_, &rect, FALSE), E_UNEXPECTED);  // already active

    SendMessageW(dialog, kProbeMessage, 42, 0);
    ASSERT_EQ(page_->probes.size(), 1u);
    EXPECT_EQ(page_->probes[0], 42);

    // Dirty: the site hears of it once per change; Apply applies only what changed.
    EXPECT_EQ(ipage_->IsPageDirty(), S_FALSE);
    EXPECT_EQ(ipage_->Apply(), S_OK);
    EXPECT_EQ(page_->applies, 0);
    page_->MarkDirty();
    ASSERT_EQ(site_.statusChanges.size(), 1u);
    EXPECT_EQ(site_.statusChanges[0], static_cast<DWORD>(PROPPAGESTATUS_DIRTY));
    EXPECT_EQ(ipage_->IsPageDirty(), S_OK);
    EXPECT_EQ(ipage_->Apply(), S_OK);
    EXPECT_EQ(page_->applies, 1);
    EXPECT_EQ(ipage_->IsPageDirty(), S_FALSE);

    EXPECT_EQ(ipage_->Show(SW_HIDE), S_OK);
    EXPECT_FALSE(IsWindowVisible(dialog));
    EXPECT_EQ(ipage_->Show(SW_MAXIMIZE), E_INVALIDARG);
    EXPECT_EQ(ipage_->Help(nullptr), E_NOTIMPL);

    ASSERT_EQ(ipage_->Deactivate(), S_OK);
    EXPECT_EQ(page_->deactivates, 1);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(ipage_->Deactivate(), E_UNEXPECTED);
    EXPECT_EQ(ipage_->Show(SW_SHOW), E_UNEXPECTED);

    ASSERT_EQ(ipage_->SetObjects(0, nullptr), S_OK);
    EXPECT_EQ(page_->disconnects, 1);
    EXPECT_EQ(ipage_->Apply(), E_UNEXPECTED);
    ASSERT_EQ(ipage_->SetPageSite(nullptr), S_OK);
    object.reset();
    EXPECT_EQ(site_.refs, 1u);  // the page let go of the site
}
