#pragma once
// The debugger output channel (OutputDebugString in the Windows build).

#include <functional>
#include <string_view>

namespace halvec::os {

void debugOutput(const char* text);
// Tests capture the channel; an empty function restores the platform's.
void setDebugOutputSink(std::function<void(std::string_view)> sink);

}  // namespace halvec::os
