/*
 * Runs a property page inside the fixture's window and answers the modal boxes it opens. Open
 * connects and activates the page, then starts a thread timer. A modal box's own loop dispatches
 * that timer, so AnswerBox can type a queued name or note an error text and post OK while the
 * test's call is still blocked. The queue and the texts are globals because a timer callback gets
 * no pointer from its caller.
 */
#include "page_harness.h"

#include <commctrl.h>

namespace halvec::test {

namespace {

std::vector<std::wstring> g_boxTexts;
std::vector<std::wstring> g_namesToType;
constexpr int kNameEdit = 1044;
constexpr UINT kBoxPollMs = 20;

BOOL CALLBACK FindStaticText(HWND child, LPARAM out)
{
    wchar_t name[32] = {};
    GetClassNameW(child, name, 32);
    wchar_t text[1024] = {};
    // A static without text, such as one holding an icon, is passed over; if none has text, the
    // caller's string stays empty.
    if (lstrcmpiW(name, L"Static") == 0 && GetWindowTextW(child, text, 1024) > 0) {
        *reinterpret_cast<std::wstring*>(out) = text;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK AnswerBox(HWND window, LPARAM)
{
    wchar_t name[32] = {};
    GetClassNameW(window, name, 32);
    if (lstrcmpW(name, L"#32770") != 0 || !IsWindowVisible(window))
        return TRUE;
    wchar_t caption[64] = {};
    GetWindowTextW(window, caption, 64);
    // A name must be queued before the button is pressed: with an empty queue the dialog stays
    // open and the blocked call does not return.
    if (lstrcmpW(caption, L"Name") == 0 && !g_namesToType.empty()) {
        SetDlgItemTextW(window, kNameEdit, g_namesToType.front().c_str());
        g_namesToType.erase(g_namesToType.begin());
        PostMessageW(window, WM_COMMAND, IDOK, 0);
        return FALSE;
    }
    if (lstrcmpW(caption, L"Error") != 0)
        return TRUE;
    std::wstring text;
    EnumChildWindows(window, &FindStaticText, reinterpret_cast<LPARAM>(&text));
    g_boxTexts.push_back(text);
    PostMessageW(window, WM_COMMAND, IDOK, 0);
    // The visibility test above then skips a box that is still closing, so its text is not
    // recorded twice.
    ShowWindow(window, SW_HIDE);  // answered once
    return FALSE;
}

// Runs inside the message box's own loop.
void CALLBACK PollBoxes(HWND, UINT, UINT_PTR, DWORD) { EnumThreadWindows(GetCurrentThreadId(), &AnswerBox, 0); }

UINT_PTR g_boxTimer = 0;

}  // namespace

void PageHarness::Open(CreatorFn creator, IUnknown* object)
{
    HRESULT hr = S_OK;
    CUnknown* unknown = creator(nullptr, &hr);
    ASSERT_NE(unknown, nullptr);
    ASSERT_EQ(unknown->NonDelegatingQueryInterface(IID_IPropertyPage, page_.putVoid()), S_OK);
    ASSERT_EQ(page_->SetPageSite(&site_), S_OK);
    IUnknown* objects[] = {object};
    ASSERT_EQ(page_->SetObjects(1, objects), S_OK);
    RECT rect = {0, 0, 500, 400};
    ASSERT_EQ(page_->Activate(parent_, &rect, FALSE), S_OK);
    dialog_ = GetWindow(parent_, GW_CHILD);
    ASSERT_NE(dialog_, nullptr);
    // Names queued before Open are dropped here, and a box opened by the steps above goes
    // unanswered, as the timer starts only now.
    g_boxTexts.clear();
    g_namesToType.clear();
    g_boxTimer = SetTimer(nullptr, 0, kBoxPollMs, &PollBoxes);
}

void PageHarness::Close()
{
    // Lets TearDown run after a test has already closed the page.
    if (!page_)
        return;
    page_->Deactivate();
    page_->SetObjects(0, nullptr);
    page_->SetPageSite(nullptr);
    page_.reset();
    dialog_ = nullptr;
    if (g_boxTimer)
        KillTimer(nullptr, g_boxTimer);
    g_boxTimer = 0;
}

void PageHarness::TearDown()
{
    Close();
    PageFrameFixture::TearDown();
}

std::wstring PageHarness::Text(int id) const
{
    wchar_t text[512] = {};
    GetDlgItemTextW(dialog_, id, text, 512);
    return text;
}

bool PageHarness::Checked(int id) const { return IsDlgButtonChecked(dialog_, id) == BST_CHECKED; }

void PageHarness::Click(int id) { SendMessageW(Item(id), BM_CLICK, 0, 0); }

void PageHarness::SetText(int id, const wchar_t* text) { SetDlgItemTextW(dialog_, id, text); }

int PageHarness::SliderPos(int id) const { return static_cast<int>(SendMessageW(Item(id), TBM_GETPOS, 0, 0)); }

int PageHarness::SliderMax(int id) const { return static_cast<int>(SendMessageW(Item(id), TBM_GETRANGEMAX, 0, 0)); }

void PageHarness::MoveSlider(int id, int position)
{
    // TBM_SETPOS does not notify the parent, so the scroll message follows by hand, with the
    // position in its high word.
    SendMessageW(Item(id), TBM_SETPOS, TRUE, position);
    SendMessageW(dialog_, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, position), reinterpret_cast<LPARAM>(Item(id)));
}

void PageHarness::TypeNameNext(const wchar_t* name) { g_namesToType.push_back(name); }

std::vector<std::wstring> PageHarness::TakeMessageBoxes()
{
    std::vector<std::wstring> texts;
    texts.swap(g_boxTexts);
    return texts;
}

}  // namespace halvec::test
