/*
 * Runs images of each older .pgt version through PgtParse and compares the resulting 480-byte
 * records, byte by byte, with a table of moves and default values. pgtImage builds the images from
 * patterned record bytes, and expectedRecord computes the wanted result from the table, so the
 * converters take no part in their own expected values. Further tests cover the frame checks an
 * old image must pass and the lookup of a converter by its 16-byte magic.
 */
#include "preset/pgt_converters.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "pgt_fixture.h"
#include "preset/pgt_file.h"

namespace halvec {
namespace {

// Carries neither a USB nor a mode suffix, so the mode-mismatch case below has only to append one.
const std::u16string kList = u"Vorkel 533MC";

// Old record bytes: never zero, different per record, so a byte taken from the wrong place or
// the wrong record shows.
std::uint8_t oldByte(std::size_t record, std::size_t offset) { return (offset + 31 * record) % 251 + 1; }

// One run of bytes that survives the conversion: `from` counts in the old record, `to` in the
// 480-byte one. Early offsets agree in both, later ones may shift, as in version 392, where bytes
// 376 to 380 land at 416 to 420.
struct Move {
    std::size_t from, to, length;
};
// A field for which the old record has no value. It is laid down low byte first: 350000 is
// 0x00055730 and becomes 30 57 05 00 at offsets 436 to 439.
struct Literal {
    std::size_t offset, length;
    std::uint32_t value;
};

// Defaults of the fields the oldest versions did not have.
const std::vector<Literal> kAllDefaults = {{421, 1, 1}, {400, 1, 1}, {408, 4, 5}, {436, 4, 350000}, {440, 4, 500}};

// A version is known by its magic words, not by its size: 400, 456 and 464 bytes each occur with
// two magics, and the two layouts of 400 and of 456 bytes map differently. An old byte in no move
// is dropped, such as 371 to 375 of version 376, and a new byte in neither a move nor a literal
// must come out zero.
struct VersionCase {
    const char* what;
    std::uint64_t magic0, magic1;
    std::size_t recordSize;
    std::vector<Move> moves;
    std::vector<Literal> literals;
};

// One row per older version, written from the format's table of versions.
const VersionCase kVersions[] = {
    {"376",
     0x496d5a1046df005eull,
     0x2d7400dc6e3ddba8ull,
     376,
     {{0, 0, 368}, {368, 416, 1}, {369, 417, 1}, {370, 418, 1}},
     kAllDefaults},
    {"384",
     0x45e2d235b510fc6aull,
     0x157f39ebe5e5e485ull,
     384,
     {{0, 0, 384}, {376, 416, 1}, {377, 417, 1}, {378, 418, 1}},
     kAllDefaults},
    {"392",
     0x41002ca5f3ea2626ull,
     0x577dca9a3305b488ull,
     392,
     {{0, 0, 376}, {376, 416, 5}, {384, 424, 4}},
     kAllDefaults},
    {"400",
     0x4bd8f63fdaa4ff31ull,
     0x161409b3dd0a3f80ull,
     400,
     {{0, 0, 376}, {376, 416, 5}, {384, 424, 4}, {388, 428, 4}, {392, 432, 4}},
     kAllDefaults},
    {"400b",
     0x47534f0133a78603ull,
     0xafb193b78279ff8cull,
     400,
     {{0, 0, 376}, {376, 416, 5}, {382, 422, 2}, {384, 424, 4}, {388, 428, 4}, {392, 432, 4}},
     kAllDefaults},
    {"416",
     0x4e55d0f37b7df5c5ull,
     0x88b2ee97adb874bbull,
     416,
     {{0, 0, 392}, {392, 416, 5}, {398, 422, 2}, {400, 424, 4}, {404, 428, 4}, {408, 432, 4}},
     kAllDefaults},
    {"432",
     0x4012517aae84a8cdull,
     0x2532a4cae7801285ull,
     432,
     {{0, 0, 400}, {400, 416, 6}, {406, 422, 2}, {408, 424, 20}},
     {{400, 1, 1}, {408, 4, 5}}},
    // The record carries AePolicy at 400: the user's value stays, only the threshold is new.
    {"440",
     0x4d852d7c958dec2aull,
     0x5d45c1cb01b7b5b4ull,
     440,
     {{0, 0, 408}, {408, 416, 6}, {414, 422, 2}, {416, 424, 20}},
     {{408, 4, 5}}},
    // These carry AePolicy and AeThreshold: nothing is overwritten.
    {"448", 0x4d3863a4ffadeb38ull, 0xcb329d46bd1d1489ull, 448, {{0, 0, 416}, {416, 416, 28}}, {}},
    {"456", 0x4bf4db59e921124dull, 0x5601af45833b7380ull, 456, {{0, 0, 416}, {416, 416, 28}, {449, 449, 1}}, {}},
    {"456b", 0x451c291b475e4fbfull, 0xa8afad264fbcf38aull, 456, {{0, 0, 456}}, {}},
    {"464", 0x4b4e1de1c64206b8ull, 0x4bc035f7d528249aull, 464, {{0, 0, 464}}, {}},
    {"464 second magic", 0x4a6f504ce62eb917ull, 0x5806cd6c22c123b9ull, 464, {{0, 0, 464}}, {}},
};

std::vector<std::uint8_t> oldRecords(std::size_t recordSize, std::size_t count)
{
    std::vector<std::uint8_t> bytes(recordSize * count);
    // Record 0 starts with the value 1 and record 1 with 32, so a wrong distance between records
    // changes the bytes found.
    for (std::size_t k = 0; k < count; ++k)
        for (std::size_t i = 0; i < recordSize; ++i)
            bytes[k * recordSize + i] = oldByte(k, i);
    return bytes;
}

std::vector<std::uint8_t> expectedRecord(const VersionCase& v, std::size_t k)
{
    std::vector<std::uint8_t> r(480, 0);
    for (const Move& m : v.moves)
        for (std::size_t i = 0; i < m.length; ++i)
            r[m.to + i] = oldByte(k, m.from + i);
    for (const Literal& l : v.literals)
        for (std::size_t i = 0; i < l.length; ++i)
            r[l.offset + i] = static_cast<std::uint8_t>(l.value >> (8 * i));
    // The name takes bytes 0 to 255, 128 units of two bytes. oldByte is never zero, so the pattern
    // alone would leave the name unterminated, while PgtParse returns it terminated.
    r[254] = r[255] = 0;  // the name's last unit is its terminator
    return r;
}

TEST(PgtConvert, EveryOlderVersionMapsItsFieldsAndDefaults)
{
    for (const VersionCase& v : kVersions) {
        const auto image = test::pgtImage(v.magic0, v.magic1, kList, 32, oldRecords(v.recordSize, 2));
        // The frame of an old image takes 84 bytes: 16 of magic, 32 name units of 2 bytes and 4 of
        // CRC. Two records of 376 bytes make 836.
        ASSERT_EQ(image.size(), 84 + 2 * v.recordSize) << v.what;
        std::vector<PresetRecord> out;
        ASSERT_EQ(PgtParse(image.data(), image.size(), kList.c_str(), out), kPresetOk) << v.what;
        ASSERT_EQ(out.size(), 2u) << v.what;
        // The second record catches a converter that steps through the old data by 480 bytes or by
        // another version's size.
        for (std::size_t k = 0; k < 2; ++k) {
            const auto* got = reinterpret_cast<const std::uint8_t*>(&out[k]);
            const auto want = expectedRecord(v, k);
            // Covers the whole record, bytes between the fields included. The message names the
            // first wrong offset, which can be looked up among the moves and literals of the
            // version.
            for (std::size_t i = 0; i < 480; ++i)
                ASSERT_EQ(got[i], want[i]) << v.what << " record " << k << " byte " << i;
        }
    }
}

TEST(PgtConvert, OldestRecordReadsAsTheFieldsOfToday)
{
    // A 376-byte record of zeros: no fan, no cooler, and the defaults of the newer fields.
    const auto image = test::pgtImage(0x496d5a1046df005eull, 0x2d7400dc6e3ddba8ull, kList, 32,
                                      std::vector<std::uint8_t>(376, 0));
    std::vector<PresetRecord> out;
    ASSERT_EQ(PgtParse(image.data(), image.size(), kList.c_str(), out), kPresetOk);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].fanSpeed, 0);
    EXPECT_EQ(out[0].tecOn, 0);
    EXPECT_EQ(out[0].tecTarget, 0);
    EXPECT_EQ(out[0].binning, 1);
    // settings begins at byte 256 of the record, so record offset 400 is index 144.
    EXPECT_EQ(out[0].settings[400 - 256], 1);  // AePolicy
    std::int32_t threshold;
    // settings is addressed in bytes, so the four-byte threshold is copied out; reading it through
    // a cast pointer would break the aliasing rules.
    std::memcpy(&threshold, out[0].settings + 408 - 256, 4);
    EXPECT_EQ(threshold, 5);
    EXPECT_EQ(out[0].aeMaxTime, 350000u);
    EXPECT_EQ(out[0].aeMaxGain, 500u);
}

TEST(PgtConvert, FrameChecksOfOldVersions)
{
    const std::uint64_t m0 = 0x4d3863a4ffadeb38ull, m1 = 0xcb329d46bd1d1489ull;  // 448 bytes a record
    auto badCrc = test::pgtImage(m0, m1, kList, 32, oldRecords(448, 1));
    // Records start at 16 + 64 = 80, so byte 100 lies inside one. It changes after pgtImage has
    // computed the CRC, which leaves only the checksum to give it away.
    badCrc[100] ^= 0x10;
    // Apart from the first, these images carry a valid CRC and so reach the check they are named
    // for: 224 record bytes are half of 448 and fail on size alone.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> image;
        std::u16string list;
        int expected;
    } cases[] = {
        {"crc", badCrc, kList, kPresetBadFormat},
        {"half a record", test::pgtImage(m0, m1, kList, 32, oldRecords(224, 1)), kList, kPresetBadFormat},
        {"other model", test::pgtImage(m0, m1, u"Vorkel 294MC", 32, oldRecords(448, 1)), kList, kPresetModelMismatch},
        {"other mode", test::pgtImage(m0, m1, kList, 32, oldRecords(448, 1)), kList + u"@WBRGB", kPresetModeMismatch},
        // The 84-byte minimum with a name filling its whole 32-unit block, no terminator: the
        // comparison stops at the block.
        {"full block, same name", test::pgtImage(m0, m1, std::u16string(32, u'z'), 32, {}), std::u16string(32, u'z'),
         kPresetOk},
        {"full block, longer list name", test::pgtImage(m0, m1, std::u16string(32, u'z'), 32, {}),
         std::u16string(40, u'z'), kPresetModelMismatch},
    };
    for (const Case& c : cases) {
        // The existing record tells the outcomes apart: a refused image must leave it, an accepted
        // one replaces the list. The accepted image here holds no records, so the list ends up
        // empty.
        std::vector<PresetRecord> records = {test::namedRecord(u"kept")};
        EXPECT_EQ(PgtParse(c.image.data(), c.image.size(), c.list.c_str(), records), c.expected) << c.what;
        if (c.expected != kPresetOk) {
            ASSERT_EQ(records.size(), 1u) << c.what;
            EXPECT_EQ(std::u16string(records[0].name), u"kept") << c.what;
        } else {
            EXPECT_TRUE(records.empty()) << c.what;
        }
    }
}

TEST(PgtConvert, FindsOnlyTheOlderMagics)
{
    std::uint8_t magic[16];
    const std::uint64_t current[2] = {0x4e150d57261ceaf3ull, 0xd19c71138b83a1abull};
    // Copying the words gives the byte order of the file on a little-endian machine, since the
    // magic is stored low byte first.
    std::memcpy(magic, current, 16);
    // Records of the current version need no conversion, so null is the right answer for its
    // magic.
    EXPECT_EQ(PgtFindConverter(magic), nullptr);
    const std::uint64_t v392[2] = {0x41002ca5f3ea2626ull, 0x577dca9a3305b488ull};
    std::memcpy(magic, v392, 16);
    EXPECT_EQ(PgtFindConverter(magic), &PgtConvert392);
}

}  // namespace
}  // namespace halvec
