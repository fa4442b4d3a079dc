// The configuration image in EEPROM: "CFBZ" header, bzip2 round trip, what the loader refuses,
// and what the writer must never overwrite.
#include "runtime/implcfg.h"

#include <bzlib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "runtime/cfbz_header.h"

namespace halvec {
namespace {

// The camera's user EEPROM area in client addresses, with faults on request.
class FakeEeprom : public IUserEeprom {
public:
    // A blank area is all 0xFF, so a new fake holds no CFBZ magic and loads as having no image.
    std::vector<std::uint8_t> mem = std::vector<std::uint8_t>(kUserEepromSize, 0xFF);
    HRESULT readResult = S_OK;  // a failure code replaces every read
    // Shortens the transfer by this many bytes: the returned count drops and the end of the
    // caller's buffer stays as it was.
    int readShortBy = 0;
    int writeShortBy = 0;
    HRESULT writeResult = S_OK;
    int reads = 0, writes = 0;

    // The call is counted before anything can fail, then a forced error wins over the range check.
    // Success returns the number of bytes moved, not S_OK, so a caller has to compare the count
    // with len to notice a short read.
    HRESULT EepromRead(int addr, void* buf, std::uint32_t len) override
    {
        ++reads;
        if (FAILED(readResult))
            return readResult;
        // The sum is made in 64 bits, so a large len cannot wrap round and pass the check.
        if (addr < 0 || static_cast<std::uint64_t>(addr) + len > mem.size())
            return E_INVALIDARG;
        const std::uint32_t n = len - static_cast<std::uint32_t>(readShortBy);
        std::memcpy(buf, mem.data() + addr, n);
        return static_cast<HRESULT>(n);
    }
    HRESULT EepromWrite(int addr, const void* buf, std::uint32_t len) override
    {
        // Refused and failed calls count too, so a test that finds zero here knows that no write
        // was even attempted.
        ++writes;
        if (FAILED(writeResult))
            return writeResult;
        if (addr < 0 || static_cast<std::uint64_t>(addr) + len > mem.size())
            return E_INVALIDARG;
        const std::uint32_t n = len - static_cast<std::uint32_t>(writeShortBy);
        std::memcpy(mem.data() + addr, buf, n);
        return static_cast<HRESULT>(n);
    }
    // Puts an image in memory without going through EepromWrite, so the write counter stays at 0.
    // The image must fit behind addr.
    void place(int addr, const std::vector<std::uint8_t>& image)
    {
        std::copy(image.begin(), image.end(), mem.begin() + addr);
    }
};

// The address goes into the open string unparsed, which lets tests pass text that is not a number.
// The EEPROM itself is not involved until init is called.
std::unique_ptr<Implcfg> eepromStore(const std::u16string& address)
{
    const std::u16string params = u"$id;eeprom=" + address;
    return std::make_unique<Implcfg>(u"Cam", params.c_str());
}

// Decompresses with bzlib directly instead of through the store's loader, so an error shared by
// the packer and the loader cannot hide itself.
std::string unpack(const std::vector<std::uint8_t>& image)
{
    const CfbzHeader h = cfbzReadHeader(image.data());
    std::string text(h.rawSize, '\0');
    // bzlib takes the buffer's capacity in n and returns the length it produced, hence the resize
    // afterwards.
    unsigned int n = h.rawSize;
    std::vector<char> packed(image.begin() + 12, image.end());
    EXPECT_EQ(BZ2_bzBuffToBuffDecompress(text.data(), &n, packed.data(), h.packedSize, 0, 0), BZ_OK);
    text.resize(n);
    return text;
}

TEST(Cfbz, HeaderAndStreamDecodeIndependently)
{
    const std::string text = "Expo=1000\nGain=100\n";
    const std::vector<std::uint8_t> image = cfbz_pack(text);
    ASSERT_GT(image.size(), 12u);
    EXPECT_EQ(std::memcmp(image.data(), "CFBZ", 4), 0);
    // Little-endian sizes: packed = everything after the header, raw = the text's length.
    const std::uint32_t packed = image[4] | image[5] << 8 | image[6] << 16 | static_cast<std::uint32_t>(image[7]) << 24;
    const std::uint32_t raw = image[8] | image[9] << 8 | image[10] << 16 | static_cast<std::uint32_t>(image[11]) << 24;
    EXPECT_EQ(packed, image.size() - 12);
    EXPECT_EQ(raw, text.size());
    EXPECT_EQ(image[12], 'B');
    EXPECT_EQ(image[13], 'Z');
    // A bzip2 stream opens with "BZh" and the block size digit, so the digit sits at 12 + 3 = 15.
    EXPECT_EQ(image[15], '9') << "block size 9";
    EXPECT_EQ(unpack(image), text);
}

TEST(Cfbz, IncompressibleTextStillFitsItsBuffer)
{
    // Random bytes grow slightly under bzip2, so the packer needs an output buffer larger than its
    // input. The fixed seed keeps the text the same on each run.
    std::mt19937 rng(7);
    std::string text(60000, '\0');
    for (char& c : text)
        c = static_cast<char>(rng());
    const auto image = cfbz_pack(text);
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(unpack(image), text);
}

TEST(EepromImage, AddressesReadLikeAtol)
{
    // Digits are read up to the first other character, so "12abc" gives 12. Text without leading
    // digits gives 0, and a number beyond 32 bits stops at INT32_MAX instead of wrapping.
    const std::pair<std::u16string, std::int32_t> cases[] = {
        {u"", 0}, {u"100", 100}, {u"12abc", 12}, {u"-8", -8}, {u"abc", 0}, {u"+5", 5}, {u"99999999999", INT32_MAX},
    };
    for (const auto& [text, address] : cases)
        EXPECT_EQ(eepromStore(text)->eepromAddress(), address);
}

TEST(EepromImage, RoundTripAtTheConfiguredAddress)
{
    FakeEeprom eeprom;
    {
        auto cfg = eepromStore(u"100");
        // init comes before the values are put and dumped, because a store that has not looked at
        // the EEPROM refuses to write to it.
        cfg->init(&eeprom);  // blank EEPROM: no image, defaults
        EXPECT_EQ(cfg->get_uint("Expo", 5, 0, 1000000), 5u);
        cfg->put_uint("Expo", 20000);
        cfg->put_int("Temp", -100);
        EXPECT_EQ(cfg->dump(&eeprom), S_OK);
    }
    EXPECT_EQ(std::memcmp(eeprom.mem.data() + 100, "CFBZ", 4), 0);
    // A second store with the same address must find the image, which shows that reading applies
    // the offset of 100 just as writing does.
    auto back = eepromStore(u"100");
    back->init(&eeprom);
    EXPECT_EQ(back->get_uint("Expo", 5, 0, 1000000), 20000u);
    EXPECT_EQ(back->get_int("Temp", 0, -500, 500), -100);
}

// Images the loader must ignore: the store starts from defaults, and the next dump may replace
// them (they hold nothing worth keeping).
TEST(EepromImage, DamagedImagesAreIgnored)
{
    // The text is 10 bytes long. The raw sizes 11 and 9 in the cases below are therefore each off
    // by one, and the other cases pass 10 so that only the named defect is present.
    const std::string text = "Expo=1000\n";
    const std::vector<std::uint8_t> good = cfbz_pack(text);
    const std::uint32_t packed = static_cast<std::uint32_t>(good.size() - 12);
    struct Case {
        const char* why;
        std::function<std::vector<std::uint8_t>()> image;
    };
    const auto withHeader = [&](const char* magic, std::uint32_t p, std::uint32_t r) {
        std::vector<std::uint8_t> img = good;
        cfbzWriteHeader(img.data(), p, r);
        // The magic is copied last so that the case's own four letters replace whatever the header
        // writer put there.
        std::memcpy(img.data(), magic, 4);
        return img;
    };
    const Case cases[] = {
        {"bad magic", [&] { return withHeader("CFBY", packed, 10); }},
        {"packed size 0", [&] { return withHeader("CFBZ", 0, 10); }},
        {"raw size 0", [&] { return withHeader("CFBZ", packed, 0); }},
        {"raw size 0x10000", [&] { return withHeader("CFBZ", packed, 0x10000); }},
        {"packed size 0x10000", [&] { return withHeader("CFBZ", 0x10000, 10); }},
        {"stream one byte short of raw size", [&] { return withHeader("CFBZ", packed, 11); }},
        {"raw size one byte short of the stream", [&] { return withHeader("CFBZ", packed, 9); }},
        {"corrupt stream",
         [&] {
             auto img = good;
             // Byte 20 lies 8 bytes into the stream, behind the 12-byte header, so the header
             // stays valid and only decompression can notice the change.
             img[20] ^= 0x55;
             return img;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        FakeEeprom eeprom;
        eeprom.place(0, c.image());
        auto cfg = eepromStore(u"");
        cfg->init(&eeprom);
        // The image says 1000, which is within the range, so getting the default 5 means that
        // nothing was taken from it.
        EXPECT_EQ(cfg->get_uint("Expo", 5, 0, 100000), 5u);
        cfg->put_uint("Expo", 7);
        EXPECT_EQ(cfg->dump(&eeprom), S_OK);
    }
}

// A failed read does not tell whether a good image exists. Unlike a damaged image, it must
// therefore block the next dump, or settings built on defaults would replace the saved ones.
TEST(EepromImage, ReadFailureAtOpenNeverReplacesTheSavedImage)
{
    struct Case {
        const char* why;
        std::function<void(FakeEeprom&)> fault;
    };
    const Case cases[] = {
        {"header read fails", [](FakeEeprom& e) { e.readResult = kHrDeviceGone; }},
        {"short reads", [](FakeEeprom& e) { e.readShortBy = 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        FakeEeprom eeprom;
        eeprom.place(0, cfbz_pack("Expo=1000\n"));
        // The copy is taken before the fault is set, and the whole area is compared with it after
        // the refused dump.
        const auto saved = eeprom.mem;
        c.fault(eeprom);
        auto cfg = eepromStore(u"0");
        cfg->init(&eeprom);
        EXPECT_EQ(cfg->get_uint("Expo", 5, 0, 100000), 5u);
        cfg->put_uint("Gain", 100);
        EXPECT_TRUE(FAILED(cfg->dump(&eeprom)));
        EXPECT_EQ(eeprom.writes, 0);
        EXPECT_TRUE(eeprom.mem == saved);
    }
    // Never loaded at all (the camera did not open): no write either.
    FakeEeprom eeprom;
    auto cfg = eepromStore(u"0");
    cfg->put_uint("Gain", 100);
    EXPECT_TRUE(FAILED(cfg->dump(&eeprom)));
    EXPECT_EQ(eeprom.writes, 0);
}

TEST(EepromImage, WriterResults)
{
    struct Case {
        const char* why;
        std::u16string address;
        std::function<void(FakeEeprom&)> fault;
        bool putSomething;
        HRESULT expected;
        // True when a write was attempted, even if it failed or came back short.
        bool written;
    };
    // The refusals differ by cause: an image that does not fit behind 65300 gives the
    // insufficient-buffer error, a negative address gives E_INVALIDARG, and both are found before
    // any write.
    const Case cases[] = {
        {"whole write", u"0", [](FakeEeprom&) {}, true, S_OK, true},
        {"short write", u"0", [](FakeEeprom& e) { e.writeShortBy = 1; }, true, E_FAIL, true},
        {"failed write", u"0", [](FakeEeprom& e) { e.writeResult = kHrDeviceGone; }, true, kHrDeviceGone, true},
        {"empty tree", u"0", [](FakeEeprom&) {}, false, E_FAIL, false},
        {"past the area", u"65300", [](FakeEeprom&) {}, true, HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), false},
        {"negative address", u"-192", [](FakeEeprom&) {}, true, E_INVALIDARG, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        FakeEeprom eeprom;
        auto cfg = eepromStore(c.address);
        cfg->init(&eeprom);
        // The fault is set after init, so the load sees a healthy blank area and the result comes
        // from the writer alone.
        c.fault(eeprom);
        if (c.putSomething)
            cfg->put_uint("Expo", 1000);
        EXPECT_EQ(cfg->dump(&eeprom), c.expected);
        EXPECT_EQ(eeprom.writes > 0, c.written);
    }
}

TEST(EepromImage, NegativeAddressIsNeverRead)
{
    FakeEeprom eeprom;
    auto cfg = eepromStore(u"-8");
    cfg->init(&eeprom);
    // The address is rejected before the device is asked, so the counter stays at 0 rather than
    // showing one refused read.
    EXPECT_EQ(eeprom.reads, 0);
}

TEST(EepromImage, TooLargeForTheLoaderIsRefused)
{
    // 70000 bytes of INI text: the loader would never accept its raw size.
    std::mt19937 rng(3);
    FakeEeprom eeprom;
    auto cfg = eepromStore(u"0");
    cfg->init(&eeprom);
    // The loader already refuses a raw size of 0x10000, so this much text could be written but not
    // read back. The dump has to fail before its first write to keep the old contents.
    for (int i = 0; i < 5000; ++i)
        cfg->put_uint("key" + std::to_string(i), static_cast<std::uint32_t>(rng()));
    EXPECT_EQ(cfg->dump(&eeprom), HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(eeprom.writes, 0);
}

TEST(EepromImage, OtherBackingsDumpAnImageOnRequest)
{
    FakeEeprom eeprom;
    auto cfg = Implcfg::inMemory(u"Cam");
    cfg->put_uint("Expo", 1);
    // No init was called here: an explicit dump_to_eeprom does not depend on an earlier load as
    // dump does, and without a configured address the image goes to 0.
    EXPECT_EQ(cfg->dump_to_eeprom(&eeprom), S_OK);
    EXPECT_EQ(std::memcmp(eeprom.mem.data(), "CFBZ", 4), 0);
}

}  // namespace
}  // namespace halvec
