/*
 * Checks the .pgt format of preset lists in both directions: PgtBuild writes magic, name block,
 * records and CRC, and PgtParse and PgtImport read them back after checking size, checksum and
 * camera name. Built images are compared with those of the fixture's pgtImage, which also supplies
 * lengths and magics that PgtBuild does not produce. Reading either replaces the caller's records
 * as a whole or leaves them untouched, and a record named "kept" shows which of the two happened.
 */
#include "preset/pgt_file.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "../runtime/temp_dir.h"
#include "pgt_fixture.h"

namespace halvec {
namespace {

// Written out here and not taken from the implementation, so an accidental change of the magic,
// which would make saved files unreadable, fails a test.
constexpr std::uint64_t kMagic0 = 0x4e150d57261ceaf3ull;
constexpr std::uint64_t kMagic1 = 0xd19c71138b83a1abull;
const std::u16string kList = u"Vorkel 585C(USB3.0)";

// Gives the records as they lie in memory, which is also their form in the file. This holds only
// while PresetRecord is trivially copyable and 480 bytes long.
std::vector<std::uint8_t> recordBytes(const std::vector<PresetRecord>& records)
{
    std::vector<std::uint8_t> out(sizeof(PresetRecord) * records.size());
    // data() of an empty vector may be null, and memcpy must not get a null pointer even for zero
    // bytes.
    if (!records.empty())
        std::memcpy(out.data(), records.data(), out.size());
    return out;
}

// Reads up to the first NUL, so the name must be terminated.
std::u16string nameOf(const PresetRecord& r) { return std::u16string(r.name); }

TEST(PgtCrc, StandardCheckValue)
{
    const char* text = "123456789";
    // The expected number is the well-known check value of CRC-32 for these nine digits. It
    // anchors the other tests: pgtImage calls the same PgtCrc32, so an error in it would not show
    // when whole images are compared.
    EXPECT_EQ(PgtCrc32(reinterpret_cast<const std::uint8_t*>(text), 9), 0xCBF43926u);
    EXPECT_EQ(PgtCrc32(nullptr, 0), 0u);
}

TEST(PgtBuild, EmptyListIsHeaderAndCrcOfTheHeader)
{
    const auto image = PgtBuild({}, kList.c_str());
    // 16 bytes of magic, 64 name units of 2 bytes and 4 bytes of CRC: 16 + 128 + 4 = 148.
    ASSERT_EQ(image.size(), 148u);
    // The first magic word, little-endian.
    const std::uint8_t magicStart[8] = {0xf3, 0xea, 0x1c, 0x26, 0x57, 0x0d, 0x15, 0x4e};
    EXPECT_EQ(std::memcmp(image.data(), magicStart, 8), 0);
    EXPECT_EQ(image[16], 'V');
    EXPECT_EQ(image[17], 0);
    // The name has 19 units, so byte 16 + 38 = 54 is the first one after it.
    EXPECT_EQ(image[16 + 2 * kList.size()], 0);  // NUL-padded
    EXPECT_EQ(image, test::pgtImage(kMagic0, kMagic1, kList, 64, {}));
}

TEST(PgtBuild, RecordsFollowTheHeaderInListOrder)
{
    const std::vector<PresetRecord> records = {test::namedRecord(u"night"), test::namedRecord(u"moon")};
    const auto image = PgtBuild(records, kList.c_str());
    ASSERT_EQ(image.size(), 148u + 960u);
    // Records start at 16 + 128 = 144 and follow each other every 480 bytes. The name is the first
    // field, so the low byte of its first letter stands there.
    EXPECT_EQ(image[144], 'n');
    EXPECT_EQ(image[144 + 480], 'm');
    EXPECT_EQ(image, test::pgtImage(kMagic0, kMagic1, kList, 64, recordBytes(records)));
}

TEST(PgtParse, RoundTripKeepsEveryByte)
{
    PresetRecord r = test::namedRecord(u"deep sky");
    // Fills everything after the 256-byte name. Steps of 7 give 224 different byte values, so a
    // shifted or swapped byte cannot pass. The name is left alone, because an unterminated one
    // would be altered on reading.
    for (std::size_t i = 256; i < 480; ++i)
        reinterpret_cast<std::uint8_t*>(&r)[i] = static_cast<std::uint8_t>(i * 7 + 1);
    const auto image = PgtBuild({r, test::namedRecord(u"b")}, kList.c_str());
    std::vector<PresetRecord> out;
    ASSERT_EQ(PgtParse(image.data(), image.size(), kList.c_str(), out), kPresetOk);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(std::memcmp(&out[0], &r, sizeof r), 0);
    EXPECT_EQ(nameOf(out[1]), u"b");

    // No records at all is a valid list.
    const auto empty = PgtBuild({}, kList.c_str());
    // `out` still holds two records here, so an empty result also shows that parsing replaces the
    // list and does not append to it.
    ASSERT_EQ(PgtParse(empty.data(), empty.size(), kList.c_str(), out), kPresetOk);
    EXPECT_TRUE(out.empty());
}

TEST(PgtParse, UnterminatedNamesComeBackTerminated)
{
    // 128 characters fill the whole name field and leave no room for a terminator. Parsing gives
    // up the last one for it, so 127 remain.
    PresetRecord r = test::namedRecord(std::u16string(128, u'x'));
    const auto image = test::pgtImage(kMagic0, kMagic1, kList, 64, recordBytes({r}));
    std::vector<PresetRecord> out;
    ASSERT_EQ(PgtParse(image.data(), image.size(), kList.c_str(), out), kPresetOk);
    EXPECT_EQ(nameOf(out[0]), std::u16string(127, u'x'));
}

// Every damaged image is refused and the records stay as they were.
TEST(PgtParse, DamagedImagesChangeNothing)
{
    const auto good = PgtBuild({test::namedRecord(u"a")}, kList.c_str());
    auto flipped = good;
    flipped[200] ^= 0x01;  // one bit inside the record
    auto badCrc = good;
    badCrc.back() ^= 0x80;
    auto badMagic = good;
    badMagic[3] ^= 0xFF;
    // pgtImage computes a correct CRC over these lengths, so the refusal has to come from the size
    // check: 481 and 479 are not multiples of 480, nor is 377 below one of 376.
    const auto longer = test::pgtImage(kMagic0, kMagic1, kList, 64, std::vector<std::uint8_t>(481, 0));
    const auto shorter = test::pgtImage(kMagic0, kMagic1, kList, 64, std::vector<std::uint8_t>(479, 0));
    const auto oldSizeOff = test::pgtImage(0x496d5a1046df005eull, 0x2d7400dc6e3ddba8ull, kList.substr(0, 19), 32,
                                           std::vector<std::uint8_t>(377, 0));
    // The cut lengths sit at the edges of the two frames: 84 bytes is the smallest image of an old
    // version, 148 the smallest of the current one. So 84 bytes under the current magic are still
    // too few, and so are 147.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> image;
        int expected;
    } cases[] = {
        {"empty", {}, kPresetBadFormat},
        {"magic only", std::vector<std::uint8_t>(good.begin(), good.begin() + 16), kPresetBadFormat},
        {"83 bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 83), kPresetBadFormat},
        {"84 bytes of a current image", std::vector<std::uint8_t>(good.begin(), good.begin() + 84), kPresetBadFormat},
        {"147 bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 147), kPresetBadFormat},
        {"truncated record", std::vector<std::uint8_t>(good.begin(), good.end() - 1), kPresetBadFormat},
        {"record bit flipped", flipped, kPresetBadFormat},
        {"crc bit flipped", badCrc, kPresetBadFormat},
        {"unknown magic", badMagic, kPresetBadFormat},
        {"one byte past a record", longer, kPresetBadFormat},
        {"one byte short of a record", shorter, kPresetBadFormat},
        {"old version, size off by one", oldSizeOff, kPresetBadFormat},
        {"other model", PgtBuild({test::namedRecord(u"a")}, u"Vorkel 294C"), kPresetModelMismatch},
        {"other usb", PgtBuild({test::namedRecord(u"a")}, u"Vorkel 585C(USB2.0)"), kPresetUsbMismatch},
        {"other white balance", PgtBuild({test::namedRecord(u"a")}, u"Vorkel 585C(USB3.0)@WBRGB"), kPresetModeMismatch},
    };
    for (const Case& c : cases) {
        std::vector<PresetRecord> records = {test::namedRecord(u"kept")};
        EXPECT_EQ(PgtParse(c.image.data(), c.image.size(), kList.c_str(), records), c.expected) << c.what;
        ASSERT_EQ(records.size(), 1u) << c.what;
        EXPECT_EQ(nameOf(records[0]), u"kept") << c.what;
    }
}

TEST(PgtMatchName, SuffixesOfModeAndUsbVersion)
{
    const std::u16string long64(64, u'n');  // no terminator within the compared width
    // -6 means that the names themselves differ, -7 that the USB suffix does, and -8 that only the
    // mode suffix does. USB is reported before mode: "Cam X(USB2.0)@WBRGB" against "Cam X(USB3.0)"
    // differs in both suffixes and gives -7.
    struct Case {
        std::u16string stored;
        std::u16string list;
        int expected;
    } cases[] = {
        {u"Cam X", u"Cam X", 0},
        {u"Cam X", u"Cam Y", -6},
        {u"Cam X@WBRGB", u"Cam X", -8},
        {u"Cam X", u"Cam X@WBRGB", -8},
        {u"Cam X(USB2.0)", u"Cam X(USB3.0)", -7},
        {u"Cam X(USB2.0)", u"Cam X", -7},
        {u"Cam X(USB2.0)@WBRGB", u"Cam X(USB3.0)", -7},
        {u"Cam Y(USB2.0)", u"Cam X(USB2.0)", -6},
        // Names no longer than their suffix are not stripped.
        {u"@WBRGB", u"", -6},
        {u"(USB2.0)", u"", -6},
        {u"x(USB2.0)", u"x", -7},
        // Compared as 63 characters: the 64th unit does not count.
        {long64, long64.substr(0, 63), 0},
    };
    for (const Case& c : cases) {
        std::u16string block = c.stored;
        // Pads the name with NULs to the width of a stored block. long64 fills the block by
        // itself, so that case has no terminator within the 64 units.
        block.resize(64, u'\0');
        std::u16string list = c.list;  // terminated by the string
        EXPECT_EQ(PgtMatchName(block.data(), 64, list.c_str()), c.expected)
            << std::string(c.stored.begin(), c.stored.end()) << " vs " << std::string(c.list.begin(), c.list.end());
    }
}

TEST(PgtMatchName, ComparesNoFurtherThanTheNameBlock)
{
    // A 32-unit block without terminator matches the list name of exactly those 32 units.
    const std::u16string name32(32, u'k');
    EXPECT_EQ(PgtMatchName(name32.data(), 32, name32.c_str()), 0);
    // All 32 units of the block count, so the 33rd unit of the list name makes the two differ.
    EXPECT_EQ(PgtMatchName(name32.data(), 32, (name32 + u"k").c_str()), -6);
}

TEST(PgtImport, FileResults)
{
    test::TempDir dir;
    const auto image = PgtBuild({test::namedRecord(u"from file")}, kList.c_str());
    // The image is converted through iterators, so the zero bytes within it are kept; a conversion
    // from a C string would end at the first one.
    dir.write("good.pgt", std::string(image.begin(), image.end()));
    dir.write("empty.pgt", "");
    dir.write("short.pgt", std::string(83, '\0'));
    // Widens byte by byte, which is right for ASCII paths. The result is a temporary, so its
    // c_str() is valid only until the end of the call it is passed to.
    auto path = [&](const char* name) {
        const std::string p = dir.file(name);
        return std::u16string(p.begin(), p.end());
    };
    std::vector<PresetRecord> records = {test::namedRecord(u"kept")};
    // One list goes through four failing imports in a row and is checked once after them. A null
    // path counts as a file that cannot be opened, and 83 bytes are one short of the smallest
    // image.
    EXPECT_EQ(PgtImport(path("missing.pgt").c_str(), kList.c_str(), records), kPresetOpenFailed);
    EXPECT_EQ(PgtImport(nullptr, kList.c_str(), records), kPresetOpenFailed);
    EXPECT_EQ(PgtImport(path("empty.pgt").c_str(), kList.c_str(), records), kPresetBadFormat);
    EXPECT_EQ(PgtImport(path("short.pgt").c_str(), kList.c_str(), records), kPresetBadFormat);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(nameOf(records[0]), u"kept");

    ASSERT_EQ(PgtImport(path("good.pgt").c_str(), kList.c_str(), records), kPresetOk);
    // One record and not two: the import replaces the list.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(nameOf(records[0]), u"from file");
}

}  // namespace
}  // namespace halvec
