#pragma once
// UTF-8 <-> UTF-16 conversion for the Windows implementations.
#include <string>

namespace halvec::os {

std::wstring toWide(const std::string& utf8);
std::string toUtf8(const std::wstring& wide);

}  // namespace halvec::os
