#pragma once
// Enter in an edit control of a page: the control is subclassed so that the key sends a
// message to the page instead of reaching the property frame's default button.

#include "dshow_base/dshow_platform.h"

namespace halvec {

// Owned by the page that subclasses the edit control; attached to the control as a window
// property. It lets go of the control when the control is destroyed, or when the hook goes
// first, so neither outlives the other's use of it.
struct EditEnterHook {
    HWND owner = nullptr;
    UINT message = 0;
    WNDPROC previous = nullptr;
    HWND edit = nullptr;  // the subclassed control while attached

    // The page names the message its owner handles; a hook without one would swallow Enter.
    explicit EditEnterHook(UINT enterMessage) : message(enterMessage) {}
    EditEnterHook(const EditEnterHook&) = delete;
    EditEnterHook& operator=(const EditEnterHook&) = delete;
    ~EditEnterHook();

    // Restores the control's own procedure and removes the property.
    void Detach();
};

// Attaches the hook to the edit control: Enter sends the hook's message (no parameters) to
// `owner`.
void SubclassEdit(EditEnterHook* hook, HWND owner, HWND edit);

LRESULT CALLBACK EditEnterProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace halvec
