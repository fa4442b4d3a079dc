// The configuration store's INI or JSON file (HALVEC_FUZZ_KIND): the read at open, the typed
// getters over what it held, the copy of the tree and the dumps back to the file and to both
// formats.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "runtime/implcfg.h"

using namespace halvec;

namespace {

// Keys of the store's own kinds (numbers, fractions, byte strings, indexed stems) and one plain
// key the seeds use.
const char* const kKeys[] = {"k", "Expo", "AGain", "Heat", "roi0", "pgt", "LevelRangeLow", "AeRect", "PreciseA3"};

void readAll(Implcfg& cfg)
{
    for (const char* key : kKeys) {
        cfg.get_uchar(key, 1, 0, 200);
        cfg.get_ushort(key, 2, 10, 60000);
        cfg.get_uint(key, 3, 0, 0xFFFFFFFFu);
        cfg.get_int(key, -4, -1000, 1000);
        cfg.read_long(key, 5);
        cfg.read_uint(key, 6);
        std::uint32_t v = 0;
        cfg.try_get_uint(key, v, 0, 100);
        cfg.get_binary(key);
    }
    cfg.get_heat(7, 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::quietFullLogging();
    static const std::string path = fuzz::scratchPath("store." HALVEC_FUZZ_KIND);
    static const std::string copy = fuzz::scratchPath("copy");
    fuzz::writeFile(path, data, size);
    const std::u16string params = u"$id;" + fuzz::widen(HALVEC_FUZZ_KIND) + u"=" + fuzz::widen(path);
    Implcfg cfg(u"Fuzz Cam", params.c_str());
    HALVEC_FUZZ_CHECK(cfg.hasTree());
    readAll(cfg);
    cfg.put_uint("k", 42);
    cfg.put_binary("pgt", data, size < 64 ? size : 64);
    cfg.dump(nullptr);
    cfg.dump_to_file(copy + ".ini");
    // What the store wrote it reads back: the value just put is there. (The JSON writer passes
    // bytes of other encodings through as they are, which its reader then refuses: a foreign INI
    // file with such bytes is left out of this check.)
    const bool ascii = std::all_of(data, data + size, [](std::uint8_t c) { return c < 0x80; });
    if (cfg.dump_to_file(copy + ".json") == S_OK && ascii) {
        const std::u16string again = u"$id;json=" + fuzz::widen(copy + ".json");
        Implcfg reread(u"Fuzz Cam", again.c_str());
        HALVEC_FUZZ_CHECK(reread.get_uint("k", 0, 0, 100) == 42);
    }
    return 0;
}
