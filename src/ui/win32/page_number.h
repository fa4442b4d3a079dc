#pragma once
// Numbers that pages read from and write into their controls. They go through the "C" locale,
// so a page reads and shows "-12.5" the same whatever locale the host or the user runs in.

#include <cstddef>

namespace halvec {

// The whole text as a decimal number (no blanks, no trailing characters); false otherwise.
bool ParsePageNumber(const wchar_t* text, double* value);

// swprintf in the "C" locale, always terminated.
void FormatPageNumber(wchar_t* buffer, std::size_t chars, const wchar_t* format, ...);

}  // namespace halvec
