// The simulated camera's bulk frame stream, read through the USB seam as the transport reads it
// (512 KiB reads), on a manual clock.

#include <gtest/gtest.h>

#include "sim_host.h"

namespace halvec::sim {
namespace {

using testing::kBlock;
using testing::SimHost;

// The generic board with one large mode, window registers in whole pixels and a chosen trailer.
BoardProfile streamProfile(std::uint32_t trailer, bool superSpeed = true)
{
    BoardProfile p = genericTestProfile();
    p.resolutions = {{2048, 2048, 1}};
    p.regs.windowWidthUnit = 1;
    p.superSpeed = superSpeed;
    p.trailer.length = trailer;
    if (trailer < 20) {
        p.trailer.sequenceFromEnd = 0;
        p.trailer.timestampFromEnd = 0;
    }
    p.frameMemoryFrames = 4;
    return p;
}

// Programs a window and depth, starts the stream and lets one frame's time pass.
void streamOneFrame(SimHost& h, std::uint32_t w, std::uint32_t hgt, bool wide)
{
    h.dev->setScene(SceneKind::Flat);
    h.dev->setNoise(false);
    h.openSession();
    h.writeReg(0xA200, static_cast<std::uint16_t>(w / h.dev->profile().regs.windowWidthUnit));
    h.writeReg(0xA400, static_cast<std::uint16_t>(hgt));
    h.writeReg(0x0200, wide ? 1 : 0);
    h.startStream();
    const FrameSettings f = h.dev->currentFrameSettings();
    h.clock->advanceUs(f.exposureUs + f.readoutUs);
}

TEST(SimStream, FrameLengthsFollowTheShortPacketAndZeroLengthPacketRules)
{
    struct Case {
        const char* what;
        std::uint32_t trailer, w, h;
        bool wide, superSpeed;
        std::vector<long> blocks;  // byte counts of the host's 512 KiB reads for one frame
    };
    const long B = kBlock;
    const Case cases[] = {
        {"one block exactly: a zero-length block ends it", 0, 1024, 512, false, true, {B, 0}},
        {"three blocks exactly", 0, 1024, 1536, false, true, {B, B, B, 0}},
        {"three blocks and a trailer", 68, 1024, 1536, false, true, {B, B, B, 68}},
        {"packet multiple below a block: the ZLP ends the read", 0, 1024, 511, false, true, {523264}},
        {"generic frame with trailer", 68, 640, 480, false, true, {307268}},
        {"wide samples double the bytes", 0, 1024, 512, true, true, {B, B, 0}},
        {"less than a packet", 0, 1000, 1, false, true, {1000}},
        {"one USB2 packet exactly", 0, 512, 1, false, false, {512}},
        {"half a USB3 packet", 0, 512, 1, false, true, {512}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimHost h(streamProfile(c.trailer, c.superSpeed));
        streamOneFrame(h, c.w, c.h, c.wide);
        std::vector<std::uint8_t> frame;
        EXPECT_EQ(h.readTransfer(frame), c.blocks);
        EXPECT_EQ(h.dev->pendingReads(), 0u);
        // The next frame reads the same: no zero-length packet is left over or missing.
        const FrameSettings f = h.dev->currentFrameSettings();
        h.clock->advanceUs(std::max(f.exposureUs, f.readoutUs));
        frame.clear();
        EXPECT_EQ(h.readTransfer(frame), c.blocks);
        EXPECT_EQ(h.dev->pendingReads(), 0u);
    }
}

TEST(SimStream, FramesComeAtExposureAndReadoutPaceWithRisingTrailer)
{
    SimHost h;
    h.dev->setScene(SceneKind::Flat);
    h.openSession();
    // 600 lines of 1200 clocks at 72 per microsecond: 10 ms exposure; 480 rows: 8 ms readout.
    h.writeReg(0x5000, 0);
    h.writeReg(0x5100, 600);
    h.writeReg(0x5200, 1200);
    const std::uint64_t t0 = h.clock->nowUs();
    h.startStream();
    const std::uint32_t L = 640 * 480 + 68;

    std::vector<std::uint8_t> frame;
    h.clock->advanceUs(17999);
    EXPECT_EQ(h.readOnce(frame), -1) << "nothing before exposure + readout";
    h.clock->advanceUs(1);
    std::vector<std::uint32_t> seq;
    std::vector<std::uint64_t> ticks;
    for (int k = 0; k < 3; ++k) {
        frame.clear();
        ASSERT_EQ(h.readTransfer(frame), std::vector<long>{long(L)});
        seq.push_back(SimHost::u32At(frame, L - 20));
        ticks.push_back(SimHost::u64At(frame, L - 12));
        h.clock->advanceUs(10000);  // the period: the longer of exposure and readout
    }
    EXPECT_EQ(seq[1], seq[0] + 1);
    EXPECT_EQ(seq[2], seq[1] + 1);
    // 180 ticks a microsecond: the first frame at t0 + 18 ms, then every 10 ms.
    EXPECT_EQ(ticks[0], (t0 + 18000) * 180);
    EXPECT_EQ(ticks[1] - ticks[0], 1800000u);
    EXPECT_EQ(ticks[2] - ticks[1], 1800000u);
}

TEST(SimStream, WindowChangeTakesEffectAtTheNextFrame)
{
    SimHost h;
    h.dev->setScene(SceneKind::Flat);
    h.openSession();
    h.startStream();
    h.clock->advanceMs(5);    // the first frame is under way
    h.writeReg(0xA400, 240);  // half the rows
    h.clock->advanceMs(13);   // 18 ms: the first frame, still full size
    std::vector<std::uint8_t> frame;
    EXPECT_EQ(h.readTransfer(frame), std::vector<long>{640 * 480 + 68});
    h.clock->advanceMs(10);
    frame.clear();
    EXPECT_EQ(h.readTransfer(frame), std::vector<long>{640 * 240 + 68});
}

// The test pattern's byte at offset i of an 8-bit window of width w (12-bit sensor, shifted).
std::uint8_t patternAt(std::size_t i, std::uint32_t w)
{
    const std::uint32_t x = i % w, y = static_cast<std::uint32_t>(i / w);
    return static_cast<std::uint8_t>((x + 2 * y) % 256);
}

TEST(SimStream, AbortCompletesPendingReadsAndKeepsTheQueuedData)
{
    SimHost h(streamProfile(68));
    h.openSession();
    // Nothing streams yet: two reads wait.
    auto a = h.usb->createTransfer(), b = h.usb->createTransfer();
    std::vector<std::uint8_t> ba(kBlock), bb(kBlock);
    ASSERT_EQ(h.usb->submitBulkRead(*a, 1, ba.data(), kBlock), ERROR_IO_PENDING);
    ASSERT_EQ(h.usb->submitBulkRead(*b, 1, bb.data(), kBlock), ERROR_IO_PENDING);
    EXPECT_EQ(h.dev->pendingReads(), 2u);
    ASSERT_EQ(h.usb->abortPipe(1), 0u);
    std::uint32_t n = 1;
    EXPECT_EQ(h.usb->transferResult(*a, false, &n), 995u);
    EXPECT_EQ(h.usb->transferResult(*b, false, &n), 995u);
    EXPECT_EQ(h.dev->pendingReads(), 0u);

    // A frame of three blocks and a bit; the host reads one block, aborts, and goes on mid-frame.
    h.writeReg(0x1C00, 1);  // test pattern
    streamOneFrame(h, 1000, 1600, false);
    std::vector<std::uint8_t> frame;
    ASSERT_EQ(h.readOnce(frame), long(kBlock));
    EXPECT_EQ(frame[1], patternAt(1, 1000));
    h.usb->abortPipe(1);
    frame.clear();
    ASSERT_EQ(h.readOnce(frame), long(kBlock));
    EXPECT_EQ(frame[0], patternAt(kBlock, 1000));
    EXPECT_NE(frame[0], patternAt(0, 1000));
}

TEST(SimStream, FlushDropsThePartialFrame)
{
    SimHost h(streamProfile(68));
    h.writeReg(0x1C00, 1);
    streamOneFrame(h, 1000, 1600, false);
    std::vector<std::uint8_t> frame;
    ASSERT_EQ(h.readOnce(frame), long(kBlock));
    ASSERT_EQ(h.out(0x2A), 0u);
    EXPECT_EQ(h.dev->pendingReads(), 0u);
    frame.clear();
    EXPECT_EQ(h.readOnce(frame), -1) << "nothing left of the flushed frame";
    // The frame in the making restarted; the next one reads whole from its first byte.
    const FrameSettings f = h.dev->currentFrameSettings();
    h.clock->advanceUs(f.exposureUs + f.readoutUs);
    frame.clear();
    EXPECT_EQ(h.readTransfer(frame),
              (std::vector<long>{long(kBlock), long(kBlock), long(kBlock), 1600068 - 3 * long(kBlock)}));
    EXPECT_EQ(frame[1001], patternAt(1001, 1000));

    // The frame-memory flush pulse does the same.
    h.clock->advanceUs(std::max(f.exposureUs, f.readoutUs));
    h.writeReg(0xB200, 1);
    h.writeReg(0xB200, 0);
    frame.clear();
    EXPECT_EQ(h.readOnce(frame), -1);
}

TEST(SimStream, InjectedFrameFaults)
{
    struct Case {
        const char* what;
        std::uint32_t trailer, w, h;
        FrameFault fault;
        std::vector<std::vector<long>> transfers;  // what the host reads, transfer by transfer
    };
    const long B = kBlock;
    const Case cases[] = {
        {"short frame", 68, 640, 480, {FrameFaultKind::Short, 100}, {{307168}, {307268}}},
        {"oversize frame", 68, 640, 480, {FrameFaultKind::Oversize, 100}, {{307368}, {307268}}},
        {"extra zero-length packet", 68, 640, 480, {FrameFaultKind::ExtraZlp, 0}, {{307268}, {0}, {307268}}},
        {"missing zero-length packet runs into the next frame",
         0,
         1024,
         512,
         {FrameFaultKind::DropZlp, 0},
         {{B, B, 0}, {B, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimHost h(streamProfile(c.trailer));
        h.dev->queueFrameFault(c.fault);
        streamOneFrame(h, c.w, c.h, false);
        const FrameSettings f = h.dev->currentFrameSettings();
        h.clock->advanceUs(3 * std::max(f.exposureUs, f.readoutUs));  // three frames made
        for (const auto& want : c.transfers) {
            std::vector<std::uint8_t> frame;
            EXPECT_EQ(h.readTransfer(frame), want);
        }
        EXPECT_EQ(h.dev->pendingReads(), 0u);
    }
}

TEST(SimStream, SilenceAndReadErrors)
{
    SimHost h;
    h.dev->setSilent(true);
    streamOneFrame(h, 640, 480, false);
    h.clock->advanceMs(100);
    std::vector<std::uint8_t> frame;
    EXPECT_EQ(h.readOnce(frame), -1);
    EXPECT_EQ(h.dev->framesSent(), 0u);
    h.dev->setSilent(false);
    h.clock->advanceMs(10);
    h.dev->failReads(ERROR_GEN_FAILURE, 1);
    EXPECT_EQ(h.readOnce(frame), -31);
    frame.clear();
    EXPECT_EQ(h.readTransfer(frame), std::vector<long>{640 * 480 + 68});
    EXPECT_EQ(h.dev->pendingReads(), 0u);
}

TEST(SimStream, LateHostFindsOnlyTheNewestFramesInFrameMemory)
{
    SimHost h;  // the generic board keeps two frames
    h.dev->setScene(SceneKind::Flat);
    streamOneFrame(h, 640, 480, false);  // frame 0 at 18 ms
    h.clock->advanceMs(90);              // frames 1..9 at 28..108 ms
    std::vector<std::uint32_t> seq;
    for (;;) {
        std::vector<std::uint8_t> frame;
        const long n = h.readOnce(frame);
        if (n < 0)
            break;
        seq.push_back(SimHost::u32At(frame, n - 20));
    }
    EXPECT_EQ(seq, (std::vector<std::uint32_t>{8, 9}));
}

TEST(SimStream, CountRegisterGivesThatManyFramesThenStops)
{
    SimHost h;
    h.dev->setScene(SceneKind::Flat);
    h.openSession();
    h.startStream(2);
    h.clock->advanceMs(100);
    EXPECT_EQ(h.dev->framesSent(), 2u);
    EXPECT_EQ(h.dev->reg(0x0A00), 0);
    EXPECT_FALSE(h.dev->streaming());
    // Armed for one more: it comes one exposure and readout later.
    h.writeReg(0x0A00, 1);
    h.clock->advanceMs(17);
    EXPECT_EQ(h.dev->framesSent(), 2u);
    h.clock->advanceMs(1);
    EXPECT_EQ(h.dev->framesSent(), 3u);
}

TEST(SimStream, PauseStopAndCloseEndTheStream)
{
    SimHost h;
    h.dev->setScene(SceneKind::Flat);
    h.openSession();
    h.startStream();
    EXPECT_TRUE(h.dev->streaming());
    h.out(0x89, 0, 1);
    EXPECT_FALSE(h.dev->streaming());
    h.out(0x89, 0, 0);
    EXPECT_TRUE(h.dev->streaming());
    h.out(0x8B);
    EXPECT_FALSE(h.dev->streaming());
    h.out(0x8A);
    EXPECT_TRUE(h.dev->streaming());
    h.out(0x88);
    EXPECT_FALSE(h.dev->streaming());
    h.clock->advanceMs(100);
    EXPECT_EQ(h.dev->framesSent(), 0u);
    // Start without an open session is refused.
    h.out(0x8A);
    EXPECT_FALSE(h.dev->streaming());

    // Legacy cameras open, start and stop through request 0x01 (wIndex 0x000F).
    SimHost g;
    g.dev->setRevision(0x00FF);
    g.dev->setScene(SceneKind::Flat);
    for (std::uint16_t on : {1, 0, 1})
        g.out(0x01, on, 0x000F);
    g.writeReg(0xEE00, 1);
    g.writeReg(0x0A00, 0xFFFF);
    EXPECT_FALSE(g.dev->streaming());
    g.out(0x01, 3, 0x000F);
    EXPECT_TRUE(g.dev->streaming());
    g.clock->advanceMs(18);
    EXPECT_EQ(g.dev->framesSent(), 1u);
    g.out(0x01, 0, 0x000F);
    EXPECT_FALSE(g.dev->streaming());
    EXPECT_EQ(g.dev->protocolViolations(), 0u);
}

TEST(SimStream, AWildWindowIsBoundedBySensorSize)
{
    SimHost h;
    h.handKey(1);
    h.writeReg(0xA200, 0xFFFF);  // 262140 pixels wide
    h.writeReg(0xA400, 0xFFFF);
    const FrameSettings f = h.dev->currentFrameSettings();
    EXPECT_LE(std::uint64_t(f.scene.width) * f.scene.height, 2u * 640 * 480);
    EXPECT_LE(f.pixelBytes, 2u * 640 * 480);
}

TEST(SimStream, BoardProfileDecidesFramingAndTiming)
{
    // Frame-memory framing: the geometry registers give pixel bytes + 4096; the exposure comes
    // from the board's own decoding.
    BoardProfile p = genericTestProfile();
    p.framing = FramingRule::GeometryRegs;
    p.regs.geometryLow = 0xB800;
    p.regs.geometryHigh = 0xBA00;
    p.exposureUs = [](const RegisterFile& r) { return std::uint32_t(r.controller(0x3000)) * 1000; };
    SimHost h(p);
    h.dev->setScene(SceneKind::Flat);
    h.openSession();
    const std::uint32_t d = 640 * 480 + 4096;
    h.writeReg(0xB800, d & 0xFFFF);
    h.writeReg(0xBA00, d >> 16);
    h.writeReg(0x3000, 30);  // 30 ms
    h.startStream();
    h.clock->advanceUs(30000 + 8000 - 1);
    std::vector<std::uint8_t> frame;
    EXPECT_EQ(h.readOnce(frame), -1);
    h.clock->advanceUs(1);
    EXPECT_EQ(h.readTransfer(frame), std::vector<long>{640 * 480 + 68});
    // Geometry that disagrees with the window: the device sends what its geometry says, from
    // the frame that starts after the write (the one under way keeps its latched size).
    h.writeReg(0xB800, (d + 1000) & 0xFFFF);
    h.clock->advanceMs(30);
    frame.clear();
    EXPECT_EQ(h.readTransfer(frame), std::vector<long>{640 * 480 + 68});
    h.clock->advanceMs(30);
    frame.clear();
    EXPECT_EQ(h.readTransfer(frame), std::vector<long>{640 * 480 + 1000 + 68});
}

}  // namespace
}  // namespace halvec::sim
