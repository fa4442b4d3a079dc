/*
 * Turns preset images of older layouts into current 480-byte records. PgtFindConverter picks a
 * function by the image's leading magic, and that function hands convert its record size and a
 * table of byte moves. convert runs the shared frame checks, zeroes each new record, copies the
 * listed ranges and fills in defaults for fields the table leaves out. A further layout needs both
 * a converter and an entry in kOldVersions.
 */
#include "preset/pgt_converters.h"

#include <cstring>
#include <initializer_list>
#include <span>

#include "preset/pgt_file.h"

namespace halvec {
namespace {

// Old images name their list in 32 UTF-16 units.
constexpr std::size_t kOldNameUnits = 32;

// `length` bytes of the old record at `from` go to the new record at `to`.
struct Move {
    // from + length has to stay within the record size given to convert, because the copy itself
    // checks no bounds.
    std::uint16_t from;
    std::uint16_t to;
    std::uint16_t length;
};

// A field that older writers did not always carry, and the value it gets where they did not.
struct Default {
    std::uint16_t offset;
    std::uint16_t length;
    // Only the first `length` bytes are copied, so a one-byte field takes the low byte, which
    // comes first in little-endian order.
    std::uint32_t value;
};
constexpr Default kDefaults[] = {
    {421, 1, 1},       // binning off
    {400, 1, 1},       // AePolicy: exposure preferred
    {408, 4, 5},       // AeThreshold
    {436, 4, 350000},  // auto-exposure maximum time, us
    {440, 4, 500},     // auto-exposure maximum gain, percent
};

// Tests two half-open ranges for overlap. In the 432-byte layout the first move ends at 400, so
// AePolicy at 400 counts as absent and gets 1; the last move fills 424 to 443, so both
// auto-exposure maxima are kept.
bool carried(std::span<const Move> moves, const Default& field)
{
    for (const Move& m : moves)
        if (m.to < field.offset + field.length && field.offset < m.to + m.length)
            return true;
    return false;
}

int convert(const std::uint8_t* image, std::size_t size, const char16_t* listName, std::size_t recordSize,
            std::initializer_list<Move> moves, std::vector<PresetRecord>& records)
{
    std::size_t count = 0;
    const int checked = PgtCheckFrame(image, size, listName, kOldNameUnits, recordSize, count);
    if (checked != kPresetOk)
        return checked;
    const std::span<const Move> table(moves.begin(), moves.size());
    std::vector<PresetRecord> read(count);
    // Records start at byte 80, after 16 bytes of magic and 64 of name. The frame check has
    // already proved that count whole records fit between there and the CRC.
    const std::uint8_t* old = image + kPgtMagicBytes + 2 * kOldNameUnits;
    for (PresetRecord& r : read) {
        auto* bytes = reinterpret_cast<std::uint8_t*>(&r);
        // Bytes that no move or default reaches must read as zero, such as bandwidth in a 448-byte
        // record, which ClampPresetRecord turns into 100.
        std::memset(bytes, 0, sizeof r);
        for (const Move& m : table)
            std::memcpy(bytes + m.to, old + m.from, m.length);
        // A value the user saved is kept; only absent fields take their defaults.
        for (const Default& d : kDefaults)
            if (!carried(table, d))
                std::memcpy(bytes + d.offset, &d.value, d.length);
        r.terminateName();
        old += recordSize;
    }
    records = std::move(read);
    return kPresetOk;
}

// The magic, not the record size, identifies a layout: sizes 400 and 456 each have two layouts,
// while the last two magics share one converter.
struct OldVersion {
    std::uint64_t magic[2];
    PgtConverter convert;
};

// In the order the reader tries them.
constexpr OldVersion kOldVersions[] = {
    {{0x496d5a1046df005eull, 0x2d7400dc6e3ddba8ull}, &PgtConvert376},
    {{0x45e2d235b510fc6aull, 0x157f39ebe5e5e485ull}, &PgtConvert384},
    {{0x41002ca5f3ea2626ull, 0x577dca9a3305b488ull}, &PgtConvert392},
    {{0x4bd8f63fdaa4ff31ull, 0x161409b3dd0a3f80ull}, &PgtConvert400},
    {{0x47534f0133a78603ull, 0xafb193b78279ff8cull}, &PgtConvert400b},
    {{0x4e55d0f37b7df5c5ull, 0x88b2ee97adb874bbull}, &PgtConvert416},
    {{0x4012517aae84a8cdull, 0x2532a4cae7801285ull}, &PgtConvert432},
    {{0x4d852d7c958dec2aull, 0x5d45c1cb01b7b5b4ull}, &PgtConvert440},
    {{0x4d3863a4ffadeb38ull, 0xcb329d46bd1d1489ull}, &PgtConvert448},
    {{0x4bf4db59e921124dull, 0x5601af45833b7380ull}, &PgtConvert456},
    {{0x451c291b475e4fbfull, 0xa8afad264fbcf38aull}, &PgtConvert456b},
    {{0x4b4e1de1c64206b8ull, 0x4bc035f7d528249aull}, &PgtConvert464},
    {{0x4a6f504ce62eb917ull, 0x5806cd6c22c123b9ull}, &PgtConvert464},
};

}  // namespace

// Speed level, sampling and light frequency followed the settings block directly.
int PgtConvert376(const std::uint8_t* image, std::size_t size, const char16_t* listName,
                  std::vector<PresetRecord>& records)
{
    // Settings from record byte 368 on stay zero apart from defaults, and every entry of kDefaults
    // applies.
    return convert(image, size, listName, 376, {{0, 0, 368}, {368, 416, 3}}, records);
}

int PgtConvert384(const std::uint8_t* image, std::size_t size, const char16_t* listName,
                  std::vector<PresetRecord>& records)
{
    return convert(image, size, listName, 384, {{0, 0, 384}, {376, 416, 3}}, records);
}

int PgtConvert392(const std::uint8_t* image, std::size_t size, const char16_t* listName,
                  std::vector<PresetRecord>& records)
{
    // The five bytes from 376 fill 416 to 420 and stop short of binning at 421, which therefore
    // gets 1.
    return convert(image, size, listName, 392, {{0, 0, 376}, {376, 416, 5}, {384, 424, 4}}, records);
}

int PgtConvert400(const std::uint8_t* image, std::size_t size, const char16_t* listName,
                  std::vector<PresetRecord>& records)
{
    return convert(image, size, listName, 400, {{0, 0, 376}, {376, 416, 5}, {384, 424, 12}}, records);
}

int PgtConvert400b(const std::uint8_t* image, std::size_t size, const char16_t* listName,
                   std::vector<PresetRecord>& records)
{
    // Same record size as PgtConvert400, but here the black level at 382 is carried too; the other
    // converter leaves it zero.
    return convert(image, size, listName, 400, {{0, 0, 376}, {376, 416, 5}, {384, 424, 12}, {382, 422, 2}}, records);
}

int PgtConvert416(const std::uint8_t* image, std::size_t size, const char16_t* listName,
                  std::vector<PresetRecord>& records)
{
    return convert(image, size, listName, 416, {{0, 0, 392}, {392, 416, 5}, {398, 422, 2}, {400, 424, 12}}, records);
}

int PgtConvert432(const std::uint8_t* image, std::size_t size, const char16_t* listName,
                  std::vector<PresetRecord>& records)
{
    // Six bytes from 400 now include binning and twenty from 408 include the auto-exposure maxima,
    // so only AePolicy and AeThreshold take defaults.
    return convert(image, size, listName, 432, {{0, 0, 400}, {400, 416, 6}, {406, 422, 2}, {408, 424, 20}}, records);
}

int PgtConvert440(const std::uint8_t* image, std::size_t size, const char16_t* listName,
                  std::vector<PresetRecord>& records)
{
    // Settings now reach 408, which brings in AePolicy; AeThreshold starts at 408 and is the one
    // default left.
    return convert(image, size, listName, 440, {{0, 0, 408}, {408, 416, 6}, {414, 422, 2}, {416, 424, 20}}, records);
}

int PgtConvert448(const std::uint8_t* image, std::size_t size, const char16_t* listName,
                  std::vector<PresetRecord>& records)
{
    // The fields already sit at their current offsets. The copy stops at 444, so preciseValue
    // stays zero.
    return convert(image, size, listName, 448, {{0, 0, 444}}, records);
}

// The 448-byte layout plus denoise.
int PgtConvert456(const std::uint8_t* image, std::size_t size, const char16_t* listName,
                  std::vector<PresetRecord>& records)
{
    return convert(image, size, listName, 456, {{0, 0, 444}, {449, 449, 1}}, records);
}

int PgtConvert456b(const std::uint8_t* image, std::size_t size, const char16_t* listName,
                   std::vector<PresetRecord>& records)
{
    return convert(image, size, listName, 456, {{0, 0, 456}}, records);
}

int PgtConvert464(const std::uint8_t* image, std::size_t size, const char16_t* listName,
                  std::vector<PresetRecord>& records)
{
    // Also reaches levelRangeMode, lightSource and highFullwell; the last 16 bytes of the new
    // record stay zero.
    return convert(image, size, listName, 464, {{0, 0, 464}}, records);
}

// magic must point to at least 16 readable bytes, which PgtParse ensures with its minimum size.
PgtConverter PgtFindConverter(const std::uint8_t* magic)
{
    for (const OldVersion& v : kOldVersions)
        if (std::memcmp(magic, v.magic, sizeof v.magic) == 0)
            return v.convert;
    return nullptr;
}

}  // namespace halvec
