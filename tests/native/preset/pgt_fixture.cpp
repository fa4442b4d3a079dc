/*
 * Lays out .pgt images and named records by hand, without PgtBuild, so a test can choose any
 * magic, name width or record length. Only the checksum comes from the code under test, through
 * PgtCrc32.
 */
#include "pgt_fixture.h"

#include <cstring>

#include "preset/pgt_file.h"

namespace halvec::test {

std::vector<std::uint8_t> pgtImage(std::uint64_t magic0, std::uint64_t magic1, const std::u16string& name,
                                   std::size_t nameUnits, const std::vector<std::uint8_t>& records)
{
    std::vector<std::uint8_t> image(16 + 2 * nameUnits, 0);
    for (int i = 0; i < 8; ++i) {
        image[i] = static_cast<std::uint8_t>(magic0 >> (8 * i));
        image[8 + i] = static_cast<std::uint8_t>(magic1 >> (8 * i));
    }
    for (std::size_t i = 0; i < name.size() && i < nameUnits; ++i) {
        image[16 + 2 * i] = static_cast<std::uint8_t>(name[i] & 0xFF);
        image[17 + 2 * i] = static_cast<std::uint8_t>(name[i] >> 8);
    }
    image.insert(image.end(), records.begin(), records.end());
    // Must be computed before its own four bytes are appended, since it covers just what precedes
    // them.
    const std::uint32_t crc = PgtCrc32(image.data(), image.size());
    for (int i = 0; i < 4; ++i)
        image.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
    return image;
}

PresetRecord namedRecord(const std::u16string& name)
{
    PresetRecord r;
    std::memset(&r, 0, sizeof r);
    // A name of 128 units or more fills the field and leaves no terminator.
    std::memcpy(r.name, name.data(), 2 * std::min(name.size(), std::size_t(PresetRecord::kNameUnits)));
    return r;
}

}  // namespace halvec::test
