// The simulated HID guide adapter through the USB seam: its guide report starts a pulse of the
// given direction and length, its state report reads 1 while the pulse runs, and nothing of a
// camera's protocol is answered.

#include <gtest/gtest.h>

#include "sim/boards/guide_adapter_board.h"
#include "sim_host.h"

namespace halvec::sim {
namespace {

using testing::SimHost;

// HID class requests: SET_REPORT (0x09) with an output report, GET_REPORT (0x01) with an input
// report; wValue is the report type << 8 | report id.
constexpr std::uint8_t kSetReport = 0x09, kGetReport = 0x01;
constexpr std::uint16_t kGuide = 0x0200 | 3, kState = 0x0100 | 5;

TEST(GuideAdapter, GuideReportRunsAPulseTheStateReportSees)
{
    SimHost h(guideAdapterProfile());
    UsbDeviceDescriptor d;
    ASSERT_EQ(h.usb->readDeviceDescriptor(d), 0u);
    EXPECT_EQ(d.idVendor, 0x35F1);
    EXPECT_EQ(d.idProduct, 0x0A5D);
    // Direction 2 (0x82 + 2) for 600 ms (0x0258).
    const std::uint8_t guide[4] = {3, 0x84, 0x58, 0x02};
    ASSERT_EQ(h.out(kSetReport, kGuide, 0, guide, 4), 0u);
    const auto pulses = h.dev->guidePulses();
    ASSERT_EQ(pulses.size(), 1u);
    EXPECT_EQ(pulses[0].direction, 2);
    EXPECT_EQ(pulses[0].milliseconds, 600u);
    std::uint8_t state[2] = {};
    ASSERT_EQ(h.in(kGetReport, kState, 0, state, 2), 0u);
    EXPECT_EQ(state[0], 5);
    EXPECT_EQ(state[1], 1);
    h.clock->advanceMs(599);
    ASSERT_EQ(h.in(kGetReport, kState, 0, state, 2), 0u);
    EXPECT_EQ(state[1], 1);
    h.clock->advanceMs(1);
    ASSERT_EQ(h.in(kGetReport, kState, 0, state, 2), 0u);
    EXPECT_EQ(state[1], 0);
    EXPECT_EQ(h.dev->protocolViolations(), 0u);
}

TEST(GuideAdapter, AnswersNothingElse)
{
    SimHost h(guideAdapterProfile());
    // A camera's guide request and key hand-over, a guide report of a direction beyond west,
    // the state report asked as an output: none of them is the adapter's.
    EXPECT_EQ(h.out(0x82, 1, 0), 0u);
    std::uint8_t key[2] = {};
    std::uint32_t n = 9;
    EXPECT_EQ(h.in(0x16, 0, 0, key, 2, &n), 0u);
    EXPECT_EQ(n, 0u);
    const std::uint8_t beyond[4] = {3, 0x86, 0x10, 0x00};
    EXPECT_EQ(h.out(kSetReport, kGuide, 0, beyond, 4), 0u);
    EXPECT_TRUE(h.dev->guidePulses().empty());
    EXPECT_EQ(h.dev->protocolViolations(), 3u);
}

}  // namespace
}  // namespace halvec::sim
