#pragma once
// Log lines: callers test g_sdkFlags for the line's class before calling.

namespace halvec {

void log_print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void log_api(const char* apiName, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace halvec
