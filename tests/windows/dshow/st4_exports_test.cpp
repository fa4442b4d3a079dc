// The ST4 guiding exports on a simulated camera with a guide port: connecting once, guiding
// through the camera's own requests, the state while a pulse runs, a camera another program
// holds, the answers with nothing connected, and the HID guide adapter when no camera has a port.

#include <gtest/gtest.h>

#include "dshow_base/dshow_platform.h"
#include "sim/boards/guide_adapter_board.h"
#include "sim/sim_registry.h"

extern "C" int STDAPICALLTYPE AscomST4Connect(int on);
extern "C" int STDAPICALLTYPE AscomST4PlusGuide(unsigned direction, unsigned milliseconds);
extern "C" int STDAPICALLTYPE AscomST4PlusGuideState();

using namespace halvec;

namespace {

// A model with a guide port (no model driver needed: guiding opens a bare transport).
constexpr std::uint16_t kSt4Camera = 0x1112;
// A model without one.
constexpr std::uint16_t kVorkelAColor = 0x12B7;
constexpr DWORD kTimeoutMs = 30000;

class St4Exports : public ::testing::Test {
protected:
    void TearDown() override
    {
        AscomST4Connect(0);
        sim::SimRegistry::detachAll();
    }
};

}  // namespace

TEST_F(St4Exports, NothingConnectedAnswersZero)
{
    sim::SimRegistry::attach(kVorkelAColor);
    EXPECT_EQ(AscomST4Connect(1), 0) << "no camera with a guide port, no adapter";
    EXPECT_EQ(AscomST4PlusGuide(0, 100), 0);
    EXPECT_EQ(AscomST4PlusGuideState(), 0);
    EXPECT_EQ(AscomST4Connect(0), 1) << "a disconnect always succeeds";
}

TEST_F(St4Exports, GuidesThroughTheCamerasPort)
{
    auto device = sim::SimRegistry::attach(kSt4Camera);
    ASSERT_EQ(AscomST4Connect(1), 1);
    EXPECT_EQ(AscomST4Connect(1), 1) << "already connected";
    EXPECT_TRUE(device->handleOpen());

    // West for 2 s (long enough to be seen running on a loaded machine).
    ASSERT_EQ(AscomST4PlusGuide(3, 2000), S_OK);
    const auto pulses = device->guidePulses();
    ASSERT_EQ(pulses.size(), 1u) << "connected once, one request per pulse";
    EXPECT_EQ(pulses[0].direction, 3);
    EXPECT_EQ(pulses[0].milliseconds, 2000u);
    EXPECT_EQ(AscomST4PlusGuideState(), 1);
    const DWORD start = GetTickCount();
    while (AscomST4PlusGuideState() != 0 && GetTickCount() - start < kTimeoutMs)
        Sleep(10);
    EXPECT_EQ(AscomST4PlusGuideState(), 0) << "the pulse ended";

    // Disconnected, the camera is free for others again.
    EXPECT_EQ(AscomST4Connect(0), 1);
    EXPECT_FALSE(device->handleOpen());
    EXPECT_EQ(AscomST4PlusGuide(3, 600), 0);
}

TEST_F(St4Exports, CameraHeldByAnotherProgramIsSkipped)
{
    auto device = sim::SimRegistry::attach(kSt4Camera);
    ASSERT_EQ(device->openHandle(), 0u);
    EXPECT_EQ(AscomST4Connect(1), 0);
    device->closeHandle();
    EXPECT_EQ(AscomST4Connect(1), 1);
}

// Without a camera that has a guide port, the HID guide adapter guides: one guide report per
// pulse (direction and milliseconds as given), its state report set while the pulse runs.
TEST_F(St4Exports, GuidesThroughTheHidAdapterWithoutACameraPort)
{
    sim::SimRegistry::attach(kVorkelAColor);
    auto adapter = sim::SimRegistry::attach(sim::guideAdapterProfile());
    ASSERT_EQ(AscomST4Connect(1), 1);
    EXPECT_TRUE(adapter->handleOpen());
    ASSERT_EQ(AscomST4PlusGuide(1, 1500), 1);
    const auto pulses = adapter->guidePulses();
    ASSERT_EQ(pulses.size(), 1u);
    EXPECT_EQ(pulses[0].direction, 1);
    EXPECT_EQ(pulses[0].milliseconds, 1500u);
    EXPECT_EQ(AscomST4PlusGuideState(), 1);
    const DWORD start = GetTickCount();
    while (AscomST4PlusGuideState() != 0 && GetTickCount() - start < kTimeoutMs)
        Sleep(10);
    EXPECT_EQ(AscomST4PlusGuideState(), 0) << "the pulse ended";
    EXPECT_EQ(adapter->protocolViolations(), 0u) << "only the adapter's reports reached it";
    EXPECT_EQ(AscomST4Connect(0), 1);
    EXPECT_FALSE(adapter->handleOpen());
}

// A camera with a guide port comes first; the adapter is not opened.
TEST_F(St4Exports, CameraPortBeforeTheAdapter)
{
    auto adapter = sim::SimRegistry::attach(sim::guideAdapterProfile());
    auto camera = sim::SimRegistry::attach(kSt4Camera);
    ASSERT_EQ(AscomST4Connect(1), 1);
    EXPECT_TRUE(camera->handleOpen());
    EXPECT_FALSE(adapter->handleOpen());
}
