// The bulk frame grab against a scripted device: block plans, placement in the frame buffer,
// resynchronisation, time-outs and I/O errors. After every grab no read may still be pending.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "os/thread.h"
#include "transport/transport_clock.h"
#include "transport_fixture.h"

namespace halvec::test {
namespace {

constexpr std::uint32_t B = kGrabBlockSize;

class GrabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        transport_clock::setSleeper([](std::uint32_t) {});
        ASSERT_EQ(t.open(), S_OK);
    }
    void TearDown() override { transport_clock::setSleeper({}); }

    // Grabs into a buffer of the given capacity (0: GrabCapacity) and checks nothing is left running.
    int grab(std::uint32_t length, std::uint32_t timeoutMs = 2000, std::size_t capacity = 0)
    {
        if (capacity == 0)
            capacity = CUsb::GrabCapacity(length);
        frame.assign(capacity, 0xEE);
        const int r = t.usb->UsbGrabFrame(frame.data(), &stop, length, timeoutMs, capacity);
        EXPECT_EQ(pendingReads(*t.state), 0u) << "a read outlived the grab";
        return r;
    }
    // True when bytes [from, from + n) of the frame all hold v.
    bool filled(std::size_t from, std::size_t n, std::uint8_t v) const
    {
        for (std::size_t i = from; i < from + n; ++i)
            if (frame[i] != v)
                return false;
        return true;
    }

    OpenTransport t;
    os::Event stop{true, false};
    std::vector<std::uint8_t> frame;
};

// Block plan: L / B + 1 blocks, the last one L mod B bytes (a zero-length read when L is a
// multiple of B); every block lands at its place in the frame.
TEST_F(GrabTest, FramesAtBelowAndAboveBlockMultiplesAreAssembled)
{
    struct Case {
        std::uint32_t length;
        std::vector<std::uint32_t> blocks;
    } cases[] = {
        {68, {68}},
        {B - 1, {B - 1}},
        {B, {B, 0}},
        {B + 1, {B, 1}},
        {3 * B, {B, B, B, 0}},
        {3 * B + 68, {B, B, B, 68}},
        {5 * B + 1024, {B, B, B, B, B, 1024}},  // more blocks than reads in flight
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::uint8_t fill = 1;
        for (std::uint32_t n : c.blocks)
            pushReads(*t.state, {{n, fill++}});
        ASSERT_EQ(grab(c.length), 1);
        fill = 1;
        std::size_t at = 0;
        for (std::uint32_t n : c.blocks) {
            EXPECT_TRUE(filled(at, n, fill)) << "block " << int(fill);
            at += n;
            ++fill;
        }
        EXPECT_EQ(t.usb->badPacketCount.load(), 0u);
    }
}

// Every full block of a buffer sized by GrabCapacity is read in place: no copy of frame data.
TEST_F(GrabTest, BlocksLandDirectlyInTheFrameBuffer)
{
    const std::uint32_t length = 3 * B + 68;
    pushReads(*t.state, {{B, 1}, {B, 2}, {B, 3}, {68, 4}});
    ASSERT_EQ(grab(length), 1);
    ASSERT_EQ(t.state->readTargets.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_EQ(t.state->readTargets[k], frame.data() + k * B) << k;
}

// A buffer of exactly L bytes cannot take the last 512 KiB read in place: it goes through the
// transport's own buffer and arrives intact, and nothing is written past L.
TEST_F(GrabTest, TightBufferGetsItsLastBlockThroughTheSlotBuffer)
{
    const std::uint32_t length = 2 * B + 100;
    pushReads(*t.state, {{B, 1}, {B, 2}, {100, 3}});
    std::vector<std::uint8_t> exact(length + 16, 0xEE);
    ASSERT_EQ(t.usb->UsbGrabFrame(exact.data(), &stop, length, 2000, length), 1);
    EXPECT_EQ(pendingReads(*t.state), 0u);
    EXPECT_NE(t.state->readTargets[2], exact.data() + 2 * B);
    EXPECT_EQ(exact[2 * B], 3);
    EXPECT_EQ(exact[length - 1], 3);
    EXPECT_EQ(exact[length], 0xEE);
}

// A short block mid-frame ends a frame the host was out of step with: the reads in flight become
// the next frame's first blocks and the frame completes from them, in the same call.
TEST_F(GrabTest, ShortBlockRestartsTheFrameOnTheNextBlock)
{
    const std::uint32_t length = 2 * B + 100;
    pushReads(*t.state, {{B, 1}, {1000, 2}, {B, 3}, {B, 4}, {100, 5}});
    ASSERT_EQ(grab(length), 1);
    EXPECT_TRUE(filled(0, B, 3));
    EXPECT_TRUE(filled(B, B, 4));
    EXPECT_TRUE(filled(2 * B, 100, 5));
    EXPECT_EQ(t.usb->badPacketCount.load(), 1u);
    EXPECT_EQ(t.usb->retryCount.load(), 1u);
}

// Retry factor 1: the second refused block of one call gives up with "no frame" (0).
TEST_F(GrabTest, SecondRefusedBlockGivesUp)
{
    pushReads(*t.state, {{1000, 1}, {2000, 2}, {B, 3}, {B, 4}});
    EXPECT_EQ(grab(2 * B + 100, 200), 0);
    EXPECT_EQ(t.usb->badPacketCount.load(), 2u);
    EXPECT_EQ(t.usb->retryCount.load(), 1u);
}

// An oversize frame (the camera sends more than the window) never passes as a frame.
TEST_F(GrabTest, OversizeLastBlockIsRefused)
{
    pushReads(*t.state, {{200, 1}, {200, 2}});
    EXPECT_EQ(grab(100, 200), 0);
    EXPECT_GE(t.usb->badPacketCount.load(), 1u);
}

TEST_F(GrabTest, SilenceTimesOut)
{
    struct Case {
        std::int32_t noPacketMs;
        std::uint32_t frameWaitMs;  // the instance's bound from its no-frame limit
        std::uint8_t trigger;
        std::uint32_t timeoutMs;
        int expected;
    } cases[] = {
        {0, 0, 0, 50, 0},           // plain time-out: no frame
        {30, 0, 0, 60000, -3},      // the no-packet time-out cuts a long wait short
        {30, 0, 1, 80, 0},          // trigger mode ignores the no-packet time-out
        {0, 30, 0, 60000, 0},       // the no-frame bound cuts an hour's wait short: no frame
        {60000, 30, 0, 90000, 0},   // ... before a longer no-packet time-out, never reported as one
        {30, 60000, 0, 90000, -3},  // a shorter no-packet time-out comes first
    };
    for (const Case& c : cases) {
        t.usb->noPacketTimeout = c.noPacketMs;
        t.usb->frameWaitLimit = c.frameWaitMs;
        t.usb->triggerMode = c.trigger;
        const std::uint32_t abortsBefore = t.state->aborts;
        EXPECT_EQ(grab(3 * B, c.timeoutMs), c.expected);
        EXPECT_GT(t.state->aborts, abortsBefore);
        EXPECT_GT(t.state->resets, 0u);
    }
}

// The stop event ends a grab that waits without a time-out (trigger mode) promptly.
TEST_F(GrabTest, StopEndsAnInfiniteWait)
{
    std::thread stopper([&] {
        os::sleepMs(30);
        stop.set();
    });
    EXPECT_EQ(grab(3 * B, os::kInfinite), 0);
    stopper.join();
}

TEST_F(GrabTest, IoErrorsMapToResults)
{
    // Reads cancelled (by an abort elsewhere) are "no frame"; error 31 on WinUSB is a lost
    // device, remembered.
    const UsbError aborted = static_cast<UsbError>(ERROR_OPERATION_ABORTED);
    pushReads(*t.state, {{0, 0, aborted}, {0, 0, aborted}});
    EXPECT_EQ(grab(B + 4), 0);
    EXPECT_FALSE(t.usb->deviceLost.load());
    pushReads(*t.state, {{0, 0, static_cast<UsbError>(ERROR_GEN_FAILURE)}});
    EXPECT_EQ(grab(B + 4), -2);
    EXPECT_TRUE(t.usb->deviceLost.load());
}

// Other errors are recovered (abort, reset) transferCount + 1 times without a completed
// transfer in between; the next one is an error.
TEST_F(GrabTest, RecoveryBudgetEndsInError)
{
    const std::uint32_t budget = t.usb->transferCount + 1;
    for (std::uint32_t i = 0; i < budget; ++i) {
        pushReads(*t.state, {{0, 0, 22}});
        EXPECT_EQ(grab(B + 4), 0) << i;
    }
    pushReads(*t.state, {{0, 0, 22}});
    EXPECT_EQ(grab(B + 4), -1);
    // A completed transfer refills the budget.
    pushReads(*t.state, {{B, 1}, {4, 1}});
    EXPECT_EQ(grab(B + 4), 1);
    pushReads(*t.state, {{0, 0, 22}});
    EXPECT_EQ(grab(B + 4), 0);
}

// On the kernel driver, error 31 means a lost device only when its gone query says so.
TEST(GrabKernelDriver, ErrorGenFailureAsksTheGoneQuery)
{
    transport_clock::setSleeper([](std::uint32_t) {});
    for (bool gone : {false, true}) {
        OpenTransport t(kScriptedDriverId);
        ASSERT_EQ(t.open(), S_OK);
        EXPECT_EQ(t.usb->kernelDriver, 1);
        EXPECT_EQ(t.usb->pid, 0x5100);  // from the id
        EXPECT_EQ(t.usb->vid, 0x35F1);  // from the descriptor
        t.state->gone = false;
        pushReads(*t.state, {{0, 0, static_cast<UsbError>(ERROR_GEN_FAILURE)}});
        t.state->gone = gone;
        std::vector<std::uint8_t> frame(CUsb::GrabCapacity(B + 4));
        os::Event stop(true);
        EXPECT_EQ(t.usb->UsbGrabFrame(frame.data(), &stop, B + 4, 200, frame.size()), gone ? -2 : 0);
        EXPECT_EQ(pendingReads(*t.state), 0u);
        EXPECT_EQ(t.usb->deviceLost.load() != 0, gone);
    }
    transport_clock::setSleeper({});
}

TEST(GrabClosed, RefusedWithoutAnOpenLink)
{
    OpenTransport t;
    std::vector<std::uint8_t> frame(CUsb::GrabCapacity(100));
    EXPECT_EQ(t.usb->UsbGrabFrame(frame.data(), nullptr, 100, 10, frame.size()), -1);
}

}  // namespace
}  // namespace halvec::test

namespace halvec::test {
namespace {

// Pipe reads: each call has its own completion, so the event thread and a host thread can read
// at once; the abort handle ends a wait and the read is finished before the call returns.
TEST(ReadPipe, AbortEndsTheWaitAndFinishesTheRead)
{
    transport_clock::setSleeper([](std::uint32_t) {});
    OpenTransport t;
    ASSERT_EQ(t.open(), S_OK);
    os::Event abort(true);
    std::thread aborter([&] {
        os::sleepMs(20);
        abort.set();
    });
    std::uint8_t buffer[64];
    EXPECT_EQ(t.usb->ReadPipe(2, buffer, sizeof buffer, &abort), E_UNEXPECTED);
    aborter.join();
    EXPECT_EQ(pendingReads(*t.state), 0u);
    transport_clock::setSleeper({});
}

TEST(ReadPipe, ConcurrentReadersEachGetTheirOwnCompletion)
{
    transport_clock::setSleeper([](std::uint32_t) {});
    OpenTransport t;
    ASSERT_EQ(t.open(), S_OK);
    std::int32_t results[2] = {};
    std::uint8_t buffers[2][64] = {};
    std::thread readers[2];
    for (int i = 0; i < 2; ++i)
        readers[i] = std::thread([&, i] { results[i] = t.usb->ReadPipe(2, buffers[i], 64, nullptr); });
    while (pendingReads(*t.state) < 2)
        os::sleepMs(1);
    pushReads(*t.state, {{10, 0xA1}, {20, 0xB2}});
    for (auto& r : readers)
        r.join();
    // Both reads end with their own byte counts, whichever took which outcome.
    EXPECT_EQ(results[0] + results[1], 30);
    EXPECT_EQ(buffers[0][0] == 0xA1 ? results[0] : results[1], 10);
    EXPECT_EQ(pendingReads(*t.state), 0u);
    transport_clock::setSleeper({});
}

TEST(ReadPipe, ErrorsMapToResults)
{
    transport_clock::setSleeper([](std::uint32_t) {});
    OpenTransport t;
    ASSERT_EQ(t.open(), S_OK);
    std::uint8_t buffer[8];
    pushReads(*t.state, {{0, 0, kUsbErrorInvalidFunction}});
    EXPECT_EQ(t.usb->ReadPipe(3, buffer, 8, nullptr), E_INVALIDARG);
    pushReads(*t.state, {{0, 0, 22}});
    EXPECT_EQ(t.usb->ReadPipe(3, buffer, 8, nullptr), HRESULT_FROM_WIN32(22));
    t.usb->CloseInternalHandle();
    EXPECT_EQ(t.usb->ReadPipe(3, buffer, 8, nullptr), E_UNEXPECTED);
    transport_clock::setSleeper({});
}

}  // namespace
}  // namespace halvec::test
