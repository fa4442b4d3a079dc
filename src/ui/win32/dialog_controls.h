#pragma once
// Small helpers the pages share for their dialog controls: trackbars, value labels shown in the
// "C" locale, check and radio buttons.

#include <string>

#include "dshow_base/dshow_platform.h"

namespace halvec {

// Trackbar ranges past 16 bits need the separate minimum and maximum messages.
void SetSliderRange(HWND dialog, int id, int minimum, int maximum);
void SetSliderPos(HWND dialog, int id, int position);
int SliderPos(HWND dialog, int id);

void SetLabelInt(HWND dialog, int id, int value);
// The label shows one number with a "C"-locale format such as "%.2f".
void SetLabelFixed(HWND dialog, int id, const wchar_t* format, double value);

void SetChecked(HWND dialog, int id, bool checked);
bool IsChecked(HWND dialog, int id);

// One number formatted with a "C"-locale printf format.
std::wstring FormatC(const wchar_t* format, double value);

}  // namespace halvec
