// The simulated camera's control side, driven through the USB seam with hand-built requests.

#include <gtest/gtest.h>

#include <bzlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <set>

#include "sim/factory_block.h"
#include "sim_host.h"

namespace halvec::sim {
namespace {

using testing::SimHost;

TEST(SimProtocol, DescriptorCarriesVendorProductAndSettableRevision)
{
    SimHost h(genericTestProfile(0x12B7));
    UsbDeviceDescriptor d;
    ASSERT_EQ(h.usb->readDeviceDescriptor(d), 0u);
    EXPECT_EQ(d.bLength, 18);
    EXPECT_EQ(d.bDescriptorType, 1);
    EXPECT_EQ(d.idVendor, 0x35F1);
    EXPECT_EQ(d.idProduct, 0x12B7);
    EXPECT_EQ(d.bcdDevice, 0x0100);
    EXPECT_EQ(d.bNumConfigurations, 1);

    h.dev->setRevision(0x0004);
    ASSERT_EQ(h.usb->readDeviceDescriptor(d), 0u);
    EXPECT_EQ(d.bcdDevice, 0x0004);

    h.dev->failDescriptor(ERROR_GEN_FAILURE);
    EXPECT_EQ(h.usb->readDeviceDescriptor(d), 31u);
}

TEST(SimProtocol, ScrambledRegisterRoundTripsWithEveryKey)
{
    // key, address, value: the word changes with the key, the register must not.
    struct Case {
        std::uint16_t key, address, value;
    };
    const Case cases[] = {{0x0000, 0x0A00, 0xFFFF},
                          {0x1234, 0x2000, 0x0002},
                          {0xFFFF, 0xA200, 0x0614},
                          {0x8001, 0x1000, 0x3012},
                          {0x5A5A, 0xFFFE, 0x0000}};
    SimHost h;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(h.handKey(c.key));
        EXPECT_EQ(h.dev->key(), c.key);
        ASSERT_EQ(h.writeReg(c.address, c.value), 0u);
        EXPECT_EQ(h.dev->reg(c.address), c.value);
        std::uint16_t back = 0;
        ASSERT_EQ(h.readReg(c.address, back), 0u);
        EXPECT_EQ(back, c.value);
    }
    // The sensor port: page 0, register 0x30, data 0x12.
    EXPECT_EQ(h.dev->registers().sensorPage(0, 0x30), 0x12);
    EXPECT_EQ(h.dev->scrambleMismatches(), 0u);

    // A host that kept the old word is noticed, and its read lands elsewhere.
    std::uint16_t stale = h.word();
    ASSERT_TRUE(h.handKey(0x0F0F));
    std::uint8_t b[2];
    ASSERT_EQ(h.in(0x0A, stale, 0x0A00 ^ stale, b, 2), 0u);
    EXPECT_EQ(h.dev->scrambleMismatches(), 1u);
}

TEST(SimProtocol, SensorWritesAndBulkListsReachTheirSpaces)
{
    SimHost h;
    h.handKey(0x4321);
    // 0x26: the sensor's own 16-bit space, scrambled like 0x0B.
    ASSERT_EQ(h.out(0x26, 0x00E7 ^ h.word(), 0x300E ^ h.word()), 0u);
    EXPECT_EQ(h.dev->sensorReg(0x300E), 0x00E7);
    // 0xDA: unscrambled little-endian pairs.
    const std::uint8_t pairs[] = {0x00, 0x40, 0x01, 0x00, 0x00, 0xB0, 0x34, 0x12};
    ASSERT_EQ(h.out(0xDA, 0, 0, pairs, sizeof pairs), 0u);
    EXPECT_EQ(h.dev->reg(0x4000), 1);
    EXPECT_EQ(h.dev->reg(0xB000), 0x1234);
    // 0x22: triples; 0x02BA controller, 0x0120 sensor, FFFF/FFFF a pause inside the request.
    const std::uint8_t triples[] = {0xBA, 0x02, 0x00, 0x09, 0x60, 0x00,   // 0x0900 = 0x60
                                    0xFF, 0xFF, 0xFF, 0xFF, 0x05, 0x00,   // pause 5 ms
                                    0x20, 0x01, 0x34, 0x12, 0x78, 0x56};  // sensor 0x1234 = 0x5678
    ASSERT_EQ(h.out(0x22, 0, 0, triples, sizeof triples), 0u);
    EXPECT_EQ(h.dev->reg(0x0900), 0x60);
    EXPECT_EQ(h.dev->sensorReg(0x1234), 0x5678);
    EXPECT_EQ(h.dev->protocolViolations(), 0u);
}

TEST(SimProtocol, BulkPauseLongerThanTheControlLimitTimesOut)
{
    SimHost h(genericTestProfile(), 7, SimClock::realTime(1000.0));     // 1 s passes in 1 ms
    const std::uint8_t pause[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xE8, 0x03};  // 1000 ms: at the limit
    EXPECT_EQ(h.out(0x22, 0, 0, pause, sizeof pause), 0u);
    const std::uint8_t longer[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xE9, 0x03};  // 1001 ms
    EXPECT_EQ(h.out(0x22, 0, 0, longer, sizeof longer), 121u);
}

TEST(SimProtocol, HandshakeAnswersTheChallengeOnAnyCodePair)
{
    SimHost h;
    HandshakeBlock challenge;
    for (std::size_t i = 0; i < challenge.size(); ++i)
        challenge[i] = static_cast<std::uint8_t>(i * 37 + 11);
    const HandshakeBlock expected = handshakeAnswer(challenge);
    // Send and answer codes are drawn independently by the host.
    const std::pair<std::uint8_t, std::uint8_t> codes[] = {{0x41, 0x61}, {0x60, 0x80}, {0x4A, 0x76}};
    for (auto [send, recv] : codes) {
        ASSERT_EQ(h.out(send, 0, 0, challenge.data(), 16), 0u);
        HandshakeBlock answer{};
        std::uint32_t n = 0;
        ASSERT_EQ(h.in(recv, 0, 0, answer.data(), 16, &n), 0u);
        EXPECT_EQ(n, 16u);
        EXPECT_EQ(answer, expected);
    }
    h.dev->setWrongHandshake(true);
    ASSERT_EQ(h.out(0x41, 0, 0, challenge.data(), 16), 0u);
    HandshakeBlock answer{};
    ASSERT_EQ(h.in(0x61, 0, 0, answer.data(), 16), 0u);
    EXPECT_NE(answer, expected);
}

TEST(SimProtocol, KeyIsRefusedUntilBootedAndReadyWordFollowsItsDelay)
{
    SimHost h;
    h.dev->setBootDelayMs(300);
    h.dev->setReadyDelayMs(500);
    EXPECT_FALSE(h.handKey(0x1111));
    h.clock->advanceMs(299);
    EXPECT_FALSE(h.handKey(0x1111));
    h.clock->advanceMs(1);
    ASSERT_TRUE(h.handKey(0x1111));

    std::uint16_t v = 0xAAAA;
    ASSERT_EQ(h.readReg(0xFFFF, v), 0u);
    EXPECT_EQ(v, 0) << "not ready before the protocol open";
    ASSERT_EQ(h.out(0x87), 0u);
    h.clock->advanceMs(499);
    ASSERT_EQ(h.readReg(0xFFFF, v), 0u);
    EXPECT_EQ(v, 0);
    h.clock->advanceMs(1);
    ASSERT_EQ(h.readReg(0xFFFF, v), 0u);
    EXPECT_EQ(v, 0x1291);
    ASSERT_EQ(h.readReg(0xFEFF, v), 0u);
    EXPECT_EQ(v, 0x0400) << "controller version";

    h.dev->setReadyDelayMs(SimDevice::kNever);
    h.clock->advanceMs(10000);
    ASSERT_EQ(h.readReg(0xFFFF, v), 0u);
    EXPECT_EQ(v, 0);
}

TEST(SimProtocol, LegacyCamerasTakeTheirOwnRequestForms)
{
    // Revision below 0x100: register writes and the FIFO flush come as IN requests with one
    // ignored byte; 0x17 is IN with two bytes below revision 5, OUT from revision 5.
    SimHost h;
    h.dev->setRevision(0x00FF);
    h.handKey(0x0101);
    ASSERT_EQ(h.out(0x01, 1, 0x000F), 0u);
    ASSERT_EQ(h.out(0x01, 0, 0x000F), 0u);
    ASSERT_EQ(h.out(0x01, 1, 0x000F), 0u);
    EXPECT_TRUE(h.dev->protocolOpen());
    std::uint8_t one = 0;
    ASSERT_EQ(h.in(0x0B, 0x0042 ^ h.word(), 0x2000 ^ h.word(), &one, 1), 0u);
    EXPECT_EQ(h.dev->reg(0x2000), 0x42);
    ASSERT_EQ(h.in(0x2A, 0, 0, &one, 1), 0u);
    EXPECT_EQ(h.dev->protocolViolations(), 0u);
    // The current form on a legacy camera is noted (and still applied).
    ASSERT_EQ(h.out(0x0B, 0x0043 ^ h.word(), 0x2000 ^ h.word()), 0u);
    EXPECT_EQ(h.dev->protocolViolations(), 1u);

    struct Fini {
        std::uint16_t revision;
        bool in;
        std::uint32_t length;
        bool violation;
    };
    const Fini finis[] = {{0x0004, true, 2, false},
                          {0x0004, false, 0, true},
                          {0x0005, false, 0, false},
                          {0x0005, true, 2, true}};
    for (const Fini& f : finis) {
        SCOPED_TRACE(f.revision);
        SimHost g;
        g.dev->setRevision(f.revision);
        g.out(0x01, 1, 0x000F);
        std::uint8_t b[2];
        if (f.in)
            ASSERT_EQ(g.in(0x17, 0, 0, b, f.length), 0u);
        else
            ASSERT_EQ(g.out(0x17), 0u);
        EXPECT_FALSE(g.dev->protocolOpen());
        EXPECT_EQ(g.dev->protocolViolations(), f.violation ? 1u : 0u);
    }
}

TEST(SimProtocol, ResetDropsSessionAndKey)
{
    SimHost h;
    h.openSession(0x7777);
    ASSERT_TRUE(h.dev->protocolOpen());
    ASSERT_EQ(h.out(0x30), 0u);
    EXPECT_FALSE(h.dev->protocolOpen());
    EXPECT_FALSE(h.dev->keyReceived());
    EXPECT_EQ(h.dev->key(), 0);
}

TEST(SimProtocol, UserEepromHoldsNameBlockAndClientData)
{
    SimHost h;
    std::vector<std::uint8_t> block(192, 0);
    const char name[] = "$NAMEV1$Guider";
    std::memcpy(block.data(), name, sizeof name);
    ASSERT_EQ(h.out(0xEE, 0, 0, block.data(), 192), 0u);
    std::vector<std::uint8_t> back(192);
    std::uint32_t n = 0;
    ASSERT_EQ(h.in(0xEF, 0, 0, back.data(), 192, &n), 0u);
    EXPECT_EQ(n, 192u);
    EXPECT_EQ(back, block);
    // Client data from 192 on; a blank EEPROM reads all ones.
    std::uint8_t b[4];
    ASSERT_EQ(h.in(0xEF, 192, 0, b, 4, &n), 0u);
    EXPECT_EQ(b[0], 0xFF);
    // A read running past the end comes back short.
    std::vector<std::uint8_t> tail(64);
    ASSERT_EQ(h.in(0xEF, 0xFFF0, 0, tail.data(), 64, &n), 0u);
    EXPECT_EQ(n, 16u);
}

TEST(SimProtocol, SlowEepromWriteBeyondTheControlLimitTimesOut)
{
    SimHost h(genericTestProfile(), 7, SimClock::realTime(1000.0));
    h.dev->setEepromWriteUsPerByte(500);  // 2000 bytes take 1000 ms: the limit
    std::vector<std::uint8_t> data(2000, 0x55);
    EXPECT_EQ(h.out(0xEE, 192, 0, data.data(), 2000), 0u);
    std::vector<std::uint8_t> more(2001, 0x55);
    EXPECT_EQ(h.out(0xEE, 192, 0, more.data(), 2001), 121u);
}

// The factory block read as a host reads it: the length word, then 4 KiB chunks addressed by a
// 32-bit offset split over wValue (low) and wIndex (high). Decoded here on its own terms.
std::vector<std::vector<PixelPoint>> decodeDefectTables(const std::vector<std::uint8_t>& block, std::uint32_t& length)
{
    std::memcpy(&length, block.data(), 4);
    std::uint32_t unpacked = 0;
    std::memcpy(&unpacked, block.data() + 5, 4);
    EXPECT_EQ(block[4], '2');
    std::vector<char> raw(unpacked);
    unsigned int produced = unpacked;
    EXPECT_EQ(BZ2_bzBuffToBuffDecompress(raw.data(), &produced,
                                         const_cast<char*>(reinterpret_cast<const char*>(block.data() + 9)), length - 9,
                                         0, 0),
              BZ_OK);
    EXPECT_EQ(produced, unpacked);
    const auto* u = reinterpret_cast<const std::uint8_t*>(raw.data());
    EXPECT_EQ(u[0], '2');
    const std::uint32_t tables = u[1] | u[2] << 8;
    std::size_t at = 3;
    std::vector<std::vector<PixelPoint>> out(tables);
    for (auto& table : out) {
        std::int32_t n = 0;
        std::memcpy(&n, u + at, 4);
        at += 4;
        while (std::int32_t(table.size()) < n) {
            const int xh = u[at], yh = u[at + 1];
            const int run = u[at + 2] | u[at + 3] << 8;
            at += 4;
            for (int k = 0; k < run; ++k)
                table.push_back({xh * 255 + u[at + run + k], yh * 255 + u[at + k]});
            at += 2 * run;
        }
    }
    return out;
}

std::vector<std::uint8_t> readFactoryBlock(SimHost& h)
{
    std::uint8_t lw[4];
    std::uint32_t n = 0;
    EXPECT_EQ(h.in(0x20, 0, 0, lw, 4, &n), 0u);
    EXPECT_EQ(n, 4u);
    std::uint32_t length = 0;
    std::memcpy(&length, lw, 4);
    EXPECT_GE(length, 9u);
    const std::uint32_t total = std::min<std::uint32_t>(length + 32, 0x20000);
    std::vector<std::uint8_t> block(total);
    for (std::uint32_t off = 0; off < total; off += 4096) {
        const std::uint32_t size = std::min<std::uint32_t>(4096, total - off);
        EXPECT_EQ(h.in(0x20, off & 0xFFFF, off >> 16, block.data() + off, size, &n), 0u);
        EXPECT_EQ(n, size);
    }
    return block;
}

TEST(SimProtocol, FactoryBlockListsTheHotPixelsOfEveryModeAndAStamp)
{
    SimHost h;
    const std::vector<std::uint8_t> block = readFactoryBlock(h);
    std::uint32_t length = 0;
    const auto tables = decodeDefectTables(block, length);
    ASSERT_EQ(tables.size(), h.dev->profile().resolutions.size());
    for (std::uint32_t m = 0; m < tables.size(); ++m) {
        std::set<PixelPoint> got(tables[m].begin(), tables[m].end());
        const auto want = h.dev->hotPixels(m);
        EXPECT_EQ(got, std::set<PixelPoint>(want.begin(), want.end())) << "mode " << m;
        EXPECT_FALSE(want.empty());
    }
    // The stamp: two capitals, "YYMMDDhhmmss", 17 of 0-9A-Z, NUL.
    const std::string stamp(reinterpret_cast<const char*>(block.data() + length), 32);
    EXPECT_TRUE(std::isupper(stamp[0]) && std::isupper(stamp[1]));
    unsigned f[6];
    EXPECT_EQ(std::sscanf(stamp.c_str() + 2, "%2u%02u%02u%02u%02u%02u", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]), 6);
    EXPECT_TRUE(f[1] >= 1 && f[1] <= 12 && f[2] >= 1 && f[2] <= 31 && f[3] <= 23);
    for (int i = 14; i < 31; ++i)
        EXPECT_TRUE(std::isdigit(stamp[i]) || std::isupper(stamp[i])) << i;
    EXPECT_EQ(stamp[31], '\0');

    // Past the block it reads zeros; past 0x20000 nothing.
    std::uint32_t n = 0;
    std::uint8_t z[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    ASSERT_EQ(h.in(0x20, 0xFF00, 0x0001, z, 8, &n), 0u);
    EXPECT_EQ(n, 8u);
    EXPECT_EQ(std::count(z, z + 8, 0), 8);
    ASSERT_EQ(h.in(0x20, 0x0000, 0x0002, z, 8, &n), 0u);
    EXPECT_EQ(n, 0u);
}

TEST(SimProtocol, HotPixelsOfADarkFrameAreTheFactoryTableOfItsMode)
{
    SimHost h;
    std::uint32_t length = 0;
    const auto tables = decodeDefectTables(readFactoryBlock(h), length);
    h.dev->setScene(SceneKind::Dark);
    h.dev->setNoise(false);
    h.openSession();
    for (std::uint16_t mode : {0, 1}) {
        SCOPED_TRACE(mode);
        const SimResolution r = h.dev->profile().resolutions[mode];
        h.out(0x8B);
        h.writeReg(0x2000, mode);
        h.writeReg(0xA200, static_cast<std::uint16_t>(r.width / 4));
        h.writeReg(0xA400, static_cast<std::uint16_t>(r.height));
        h.startStream();
        h.clock->advanceMs(100);
        std::vector<std::uint8_t> frame;
        std::vector<std::uint8_t> last;
        while (h.readOnce(frame) > 0) {  // the newest frame counts
            last.swap(frame);
            frame.clear();
        }
        ASSERT_EQ(last.size(), std::size_t(r.width) * r.height + 68);
        std::set<PixelPoint> bright;
        for (std::uint32_t y = 0; y < r.height; ++y)
            for (std::uint32_t x = 0; x < r.width; ++x)
                if (last[y * r.width + x] > 5)
                    bright.insert({std::int32_t(x), std::int32_t(y)});
        EXPECT_EQ(bright, std::set<PixelPoint>(tables[mode].begin(), tables[mode].end()));
    }
}

TEST(SimProtocol, EventPipeCarriesPostedEvents)
{
    SimHost h;
    auto t = h.usb->createTransfer();
    std::uint8_t buf[64] = {};
    ASSERT_EQ(h.usb->submitPipeRead(*t, 3, buf, sizeof buf), ERROR_IO_PENDING);
    std::uint32_t n = 0;
    EXPECT_EQ(h.usb->transferResult(*t, false, &n), ERROR_IO_INCOMPLETE);
    h.dev->postEvent({0x11, 0x22, 0x33});
    ASSERT_EQ(h.usb->transferResult(*t, true, &n), 0u);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(buf[2], 0x33);
    EXPECT_EQ(h.dev->pendingReads(), 0u);
}

TEST(SimProtocol, BoardWithoutDefectMapReportsLengthZero)
{
    BoardProfile p = genericTestProfile();
    p.hasDefectMap = false;
    SimHost h(p);
    std::uint8_t lw[4] = {1, 1, 1, 1};
    ASSERT_EQ(h.in(0x20, 0, 0, lw, 4), 0u);
    EXPECT_EQ(lw[0] | lw[1] | lw[2] | lw[3], 0);
}

TEST(SimProtocol, TemperatureAnswersInEighthsOfADegree)
{
    // (b0 * 256 + b1) / 32 as an 11-bit two's complement count of 0.125 degrees.
    struct Case {
        double celsius;
        std::uint8_t b0, b1;
        std::int16_t tenths;
    };
    const Case cases[] = {{25.0, 0x19, 0x00, 250}, {-0.125, 0xFF, 0xE0, -1}, {-20.0, 0xEC, 0x00, -200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.celsius);
        SimHost h;
        h.dev->setAmbientC(c.celsius);
        std::uint8_t b[2];
        ASSERT_EQ(h.in(0x28, 0, 0, b, 2), 0u);
        EXPECT_EQ(b[0], c.b0);
        EXPECT_EQ(b[1], c.b1);
        h.handKey(1);
        std::uint16_t v = 0;
        ASSERT_EQ(h.readReg(0x8800, v), 0u);
        EXPECT_EQ(static_cast<std::int16_t>(v), c.tenths);
    }
}

TEST(SimProtocol, BoardDecidesItsTemperatureRegisterEncoding)
{
    BoardProfile p = genericTestProfile();
    p.temperatureRegister = [](double c) { return static_cast<std::uint16_t>(std::lround(c * 100)); };
    SimHost h(p);
    h.dev->setAmbientC(-12.5);
    h.handKey(9);
    std::uint16_t v = 0;
    ASSERT_EQ(h.readReg(0x8800, v), 0u);
    EXPECT_EQ(static_cast<std::int16_t>(v), -1250);
}

TEST(SimProtocol, CoolerPullsTheSensorTowardsItsTarget)
{
    SimHost h;
    h.dev->setAmbientC(20.0);
    h.handKey(2);
    h.writeReg(0x4800, static_cast<std::uint16_t>(-100));  // -10.0 C
    h.writeReg(0x4700, 1);
    h.clock->advanceMs(20000);  // one time constant: 63 % of the way
    const double t = h.dev->temperatureC();
    EXPECT_NEAR(t, 20.0 - 30.0 * (1 - std::exp(-1.0)), 0.05);
    std::uint16_t drive = 0;
    ASSERT_EQ(h.readReg(0x4600, drive), 0u);
    EXPECT_GT(drive, 0);
    h.clock->advanceMs(200000);
    EXPECT_NEAR(h.dev->temperatureC(), -10.0, 0.05);
    // The host shows drive x 100 / the boards' TEC voltage limit as the cooling power: the
    // share of the deepest cooling (35 K below ambient) held, 30 / 35 here, and all of it at the
    // deepest.
    constexpr double kTecVoltageLimit = 61;
    ASSERT_EQ(h.readReg(0x4600, drive), 0u);
    EXPECT_NEAR(drive * 100 / kTecVoltageLimit, 100.0 * 30 / 35, 100 / kTecVoltageLimit);
    h.writeReg(0x4800, static_cast<std::uint16_t>(-300));  // beyond the deepest: 35 K below
    h.clock->advanceMs(400000);
    EXPECT_NEAR(h.dev->temperatureC(), 20.0 - 35.0, 0.05);
    ASSERT_EQ(h.readReg(0x4600, drive), 0u);
    EXPECT_NEAR(drive * 100 / kTecVoltageLimit, 100.0, 100 / kTecVoltageLimit);
    h.writeReg(0x4700, 0);
    ASSERT_EQ(h.readReg(0x4600, drive), 0u);
    EXPECT_EQ(drive, 0);
}

TEST(SimProtocol, GuidePulsesHeartbeatAndHardwareEvents)
{
    SimHost h;
    h.handKey(0x2468);
    // 95 ms west: wValue 95 / 30 = 3, wIndex 95 % 30 = 5.
    ASSERT_EQ(h.out(0x83, 3, 5), 0u);
    std::uint8_t busy = 0;
    ASSERT_EQ(h.in(0x81, 0, 0, &busy, 1), 0u);
    EXPECT_EQ(busy, 1);
    h.clock->advanceMs(95);
    ASSERT_EQ(h.in(0x81, 0, 0, &busy, 1), 0u);
    EXPECT_EQ(busy, 0);
    const auto pulses = h.dev->guidePulses();
    ASSERT_EQ(pulses.size(), 1u);
    EXPECT_EQ(pulses[0].direction, 1);
    EXPECT_EQ(pulses[0].milliseconds, 95u);

    ASSERT_EQ(h.out(0x92, 0x01F4), 0u);
    std::uint8_t hb[2];
    ASSERT_EQ(h.in(0x93, 0, 0, hb, 2), 0u);
    EXPECT_EQ(hb[0], 0x01);
    EXPECT_EQ(hb[1], 0xF4);

    ASSERT_EQ(h.out(0x94, 1 ^ h.word(), 7 ^ h.word()), 0u);
    EXPECT_TRUE(h.dev->hardwareEvent(7));
    std::uint8_t on = 0;
    ASSERT_EQ(h.in(0x95, 0, 7 ^ h.word(), &on, 1), 0u);
    EXPECT_EQ(on, 1);
}

TEST(SimProtocol, VersionTextsAreShorterThanTheirBuffer)
{
    SimHost h;
    char text[16];
    std::uint32_t n = 0;
    ASSERT_EQ(h.in(0x1E, 0, 0, text, 16, &n), 0u);
    EXPECT_GT(n, 0u);
    EXPECT_LT(n, 16u);
    ASSERT_EQ(h.in(0x1F, 0, 0, text, 16, &n), 0u);
    EXPECT_LT(n, 16u);
}

TEST(SimProtocol, UnknownRequestsAreAnsweredNeverStalled)
{
    SimHost h;
    std::uint8_t b[8];
    std::uint32_t n = 99;
    EXPECT_EQ(h.in(0x77, 0, 0, b, 8, &n), 0u);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(h.out(0xC3, 1, 2), 0u);
}

TEST(SimProtocol, InjectedControlFaults)
{
    struct Case {
        ControlFault fault;
        std::vector<UsbError> results;  // of consecutive register writes
    };
    const Case cases[] = {
        {{0x0B, 121, 0, 1}, {121, 0, 0}},     // one time-out
        {{0x0B, 31, 0, 0}, {31, 31, 31}},     // gone for good
        {{0x0B, 998, 0, 1}, {998, 0, 0}},     // not accessible once: the retry gets through
        {{0x0B, 22, 1, 1}, {0, 22, 0}},       // after one good request
        {{kAnyRequest, 5, 0, 2}, {5, 5, 0}},  // any request
        {{0x0A, 121, 0, 1}, {0, 0, 0}},       // another request's fault
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault.error);
        SimHost h;
        h.handKey(0x3333);
        h.dev->failControl(c.fault);
        for (std::size_t i = 0; i < c.results.size(); ++i)
            EXPECT_EQ(h.writeReg(0x2000, static_cast<std::uint16_t>(i + 1)), c.results[i]) << i;
    }
    // A failed request does nothing.
    SimHost h;
    h.handKey(0x3333);
    h.dev->failControl({0x0B, 121, 0, 1});
    h.writeReg(0x2000, 5);
    EXPECT_FALSE(h.dev->registers().written(0x2000));
}

TEST(SimProtocol, UnplugFailsEverythingAndTheGoneQueryAnswers)
{
    SimHost h;
    h.openSession();
    auto t = h.usb->createTransfer();
    std::vector<std::uint8_t> buf(testing::kBlock);
    ASSERT_EQ(h.usb->submitBulkRead(*t, 1, buf.data(), testing::kBlock), ERROR_IO_PENDING);
    EXPECT_EQ(h.dev->pendingReads(), 1u);
    h.dev->unplug();
    std::uint32_t n = 0;
    EXPECT_EQ(h.usb->transferResult(*t, true, &n), 31u);
    EXPECT_EQ(h.dev->pendingReads(), 0u);
    EXPECT_EQ(h.writeReg(0x2000, 1), 31u);
    EXPECT_EQ(h.usb->submitBulkRead(*t, 1, buf.data(), testing::kBlock), 31u);
    bool gone = false;
    ASSERT_EQ(h.usb->queryDeviceGone(gone), 0u);
    EXPECT_TRUE(gone);
    // Powered up again it is a fresh camera: no session, no key.
    h.dev->replug();
    ASSERT_EQ(h.usb->queryDeviceGone(gone), 0u);
    EXPECT_FALSE(gone);
    EXPECT_FALSE(h.dev->protocolOpen());
}

TEST(SimProtocol, SecondOpenAndForeignHolderAreBusy)
{
    SimHost h;
    EXPECT_EQ(h.dev->openHandle(), ERROR_ACCESS_DENIED);
    h.usb.reset();  // the first host lets go
    EXPECT_EQ(h.dev->openHandle(), 0u);
    h.dev->closeHandle();
    h.dev->setBusy(true);
    EXPECT_EQ(h.dev->openHandle(), ERROR_ACCESS_DENIED);
}

}  // namespace
}  // namespace halvec::sim
