// Frames from the simulated camera's bulk stream: lengths at, below and above the packet and
// block multiples, resynchronisation after a short frame, silence and unplug. After every grab
// the device must hold no pending read.

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "sim_fixture.h"

namespace halvec::test {
namespace {

constexpr std::uint32_t B = kGrabBlockSize;

// A board whose frame length is pixels + trailer: 1024 x rows 8-bit pixels and a trailer long
// enough to put the length exactly where a case wants it.
// exposureUs: long enough where a test needs the device to hold a frame until the host reads it.
sim::BoardProfile profileForLength(std::uint32_t rows, std::uint32_t trailer, std::uint32_t exposureUs = 1000)
{
    sim::BoardProfile p = sim::genericTestProfile();
    p.resolutions = {{1024, rows, 1}};
    p.trailer.length = trailer;
    p.defaultExposureUs = exposureUs;
    p.defaultLineTime = 72;  // 1 us a line
    return p;
}

std::uint32_t trailerSequence(const std::vector<std::uint8_t>& frame, std::uint32_t length)
{
    std::uint32_t seq = 0;
    std::memcpy(&seq, frame.data() + length - 20, 4);
    return seq;
}

int grabOne(SimCamera& cam, std::vector<std::uint8_t>& frame, std::uint32_t length, os::Event& stop,
            std::uint32_t timeoutMs = 3000)
{
    frame.assign(CUsb::GrabCapacity(length), 0);
    const int r = cam.usb->UsbGrabFrame(frame.data(), &stop, length, timeoutMs, frame.size());
    EXPECT_EQ(cam.device->pendingReads(), 0u) << "a read outlived the grab";
    return r;
}

TEST(SimStream, FrameLengthsAroundPacketAndBlockMultiples)
{
    FastClock clock;
    struct Case {
        const char* what;
        std::uint32_t rows;
        std::uint32_t trailer;
    } cases[] = {
        {"not a packet multiple", 100, 68}, {"packet multiple (ZLP)", 100, 1024},
        {"one below the block", 511, 1023}, {"at the block (ZLP block)", 511, 1024},
        {"one above the block", 511, 1025}, {"two blocks and a packet", 1023, 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimCamera cam(profileForLength(c.rows, c.trailer));
        ASSERT_EQ(cam.open(), S_OK);
        cam.startStream();
        const std::uint32_t length = cam.frameLength();
        os::Event stop(true);
        std::vector<std::uint8_t> frame;
        ASSERT_EQ(grabOne(cam, frame, length, stop), 1);
        const std::uint32_t first = trailerSequence(frame, length);
        ASSERT_EQ(grabOne(cam, frame, length, stop), 1);
        // The host stays on frame boundaries: the trailer sits at the end of each frame read
        // (a later frame: the device drops frames the host does not keep up with).
        EXPECT_GT(trailerSequence(frame, length), first);
        EXPECT_EQ(cam.usb->badPacketCount.load(), 0u);
    }
}

TEST(SimStream, ShortFrameIsSkippedAndTheNextOneTaken)
{
    FastClock clock;
    for (std::uint32_t rows : {100u, 1023u}) {
        SCOPED_TRACE(rows);
        // Frames 40 ms apart: the short one is still in the device's memory when the host reads.
        SimCamera cam(profileForLength(rows, 68, 40000));
        ASSERT_EQ(cam.open(), S_OK);
        const std::uint32_t length = cam.frameLength();
        cam.device->queueFrameFault(sim::FrameFault{sim::FrameFaultKind::Short, 100});
        cam.startStream();
        os::Event stop(true);
        std::vector<std::uint8_t> frame;
        int r = grabOne(cam, frame, length, stop);
        if (r == 0)  // the short frame may use up the call's retry
            r = grabOne(cam, frame, length, stop);
        ASSERT_EQ(r, 1);
        EXPECT_GE(cam.usb->badPacketCount.load(), 1u);
        EXPECT_GE(cam.usb->retryCount.load(), 1u);
        const std::uint32_t seq = trailerSequence(frame, length);
        ASSERT_EQ(grabOne(cam, frame, length, stop), 1);
        EXPECT_GT(trailerSequence(frame, length), seq);
    }
}

TEST(SimStream, OversizeFrameNeverPassesAsAFrame)
{
    FastClock clock;
    SimCamera cam(profileForLength(100, 68, 40000));
    ASSERT_EQ(cam.open(), S_OK);
    const std::uint32_t length = cam.frameLength();
    cam.device->queueFrameFault(sim::FrameFault{sim::FrameFaultKind::Oversize, 4096});
    cam.startStream();
    os::Event stop(true);
    std::vector<std::uint8_t> frame;
    int good = 0;
    for (int i = 0; i < 4 && good == 0; ++i)
        good = grabOne(cam, frame, length, stop) == 1 ? 1 : 0;
    EXPECT_EQ(good, 1);
    EXPECT_GE(cam.usb->badPacketCount.load(), 1u);
}

TEST(SimStream, SilenceAndNoPacketTimeOut)
{
    FastClock clock;
    SimCamera cam;
    ASSERT_EQ(cam.open(), S_OK);
    cam.device->setSilent(true);
    cam.startStream();
    os::Event stop(true);
    std::vector<std::uint8_t> frame;
    EXPECT_EQ(grabOne(cam, frame, cam.frameLength(), stop, 100), 0);
    cam.usb->noPacketTimeout = 50;
    EXPECT_EQ(grabOne(cam, frame, cam.frameLength(), stop, 60000), -3);
}

TEST(SimStream, UnplugMidStreamIsADeviceLoss)
{
    FastClock clock;
    SimCamera cam;
    ASSERT_EQ(cam.open(), S_OK);
    std::atomic<int> lostEvents{0};
    cam.usb->SetEventHook([&](std::int32_t code) {
        if (code == kHrDeviceGone)
            ++lostEvents;
        return 0;
    });
    cam.startStream();
    os::Event stop(true);
    std::vector<std::uint8_t> frame;
    ASSERT_EQ(grabOne(cam, frame, cam.frameLength(), stop), 1);
    cam.device->unplug();
    EXPECT_EQ(grabOne(cam, frame, cam.frameLength(), stop), -2);
    EXPECT_TRUE(cam.usb->deviceLost.load());
    EXPECT_EQ(cam.usb->WriteReg(0x5400, 1), kHrDeviceGone);
    EXPECT_EQ(lostEvents.load(), 1);
}

TEST(SimStream, StopEndsAWaitForATrigger)
{
    FastClock clock;
    SimCamera cam;
    ASSERT_EQ(cam.open(), S_OK);
    cam.usb->triggerMode = 1;  // nothing comes until triggered: the grab waits without limit
    os::Event stop(true);
    std::thread stopper([&] {
        os::sleepMs(50);
        stop.set();
    });
    std::vector<std::uint8_t> frame;
    EXPECT_EQ(grabOne(cam, frame, cam.frameLength(), stop, os::kInfinite), 0);
    stopper.join();
}

}  // namespace
}  // namespace halvec::test
