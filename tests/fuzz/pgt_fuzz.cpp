// .pgt preset images of every version, as preset files and the configuration store hold them.
//
// Input: one flags byte, then the image. The flags let the fuzzer past the two checks it cannot
// guess: bit 0 writes the right CRC-32 behind the image, bit 1 takes the list name from the
// image's own name block (else a fixed one), bit 2 appends "@WBRGB" to that name.
// An image that parses builds a current-version image whose parse gives the same records.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "preset/pgt_converters.h"
#include "preset/pgt_file.h"

using namespace halvec;

namespace {

// The name block at offset 16, up to its terminator; old versions have 32 units, the current 64.
std::u16string nameBlock(const std::vector<std::uint8_t>& image)
{
    std::u16string name;
    for (std::size_t at = kPgtMagicBytes; at + 1 < image.size() && name.size() < kPgtNameUnits - 1; at += 2) {
        const char16_t c = static_cast<char16_t>(image[at] | image[at + 1] << 8);
        if (c == 0)
            break;
        name += c;
    }
    return name;
}

bool sameRecords(const std::vector<PresetRecord>& a, const std::vector<PresetRecord>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t flags = data[0];
    std::vector<std::uint8_t> image(data + 1, data + size);
    if ((flags & 1) && image.size() >= kPgtCrcBytes) {
        const std::uint32_t crc = PgtCrc32(image.data(), image.size() - kPgtCrcBytes);
        for (std::size_t i = 0; i < kPgtCrcBytes; ++i)
            image[image.size() - kPgtCrcBytes + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    }
    std::u16string listName = (flags & 2) ? nameBlock(image) : u"VorkelA1 (USB2.0)";
    if (flags & 4)
        listName += u"@WBRGB";

    std::vector<PresetRecord> records(1);
    const std::vector<PresetRecord> before = records;
    const int r = PgtParse(image.data(), image.size(), listName.c_str(), records);
    if (r != kPresetOk) {
        HALVEC_FUZZ_CHECK(r >= kPresetModeMismatch && r <= kPresetGeneric);
        HALVEC_FUZZ_CHECK(sameRecords(records, before));  // a refused image changes nothing
        return 0;
    }
    for (const PresetRecord& rec : records)
        HALVEC_FUZZ_CHECK(rec.name[PresetRecord::kNameUnits - 1] == 0);
    const std::vector<std::uint8_t> built = PgtBuild(records, listName.c_str());
    HALVEC_FUZZ_CHECK(built.size() == kPgtHeaderBytes + records.size() * sizeof(PresetRecord) + kPgtCrcBytes);
    std::vector<PresetRecord> again;
    HALVEC_FUZZ_CHECK(PgtParse(built.data(), built.size(), listName.c_str(), again) == kPresetOk);
    HALVEC_FUZZ_CHECK(sameRecords(again, records));
    return 0;
}
