// The option codes and the cooling slots on a simulated VorkelAC camera: the values that reach
// the device reach its registers, the format options switch the controller's pipeline, and the
// settings of that pipeline answer through the option codes.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../sim/sim_camera.h"
#include "os/thread.h"
#include "sim/boards/vorkel_a_boards.h"

namespace halvec::test {
namespace {

constexpr std::uint32_t FAN = 7, TEC = 8, CURVE = 10, TECTARGET = 15, AUTOEXP_POLICY = 16, DEMOSAIC = 18,
                        DEMOSAIC_VIDEO = 19, DEMOSAIC_STILL = 20, BITDEPTH = 6, ROTATE = 24, PIXEL_FORMAT = 26,
                        FFC = 27, AUTOEXP_THRESHOLD = 41, HEAT_MAX = 54, HEAT = 55, DEFECT_PIXEL = 64, TEC_VOLTAGE = 32,
                        TEC_VOLTAGE_MAX = 33, TEC_VOLTAGE_RANGE = 84, HIGH_FULLWELL = 85, USB_PACKETS = 71,
                        AE_STATE = 80, LINEAR = 9, COLORMATIX = 13, WBGAIN = 14, SHARPENING = 30, CG = 25,
                        LOW_NOISE = 56, BLACKLEVEL = 21;

// A VorkelAC (the simulator's first colour board) with its processing pipeline.
struct OptionSim : SimCamera {
    OptionSim()
    {
        if (cam != nullptr) {
            cam->pCfg->bRaw = false;
        }
    }
    HRESULT start() { return startFilter(); }
    int get(std::uint32_t code)
    {
        int v = -12345;
        EXPECT_GE(cam->get_Option(code, &v), 0) << "code " << code;
        return v;
    }
    std::uint16_t reg(std::uint16_t address) const { return device->reg(address); }
    const sim::RegisterMap& regs() const { return device->profile().regs; }
};

TEST(SimOptions, BitDepthAndPixelFormatSwitchTheReadout)
{
    OptionSim c;
    ASSERT_NE(c.cam, nullptr);
    ASSERT_EQ(c.get(PIXEL_FORMAT), 0);  // the 8-bit readout by default
    // The model's only wide format is RAW16 (format 4).
    EXPECT_EQ(c->put_Option(BITDEPTH, 1), S_OK);
    EXPECT_EQ(c.get(PIXEL_FORMAT), 4);
    EXPECT_EQ(c.get(BITDEPTH), 1);
    EXPECT_EQ(c->put_Option(BITDEPTH, 1), S_FALSE);
    EXPECT_EQ(c->put_PixelFormat(3), E_NOTIMPL);
    // While streaming the switch restarts the stream, and frames come in the new depth.
    ASSERT_GE(c.start(), 0);
    std::vector<std::uint8_t> buf(static_cast<std::size_t>((kSmallW * 3 + 3) / 4 * 4) * kSmallH);
    ASSERT_EQ(c.pullFilter(buf), S_OK);
    EXPECT_EQ(c->put_PixelFormat(0), S_OK);
    EXPECT_EQ(c.get(BITDEPTH), 0);
    int format = -1;
    EXPECT_EQ(c->get_PixelFormat(&format), S_OK);
    EXPECT_EQ(format, 0);
    EXPECT_TRUE(c->started);
    EXPECT_EQ(c.pullFilter(buf), S_OK);
    EXPECT_EQ(c->put_BitDepth(7), S_OK);
    EXPECT_EQ(c.get(PIXEL_FORMAT), 4);
    EXPECT_EQ(c.pullFilter(buf), S_OK);
    c->stop();
}

TEST(SimOptions, SettingsOfThePipelineAnswerThroughTheirCodes)
{
    OptionSim c;
    ASSERT_NE(c.cam, nullptr);
    // {code, value put, expected put, value read back}; kAccepted: S_OK, or S_FALSE from a
    // controller that keeps the value for the next start.
    constexpr HRESULT kAccepted = 0x7FFFFFFF;
    const struct {
        std::uint32_t code;
        int value;
        HRESULT expected;
        int readBack;
    } cases[] = {
        {DEMOSAIC, 2, S_OK, 2},
        {DEMOSAIC, 2, S_FALSE, 2},   // both methods already 2
        {DEMOSAIC, 0x103, S_OK, 3},  // only the low byte counts
        {DEMOSAIC, 5, E_INVALIDARG, 3},
        {DEMOSAIC_VIDEO, 1, S_OK, 1},
        {DEMOSAIC_VIDEO, 1, S_OK, 1},  // never S_FALSE
        {DEMOSAIC_STILL, 4, S_OK, 4},
        {AUTOEXP_POLICY, 3, S_OK, 3},
        {AUTOEXP_POLICY, 3, S_FALSE, 3},
        {AUTOEXP_POLICY, 4, E_INVALIDARG, 3},
        {AUTOEXP_THRESHOLD, 1, E_INVALIDARG, 5},
        {AUTOEXP_THRESHOLD, 15, S_OK, 15},
        {AUTOEXP_THRESHOLD, 16, E_INVALIDARG, 15},
        {DEFECT_PIXEL, 0, S_OK, 0},
        {DEFECT_PIXEL, 9, S_OK, 1},
        {ROTATE, 45, E_INVALIDARG, 0},
        {ROTATE, 180, S_OK, 180},
        {ROTATE, 180, S_OK, 180},
        {ROTATE, 0, S_OK, 0},
        {LINEAR, 0, kAccepted, 0},  // bit 2 of the pipeline mode byte
        {LINEAR, 5, kAccepted, 1},
        {COLORMATIX, 0, S_OK, 0},
        {COLORMATIX, 0, S_FALSE, 0},
        {WBGAIN, 0, S_OK, 0},
        {WBGAIN, 1, S_OK, 1},
        // Sharpening: strength 120, radius 3, threshold 9 in one word.
        {SHARPENING, 120 | (3 << 16) | (9 << 24), S_OK, 120 | (3 << 16) | (9 << 24)},
        {SHARPENING, 501, E_INVALIDARG, 120 | (3 << 16) | (9 << 24)},
        {CG, 1, kAccepted, 1},
        {CG, 1, S_FALSE, 1},
        {CG, 2, E_INVALIDARG, 1},
        {LOW_NOISE, 0, kAccepted, 0},
        {LOW_NOISE, 0, S_FALSE, 0},
    };
    for (const auto& k : cases) {
        const HRESULT hr = c->put_Option(k.code, k.value);
        if (k.expected == kAccepted) {
            EXPECT_GE(hr, 0) << k.code << " " << k.value;
        } else {
            EXPECT_EQ(hr, k.expected) << k.code << " " << k.value;
        }
        EXPECT_EQ(c.get(k.code), k.readBack) << k.code << " " << k.value;
    }
    int mode = 0;
    ASSERT_EQ(c->get_PipelineMode(&mode), S_OK);
    EXPECT_EQ(mode & 4, 4);  // LINEAR set only its bit
    ASSERT_EQ(c->put_Option(LINEAR, 0), S_OK);
    int cleared = 0;
    ASSERT_EQ(c->get_PipelineMode(&cleared), S_OK);
    EXPECT_EQ(cleared, mode & ~4);
    // The video and still methods read back separately; without still resolutions DEMOSAIC
    // answers the video method. No model of the table tone-maps.
    EXPECT_EQ(c.get(DEMOSAIC_VIDEO), 1);
    EXPECT_EQ(c.get(DEMOSAIC_STILL), 4);
    EXPECT_EQ(c.get(DEMOSAIC), 1);
    EXPECT_EQ(c->put_Option(CURVE, 0), S_FALSE);
    EXPECT_EQ(c->put_Option(CURVE, 1), E_NOTIMPL);
    int v = 0;
    EXPECT_EQ(c->get_Option(CURVE, &v), E_NOTIMPL);
    // No flat field is held: the state word is 0, and switching it on is refused.
    EXPECT_EQ(c.get(FFC), 0);
    EXPECT_EQ(c->put_Ffc(1), E_UNEXPECTED);
    EXPECT_EQ(c.get(AE_STATE) >= -1, true);
}

TEST(SimOptions, BlackLevelTakesTheFormatsScaleAndReachesTheDevice)
{
    OptionSim c;
    ASSERT_NE(c.cam, nullptr);
    // The 8-bit format of a 16-bit model: 5 is 5 x 256 on the device's scale.
    ASSERT_EQ(c.get(PIXEL_FORMAT), 0);
    EXPECT_GE(c->put_Option(BLACKLEVEL, 5), 0);
    EXPECT_EQ(c.get(BLACKLEVEL), 5);
    EXPECT_EQ(c->put_Option(BLACKLEVEL, 5), S_FALSE);
    EXPECT_EQ(c->put_Option(BLACKLEVEL, 32), E_INVALIDARG);  // the 8-bit maximum is 31
    EXPECT_EQ(c.get(0x80000015), 5 * 256);                   // the unscaled form
}

TEST(SimOptions, AFlatFieldIsCapturedWhileStreamingAndSurvivesItsFile)
{
    OptionSim c;
    ASSERT_NE(c.cam, nullptr);
    EXPECT_EQ(c->FfcOnce(), E_UNEXPECTED);  // only while streaming
    EXPECT_EQ(c->DfcOnce(), E_UNEXPECTED);
    EXPECT_EQ(c->FfcExport(nullptr), E_POINTER);
    EXPECT_EQ(c->DfcImport(nullptr), E_POINTER);
    // Two frames averaged (0xff0000nn), captured from the stream.
    ASSERT_EQ(c->put_Ffc(static_cast<int>(0xFF000002u)), S_OK);
    ASSERT_GE(c.start(), 0);
    ASSERT_EQ(c->FfcOnce(), S_OK);
    std::vector<std::uint8_t> buf(static_cast<std::size_t>((kSmallW * 3 + 3) / 4 * 4) * kSmallH);
    int state = 0;
    ASSERT_TRUE(waitFor([&] {
        (void)c.pullFilter(buf);
        return c->get_Ffc(&state) == S_OK && (state & 0xFF) != 0;
    }));
    EXPECT_EQ(state & 0xFF, 2);  // held, not yet applied
    EXPECT_EQ(c->put_Ffc(1), S_OK);
    EXPECT_EQ(c.get(FFC) & 0xFF, 1);  // held and on
    // One file per process: suites may run side by side.
    const std::string file = testing::TempDir() + "halvec_options_flat_" + std::to_string(os::currentThreadId()) +
                             ".ffc";
    const std::u16string path(file.begin(), file.end());
    EXPECT_EQ(c->FfcExport(path.c_str()), S_OK);
    EXPECT_EQ(c->put_Ffc(-1), S_OK);  // dropped
    EXPECT_EQ(c.get(FFC), 0);
    EXPECT_EQ(c->put_Ffc(-1), S_FALSE);  // nothing left to drop
    EXPECT_EQ(c->FfcImport(path.c_str()), S_OK);
    EXPECT_NE(c.get(FFC) & 0xFF, 0);
    c->stop();
    std::remove(file.c_str());
}

TEST(SimOptions, HeaterAndHighFullWellReachTheDeviceRegisters)
{
    OptionSim c;
    ASSERT_NE(c.cam, nullptr);
    ASSERT_TRUE(c->pCam->IsOpen());
    const int heatMax = c.get(HEAT_MAX);
    ASSERT_GT(heatMax, 0);
    EXPECT_EQ(c->put_Option(HEAT, heatMax + 1), E_INVALIDARG);
    EXPECT_EQ(c->put_Option(HEAT, 2), S_OK);
    EXPECT_EQ(c.get(HEAT), 2);
    EXPECT_NE(c.reg(c.regs().heater), 0);  // the heater is on
    EXPECT_EQ(c->put_Option(HEAT, 0), S_OK);
    EXPECT_EQ(c.reg(c.regs().heater), 0);

    // High full well: off by default on this model, and sent to the open camera.
    const int before = c.get(HIGH_FULLWELL);
    EXPECT_EQ(c->put_Option(HIGH_FULLWELL, before), S_FALSE);
    EXPECT_EQ(c->put_Option(HIGH_FULLWELL, !before), S_OK);
    EXPECT_EQ(c.get(HIGH_FULLWELL), before == 0 ? 1 : 0);

    // The cooler's voltage: the range word has equal halves; a limit outside it is refused.
    const std::uint32_t range = static_cast<std::uint32_t>(c.get(TEC_VOLTAGE_RANGE));
    EXPECT_EQ(range & 0xFFFF, range >> 16);
    const int limit = c.get(TEC_VOLTAGE_MAX);
    EXPECT_EQ(c->put_Option(TEC_VOLTAGE_MAX, static_cast<int>((range >> 16) + 1)), E_INVALIDARG);
    EXPECT_EQ(c.get(TEC_VOLTAGE_MAX), limit);
    int v = 0;
    EXPECT_EQ(c->put_Option(TEC_VOLTAGE, 1), E_NOTIMPL);
    (void)c->get_Option(TEC_VOLTAGE, &v);  // the transport's answer, whatever it is
    EXPECT_GE(c.get(USB_PACKETS), 0);
}

TEST(SimCooling, FanAndCoolerSwitchTogetherOnTheDevice)
{
    OptionSim c;
    ASSERT_NE(c.cam, nullptr);
    const int maxFan = c->get_FanMaxSpeed();
    ASSERT_EQ(maxFan, 1);  // VorkelAC
    // Off first, so that switching the cooler on has to start the fan.
    ASSERT_GE(c->put_Fan(0), 0);
    ASSERT_FALSE(c.device->coolerOn());
    EXPECT_EQ(c->put_TEC(1), S_OK);
    EXPECT_TRUE(c.device->coolerOn());
    std::uint16_t fan = 0;
    EXPECT_EQ(c->get_Fan(&fan), S_OK);
    EXPECT_EQ(fan, maxFan);
    int on = 0;
    EXPECT_EQ(c->get_TEC(&on), S_OK);
    EXPECT_EQ(on, 1);
    // Out of range, also where 16 bits would make it 0: refused, the cooler stays on.
    EXPECT_EQ(c->put_Fan(maxFan + 1), E_INVALIDARG);
    EXPECT_EQ(c->put_Option(FAN, 65536), E_INVALIDARG);
    EXPECT_EQ(c->put_Fan(-1), E_INVALIDARG);
    EXPECT_TRUE(c.device->coolerOn());
    // Fan 0 switches the cooler off.
    EXPECT_EQ(c->put_Option(FAN, 0), S_OK);
    EXPECT_FALSE(c.device->coolerOn());
    EXPECT_EQ(c.get(TEC), 0);
    EXPECT_EQ(c.get(FAN), 0);

    // The target: -30.0 to +40.0 degrees, in the device's register as tenths.
    EXPECT_EQ(c->put_TECTarget(-301), E_INVALIDARG);
    EXPECT_EQ(c->put_TECTarget(401), E_INVALIDARG);
    EXPECT_EQ(c->put_TECTarget(400), S_OK);
    EXPECT_EQ(c->put_Temperature(-300), S_OK);
    int target = 0;
    EXPECT_EQ(c->get_TECTarget(&target), S_OK);
    EXPECT_EQ(target, -300);
    EXPECT_EQ(static_cast<std::int16_t>(c.reg(c.regs().tecTarget)), -300);
    EXPECT_EQ(c.get(TECTARGET), -300);

    // The reading is the device's temperature in tenths of a degree.
    std::int16_t t = 0;
    ASSERT_EQ(c->get_Temperature(&t), S_OK);
    EXPECT_NEAR(t / 10.0, c.device->temperatureC(), 0.5);
}

TEST(SimCooling, WhileStreamingARepeatedSwitchSendsNothing)
{
    OptionSim c;
    ASSERT_NE(c.cam, nullptr);
    ASSERT_EQ(c->put_TEC(0), S_OK);
    ASSERT_GE(c.start(), 0);
    EXPECT_FALSE(c.device->coolerOn());
    EXPECT_EQ(c->put_TEC(1), S_OK);
    EXPECT_TRUE(c.device->coolerOn());
    const auto requests = c.device->requestLog().size();
    EXPECT_EQ(c->put_TEC(1), S_FALSE);
    EXPECT_EQ(c->put_Option(TEC, 5), S_FALSE);  // any nonzero value is "on"
    std::uint16_t fan = 0;
    ASSERT_EQ(c->get_Fan(&fan), S_OK);
    EXPECT_EQ(c->put_Fan(fan), S_FALSE);
    int target = 0;
    ASSERT_EQ(c->get_TECTarget(&target), S_OK);
    EXPECT_EQ(c->put_TECTarget(target), S_FALSE);
    // The grab goes on meanwhile: count only what the cooling calls could have sent.
    const auto log = c.device->requestLog();
    for (std::size_t i = requests; i < log.size(); ++i) {
        for (const auto& w : sim::decodeRegisterWrites({log[i]})) {
            EXPECT_NE(w.address, c.regs().tecOn);
            EXPECT_NE(w.address, c.regs().tecTarget);
        }
    }
    c->stop();
    // Stopped, the same value goes to the camera again.
    EXPECT_EQ(c->put_TEC(1), S_OK);
}

}  // namespace
}  // namespace halvec::test
