// The language-table check of a translation's printf conversions against its English text,
// against a model of printf of its own: whenever the check lets a translation through, both
// texts must read the same arguments in the same order (a '*' width or precision reads an int of
// its own). An English text that printf leaves undefined is not judged.
//
// Input: the English text, a zero byte, the translation (bytes as characters).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "ui/mui_table.h"

using namespace halvec;

namespace {

bool in(std::u16string_view set, char16_t c) { return set.find(c) != std::u16string_view::npos; }

// The arguments a format reads, one letter each: 'i' int, 'l' long, 'q' 64-bit, 'd' double,
// 'L' long double, 'c' character, 's' string, 'p' pointer; '!' ends the list where printf's
// behaviour is undefined (an unknown conversion).
std::u16string argumentsOf(std::u16string_view t)
{
    std::u16string args;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] != u'%')
            continue;
        ++i;
        while (i < t.size() && in(u"-+ #0'", t[i]))
            ++i;
        if (i < t.size() && t[i] == u'%')
            continue;  // "%%", also with flags
        // Width, then precision: digits, or '*' reading an int.
        const auto field = [&] {
            if (i < t.size() && t[i] == u'*') {
                args += u'i';
                ++i;
            }
            while (i < t.size() && t[i] >= u'0' && t[i] <= u'9')
                ++i;
        };
        field();
        if (i < t.size() && t[i] == u'.') {
            ++i;
            field();
        }
        // Length: h, hh, l, ll, L, j, z, t, and the platform's I, I32, I64 and w.
        char16_t size = 0;
        if (t.substr(i, 3) == u"I64" || t.substr(i, 2) == u"ll" || (i < t.size() && t[i] == u'j')) {
            size = u'q';
            i += t.substr(i, 3) == u"I64" ? 3 : t.substr(i, 2) == u"ll" ? 2 : 1;
        } else if (t.substr(i, 3) == u"I32") {
            i += 3;
        } else if (t.substr(i, 2) == u"hh") {
            i += 2;
        } else if (i < t.size() && in(u"hlLIztw", t[i])) {
            size = t[i] == u'l'                                     ? u'l'
                   : t[i] == u'L'                                   ? u'L'
                   : (t[i] == u'I' || t[i] == u'z' || t[i] == u't') ? u'q'
                                                                    : 0;
            ++i;
        }
        if (i >= t.size() || !in(u"diouxXeEfFgGaAcCsSpn", t[i]))
            return args + u'!';
        const char16_t c = t[i];
        if (in(u"diouxX", c))
            args += size ? size : u'i';
        else if (in(u"eEfFgGaA", c))
            args += size == u'L' ? u'L' : u'd';
        else if (in(u"cC", c))
            args += u'c';
        else
            args += in(u"sS", c) ? u's' : u'p';
    }
    return args;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = bytes.find('\0');
    if (cut == std::string_view::npos)
        return 0;
    const std::u16string english(bytes.begin(), bytes.begin() + cut);
    const std::u16string localised(bytes.begin() + cut + 1, bytes.end());
    const std::u16string expected = argumentsOf(english);
    if (expected.find(u'!') == std::u16string::npos && MuiSameConversions(english, localised))
        HALVEC_FUZZ_CHECK(argumentsOf(localised) == expected);
    return 0;
}
