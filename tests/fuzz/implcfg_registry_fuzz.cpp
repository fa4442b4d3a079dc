// The configuration store's registry backing: values of any type and size under the camera's key
// (as another program or an older version may have left them), read by the typed getters and
// the byte-string getter, cached into the tree and dumped back.
//
// Input: a list of values {type byte, name length byte, name, data length byte, data}.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "os/registry.h"
#include "runtime/implcfg.h"

using namespace halvec;

namespace {

const char kKey[] = "Software\\Korvanta\\dshow\\Fuzz Cam";
// Keys the getters ask for beside those the input names.
const char* const kKeys[] = {"k", "Expo", "Heat", "pgt", "roi0"};

// The value a full-range read finds last, after the other getters cached theirs.
std::uint32_t readKey(Implcfg& cfg, const std::string& key)
{
    cfg.get_uchar(key, 1, 0, 200);
    cfg.get_ushort(key, 2, 0, 100);
    cfg.get_int(key, -4, -10, 10);
    cfg.read_long(key, 5);
    std::uint32_t v = 0;
    cfg.try_get_uint(key, v, 0, 100);
    cfg.get_binary(key);
    return cfg.get_uint(key, 3, 0, 0xFFFFFFFFu);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::quietFullLogging();
    os::resetMemoryRegistry();
    FuzzedDataProvider in(data, size);
    std::vector<std::string> names;
    {
        os::RegistryKey key;
        HALVEC_FUZZ_CHECK(key.open(os::Hive::CurrentUser, kKey, true) == ERROR_SUCCESS);
        while (in.remaining_bytes() > 0) {
            os::RegValue value;
            const std::uint8_t type = in.ConsumeIntegral<std::uint8_t>();
            value.type = static_cast<os::RegType>(type & 7);
            std::string name = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<std::size_t>(0, 16));
            value.data = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegral<std::uint8_t>());
            key.setValue(name, value);
            names.push_back(std::move(name));
        }
    }
    const std::u16string params = u"$id;registry=";
    Implcfg cfg(u"Fuzz Cam", params.c_str());
    HALVEC_FUZZ_CHECK(cfg.hasTree());
    // The heater read caches the value it hands out (clamped), so it goes first.
    cfg.get_heat(7, 3);
    for (const char* name : kKeys)
        readKey(cfg, name);
    std::vector<std::uint32_t> found;
    for (const std::string& name : names)
        found.push_back(readKey(cfg, name));
    cfg.dump(nullptr);
    // A second store reads what the dump wrote: the same value under every name.
    Implcfg again(u"Fuzz Cam", params.c_str());
    for (std::size_t i = 0; i < names.size(); ++i)
        HALVEC_FUZZ_CHECK(again.get_uint(names[i], 3, 0, 0xFFFFFFFFu) == found[i]);
    return 0;
}
