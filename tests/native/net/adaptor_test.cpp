// The network transport's camera operations against a fake worker: I/O types to commands, window
// alignment, EEPROM and flash in blocks, temperature, frame copy with its trailer, and what it
// refuses.

#include <gtest/gtest.h>

#include <cstring>

#include "camera_face/front_buffer.h"
#include "fake_worker.h"
#include "net/g_eng.h"
#include "net/g_impl.h"
#include "net/g_pkt.h"
#include "transport/model_info.h"

namespace halvec {
namespace {

using test::FakeWorker;
using test::le32;

// Drives GImpl against a GDev that has no camera behind it. What the camera would have reported
// sits in dev->info, and the tests change it directly. A call on cam becomes a GCmd in the device:
// a FakeWorker answers it, or the test leaves it queued and picks it up with takeCommand. Tests of
// the queued kind run no worker, since one would take the commands first. Frames go another way:
// FrameFixture hands packets straight to onframe and sees the outcome through the two callbacks
// given to Open.
struct AdaptorFixture : ::testing::Test {
    AdaptorFixture()
    {
        // The window and frame rate tests measure against this 100 x 80 mode, the frame tests
        // against the model's 8 x 4 resolution.
        dev->info.modes.push_back(GMode{100, 80});
        dev->info.eepromSize = 4096;
        // The index is the flash bank: bank 0 has pages of 4096 bytes, bank 1 of 65536, and banks
        // from 2 up are not listed.
        dev->info.flashPageSizes = {4096, 65536};
        model.res[0] = {8, 4};
    }
    std::shared_ptr<GDev> dev = std::make_shared<GDev>();
    ModelInfo model;
    std::uint8_t curRes = 0;
    // Must stay the last member: members are built in declaration order and destroyed in reverse,
    // so dev, model and curRes exist before cam takes them and outlive it.
    GImpl cam{dev, &model, nullptr, &curRes};
};

TEST_F(AdaptorFixture, IoTypesBecomeTheirCommands)
{
    FakeWorker worker(dev);
    worker.respond([](const GCmd&) { return FakeWorker::Answer{le32(7), S_OK}; });
    struct Case {
        std::uint32_t type;
        std::uint32_t command;
        bool perLine;  // the line travels with the command
    } cases[] = {
        {1, 8280, true},   {3, 8281, true},   {4, 8281, true},  {9, 8284, false},  {10, 8284, false},
        {21, 8290, false}, {22, 8290, false}, {24, 8291, true}, {25, 8292, true},  {29, 8294, false},
        {46, 8302, true},  {47, 8305, false}, {50, 8306, true}, {53, 8308, false}, {54, 8308, false},
    };
    for (const Case& c : cases) {
        int out = 0;
        // The count before the call is what the wait below compares with, since seen() keeps
        // growing over the whole table.
        const auto before = worker.seen().size();
        ASSERT_EQ(cam.Control(3, c.type, 12, &out), S_OK) << c.type;
        // Posted writes are not waited for: wait until the worker took the command.
        for (int i = 0; i < 30000 && worker.seen().size() == before; ++i) {
            // 30,000 rounds of 100 microseconds give the worker at least 3 s before the check
            // below fails.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        ASSERT_EQ(worker.seen().size(), before + 1) << c.type;
        const GCmd cmd = worker.seen().back();
        EXPECT_EQ(cmd.id, c.command) << c.type;
        // Odd types read and even types write. A write without a line puts its value first: type
        // 22 sends 8290 with {12, 0}, while type 24 sends 8291 with {3, 12}.
        const bool read = c.type % 2 == 1;
        EXPECT_EQ(cmd.response != nullptr, read) << c.type;
        if (read) {
            EXPECT_EQ(out, 7) << c.type;
            EXPECT_EQ(cmd.params[0], c.perLine ? 3u : 0u) << c.type;
        } else {
            EXPECT_EQ(cmd.params[0], c.perLine ? 3u : 12u) << c.type;
            EXPECT_EQ(cmd.params[1], c.perLine ? 12u : 0u) << c.type;
        }
    }
    // 2 and 23 lie between valid types, so a plain range check would not be enough to refuse them.
    for (std::uint32_t bad : {0u, 2u, 23u, 55u, 100u}) {
        int out = 0;
        EXPECT_EQ(cam.Control(0, bad, 0, &out), E_INVALIDARG) << bad;
    }
}

TEST_F(AdaptorFixture, WindowAlignmentAndMinimumSize)
{
    // Elements 0 and 2 act on the left and right edges, 1 and 3 on top and bottom. The minimum
    // applies after alignment: 10..20 becomes 8..20, only 12 wide, and grows to 8..72.
    dev->info.roiAlign[0] = dev->info.roiAlign[1] = dev->info.roiAlign[2] = dev->info.roiAlign[3] = 4;
    dev->info.roiMin[0] = 64;
    struct Case {
        CamRect in;
        CamRect want;
    } cases[] = {
        {{0, 0, 0, 0}, {0, 0, 100, 80}},     // empty: the whole mode
        {{10, 9, 20, 30}, {8, 8, 72, 32}},   // edges aligned outward, grown to the right
        {{41, 4, 59, 8}, {0, 4, 64, 8}},     // more room on the left, but not 64: kept on the sensor
        {{60, 0, 100, 8}, {36, 0, 100, 8}},  // grown to the left
    };
    for (const Case& c : cases) {
        CamRect out;
        cam.AdjustRoi(&out, &c.in);
        EXPECT_EQ(out, c.want) << c.in.left << "," << c.in.right;
    }
    // Alignments of 2 or less leave the edges alone; a mode narrower than the minimum is the limit.
    dev->info.roiAlign[0] = dev->info.roiAlign[2] = 2;
    // The minimum of 64 is capped at the mode's 50 columns, so 3..7 widens to 0..50. Top and
    // bottom keep their alignment of 4, which 4 and 8 already meet.
    dev->info.modes[0].width = 50;
    CamRect out;
    const CamRect odd{3, 4, 7, 8};
    cam.AdjustRoi(&out, &odd);
    EXPECT_EQ(out, (CamRect{0, 4, 50, 8}));
}

TEST_F(AdaptorFixture, EepromGoesInBlocksOfAKilobyte)
{
    FakeWorker worker(dev);
    // A read carries its length in params[0] and its offset in params[1]. The bytes depend on the
    // absolute address, so data copied to the wrong place shows. The pattern repeats after 256
    // bytes, which is why the offsets are checked separately below.
    worker.respond([](const GCmd& c) {
        std::vector<std::uint8_t> b(c.params[0]);
        for (std::size_t i = 0; i < b.size(); ++i) {
            b[i] = static_cast<std::uint8_t>((c.params[1] + i) * 7);
        }
        return FakeWorker::Answer{b, S_OK};
    });
    std::vector<std::uint8_t> buf(2500);
    EXPECT_EQ(cam.ReadEEPROM(100, buf.data(), 2500), 2500);
    const auto seen = worker.seen();
    ASSERT_EQ(seen.size(), 3u);
    // 2500 bytes from 100 split into 1024 + 1024 + 452, starting at 100, 1124 and 2148.
    const std::uint32_t want[3][2] = {{1024, 100}, {1024, 1124}, {452, 2148}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(seen[i].id, 0x4010u);
        EXPECT_EQ(seen[i].params[0], want[i][0]);
        EXPECT_EQ(seen[i].params[1], want[i][1]);
    }
    for (std::size_t i = 0; i < buf.size(); ++i) {
        ASSERT_EQ(buf[i], static_cast<std::uint8_t>((100 + i) * 7)) << i;
    }
    // Zero bytes is a successful read of nothing, while a null buffer with a length is an argument
    // error.
    EXPECT_EQ(cam.ReadEEPROM(0, buf.data(), 0), 0);
    EXPECT_EQ(cam.ReadEEPROM(0, nullptr, 10), E_INVALIDARG);
    // A short answer ends the read with its length.
    worker.answer(0x4010, {std::vector<std::uint8_t>(10), S_OK});
    EXPECT_EQ(cam.ReadEEPROM(0, buf.data(), 100), 10);
    worker.answer(0x4010, {{}, S_OK});  // an empty answer copies nothing
    EXPECT_EQ(cam.ReadEEPROM(0, buf.data(), 100), 0);

    const std::vector<std::uint8_t> data(1500, 0xAB);
    EXPECT_EQ(cam.WriteEEPROM(8, data.data(), 1500), 1500);
    // The last of two blocks: 1500 = 1024 + 476, so it starts at 8 + 1024. A write carries its
    // offset in params[0], where a read has its length.
    const GCmd w = worker.seen().back();
    EXPECT_EQ(w.id, 0x4011u);
    EXPECT_EQ(w.params[0], 8u + 1024);
    worker.answer(0x4011, {{}, E_FAIL});
    EXPECT_EQ(cam.WriteEEPROM(8, data.data(), 1500), E_FAIL);  // a refused write is not reported done

    // A size of 0 means the camera has no EEPROM, which is reported as not implemented rather than
    // as a bad argument.
    dev->info.eepromSize = 0;
    EXPECT_EQ(cam.ReadEEPROM(0, buf.data(), 10), E_NOTIMPL);
    EXPECT_EQ(cam.WriteEEPROM(0, data.data(), 10), E_NOTIMPL);
}

TEST_F(AdaptorFixture, FlashRequests)
{
    FakeWorker worker(dev);
    // Serves both as flash data and as the head of the defect block, whose length is stored low
    // byte first.
    std::vector<std::uint8_t> block(1024);
    block[0] = 0xDC;  // 1500 = 0x5DC: a defect block of 1500 bytes
    block[1] = 0x05;
    worker.answer(0x14004, {block, S_OK});
    // The status answer decides busy or idle: 3 from bank 0 gives E_PENDING, 0 from bank 1 gives
    // 0.
    worker.answer(0x4007, {le32(3), S_OK});
    worker.answer(0x14007, {le32(0), S_OK});

    std::uint8_t buf[1024];
    // An action holds the bank from bit 24 up and the request type below it. The command id is
    // 0x4000 plus the type, plus 0x10000 for bank 1: 1 << 24 | 4 goes out as 0x14004.
    struct Case {
        const char* what;
        std::uint32_t action;
        std::uint32_t offset;
        std::uint32_t length;
        void* buffer;
        std::int32_t want;
    } cases[] = {
        {"page size of bank 1", 1u << 24 | 0, 0, 0, nullptr, 65536},
        {"page size of a bank not listed", 2u << 24 | 0, 0, 0, nullptr, E_INVALIDARG},
        {"block size", 2, 0, 0, nullptr, 1024},
        {"bank 0 busy", 3, 0, 0, nullptr, E_PENDING},
        {"bank 1 idle", 1u << 24 | 3, 0, 0, nullptr, 0},
        {"read block", 1u << 24 | 4, 2048, 1024, buf, 1024},
        {"read at an offset off the block grid", 1u << 24 | 4, 100, 1024, buf, E_INVALIDARG},
        {"read of no bytes", 1u << 24 | 4, 0, 0, buf, E_INVALIDARG},
        {"read of more than a block", 1u << 24 | 4, 0, 1025, buf, E_INVALIDARG},
        {"read into no buffer", 1u << 24 | 4, 0, 16, nullptr, E_INVALIDARG},
        {"erase off the page grid", 6, 1024, 4096, nullptr, E_INVALIDARG},
        {"erase of a bank not listed", 5u << 24 | 6, 0, 4096, nullptr, E_INVALIDARG},
        {"unknown type", 7, 0, 0, nullptr, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cam.Flash(c.action, c.offset, c.length, c.buffer), c.want) << c.what;
    }
    EXPECT_EQ(buf[0], 0xDC);
    // 8192 is two whole pages of bank 0, so this erase passes where offset 1024 was refused.
    EXPECT_EQ(cam.Flash(6, 8192, 4096, nullptr), S_OK);
    const GCmd erase = worker.seen().back();
    EXPECT_EQ(erase.id, 0x4006u);
    EXPECT_EQ(erase.params[0], 8192u);
    EXPECT_EQ(erase.params[1], 4096u);

    // The defect block: its length, then every block it spans.
    std::vector<std::uint8_t> defects(0x20000);
    // Taken as a difference because the table above has already sent commands to this worker.
    const auto before = worker.seen().size();
    EXPECT_EQ(cam.ReadDefect(defects.data()), 1500u);
    EXPECT_EQ(worker.seen().size() - before, 3u);  // the length block, then blocks at 0 and 1024
    block[2] = 0x02;                               // 0x205DC: beyond the largest block
    // The worker got a copy of the block earlier, so the changed length has to be registered
    // again.
    worker.answer(0x14004, {block, S_OK});
    EXPECT_EQ(cam.ReadDefect(defects.data()), 0u);
}

TEST_F(AdaptorFixture, TemperatureFromTheReportedValue)
{
    dev->info.caps = MF_GETTEMPERATURE;
    struct Case {
        std::int32_t reported;
        HRESULT want;
    } cases[] = {{215, S_OK}, {-2729, S_OK}, {-2730, E_FAIL}, {-3000, E_FAIL}};
    for (const Case& c : cases) {
        // Stands in for a report from the camera. GetTemperature must take its value from here and
        // send no command, and the lowest value it accepts is -2729.
        dev->storeCachedValue(4131, c.reported);
        std::int16_t t = 1;
        EXPECT_EQ(cam.GetTemperature(&t), c.want) << c.reported;
        if (c.want == S_OK) {
            EXPECT_EQ(t, c.reported);
        }
    }
    EXPECT_FALSE(dev->takeCommand());  // all from the cache
    // The capability decides first: without it the call fails even though a value is still cached.
    dev->info.caps = 0;
    std::int16_t t = 0;
    EXPECT_EQ(cam.GetTemperature(&t), E_NOTIMPL);
}

TEST_F(AdaptorFixture, FeaturesTheCameraDidNotListAreAbsent)
{
    // No feature is listed yet, so these four calls must fail without queuing a command. One that
    // slipped through would be the first taken below.
    EXPECT_EQ(cam.SetFan(2), E_NOTIMPL);
    EXPECT_EQ(cam.SetHeat(1), E_NOTIMPL);
    EXPECT_EQ(cam.WriteAuxData("x", 1), E_NOTIMPL);
    EXPECT_EQ(cam.SetExpoPostDelay(5), E_NOTIMPL);
    dev->info.features.push_back(GFeature{4124, 0, 3, 1});
    dev->info.features.push_back(GFeature{8273});
    dev->info.features.push_back(GFeature{8300});
    EXPECT_EQ(cam.SetFan(2), S_OK);
    EXPECT_EQ(cam.SetLinePreDelay(9), S_OK);  // any delay feature enables all four
    // The feature is now listed, so the argument is looked at; before, the same call stopped at
    // E_NOTIMPL.
    EXPECT_EQ(cam.WriteAuxData(nullptr, 1), E_INVALIDARG);
    EXPECT_EQ(cam.SetName(""), E_INVALIDARG);
    EXPECT_EQ(cam.SetName("dome"), S_OK);
    struct Want {
        std::uint32_t id;
        std::uint32_t p0;
    } want[] = {{4124, 2}, {8275, 9}, {2, 0}};
    // Only the three accepted calls may have queued something, in call order. Listing 8273 alone
    // was enough for SetLinePreDelay to send its own id 8275.
    for (const Want& w : want) {
        const auto cmd = dev->takeCommand();
        ASSERT_TRUE(cmd);
        EXPECT_EQ(cmd->id, w.id);
        EXPECT_EQ(cmd->params[0], w.p0);
    }
    // Closed: nothing reaches a camera any more.
    cam.Close();
    EXPECT_EQ(cam.SetExpoTime(1000), E_UNEXPECTED);
    EXPECT_EQ(cam.DeviceReset(), E_UNEXPECTED);
    char text[16];
    EXPECT_EQ(cam.GetFwVersion(text), E_UNEXPECTED);
}

TEST_F(AdaptorFixture, TextsAreCutToTheCallersBuffer)
{
    dev->info.fwVersion = "1.2.3";
    // 40 characters do not fit in text[16]: 15 are kept and the last byte is the terminator.
    dev->info.hwVersion = std::string(40, 'h');
    char text[16];
    EXPECT_EQ(cam.GetFwVersion(text), S_OK);
    EXPECT_STREQ(text, "1.2.3");
    EXPECT_EQ(cam.GetHwVersion(text), S_OK);
    EXPECT_EQ(std::string(text), std::string(15, 'h'));
}

TEST_F(AdaptorFixture, RealTimeAndTriggerSetTheEnginesWait)
{
    dev->hdrSize = 16;
    dev->maxPayload = 100;
    dev->packetSize = 100;
    ASSERT_EQ(dev->StartEngine(0, 0, {}), S_OK);
    const auto eng = dev->engine();
    // These calls have two effects, checked separately: the engine's waitPercent changes at once,
    // and a command is queued for the camera. Real-time gives 0, buffered 1, and trigger mode 2
    // raises it to 100.
    EXPECT_EQ(cam.DdrRealtime(1), S_OK);
    EXPECT_EQ(eng->waitPercent.load(), 0u);
    EXPECT_EQ(cam.DdrRealtime(0), S_OK);
    EXPECT_EQ(eng->waitPercent.load(), 1u);
    cam.triggerMode = 2;
    EXPECT_EQ(cam.ApplyTrigger(), S_OK);
    EXPECT_EQ(eng->waitPercent.load(), 100u);
    EXPECT_EQ(dev->StopEngine(), S_OK);
    // The queue still holds the commands in call order after the engine has stopped: real-time on,
    // real-time off, then the trigger mode.
    const std::uint32_t want[][2] = {{43, 1}, {43, 0}, {8232, 2}};
    for (const auto& w : want) {
        const auto cmd = dev->takeCommand();
        ASSERT_TRUE(cmd);
        EXPECT_EQ(cmd->id, w[0]);
        EXPECT_EQ(cmd->params[0], w[1]);
    }
}

TEST_F(AdaptorFixture, PreciseFrameRateBounds)
{
    // The maximum is clock / (lines x line time), where lines is the height plus extraLines or the
    // fixed frame length. The minimum is clock / (line time x maxFrameLines) + 1 and uses the line
    // time as reported: 333 gives 54 + 1 = 55, where the rounded 334 would give 54.
    dev->info.clock = 72000000;
    dev->info.extraLines = 20;
    dev->info.maxFrameLines = 4000;
    struct Case {
        std::uint32_t lineTime8;
        std::uint32_t frameLines;
        CamRect window;
        std::int32_t max;
        std::int32_t min;
    } cases[] = {
        // 72e6 / ((80 + 20) x 1000) = 720; 72e6 / (1000 x 4000) + 1 = 19
        {1000, 0, {}, 720, 19},
        // an odd line time is rounded up to even: 72e6 / (100 x 334) = 2155.6; 72e6 / 1332000 + 1 = 55
        {333, 0, {}, 2155, 55},
        // the window's height replaces the mode's: 72e6 / ((30 + 20) x 1000) = 1440
        {1000, 0, {0, 10, 50, 40}, 1440, 19},
        // a fixed frame length: 72e6 / (600 x 1000) = 120
        {1000, 600, {0, 10, 50, 40}, 120, 19},
        // no line time: no bound rather than a division by zero
        {0, 0, {}, 0, 0},
    };
    for (const Case& c : cases) {
        dev->info.modes[0].lineTime8 = c.lineTime8;
        dev->info.modes[0].frameLines = c.frameLines;
        // An empty window falls back to the mode's 80 lines. It is set for each case so that the
        // previous window does not carry over.
        cam.window = c.window;
        EXPECT_EQ(cam.GetPreciseMax(), c.max) << c.lineTime8 << "/" << c.frameLines;
        EXPECT_EQ(cam.GetPreciseMin(), c.min) << c.lineTime8 << "/" << c.frameLines;
    }
}

// One frame of 8 x 4 pixels, 8-bit, and a 16-byte trailer, in two packets.
struct FrameFixture : AdaptorFixture {
    FrameFixture()
    {
        dev->info.trailerLen = 16;
        // The fill value marks untouched bytes, so the tests can tell what the copy wrote.
        store.assign(capacity, 0xEE);
        buffer.alloc = store.data();
        buffer.data = store.data();
        buffer.size = capacity;
        buffer.format = 0;
        // The first callback supplies the buffer to fill, the second gets it back with the
        // verdict. The same buffer is lent for all frames, so a test sees the contents left by the
        // last one written.
        cam.Open([this] { return &buffer; }, [this](FrontBuffer*, bool ok) { results.push_back(ok); });
        for (auto& p : packets) {
            // Room for the packet header and 64 bytes of datagram. makePacket copies without a
            // check, so a test payload must not exceed 64 bytes.
            p.resize(GPkt::kDatagramOffset + 64);
        }
    }
    GPkt* makePacket(int i, const std::vector<std::uint8_t>& payload)
    {
        // The packet is laid over raw storage owned by the fixture, and payload points into that
        // same storage, so a list is valid until the next makePacket with the same index.
        auto* p = reinterpret_cast<GPkt*>(packets[i].data());
        std::memcpy(p->datagram(), payload.data(), payload.size());
        p->payload = p->datagram();
        p->length = static_cast<std::uint32_t>(payload.size());
        return p;
    }
    void deliver(const std::vector<std::uint8_t>& first, const std::vector<std::uint8_t>& second)
    {
        GPkt* list[2] = {makePacket(0, first), makePacket(1, second)};
        // Called directly on the test's thread, so results can be read as soon as deliver returns.
        cam.onframe(list, 2);
    }
    // 16 bytes more than the 48 of a normal frame, which leaves a marked tail to reveal writes
    // past its end.
    static constexpr std::uint32_t capacity = 64;
    std::vector<std::uint8_t> store;
    FrontBuffer buffer;
    std::vector<bool> results;
    std::vector<std::uint8_t> packets[2];
};

TEST_F(FrameFixture, FrameIsCopiedAndItsTrailerRead)
{
    // Trailer (16 bytes, offsets counted back from the end): u32 seq at 16, u64 time at 12,
    // u16 at 4, u16 at 2; kind 2 at offset 2 cannot hold a u32 and an offset past the frame
    // reads nothing.
    dev->info.trailerItems = {{0, 16}, {1, 12}, {3, 4}, {4, 2}, {2, 2}, {5, 60}, {9, 8}, {0, 0}};
    std::vector<std::uint8_t> image(32);
    for (int i = 0; i < 32; ++i) {
        image[i] = static_cast<std::uint8_t>(i);
    }
    const std::vector<std::uint8_t> trailer = {0x2A, 0, 0, 0, 0x40, 0x42, 0x0F, 0, 0, 0, 0, 0, 0x05, 0, 0x06, 0};
    // The cut at byte 20 falls in the middle of the third row of 8, and the trailer shares the
    // second packet with the last 12 pixels. The copy must therefore join packets without regard
    // to rows or to where the trailer starts.
    std::vector<std::uint8_t> second(image.begin() + 20, image.end());
    second.insert(second.end(), trailer.begin(), trailer.end());
    deliver(std::vector<std::uint8_t>(image.begin(), image.begin() + 20), second);
    ASSERT_EQ(results, std::vector<bool>{true});
    EXPECT_EQ(0, std::memcmp(store.data(), image.data(), 32));
    EXPECT_EQ(store[48], 0xEE);  // nothing beyond the frame
    EXPECT_EQ(buffer.trailerLen, 16u);
    EXPECT_EQ(buffer.info.seq, 42u);
    // The bytes 40 42 0F, low byte first, are 0x0F4240 = 1,000,000.
    EXPECT_EQ(buffer.info.timestamp, 1000000u);
    EXPECT_EQ(buffer.info.valueC, 5);
    EXPECT_EQ(buffer.info.valueD, 6);
    // Each value read sets the bit of its kind: 0, 1, 3 and 4 give 0x1, 0x2, 0x8 and 0x10. Kinds 2
    // and 5 could not be read, so 0x4 and 0x20 stay clear.
    EXPECT_EQ(buffer.info.flag, 0x1u | 0x2 | 0x8 | 0x10);
}

TEST_F(FrameFixture, ShortAndOversizeFramesAreHandedBackFailed)
{
    // 32 pixels + 16 trailer = 48 bytes wanted; the buffer holds 64.
    deliver(std::vector<std::uint8_t>(20), std::vector<std::uint8_t>(27));  // one byte short
    deliver(std::vector<std::uint8_t>(40), std::vector<std::uint8_t>(40));  // 80 > 64
    EXPECT_EQ(results, (std::vector<bool>{false, false}));
    // The size is checked before copying starts: even the first packet, which would have fitted,
    // leaves no trace.
    EXPECT_EQ(store, std::vector<std::uint8_t>(capacity, 0xEE));                  // nothing written
    // 64 bytes are more than the 48 wanted, yet the frame is accepted: the lower limit is the
    // frame with its trailer, the upper one the buffer's size.
    deliver(std::vector<std::uint8_t>(40, 1), std::vector<std::uint8_t>(24, 2));  // exactly full: taken
    EXPECT_EQ(results.back(), true);
    EXPECT_EQ(store[63], 2);
}

}  // namespace
}  // namespace halvec
