/*
 * Turns control text into a double and values into text without depending on the process locale.
 */
#include "ui/win32/page_number.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <locale.h>
#include <string>
#include <system_error>

namespace halvec {

bool ParsePageNumber(const wchar_t* text, double* value)
{
    if (!text || !*text)
        return false;
    std::string narrow;
    for (const wchar_t* p = text; *p; ++p) {
        if (*p > 0x7F)
            return false;  // digits, sign and point are all ASCII
        narrow.push_back(static_cast<char>(*p));
    }
    // from_chars takes no leading '+'; a typed one is still a number.
    const char* first = narrow.data();
    const char* last = narrow.data() + narrow.size();
    // "+5" is read as 5. A lone "+" is not stepped over and then fails to parse, and "+-5" is kept
    // whole so that it is refused instead of read as -5.
    if (*first == '+' && last - first > 1 && first[1] != '-')
        ++first;
    double parsed = 0;
    const auto result = std::from_chars(first, last, parsed);
    // "1.5x" stops before the x and is refused; the caller's value is untouched on failure.
    if (result.ec != std::errc() || result.ptr != last)
        return false;
    *value = parsed;
    return true;
}

void FormatPageNumber(wchar_t* buffer, std::size_t chars, const wchar_t* format, ...)
{
    if (!buffer || chars == 0)
        return;
    static const _locale_t cLocale = _create_locale(LC_ALL, "C");
    va_list args;
    va_start(args, format);
    _vsnwprintf_l(buffer, chars - 1, format, cLocale, args);
    va_end(args);
    // A text that fills the count is not terminated by the print call.
    buffer[chars - 1] = L'\0';
}

}  // namespace halvec
