// The localised page base in a window: the page site's language, the translated title and
// captions, the camera connection, the tables in this module's resources and the message box.
// The string map is process-wide and its first language holds: every test here that touches it
// starts it in German, so their order does not matter.

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "dshow_base/com_ptr.h"
#include "../dshow_base/fake_page_site.h"
#include "../dshow_base/page_frame_fixture.h"
#include "ui/mui_table.h"
#include "ui/win32/mui.h"
#include "ui/win32/mui_property_page.h"

using namespace halvec;

namespace {

constexpr int kDialogId = 500;  // page_test.rc
constexpr int kExposureTitleId = 115;
constexpr LCID kGerman = 0x0407;
constexpr LCID kFrench = 0x040C;

class TestPage : public CMuiPropertyPage {
public:
    TestPage() : CMuiPropertyPage(L"TestPage", nullptr, kDialogId, kExposureTitleId) {}

    HRESULT OnActivate() override
    {
        Localise();
        m_bActive = true;
        return S_OK;
    }
    HRESULT Connect(IUnknown* object) { return OnConnect(object); }
    HWND Window() const { return m_hwnd; }
    bool Active() const { return m_bActive; }
    bool HasCamera() const { return static_cast<bool>(m_pCamera); }
};

// The object a page edits. It answers the camera interface's identifier with itself; the page
// base only holds and releases that reference, which touches the IUnknown slots alone.
class FakeCamera : public IUnknown {
public:
    enum class Answer { Self, Refuse, Null };
    explicit FakeCamera(Answer answer = Answer::Self) : answer_(answer) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IFerrux))
            return E_NOINTERFACE;
        if (answer_ == Answer::Refuse)
            return E_NOINTERFACE;
        if (answer_ == Answer::Self) {
            *out = this;
            AddRef();
        }
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    ULONG refs = 1;

private:
    Answer answer_;
};

std::wstring caption(HWND dialog, int id)
{
    wchar_t text[256] = {};
    GetDlgItemTextW(dialog, id, text, 256);
    return text;
}

class MuiPageTest : public test::PageFrameFixture {
protected:
    // A new page behind its IPropertyPage (the wrapper holds the only reference).
    ComPtr<IPropertyPage> newPage(TestPage*& page)
    {
        page = new TestPage();
        ComPtr<IPropertyPage> ipage;
        EXPECT_EQ(page->NonDelegatingQueryInterface(IID_IPropertyPage, ipage.putVoid()), S_OK);
        return ipage;
    }
};

}  // namespace

TEST_F(MuiPageTest, GermanSiteTranslatesTitleAndCaptions)
{
    TestPage* page = nullptr;
    ComPtr<IPropertyPage> ipage = newPage(page);
    test::FakePageSite site(kGerman);
    ASSERT_EQ(ipage->SetPageSite(&site), S_OK);
    EXPECT_EQ(page->langId(), 0x0407);

    PROPPAGEINFO info = {};
    ASSERT_EQ(ipage->GetPageInfo(&info), S_OK);
    EXPECT_EQ(std::wstring(info.pszTitle), L"Belichtung");
    EXPECT_GT(info.size.cx, 0);
    CoTaskMemFree(info.pszTitle);

    FakeCamera camera;
    IUnknown* objects[] = {&camera};
    ASSERT_EQ(ipage->SetObjects(1, objects), S_OK);
    EXPECT_TRUE(page->HasCamera());
    EXPECT_EQ(camera.refs, 2u);
    RECT rect = {0, 0, 400, 300};
    ASSERT_EQ(ipage->Activate(parent_, &rect, FALSE), S_OK);
    HWND dialog = page->Window();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(page->Active());
    EXPECT_EQ(caption(dialog, 1001), L"Verstärkung:");  // the colon kept
    EXPECT_EQ(caption(dialog, 1002), L"Belichtungszeit");
    EXPECT_EQ(caption(dialog, 1003), L"Standard");
    EXPECT_EQ(caption(dialog, 1004), L"Weißabgleich");
    EXPECT_EQ(caption(dialog, 1005), L"Not a table text");
    EXPECT_EQ(caption(dialog, 1006), L"Gain::");
    EXPECT_EQ(std::wstring(MuiTranslate(0, L"%u Bits")), L"%u Bit");
    EXPECT_EQ(std::wstring(MuiTranslate(0, L"Not a table text")), L"Not a table text");

    EXPECT_EQ(ipage->Apply(), S_OK);  // nothing changed, nothing to apply
    EXPECT_EQ(ipage->IsPageDirty(), S_FALSE);
    ASSERT_EQ(ipage->Deactivate(), S_OK);
    EXPECT_FALSE(page->Active());
    ASSERT_EQ(ipage->SetObjects(0, nullptr), S_OK);
    EXPECT_FALSE(page->HasCamera());
    EXPECT_EQ(camera.refs, 1u);
    EXPECT_EQ(page->OnApplyChanges(), E_POINTER);
    ASSERT_EQ(ipage->SetPageSite(nullptr), S_OK);

    // A later page with a French site keeps the process's first language.
    TestPage* second = nullptr;
    ComPtr<IPropertyPage> isecond = newPage(second);
    test::FakePageSite french(kFrench);
    ASSERT_EQ(isecond->SetPageSite(&french), S_OK);
    EXPECT_EQ(second->langId(), 0x040C);
    ASSERT_EQ(isecond->GetPageInfo(&info), S_OK);
    EXPECT_EQ(std::wstring(info.pszTitle), L"Belichtung");
    CoTaskMemFree(info.pszTitle);
    ASSERT_EQ(isecond->SetPageSite(nullptr), S_OK);
}

TEST_F(MuiPageTest, ConnectionNeedsTheCameraInterface)
{
    TestPage* page = nullptr;
    ComPtr<IPropertyPage> ipage = newPage(page);
    FakeCamera refusing(FakeCamera::Answer::Refuse);
    FakeCamera empty(FakeCamera::Answer::Null);
    FakeCamera camera;
    EXPECT_EQ(page->Connect(nullptr), E_POINTER);
    EXPECT_EQ(page->Connect(&refusing), E_NOINTERFACE);
    EXPECT_EQ(page->Connect(&empty), E_FAIL);
    EXPECT_FALSE(page->HasCamera());
    EXPECT_EQ(page->OnApplyChanges(), E_POINTER);
    EXPECT_EQ(page->Connect(&camera), S_OK);
    EXPECT_EQ(page->OnApplyChanges(), S_OK);
    // Connecting again holds one reference, to the new object.
    FakeCamera other;
    EXPECT_EQ(page->Connect(&other), S_OK);
    EXPECT_EQ(camera.refs, 1u);
    EXPECT_EQ(other.refs, 2u);
    ipage.reset();  // the page goes and lets go of the camera
    EXPECT_EQ(other.refs, 1u);
}

// Every table is in the module under its name and is the table of that language.
TEST(MuiResources, EveryLanguageTableIsInTheModule)
{
    struct Case {
        const wchar_t* name;
        const char16_t* exposure;  // the table's word for "Exposure"
    } cases[] = {
        {L"BG", u"Експозиция"},  {L"CA", u"Exposició"},   {L"DE", u"Belichtung"}, {L"ES", u"Exposición"},
        {L"FR", u"Exposition"},  {L"HANS", u"曝光"},      {L"HANT", u"曝光"},     {L"HU", u"Expozíció"},
        {L"ID", u"Pencahayaan"}, {L"IT", u"Esposizione"}, {L"JA", u"露出"},       {L"KO", u"노출"},
        {L"MS", u"Dedahan"},     {L"PL", u"Ekspozycja"},  {L"PT", u"Exposição"},  {L"RU", u"Экспозиция"},
        {L"TH", u"การรับแสง"},    {L"TR", u"Pozlama"},     {L"UK", u"Експозиція"},
    };
    const char* bytes = nullptr;
    std::size_t size = 0;
    ASSERT_TRUE(MuiLoad(L"EN", bytes, size));
    MuiTable english;
    ASSERT_TRUE(english.MuiParse(bytes, size, true));
    EXPECT_EQ(english.entries().size(), 158u);
    for (const Case& c : cases) {
        MuiTable table = english;
        ASSERT_TRUE(MuiLoad(c.name, bytes, size)) << c.name;
        ASSERT_TRUE(table.MuiParse(bytes, size, false)) << c.name;
        EXPECT_EQ(table.entries().at(u"exposure").localised, c.exposure) << c.name;
    }
    EXPECT_FALSE(MuiLoad(L"NL", bytes, size));
}

namespace {

// Reads the texts of the message box this thread shows and closes it: the box runs its own
// message loop, which dispatches the timer until the box is found.
std::wstring g_boxTexts;
BOOL CALLBACK collectText(HWND child, LPARAM)
{
    wchar_t text[512] = {};
    GetWindowTextW(child, text, 512);
    g_boxTexts += text;
    g_boxTexts += L"|";
    return TRUE;
}
BOOL CALLBACK closeBox(HWND window, LPARAM found)
{
    wchar_t cls[32] = {};
    GetClassNameW(window, cls, 32);
    if (std::wstring(cls) != L"#32770" || !IsWindowVisible(window))
        return TRUE;
    wchar_t title[128] = {};
    GetWindowTextW(window, title, 128);
    g_boxTexts = std::wstring(title) + L"|";
    EnumChildWindows(window, &collectText, 0);
    PostMessageW(window, WM_COMMAND, IDOK, 0);
    *reinterpret_cast<bool*>(found) = true;
    return FALSE;
}
void CALLBACK closeBoxTimer(HWND, UINT, UINT_PTR id, DWORD)
{
    bool found = false;
    EnumThreadWindows(GetCurrentThreadId(), &closeBox, reinterpret_cast<LPARAM>(&found));
    if (found)
        KillTimer(nullptr, id);
}

}  // namespace

TEST_F(MuiPageTest, MessageBoxTranslatesAndFormatsNumbersTheSameInEveryLocale)
{
    MuiInit(kGerman);
    // A host running in a locale with a decimal comma.
    ASSERT_NE(std::setlocale(LC_ALL, "German_Germany.1252"), nullptr);
    SetTimer(nullptr, 0, 20, &closeBoxTimer);
    const int result = MuiMessageBox(0, parent_, L"The input value is out of range [%.1f, %.1f].", nullptr,
                                     MB_OK | MB_ICONEXCLAMATION, -30.0, 40.0);
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(result, IDOK);
    EXPECT_NE(g_boxTexts.find(L"Fehler|"), std::wstring::npos);
    EXPECT_NE(g_boxTexts.find(L"Der Eingabewert liegt außerhalb des Bereichs [-30.0, 40.0]."), std::wstring::npos);
}
