#pragma once
// Which language table serves a language identifier.

#include <cstdint>

namespace halvec {

// The resource name of the table for a language: a row for the full identifier first, else
// for its primary language (the low 10 bits). Null for English and for languages without a
// row; a name whose resource is missing finds no table later.
const char16_t* MuiLanguageResource(std::uint16_t langId);

}  // namespace halvec
