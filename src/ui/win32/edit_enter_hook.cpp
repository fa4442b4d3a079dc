/*
 * Catches Enter in an edit control by replacing its window procedure. SubclassEdit stores the hook
 * as a window property, EditEnterProc finds it there for each message, and Detach undoes both.
 */
#include "ui/win32/edit_enter_hook.h"

namespace halvec {
namespace {

constexpr wchar_t kHookProperty[] = L"{F22C0D42-A0C6-53D8-A4D3-DB81E771939F}";

}  // namespace

EditEnterHook::~EditEnterHook() { Detach(); }

void EditEnterHook::Detach()
{
    if (!edit)
        return;
    // Restores the procedure only while the control still carries this hook, not another one
    // attached since.
    if (GetPropW(edit, kHookProperty) == this) {
        SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        RemovePropW(edit, kHookProperty);
    }
    edit = nullptr;
}

void SubclassEdit(EditEnterHook* hook, HWND owner, HWND edit)
{
    if (!hook || !edit)
        return;
    hook->Detach();
    hook->owner = owner;
    hook->edit = edit;
    // Set before the procedure is swapped, so that EditEnterProc finds its hook from the first
    // message on.
    SetPropW(edit, kHookProperty, hook);
    hook->previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditEnterProc)));
}

LRESULT CALLBACK EditEnterProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* hook = static_cast<EditEnterHook*>(GetPropW(edit, kHookProperty));
    if (!hook)
        return 0;
    const WNDPROC previous = hook->previous;
    switch (message) {
    case WM_KEYDOWN:
        if (wParam == VK_RETURN) {
            SendMessageW(hook->owner, hook->message, 0, 0);
            return 0;
        }
        break;
    case WM_GETDLGCODE:
        // Without this flag the dialog manager would take Enter for itself and no WM_KEYDOWN would
        // arrive here.
        return CallWindowProcW(previous, edit, message, wParam, lParam) | DLGC_WANTALLKEYS;
    case WM_NCDESTROY:
        // The control goes: the hook must not point at it, nor it at the hook.
        hook->Detach();
        break;
    default:
        break;
    }
    return CallWindowProcW(previous, edit, message, wParam, lParam);
}

}  // namespace halvec
