/*
 * Wraps the window messages for trackbars, labels and buttons, addressing each control by dialog
 * and id; labels with decimals get their text from FormatC.
 */
#include "ui/win32/dialog_controls.h"

#include <commctrl.h>

#include "ui/win32/page_number.h"

namespace halvec {

namespace {

// A formatted number of these formats never comes near this.
constexpr int kNumberChars = 64;

}  // namespace

void SetSliderRange(HWND dialog, int id, int minimum, int maximum)
{
    // Only the second message asks for a redraw, so the trackbar repaints once with both limits
    // set.
    SendDlgItemMessageW(dialog, id, TBM_SETRANGEMIN, FALSE, minimum);
    SendDlgItemMessageW(dialog, id, TBM_SETRANGEMAX, TRUE, maximum);
}

void SetSliderPos(HWND dialog, int id, int position) { SendDlgItemMessageW(dialog, id, TBM_SETPOS, TRUE, position); }

int SliderPos(HWND dialog, int id) { return static_cast<int>(SendDlgItemMessageW(dialog, id, TBM_GETPOS, 0, 0)); }

// The cast keeps the bits and TRUE has them read as signed, so -5 shows as -5.
void SetLabelInt(HWND dialog, int id, int value) { SetDlgItemInt(dialog, id, static_cast<UINT>(value), TRUE); }

void SetLabelFixed(HWND dialog, int id, const wchar_t* format, double value)
{
    SetDlgItemTextW(dialog, id, FormatC(format, value).c_str());
}

void SetChecked(HWND dialog, int id, bool checked)
{
    CheckDlgButton(dialog, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

// The third, indeterminate state of a button counts as not checked.
bool IsChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

std::wstring FormatC(const wchar_t* format, double value)
{
    wchar_t text[kNumberChars] = {};
    FormatPageNumber(text, kNumberChars, format, value);
    return text;
}

}  // namespace halvec
