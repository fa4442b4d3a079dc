// The Enter hook of the pages' edit controls.

#include <gtest/gtest.h>

#include <memory>

#include "ui/win32/edit_enter_hook.h"

using namespace halvec;

namespace {

constexpr UINT kEnterMessage = WM_APP + 11;
int g_enterMessages = 0;

LRESULT CALLBACK ownerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kEnterMessage) {
        ++g_enterMessages;
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

class EditEnterHookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = &ownerProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"HalvecHookOwner";
        RegisterClassW(&wc);
        owner_ = CreateWindowExW(0, L"HalvecHookOwner", L"owner", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        if (!owner_)
            GTEST_SKIP() << "no display for windows";
        edit_ = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 10, 10, 100, 20, owner_,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(edit_, nullptr);
        g_enterMessages = 0;
    }
    void TearDown() override
    {
        if (owner_)
            DestroyWindow(owner_);
    }

    HWND owner_ = nullptr;
    HWND edit_ = nullptr;
};

}  // namespace

TEST_F(EditEnterHookTest, EnterGoesToTheOwnerOtherKeysToTheEdit)
{
    EditEnterHook hook(kEnterMessage);
    SubclassEdit(&hook, owner_, edit_);

    SendMessageW(edit_, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(g_enterMessages, 1);
    SendMessageW(edit_, WM_CHAR, L'7', 0);
    wchar_t text[16] = {};
    GetWindowTextW(edit_, text, 16);
    EXPECT_EQ(std::wstring(text), L"7");
    EXPECT_EQ(g_enterMessages, 1);
    EXPECT_TRUE(SendMessageW(edit_, WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS);
}

TEST_F(EditEnterHookTest, NeitherOutlivesTheOther)
{
    // The control goes first: the hook lets go of it.
    auto hook = std::make_unique<EditEnterHook>(kEnterMessage);
    SubclassEdit(hook.get(), owner_, edit_);
    EXPECT_EQ(hook->edit, edit_);
    DestroyWindow(edit_);
    EXPECT_EQ(hook->edit, nullptr);
    hook.reset();

    // The hook goes first: the control has its own procedure back and Enter reaches no owner.
    HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 10, 40, 100, 20, owner_, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(edit, nullptr);
    const LONG_PTR ownProc = GetWindowLongPtrW(edit, GWLP_WNDPROC);
    hook = std::make_unique<EditEnterHook>(kEnterMessage);
    SubclassEdit(hook.get(), owner_, edit);
    EXPECT_NE(GetWindowLongPtrW(edit, GWLP_WNDPROC), ownProc);
    hook.reset();
    EXPECT_EQ(GetWindowLongPtrW(edit, GWLP_WNDPROC), ownProc);
    SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(g_enterMessages, 0);
    DestroyWindow(edit);
}
