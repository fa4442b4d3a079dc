// Language tables: a translation table document read over the real English table, then every
// lookup the pages make. A translation is only taken when its printf conversions are the
// English text's, which the target checks for every entry it kept.
//
// Input: the document of the user's language (the seeds are the shipped tables).

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "ui/mui_table.h"

using namespace halvec;

namespace {

// The shipped English table: the file HALVEC_FUZZ_EN names, else the one in the source tree the
// target was built from.
const std::string& english()
{
    static const std::string text = [] {
        const char* env = std::getenv("HALVEC_FUZZ_EN");
        std::ifstream in(env ? env : HALVEC_SOURCE_DIR "/resources/ui/en.xml", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::size_t englishKeys = [] {
        MuiTable base;
        base.MuiParse(english().data(), english().size(), true);
        return base.entries().size();
    }();
    HALVEC_FUZZ_CHECK(englishKeys > 0);
    // German: the table of its primary language is the input.
    MuiTable table;
    table.MuiInit(0x0407, [&](const char16_t* name, const char*& bytes, std::size_t& n) {
        const bool base = std::u16string_view(name) == u"EN";
        bytes = base ? english().data() : reinterpret_cast<const char*>(data);
        n = base ? english().size() : size;
        return true;
    });
    HALVEC_FUZZ_CHECK(table.entries().size() == englishKeys);  // a translation never adds a key
    for (const auto& [key, entry] : table.entries()) {
        if (!entry.localised.empty())
            HALVEC_FUZZ_CHECK(MuiSameConversions(entry.english, entry.localised));
        table.Translate(entry.english);
        std::u16string out;
        table.TranslateCaption(entry.english + u":", out);
    }
    // The document's own bytes as a caption, as a dialog template might hold anything.
    std::u16string caption(data, data + (size < 64 ? size : 64));
    std::u16string out;
    table.TranslateCaption(caption, out);
    std::u16string escaped = caption;
    MuiUnescape(escaped);
    return 0;
}
