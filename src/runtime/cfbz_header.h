#pragma once
// The header of the configuration image in EEPROM: "CFBZ", then the length of the bzip2 stream
// and of the INI text it packs, both u32 little-endian; the stream follows.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace halvec {

struct CfbzHeader {
    std::uint8_t magic[4];
    std::uint32_t packedSize;
    std::uint32_t rawSize;
};
static_assert(sizeof(CfbzHeader) == 12, "the image header is 12 bytes");
static_assert(offsetof(CfbzHeader, packedSize) == 4 && offsetof(CfbzHeader, rawSize) == 8,
              "image header field offsets");

inline constexpr std::uint8_t kCfbzMagic[4] = {'C', 'F', 'B', 'Z'};
// The loader accepts sizes below this; the writer refuses images the loader would not accept.
inline constexpr std::uint32_t kCfbzSizeLimit = 0x10000;

// Reads and writes the header as little-endian bytes, whatever the host order.
inline void cfbzWriteHeader(std::uint8_t* out, std::uint32_t packedSize, std::uint32_t rawSize)
{
    std::memcpy(out, kCfbzMagic, 4);
    for (int i = 0; i < 4; ++i) {
        out[4 + i] = static_cast<std::uint8_t>(packedSize >> (8 * i));
        out[8 + i] = static_cast<std::uint8_t>(rawSize >> (8 * i));
    }
}

inline CfbzHeader cfbzReadHeader(const std::uint8_t* in)
{
    CfbzHeader h{};
    std::memcpy(h.magic, in, 4);
    for (int i = 0; i < 4; ++i) {
        h.packedSize |= static_cast<std::uint32_t>(in[4 + i]) << (8 * i);
        h.rawSize |= static_cast<std::uint32_t>(in[8 + i]) << (8 * i);
    }
    return h;
}

}  // namespace halvec
