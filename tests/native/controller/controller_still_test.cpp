// The controller's still path on scripted raw reads: what the result record says for a stop, an
// error, a read after an empty one, and a processing step that cannot run.

#include <gtest/gtest.h>

#include <vector>

#include "camera_face/ferrux_types.h"
#include "os/event.h"
#include "controller/pl_base.h"
#include "pipeline/pl_codes.h"
#include "runtime/implcfg.h"
#include "scripted_controller.h"

namespace halvec {
namespace {

constexpr std::uint32_t kW = 64;
constexpr std::uint32_t kH = 48;
constexpr std::uint8_t kLevel = 100;  // every raw sample of a read frame (the script's fill)

ModelEntryInfo colorRaw8() { return test::scriptedModel(MF_SENSOR0 | MF_RAW8, kW, kH); }

using test::ScriptedController;

struct Rig {
    Rig() : store(Implcfg::inMemory(u"StillCam")), pl(&model, store.get(), BAYER_RGGB) { pl.PlbLoadCfg(0); }
    StillResult grab(void* processed, void* raw, std::uint32_t bits)
    {
        StillResult out{};
        pl.PlbGrabStillFrame(&out, processed, raw, bits, &stop, kW, kH, kW, kH, 0);
        return out;
    }
    ModelEntryInfo model = colorRaw8();
    std::unique_ptr<Implcfg> store;
    ScriptedController pl;
    os::Event stop{true, false};
};

TEST(ControllerStill, StopAndErrorsEndTheRead)
{
    {
        Rig rig;
        rig.stop.set();
        rig.pl.script = {0};
        const StillResult r = rig.grab(nullptr, nullptr, 24);
        EXPECT_EQ(r.result, 0);  // stopped, nothing read
        EXPECT_EQ(r.info.width, 0u);
    }
    {
        Rig rig;
        rig.pl.script = {-5, 1};
        EXPECT_EQ(rig.grab(nullptr, nullptr, 24).result, -5);
        EXPECT_EQ(rig.pl.reads, 1);
    }
}

// An empty read without a stop is read again; the frame is copied raw and processed.
TEST(ControllerStill, ReadAgainThenCopiedAndProcessed)
{
    Rig rig;
    rig.pl.script = {0, 0, 1};
    std::vector<std::uint8_t> raw(kW * kH, 0);
    const std::uint32_t row = (kW * 3 + 3) / 4 * 4;
    std::vector<std::uint8_t> rgb(std::size_t(row) * kH, 0);
    const StillResult r = rig.grab(rgb.data(), raw.data(), 24);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(rig.pl.reads, 3);
    EXPECT_EQ(r.format, PF_RAW8);
    EXPECT_NE(r.info.flag & 0x8000u, 0u);
    for (std::uint8_t v : raw)
        ASSERT_EQ(v, kLevel);
    // A flat mosaic under neutral settings stays flat in every channel.
    const std::uint8_t centre = rgb[std::size_t(kH / 2) * row + (kW / 2) * 3];
    EXPECT_GT(centre, 0);
    for (std::uint32_t y = 0; y < kH; ++y)
        for (std::uint32_t x = 0; x < kW * 3; ++x)
            ASSERT_EQ(rgb[std::size_t(y) * row + x], centre) << x / 3 << "," << y;
}

// A still whose format has no pipeline of its depth is read but not processed: a failure, not
// a delivered frame.
TEST(ControllerStill, ProcessingThatCannotRunIsAFailure)
{
    Rig rig;
    rig.pl.script = {1};
    rig.pl.pixelFormat = PF_RAW12;  // the 8-bit pipeline stays
    std::vector<std::uint8_t> rgb(std::size_t((kW * 3 + 3) / 4 * 4) * kH, 0);
    const StillResult r = rig.grab(rgb.data(), nullptr, 24);
    EXPECT_LT(r.result, 0);
    EXPECT_EQ(r.info.width, 0u);
}

}  // namespace
}  // namespace halvec
