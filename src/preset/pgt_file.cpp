/*
 * Builds and reads preset-list images, guarded by a name match and a CRC. PgtImport loads a file
 * into memory and passes it to PgtParse, which sends old magics to their converter and reads the
 * current layout itself. Both routes go through PgtCheckFrame, so old and current images fail with
 * the same codes. PgtBuild writes the current layout and adds the CRC last, because it covers
 * everything before it.
 */
#include "preset/pgt_file.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include <boost/crc.hpp>

#include "os/binary_file.h"
#include "preset/pgt_converters.h"

namespace halvec {

static_assert(std::endian::native == std::endian::little, "images are copied as little-endian memory");

namespace {

constexpr std::uint64_t kCurrentMagic[2] = {0x4e150d57261ceaf3ull, 0xd19c71138b83a1abull};
// Both names are compared as at most this many characters (the terminator aside).
constexpr std::size_t kMatchUnits = kPgtNameUnits - 1;

// Stops at the terminator or after `units` characters, whichever comes first, so a full block
// without a terminator is not read past its end.
std::u16string boundedName(const char16_t* name, std::size_t units)
{
    std::u16string out;
    for (std::size_t i = 0; i < units && name[i] != u'\0'; ++i)
        out += name[i];
    return out;
}

// Removes `suffix` from a name longer than the suffix that ends with it.
void stripSuffix(std::u16string& name, std::u16string_view suffix)
{
    if (name.size() > suffix.size() && std::u16string_view(name).ends_with(suffix))
        name.resize(name.size() - suffix.size());
}

bool hasMagic(const std::uint8_t* image, const std::uint64_t magic[2])
{
    return std::memcmp(image, magic, kPgtMagicBytes) == 0;
}

// Copies the bytes because a value inside an image need not be aligned for a 32-bit load.
std::uint32_t readU32(const std::uint8_t* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

std::uint32_t PgtCrc32(const std::uint8_t* bytes, std::size_t size)
{
    boost::crc_32_type crc;
    crc.process_bytes(bytes, size);
    return crc.checksum();
}

int PgtMatchName(const char16_t* stored, std::size_t storedUnits, const char16_t* listName)
{
    std::u16string a = boundedName(stored, std::min(storedUnits, kMatchUnits));
    std::u16string b = boundedName(listName, kMatchUnits);
    if (a == b)
        return kPresetOk;
    // The mode suffix goes first because it stands last: "X(USB3.0)@WBRGB" becomes "X(USB3.0)" and
    // then "X". Against "X(USB2.0)" the result is kPresetUsbMismatch, although the mode differs
    // too.
    for (auto* name : {&a, &b})
        stripSuffix(*name, u"@WBRGB");
    if (a == b)
        return kPresetModeMismatch;
    for (auto* name : {&a, &b}) {
        stripSuffix(*name, u"(USB2.0)");
        stripSuffix(*name, u"(USB3.0)");
    }
    return a == b ? kPresetUsbMismatch : kPresetModelMismatch;
}

int PgtCheckFrame(const std::uint8_t* image, std::size_t size, const char16_t* listName, std::size_t nameUnits,
                  std::size_t recordSize, std::size_t& count)
{
    const std::size_t header = kPgtMagicBytes + 2 * nameUnits;
    // The least is 84 bytes with a 32-unit name block and 148 with 64 units. Without this test the
    // subtraction that gives body could wrap around.
    if (size < header + kPgtCrcBytes)
        return kPresetBadFormat;
    // The name block may sit unaligned in the image.
    char16_t name[kPgtNameUnits] = {};
    std::memcpy(name, image + kPgtMagicBytes, 2 * std::min(nameUnits, kPgtNameUnits));
    const int match = PgtMatchName(name, nameUnits, listName);
    if (match != kPresetOk)
        return match;
    const std::size_t body = size - header - kPgtCrcBytes;
    // A current image of 1108 bytes leaves 1108 - 144 - 4 = 960 bytes, which is two records; 1109
    // bytes would be refused. No records at all is valid.
    if (body % recordSize != 0)
        return kPresetBadFormat;
    if (PgtCrc32(image, size - kPgtCrcBytes) != readU32(image + size - kPgtCrcBytes))
        return kPresetBadFormat;
    count = body / recordSize;
    return kPresetOk;
}

std::vector<std::uint8_t> PgtBuild(const std::vector<PresetRecord>& records, const char16_t* listName)
{
    std::vector<std::uint8_t> image;
    try {
        // Zero filling also pads the name block. A finished image has at least 148 bytes, so an
        // empty vector can only mean that memory ran out.
        image.assign(kPgtHeaderBytes + sizeof(PresetRecord) * records.size() + kPgtCrcBytes, 0);
    } catch (const std::bad_alloc&) {
        return {};
    }
    std::memcpy(image.data(), kCurrentMagic, kPgtMagicBytes);
    // A name of 64 characters fills the block and leaves no terminator, which PgtMatchName allows
    // for.
    const std::u16string name = boundedName(listName ? listName : u"", kPgtNameUnits);
    std::memcpy(image.data() + kPgtMagicBytes, name.data(), 2 * name.size());
    if (!records.empty())
        std::memcpy(image.data() + kPgtHeaderBytes, records.data(), sizeof(PresetRecord) * records.size());
    const std::size_t crcAt = image.size() - kPgtCrcBytes;
    const std::uint32_t crc = PgtCrc32(image.data(), crcAt);
    std::memcpy(image.data() + crcAt, &crc, sizeof crc);
    return image;
}

int PgtParse(const std::uint8_t* image, std::size_t size, const char16_t* listName, std::vector<PresetRecord>& records)
{
    // The minimum size guarantees that the 16 magic bytes can be read before the version is known.
    if (!image || size < kPgtMinBytes)
        return kPresetBadFormat;
    if (const PgtConverter convert = PgtFindConverter(image))
        return convert(image, size, listName, records);
    if (!hasMagic(image, kCurrentMagic))
        return kPresetBadFormat;
    std::size_t count = 0;
    const int checked = PgtCheckFrame(image, size, listName, kPgtNameUnits, sizeof(PresetRecord), count);
    if (checked != kPresetOk)
        return checked;
    std::vector<PresetRecord> read(count);
    if (count)
        std::memcpy(read.data(), image + kPgtHeaderBytes, sizeof(PresetRecord) * count);
    for (auto& r : read)
        r.terminateName();
    records = std::move(read);
    return kPresetOk;
}

int PgtImport(const char16_t* path, const char16_t* listName, std::vector<PresetRecord>& records)
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenBinaryFile(path, false), &std::fclose);
    if (!file)
        return kPresetOpenFailed;
    const std::int64_t size = RemainingFileBytes(file.get());
    // Both sides are signed, so a negative size is refused here and does not become a huge
    // allocation.
    if (size < static_cast<std::int64_t>(kPgtMinBytes))
        return kPresetBadFormat;
    std::vector<std::uint8_t> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return kPresetGeneric;
    }
    if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
        return kPresetBadFormat;
    return PgtParse(bytes.data(), bytes.size(), listName, records);
}

}  // namespace halvec
