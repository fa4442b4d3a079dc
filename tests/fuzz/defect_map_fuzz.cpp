// The factory defect map from the camera's EEPROM: u32 block length, '2', u32 unpacked size, the
// bzip2-packed tables, then the 32-byte calibration stamp.
//
// Input: one flags byte, then the bytes. Bit 0 clear: the bytes are the block as the camera
// sends it. Bit 0 set: the bytes are the unpacked tables, packed here into a block (with a valid
// stamp behind it), so that the fuzzer reaches the table parser past the compression. Bit 1:
// read the stamp. Bits 2-3: tables expected, less one. Each loaded table is then prepared for a
// frame size taken from the flags, and every point kept must lie on the frame with a neighbour
// right and below.

#include <bzlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "controller/defect_map.h"

using namespace halvec;

namespace {

constexpr char kStamp[] = "AB250101120000ABCDEFGHIJ0123456";  // 31 characters and the terminator
static_assert(sizeof kStamp == DefectMap::kStampBytes);

void putLe32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The block of packed tables, or nothing when they do not pack.
std::vector<std::uint8_t> packBlock(const std::uint8_t* tables, std::size_t n)
{
    unsigned packedSize = static_cast<unsigned>(n + n / 100 + 600);
    std::vector<std::uint8_t> block(9 + packedSize);
    std::vector<char> src(tables, tables + n);
    if (BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(block.data() + 9), &packedSize, src.data(),
                                 static_cast<unsigned>(n), 9, 0, 30) != BZ_OK)
        return {};
    block.resize(9 + packedSize);
    putLe32(block.data(), static_cast<std::uint32_t>(block.size()));
    block[4] = '2';
    putLe32(block.data() + 5, static_cast<std::uint32_t>(n));
    block.insert(block.end(), kStamp, kStamp + sizeof kStamp);
    return block;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::quietFullLogging();
    if (size < 1 || size > 0x40000)
        return 0;
    const std::uint8_t flags = data[0];
    std::vector<std::uint8_t> block = (flags & 1) ? packBlock(data + 1, size - 1)
                                                  : std::vector<std::uint8_t>(data + 1, data + size);
    DefectMap map(1u + ((flags >> 2) & 3u));
    const bool loaded = map.load(block.data(), static_cast<std::uint32_t>(block.size()), flags & 2);
    if (!loaded) {
        for (std::uint32_t row = 0; row < map.rows(); ++row)
            HALVEC_FUZZ_CHECK(map.points(row) == nullptr);  // a refused map leaves no table behind
        return 0;
    }
    if ((flags & 3) == 3)
        HALVEC_FUZZ_CHECK(map.stampValid && std::memcmp(map.stamp, kStamp, sizeof kStamp) == 0);
    const std::int32_t w = 1 + (flags >> 4) * 37, h = 1 + (flags >> 4) * 23;
    for (std::uint32_t row = 0; row < map.rows(); ++row) {
        map.prepare(row, w, h);
        const std::vector<DefectPoint>* points = map.points(row);
        HALVEC_FUZZ_CHECK(points != nullptr);
        for (const DefectPoint& p : *points)
            HALVEC_FUZZ_CHECK(p.x >= 0 && p.x <= w - 2 && p.y >= 0 && p.y <= h - 2);
    }
    return 0;
}
