#include <cstdio>

namespace halvec::os {

// No debugger channel natively: the text goes to standard error, where a developer looks.
void platformDebugOutput(const char* text) { std::fputs(text, stderr); }

}  // namespace halvec::os
