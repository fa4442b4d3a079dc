/*
 * Serialises defect-pixel tables into a compressed EEPROM block and derives a calibration stamp
 * from a serial number. The packed tables become the bzip2 input, and a 9-byte header goes in
 * front of the result. Nothing is kept between calls, so equal input gives equal bytes.
 */
#include "sim/factory_block.h"

#include <bzlib.h>

#include <cstring>
#include <map>

namespace halvec::sim {

namespace {

constexpr std::uint8_t kVersion = '2';
constexpr std::int32_t kCoordinateBase = 255;  // high and low parts: x = high * 255 + low
constexpr std::uint32_t kMaxRun = 0xFFFF;
constexpr int kBzipBlockSize = 9;
constexpr std::uint32_t kHeaderLength = 9;  // L, version, U

void putU16(std::vector<std::uint8_t>& v, std::uint32_t x)
{
    v.push_back(static_cast<std::uint8_t>(x));
    v.push_back(static_cast<std::uint8_t>(x >> 8));
}

// Low half first, so the bytes come out little-endian whatever the host's order.
void putU32(std::vector<std::uint8_t>& v, std::uint32_t x)
{
    putU16(v, x & 0xFFFF);
    putU16(v, x >> 16);
}

}  // namespace

std::vector<std::uint8_t> FactoryBlock::packTables(const std::vector<std::vector<PixelPoint>>& tables)
{
    std::vector<std::uint8_t> out;
    out.push_back(kVersion);
    putU16(out, static_cast<std::uint32_t>(tables.size()));
    for (const auto& table : tables) {
        // Runs group the points that share their high parts.
        std::map<std::pair<int, int>, std::vector<PixelPoint>> runs;
        // Keyed by y first, so runs come out in rows of cells; x = 600 has high part 2 and low
        // part 90. Points keep their table order within a run, duplicates included.
        for (const PixelPoint& p : table)
            runs[{p.y / kCoordinateBase, p.x / kCoordinateBase}].push_back(p);
        // Counts the points of the whole table, not its runs; an empty table is just a zero here.
        putU32(out, static_cast<std::uint32_t>(table.size()));
        for (const auto& [high, points] : runs)
            for (std::size_t first = 0; first < points.size(); first += kMaxRun) {
                // A cell holds 255 * 255 = 65025 distinct points, below the u16 limit, so only
                // duplicates can split a run.
                const std::size_t n = std::min<std::size_t>(kMaxRun, points.size() - first);
                out.push_back(static_cast<std::uint8_t>(high.second));
                out.push_back(static_cast<std::uint8_t>(high.first));
                putU16(out, static_cast<std::uint32_t>(n));
                for (std::size_t k = 0; k < n; ++k)
                    out.push_back(static_cast<std::uint8_t>(points[first + k].y % kCoordinateBase));
                for (std::size_t k = 0; k < n; ++k)
                    out.push_back(static_cast<std::uint8_t>(points[first + k].x % kCoordinateBase));
            }
    }
    return out;
}

std::vector<std::uint8_t> FactoryBlock::build(const std::vector<std::vector<PixelPoint>>& tables,
                                              const std::string& stamp)
{
    std::vector<std::uint8_t> raw = packTables(tables);
    // One percent plus 600 bytes is the margin bzip2 asks for to hold even incompressible input.
    std::vector<char> packed(raw.size() + raw.size() / 100 + 600);
    unsigned int packedLength = static_cast<unsigned int>(packed.size());
    if (BZ2_bzBuffToBuffCompress(packed.data(), &packedLength, reinterpret_cast<char*>(raw.data()),
                                 static_cast<unsigned int>(raw.size()), kBzipBlockSize, 0, 0) != BZ_OK)
        return {};
    // Leaves the stamp out, so this length is also the stamp's offset.
    const std::uint32_t length = kHeaderLength + packedLength;
    // Room for the stamp is required even when none is given.
    if (length + kStampLength > kCapacity)
        return {};
    std::vector<std::uint8_t> block;
    putU32(block, length);
    block.push_back(kVersion);
    putU32(block, static_cast<std::uint32_t>(raw.size()));
    block.insert(block.end(), packed.begin(), packed.begin() + packedLength);
    if (!stamp.empty()) {
        // Zero-filled and given at most 31 characters, so the last byte stays a terminator.
        char s[kStampLength] = {};
        std::memcpy(s, stamp.data(), std::min<std::size_t>(stamp.size(), kStampLength - 1));
        block.insert(block.end(), s, s + kStampLength);
    }
    return block;
}

std::vector<std::uint8_t> FactoryBlock::empty() { return std::vector<std::uint8_t>(4, 0); }

std::string FactoryBlock::stampFor(std::uint64_t serial)
{
    static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string s = "SM";
    s += "230101120000";  // calibrated 1 January 2023, 12:00:00
    // Wraps modulo 2^64; the + 1 keeps serial 0 from starting at zero.
    std::uint64_t v = serial * 0x9E3779B97F4A7C15ull + 1;
    for (int i = 0; i < 17; ++i) {
        s += kDigits[v % 36];
        // A 64-bit value has at most 13 base-36 digits, so the remainder is fed back in to supply
        // all 17.
        v = v / 36 + (v % 36) * 0x100000001B3ull;
    }
    return s;
}

}  // namespace halvec::sim
