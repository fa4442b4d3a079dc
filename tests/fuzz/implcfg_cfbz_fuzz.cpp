// The configuration image in the camera's EEPROM ("CFBZ" header, bzip2-packed INI text): the
// load at the first open, the getters over it, and the dump that packs the tree back, which the
// next open must read again.
//
// Input: one flags byte, then the bytes. Bit 0 clear: the bytes are the user EEPROM from address
// 0, where the store's image lives. Bit 0 set: they are the INI text, packed here into an image,
// so that the fuzzer reaches the reader past the compression.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "runtime/implcfg.h"

using namespace halvec;

namespace {

// The camera's user EEPROM: reads past what it holds come back short, as a failed read.
class Eeprom : public IUserEeprom {
public:
    std::vector<std::uint8_t> bytes;
    HRESULT EepromRead(int addr, void* buf, std::uint32_t len) override
    {
        if (addr < 0 || static_cast<std::size_t>(addr) >= bytes.size())
            return E_FAIL;
        const std::size_t n = std::min<std::size_t>(len, bytes.size() - static_cast<std::size_t>(addr));
        std::memcpy(buf, bytes.data() + addr, n);
        return static_cast<HRESULT>(n);
    }
    HRESULT EepromWrite(int addr, const void* buf, std::uint32_t len) override
    {
        if (addr < 0 || addr + static_cast<std::uint64_t>(len) > kUserEepromSize)
            return E_INVALIDARG;
        if (bytes.size() < addr + static_cast<std::size_t>(len))
            bytes.resize(addr + static_cast<std::size_t>(len));
        std::memcpy(bytes.data() + addr, buf, len);
        return static_cast<HRESULT>(len);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::quietFullLogging();
    if (size < 1)
        return 0;
    Eeprom camera;
    if (data[0] & 1)
        camera.bytes = cfbz_pack(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    else
        camera.bytes.assign(data + 1, data + size);
    Implcfg cfg(u"Fuzz Cam", u"$id;eeprom=");
    cfg.init(&camera);
    for (const char* key : {"k", "Expo", "Heat", "pgt"}) {
        cfg.get_uint(key, 3, 0, 1000);
        cfg.get_int(key, -4, -10, 10);
        cfg.get_binary(key);
    }
    cfg.put_uint("k", 42);
    if (cfg.dump(&camera) != S_OK)
        return 0;
    Implcfg again(u"Fuzz Cam", u"$id;eeprom=");
    again.init(&camera);
    HALVEC_FUZZ_CHECK(again.get_uint("k", 0, 0, 100) == 42);
    return 0;
}
