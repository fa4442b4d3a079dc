// The option codes on the instance's test camera: unknown codes, capability gates, ranges, the
// S_FALSE of an unchanged value, stopped-only codes and restarts while streaming, the families,
// the filter wheel, and the sensor temperature's cache.

#include <gtest/gtest.h>

#include "camera/option_table.h"
#include "option_camera.h"
#include "os/tick.h"

namespace halvec::test {
namespace {

constexpr std::uint32_t NOFRAME_TIMEOUT = 1, THREAD_PRIORITY = 2, RAW = 4, HISTOGRAM = 5, BITDEPTH = 6, FAN = 7,
                        TEC = 8, TRIGGER = 11, RGB = 12, COLORMATIX = 13, TECTARGET = 15, FRAMERATE = 17, DEMOSAIC = 18,
                        BLACKLEVEL = 21, MULTITHREAD = 22, BINNING = 23, ROTATE = 24, CG = 25, PIXEL_FORMAT = 26,
                        DDR_DEPTH = 28, FACTORY = 31, TEC_VOLTAGE = 32, TEC_VOLTAGE_MAX = 33, DEVICE_RESET = 34,
                        UPSIDE_DOWN = 35, FOCUSPOS = 36, AF_READBACK = 39, BYTEORDER = 42, NOPACKET_TIMEOUT = 43,
                        PRECISE_FRAMERATE_MAX = 44, RELOAD = 47, CALLBACK_THREAD = 48, FRONTEND_DEQUE_LENGTH = 49,
                        SEQUENCER_NUMBER = 52, DENOISE = 53, HEAT_MAX = 54, HEAT = 55, GLOBAL_RESET_MODE = 58,
                        OPEN_RESULT = 59, FLUSH = 61, UNDELIVERED_FRAMES = 62, DUMP_CFG = 63, DEFECT_PIXEL = 64,
                        BACKEND_DEQUE_LENGTH = 65, LIGHTSOURCE = 67, HEARTBEAT = 68, FRONTEND_DEQUE_USED = 69,
                        USB_PACKETS = 71, SLOT = 72, POSITION = 73, AE_STATE = 80, AUTOEXPO_TRIGGER = 81,
                        TEC_VOLTAGE_RANGE = 84, HIGH_FULLWELL = 85;
constexpr std::uint32_t SEQ_TIME = 0x1000000, SEQ_GAIN = 0x2000000, EVENT_HARDWARE = 0x4000000,
                        BLACKLEVEL_ALT = 0x80000015;

// A model with every capability the instance tests itself.
constexpr std::uint64_t kRich = MF_ROI | MF_TRIGGER_SOFTWARE | MF_FAN | MF_TEC | MF_TEC_ONOFF | MF_HEAT | MF_EVENT |
                                MF_CG | MF_BLACKLEVEL | MF_RAW8 | MF_RAW12 | MF_GETTEMPERATURE | MF_HIGH_FULLWELL |
                                MF_LOW_NOISE;
// A colour model with only the 8-bit format and nothing optional.
constexpr std::uint64_t kBare = MF_SENSOR0 | MF_RAW8;

ModelEntryInfo richModel()
{
    ModelEntryInfo m = makeModel(kRich);
    m.maxFanSpeed = 2;
    m.heatMax = 4;
    return m;
}

TEST(OptionCodes, UnrecognisedCodesAreInvalidBothWays)
{
    const ModelEntryInfo model = richModel();
    OptionHolder cam(&model);
    // Codes without an option, past the table, and high bytes that are no family.
    for (std::uint32_t code : {0u, 3u, 60u, 86u, 0x1002u, 0x08000000u, 0x03000001u, 0x80000016u}) {
        int v = 0;
        EXPECT_EQ(cam->put_Option(code, 1), E_INVALIDARG) << code;
        EXPECT_EQ(cam->get_Option(code, &v), E_INVALIDARG) << code;
    }
    // Codes that exist but have no getter.
    for (std::uint32_t code : {FLUSH, BACKEND_DEQUE_LENGTH}) {
        int v = 0;
        EXPECT_EQ(cam->get_Option(code, &v), E_INVALIDARG) << code;
    }
    EXPECT_EQ(cam->get_Option(NOFRAME_TIMEOUT, nullptr), E_POINTER);
}

TEST(OptionCodes, AnAbsentCapabilityAnswersNotImplementedInBothDirections)
{
    const ModelEntryInfo bare = makeModel(kBare);
    OptionHolder cam(&bare);
    // {code, a value the option would otherwise accept}
    const struct {
        std::uint32_t code;
        int value;
    } cases[] = {
        {BITDEPTH, 1},   // no wide format
        {DDR_DEPTH, 1},  // none of the sensor-2, ROI, mono bits
        {CG, 1},
        {TECTARGET, 0},
        {TEC_VOLTAGE_MAX, 61},
        {HEAT, 1},
        {LIGHTSOURCE, 1},
        {HEARTBEAT, 0},
        {FOCUSPOS, 1},
        {BLACKLEVEL_ALT, 5},
        {USB_PACKETS, 0},  // not a USB transport
        {SLOT, 1},
        {POSITION, 1},  // a camera is no filter wheel
        {EVENT_HARDWARE | 0x4000, 1},
        {HIGH_FULLWELL, 1},
        {GLOBAL_RESET_MODE, 0},
    };
    for (const auto& c : cases) {
        int v = 0;
        EXPECT_EQ(cam->put_Option(c.code, c.value), E_NOTIMPL) << c.code;
        EXPECT_EQ(cam->get_Option(c.code, &v), E_NOTIMPL) << c.code;
    }
    // Options whose put reaches a slot that tests the capability itself, and the getters that
    // never answer.
    int v = 0;
    EXPECT_EQ(cam->put_Option(FAN, 1), E_NOTIMPL);
    EXPECT_EQ(cam->get_Option(FAN, &v), E_NOTIMPL);
    EXPECT_EQ(cam->put_Option(TEC, 1), E_NOTIMPL);
    EXPECT_EQ(cam->get_Option(FACTORY, &v), E_NOTIMPL);
    EXPECT_EQ(cam->get_Option(DEVICE_RESET, &v), E_NOTIMPL);
    // The gate comes before the pointer test.
    EXPECT_EQ(cam->get_Option(CG, nullptr), E_NOTIMPL);
}

TEST(OptionCodes, ReadOnlyCodesRefuseAPut)
{
    const ModelEntryInfo model = richModel();
    OptionHolder cam(&model);
    for (std::uint32_t code : {TEC_VOLTAGE, AF_READBACK, PRECISE_FRAMERATE_MAX, FRONTEND_DEQUE_USED, AE_STATE}) {
        // AF_READBACK and PRECISE_FRAMERATE_MAX also lack their capability here: both ways E_NOTIMPL.
        EXPECT_EQ(cam->put_Option(code, 0), E_NOTIMPL) << code;
    }
    for (std::uint32_t code : {HEAT_MAX, OPEN_RESULT, UNDELIVERED_FRAMES, TEC_VOLTAGE_RANGE}) {
        EXPECT_EQ(cam->put_Option(code, 0), E_INVALIDARG) << code;
    }
    EXPECT_EQ(cam.get(HEAT_MAX), 4);
    EXPECT_EQ(cam.get(OPEN_RESULT), S_OK);  // the transport opened
    EXPECT_EQ(cam.get(UNDELIVERED_FRAMES), 0);
}

TEST(OptionCodes, RangesAndTheirBoundaries)
{
    const ModelEntryInfo model = richModel();
    OptionHolder cam(&model);
    const struct {
        std::uint32_t code;
        int value;
        HRESULT expected;
    } cases[] = {
        // 0 off, 1 automatic, else at least 500 ms.
        {NOFRAME_TIMEOUT, -1, E_INVALIDARG},
        {NOFRAME_TIMEOUT, 2, E_INVALIDARG},
        {NOFRAME_TIMEOUT, 499, E_INVALIDARG},
        {NOFRAME_TIMEOUT, 500, S_OK},
        {NOFRAME_TIMEOUT, 1, S_OK},
        {NOFRAME_TIMEOUT, 0, S_OK},
        {NOPACKET_TIMEOUT, 0, E_INVALIDARG},
        {NOPACKET_TIMEOUT, 499, E_INVALIDARG},
        {NOPACKET_TIMEOUT, 500, S_OK},
        {THREAD_PRIORITY, -1, E_INVALIDARG},
        {THREAD_PRIORITY, 4, E_INVALIDARG},
        {THREAD_PRIORITY, 3, S_OK},
        {FRAMERATE, 64, E_INVALIDARG},
        {FRAMERATE, 63, S_OK},
        {FRONTEND_DEQUE_LENGTH, 1, E_INVALIDARG},
        {FRONTEND_DEQUE_LENGTH, 1025, E_INVALIDARG},
        {FRONTEND_DEQUE_LENGTH, 1024, S_OK},
        {BACKEND_DEQUE_LENGTH, 1, E_INVALIDARG},
        {BACKEND_DEQUE_LENGTH, 2, S_OK},
        {DDR_DEPTH, -2, E_INVALIDARG},
        {DDR_DEPTH, 2, E_INVALIDARG},
        {HEARTBEAT, 50, E_INVALIDARG},
        {HEARTBEAT, 99, E_INVALIDARG},
        {HEARTBEAT, 10001, E_INVALIDARG},
        {HEARTBEAT, 0, S_OK},
        {HEARTBEAT, 100, S_OK},
        {HEARTBEAT, 10000, S_OK},
        {CG, 2, E_INVALIDARG},  // two levels without MF_CG3
        {CG, -1, E_INVALIDARG},
        {HEAT, 5, E_INVALIDARG},  // above heatMax 4
        {HEAT, -1, E_INVALIDARG},
        {RGB, 6, E_INVALIDARG},
        {RGB, 3, E_NOTIMPL},  // grey output is for mono models
        {DUMP_CFG, 2, E_INVALIDARG},
        {FACTORY, 0, E_INVALIDARG},
        {TRIGGER, 4, E_INVALIDARG},
        {TRIGGER, 3, E_NOTIMPL},  // no I/O lines
        {TRIGGER, 2, E_NOTIMPL},  // no external trigger
        // Range tests that come before the gate: the transport has neither feature.
        {SEQUENCER_NUMBER, 0, E_INVALIDARG},
        {SEQUENCER_NUMBER, 256, E_INVALIDARG},
        {SEQUENCER_NUMBER, 5, E_NOTIMPL},
        {DENOISE, 101, E_INVALIDARG},
        {DENOISE, -1, E_INVALIDARG},  // not its low byte 255
        {DENOISE, 50, E_NOTIMPL},
        {EVENT_HARDWARE | 0x4005, 1, E_INVALIDARG},
        {EVENT_HARDWARE | 0x3FFF, 1, E_INVALIDARG},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cam->put_Option(c.code, c.value), c.expected) << "code " << c.code << " value " << c.value;
    }
    EXPECT_EQ(cam->heartbeat, 10000);
}

TEST(OptionCodes, AnUnchangedValueAnswersSFalseAndGetReturnsWhatPutSet)
{
    const ModelEntryInfo model = richModel();
    OptionHolder cam(&model);
    // {code, a value other than the default}
    const struct {
        std::uint32_t code;
        int value;
    } cases[] = {
        {NOFRAME_TIMEOUT, 750},
        {THREAD_PRIORITY, 3},
        {CALLBACK_THREAD, 1},
        {FRONTEND_DEQUE_LENGTH, 7},
        {NOPACKET_TIMEOUT, 800},
        {MULTITHREAD, 0},
        {UPSIDE_DOWN, 1},
        {AUTOEXPO_TRIGGER, 1},
        {DUMP_CFG, 0},
        {RAW, 1},
        {RGB, 2},
        {COLORMATIX, 0},
        {BYTEORDER, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cam->put_Option(c.code, c.value), S_OK) << c.code;
        EXPECT_EQ(cam.get(c.code), c.value) << c.code;
        EXPECT_EQ(cam->put_Option(c.code, c.value), S_FALSE) << c.code;
    }
    // Booleans are reported as 0/1.
    EXPECT_EQ(cam->put_Option(AUTOEXPO_TRIGGER, 0), S_OK);
    EXPECT_EQ(cam->put_Option(AUTOEXPO_TRIGGER, 7), S_OK);
    EXPECT_EQ(cam.get(AUTOEXPO_TRIGGER), 1);
    // These never answer S_FALSE.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(cam->put_Option(HISTOGRAM, 1), S_OK);
        EXPECT_EQ(cam->put_Option(FRAMERATE, 5), S_OK);
    }
    EXPECT_EQ(cam.get(FRAMERATE), 5);
    EXPECT_EQ(cam.get(HISTOGRAM), 1);
    // DDR_DEPTH while stopped is only stored: S_FALSE even for a new value.
    EXPECT_EQ(cam->put_Option(DDR_DEPTH, 1), S_FALSE);
    EXPECT_EQ(cam.get(DDR_DEPTH), 1);
    // DUMP_CFG: dump-at-stop is on by default.
    EXPECT_EQ(cam->put_Option(DUMP_CFG, 1), S_OK);
    EXPECT_EQ(cam->put_Option(DUMP_CFG, 1), S_FALSE);
}

TEST(OptionCodes, StoppedOnlyCodesAreRefusedWhileStreamingAndKeepTheirValue)
{
    const ModelEntryInfo model = richModel();
    OptionHolder cam(&model);
    ASSERT_GE(cam.start(), 0);
    const std::uint32_t codes[] = {RAW,           RGB, MULTITHREAD, UPSIDE_DOWN, CALLBACK_THREAD, FRONTEND_DEQUE_LENGTH,
                                   EVENT_HARDWARE};
    for (std::uint32_t code : codes) {
        const int before = cam.get(code);
        // A value other than the one in force that would be accepted while stopped.
        const int other = code == RGB ? 2 : code == FRONTEND_DEQUE_LENGTH ? 9 : before == 0 ? 1 : 0;
        EXPECT_EQ(cam->put_Option(code, other), E_UNEXPECTED) << code;
        EXPECT_EQ(cam.get(code), before) << code;
    }
    std::uint32_t backend = cam->backendCount;
    EXPECT_EQ(cam->put_Option(BACKEND_DEQUE_LENGTH, static_cast<int>(backend + 1)), E_UNEXPECTED);
    EXPECT_EQ(cam->backendCount, backend);
    cam->stop();
    EXPECT_EQ(cam->put_Option(RAW, 1), S_OK);
}

TEST(OptionCodes, BinningChecksItsModeAndRestartsAStreamingCamera)
{
    const ModelEntryInfo model = richModel();
    OptionHolder cam(&model);
    // {value, expected}: factor in the low nibble, mode above it.
    const struct {
        int value;
        HRESULT expected;
    } cases[] = {
        {0x42, E_NOTIMPL},     // colour-preserving binning needs raw output
        {0x49, E_INVALIDARG},  // factor 9
        {0x20, E_INVALIDARG},  // factor 0
        {0x33, E_INVALIDARG},  // mode 0x30
        {0x11, S_FALSE},       // factor 1 is no binning, whatever the mode: unchanged
        {0x01, S_FALSE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cam->put_Option(BINNING, c.value), c.expected) << std::hex << c.value;
    }
    EXPECT_EQ(cam.get(BINNING), 1);

    ASSERT_GE(cam.start(), 0);
    const std::uint32_t before = cam.currentGrabThread();
    const int resets = cam->fieldResets;
    EXPECT_EQ(cam->put_Option(BINNING, 0x82), S_OK);
    EXPECT_EQ(cam.get(BINNING), 0x82);
    EXPECT_EQ(cam->fieldResets, resets + 2);  // flat and dark field dropped
    EXPECT_TRUE(cam->started);
    // Frames come again, from a new grab thread.
    EXPECT_TRUE(cam.restartedSince(before));
    cam->stop();

    // Raw output on: colour-preserving binning is allowed, and raw output cannot be switched
    // off under it.
    EXPECT_EQ(cam->put_Option(RAW, 1), S_OK);
    EXPECT_EQ(cam->put_Option(BINNING, 0x42), S_OK);
    EXPECT_EQ(cam->put_Option(RAW, 0), E_UNEXPECTED);
    EXPECT_EQ(cam.get(RAW), 1);
}

TEST(OptionCodes, ARestartFromTheInstancesOwnThreadIsRefusedAndChangesNothing)
{
    const ModelEntryInfo model = richModel();
    OptionHolder cam(&model);
    std::mutex lock;
    std::vector<HRESULT> results;
    std::atomic<bool> armed{true};
    cam->onFrame = [&] {
        cam.grabThread = os::currentThreadId();
        if (armed.exchange(false)) {
            const HRESULT trigger = cam->put_Option(TRIGGER, 1);
            const HRESULT binning = cam->put_Option(BINNING, 0x82);
            std::lock_guard g(lock);
            results = {trigger, binning};
        }
    };
    ASSERT_GE(cam.start(), 0);
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard g(lock);
        return !results.empty();
    }));
    EXPECT_EQ(results[0], RPC_E_WRONG_THREAD);
    EXPECT_EQ(results[1], RPC_E_WRONG_THREAD);
    EXPECT_EQ(cam.get(TRIGGER), 0);
    EXPECT_EQ(cam.get(BINNING), 1);
    // From a host thread the same change goes through.
    EXPECT_EQ(cam->put_Option(TRIGGER, 1), S_OK);
    EXPECT_EQ(cam.get(TRIGGER), 1);
    EXPECT_EQ(cam->put_Option(TRIGGER, 1), S_FALSE);
    cam->stop();
}

TEST(OptionCodes, TriggerModesFollowTheModelsTriggerBits)
{
    // A model without trigger bits serves software trigger itself, never external.
    const ModelEntryInfo own = makeModel(MF_ROI);
    OptionHolder a(&own);
    EXPECT_EQ(a->put_Option(TRIGGER, 2), E_NOTIMPL);
    EXPECT_EQ(a->put_Option(TRIGGER, 1), S_OK);
    EXPECT_EQ(a.get(TRIGGER), 1);
    EXPECT_EQ(a->put_Option(TRIGGER, 0), S_OK);

    // External trigger only: software trigger is refused; 3 needs I/O lines and the sequencer.
    ModelEntryInfo ext = makeModel(MF_ROI | MF_TRIGGER_EXTERNAL);
    ext.ioCtrlCount = 2;
    OptionHolder b(&ext);
    EXPECT_EQ(b->put_Option(TRIGGER, 1), E_NOTIMPL);
    EXPECT_EQ(b->put_Option(TRIGGER, 3), E_NOTIMPL);
    b->sequencer = true;
    EXPECT_EQ(b->put_Option(TRIGGER, 2), S_OK);
    EXPECT_EQ(b.get(TRIGGER), 2);
    // 3 is external with the sequencer: not the mode in force although both are external.
    EXPECT_EQ(b->put_Option(TRIGGER, 3), S_OK);
    EXPECT_EQ(b.get(TRIGGER), 3);
    EXPECT_EQ(b->pCam->triggerMode, 2);
    EXPECT_EQ(b->put_Option(TRIGGER, 3), S_FALSE);
}

TEST(OptionCodes, TriggerOnlyCodesAndTheGettersThatEndAtTheirGate)
{
    const ModelEntryInfo model = richModel();
    OptionHolder cam(&model);
    cam->reload = true;
    // RELOAD and GLOBAL_RESET_MODE act in trigger mode only.
    EXPECT_EQ(cam->put_Option(RELOAD, 0), E_UNEXPECTED);
    EXPECT_EQ(cam->put_Option(GLOBAL_RESET_MODE, 1), E_UNEXPECTED);
    ASSERT_EQ(cam->put_Option(TRIGGER, 1), S_OK);
    EXPECT_EQ(cam->put_Option(RELOAD, 0), S_OK);
    EXPECT_EQ(cam->reloads, 1);
    // RELOAD's get answers S_OK and writes nothing; GLOBAL_RESET_MODE's takes a null pointer.
    int v = 77;
    EXPECT_EQ(cam->get_Option(RELOAD, &v), S_OK);
    EXPECT_EQ(v, 77);
    EXPECT_EQ(cam->get_Option(RELOAD, nullptr), S_OK);
    EXPECT_EQ(cam->get_Option(GLOBAL_RESET_MODE, nullptr), S_OK);
    EXPECT_EQ(cam->get_Option(GLOBAL_RESET_MODE, &v), S_OK);
    EXPECT_EQ(v, 2);
}

TEST(OptionCodes, SequencerStepsAndDeviceEventTypes)
{
    const ModelEntryInfo model = richModel();
    OptionHolder cam(&model);
    // The gate comes after the step and value checks.
    EXPECT_EQ(cam->put_Option(SEQ_TIME | 256, 1000), E_INVALIDARG);
    EXPECT_EQ(cam->put_Option(SEQ_TIME | 1, 99), E_INVALIDARG);   // below the exposure range
    EXPECT_EQ(cam->put_Option(SEQ_GAIN | 1, 501), E_INVALIDARG);  // above gainMax
    EXPECT_EQ(cam->put_Option(SEQ_TIME | 1, 1000), E_NOTIMPL);
    cam->sequencer = true;
    ASSERT_EQ(cam->put_Option(SEQUENCER_NUMBER, 3), S_OK);  // steps 1 and 2 besides the plain one
    EXPECT_EQ(cam.get(SEQUENCER_NUMBER), 3);
    EXPECT_EQ(cam->put_Option(SEQ_TIME | 2, 25000), S_OK);
    EXPECT_EQ(cam.get(SEQ_TIME | 2), 25000);
    EXPECT_EQ(cam->put_Option(SEQ_TIME | 3, 25000), E_INVALIDARG);  // past the list
    ASSERT_EQ(cam->sequencerTimes.size(), 1u);
    EXPECT_EQ(cam->sequencerTimes[0], std::make_pair(2u, 25000u));
    int v = 0;
    EXPECT_EQ(cam->get_Option(SEQ_TIME | 3, &v), E_INVALIDARG);
    EXPECT_EQ(cam->get_Option(SEQ_TIME | 256, &v), E_INVALIDARG);

    // Device events: the thread flag (type 0) is the instance's, the types go to the camera.
    EXPECT_EQ(cam->put_Option(EVENT_HARDWARE, 1), S_OK);
    EXPECT_EQ(cam.get(EVENT_HARDWARE), 1);
    EXPECT_EQ(cam->put_Option(EVENT_HARDWARE | 0x4001, 5), S_OK);
    ASSERT_EQ(cam->hwEvents.size(), 1u);
    EXPECT_EQ(cam->hwEvents[0], std::make_pair(std::uint16_t{0x4001}, std::uint8_t{1}));
}

TEST(OptionCodes, BlackLevelIsScaledToTheModelsDepthInAnEightBitFormat)
{
    // A 12-bit model in its 8-bit format: the level is kept on the 12-bit scale (x16).
    const ModelEntryInfo model = richModel();
    OptionHolder cam(&model);
    ASSERT_EQ(cam->PlBase::pixelFormat, 0);
    // The controller answers S_FALSE while the level is not sent to the camera.
    EXPECT_GE(cam->put_Option(BLACKLEVEL, 10), 0);
    EXPECT_EQ(cam->PlBase::blackLevel, 160);
    EXPECT_EQ(cam.get(BLACKLEVEL), 10);
    EXPECT_EQ(cam->put_Option(BLACKLEVEL, 10), S_FALSE);
    // The alternative code speaks the deepest scale, unscaled.
    EXPECT_EQ(cam.get(BLACKLEVEL_ALT), 160);
    EXPECT_EQ(cam->put_Option(BLACKLEVEL_ALT, 160), S_FALSE);
    EXPECT_GE(cam->put_Option(BLACKLEVEL_ALT, 32), 0);
    EXPECT_EQ(cam.get(BLACKLEVEL), 2);
    // A value that would wrap when scaled is refused, not taken for a small one.
    EXPECT_EQ(cam->put_Option(BLACKLEVEL, 0x10000000), E_INVALIDARG);
    EXPECT_EQ(cam->put_Option(BLACKLEVEL, -1), E_INVALIDARG);
    EXPECT_EQ(cam.get(BLACKLEVEL), 2);
}

TEST(OptionCodes, PixelFormatChecksComeBeforeTheSwitch)
{
    const ModelEntryInfo model = richModel();  // formats 0 (8 bit) and 2 (12 bit)
    OptionHolder cam(&model);
    EXPECT_EQ(cam->put_Option(PIXEL_FORMAT, 12), E_INVALIDARG);
    EXPECT_EQ(cam->put_Option(PIXEL_FORMAT, -1), E_INVALIDARG);
    EXPECT_EQ(cam->put_Option(PIXEL_FORMAT, 3), E_NOTIMPL);
    EXPECT_EQ(cam->put_Option(PIXEL_FORMAT, 0), S_FALSE);
    EXPECT_EQ(cam->put_BitDepth(0), S_FALSE);  // format 0 is in force
    // A model with a single format has nothing to switch.
    const ModelEntryInfo bare = makeModel(kBare);
    OptionHolder one(&bare);
    EXPECT_EQ(one->put_PixelFormat(0), S_FALSE);
    EXPECT_EQ(one->put_BitDepth(1), E_NOTIMPL);
}

TEST(OptionCodes, PipelineOptionsWithoutAPipeline)
{
    const ModelEntryInfo model = richModel();
    OptionHolder cam(&model);
    int v = 0;
    // Needs a pipeline: E_UNEXPECTED. A few getters answer a fixed value instead.
    EXPECT_EQ(cam->put_Option(DEMOSAIC, 1), E_UNEXPECTED);
    EXPECT_EQ(cam->get_Option(DEMOSAIC, &v), E_UNEXPECTED);
    EXPECT_EQ(cam->put_Option(DEFECT_PIXEL, 1), E_UNEXPECTED);
    EXPECT_EQ(cam.get(DEFECT_PIXEL), 1);
    EXPECT_EQ(cam.get(AE_STATE), 0);
    EXPECT_EQ(cam->get_Ffc(&v), E_UNEXPECTED);
    EXPECT_EQ(cam->get_Ffc(nullptr), E_POINTER);
    EXPECT_EQ(cam->get_Dfc(&v), E_UNEXPECTED);
}

TEST(OptionCodes, AFilterWheelHasOnlyItsSlotAndPosition)
{
    const ModelEntryInfo model = makeModel(MF_FILTERWHEEL);
    OptionHolder cam(&model);
    FakeWheel wheel;
    cam->pFilterWheel = &wheel;
    EXPECT_EQ(cam->put_Option(NOFRAME_TIMEOUT, 0), E_NOTIMPL);
    EXPECT_EQ(cam->put_Option(SLOT, 7), S_OK);
    EXPECT_EQ(wheel.slots, 7);
    EXPECT_EQ(cam->put_Option(POSITION, 3), S_OK);
    EXPECT_EQ(wheel.position, 3);
    int v = 0;
    EXPECT_EQ(cam->get_Option(SLOT, nullptr), E_POINTER);
    EXPECT_EQ(cam->get_Option(SLOT, &v), S_OK);
    EXPECT_EQ(v, 7);
    // -1 means moving and is an answer; below it is a failure, as is a negative slot count.
    wheel.position = -1;
    EXPECT_EQ(cam->get_Option(POSITION, &v), S_OK);
    EXPECT_EQ(v, -1);
    wheel.position = E_FAIL;
    EXPECT_EQ(cam->get_Option(POSITION, &v), E_FAIL);
    wheel.slots = -1;
    EXPECT_EQ(cam->get_Option(SLOT, &v), -1);
    EXPECT_EQ(cam->get_Option(NOFRAME_TIMEOUT, &v), E_NOTIMPL);
    cam->pFilterWheel = nullptr;
}

TEST(OptionCodes, RotationRestartsOnlyWhenWidthAndHeightSwap)
{
    const ModelEntryInfo model = richModel();
    OptionHolder cam(&model);
    ASSERT_TRUE(cam->PlbInit(0, false));  // a pipeline for the 64 x 48 frames
    ASSERT_GE(cam.start(), 0);
    // {new rotation, whether the stream restarts}: a quarter turn swaps the frame's sides.
    const struct {
        int degrees;
        bool restarts;
    } steps[] = {{180, false}, {90, true}, {270, false}, {0, true}};
    for (const auto& s : steps) {
        const std::uint32_t before = cam.currentGrabThread();
        EXPECT_EQ(cam->put_Option(ROTATE, s.degrees), S_OK) << s.degrees;
        EXPECT_EQ(cam.get(ROTATE), s.degrees);
        const std::uint32_t after = cam.currentGrabThread();
        EXPECT_EQ(after != before, s.restarts) << s.degrees;
    }
    EXPECT_EQ(cam->put_Option(ROTATE, 45), E_INVALIDARG);
    cam->stop();
}

// ---- I/O lines ----

TEST(IoLines, ControlCodesAreCheckedAndTheirSettingsKept)
{
    ModelEntryInfo model = richModel();
    model.ioCtrlCount = 2;
    OptionHolder cam(&model);
    FakeIo io;
    cam->pIo = &io;
    // The instance's own rules (the test camera's IoControl only records what the first open
    // restores).
    const auto control = [&](std::uint32_t line, std::uint32_t code, int value, int* out = nullptr) {
        return cam->BaseImpl::IoControl(line, code, value, out);
    };
    int out = 0;
    const struct {
        std::uint32_t line;
        std::uint32_t code;
        int value;
        HRESULT expected;
    } cases[] = {
        {2, 4, 1, E_INVALIDARG},         // past the two lines
        {0, 6, 6, E_INVALIDARG},         // 0..5
        {0, 18, 0, E_INVALIDARG},        // 1..65535
        {0, 42, 1, E_NOTIMPL},           // needs the sequencer
        {0, 48, 1, E_NOTIMPL},           // needs the extended controls
        {0, 14, 5, E_INVALIDARG},        // the trigger source is refused in video mode
        {0, 16, 2000000, E_INVALIDARG},  // above the longest exposure (1 s here)
        {1, 6, 5, S_OK},
        {1, 10, 1, S_OK},  // a code of the whole camera: line 0
    };
    cam->PlBase::expoMax = 1000000;
    for (const auto& c : cases) {
        EXPECT_EQ(control(c.line, c.code, c.value), c.expected) << c.line << " " << c.code << " " << c.value;
    }
    EXPECT_EQ(control(0, 5, 0, nullptr), E_POINTER);  // odd codes read
    EXPECT_EQ(control(0, 5, 0, &out), S_OK);
    EXPECT_EQ(out, 42);
    ASSERT_EQ(io.calls.size(), 3u);
    EXPECT_EQ(io.calls[0].line, 1u);
    EXPECT_EQ(io.calls[1].line, 0u);
    // Persisted settings are stored under their line and code.
    EXPECT_EQ(cam->pCfg->get_int("Io1x6", -1, -1, 100), 5);
    EXPECT_EQ(cam->pCfg->get_int("Io0x10", -1, -1, 100), 1);
    // In software-trigger mode the trigger source takes 5 only.
    ASSERT_EQ(cam->put_Option(TRIGGER, 1), S_OK);
    EXPECT_EQ(control(0, 14, 4), E_INVALIDARG);
    EXPECT_EQ(control(0, 14, 5), S_OK);
    // Codes 41..46 with the sequencer; 42 is not kept.
    cam->sequencer = true;
    EXPECT_EQ(control(0, 42, 1), S_OK);
    EXPECT_EQ(cam->pCfg->get_int("Io0x42", -1, -1, 100), -1);
    cam->pIo = nullptr;
    EXPECT_EQ(control(0, 4, 1), E_NOTIMPL);
}

// ---- the sensor temperature ----

TEST(Temperature, AFailedOrImplausibleReadingIsHiddenByAGoodOneForASecond)
{
    const ModelEntryInfo model = richModel();
    OptionHolder cam(&model);
    cam->reading = 250;
    std::int16_t t = 0;
    ASSERT_EQ(cam->get_Temperature(&t), S_OK);
    ASSERT_EQ(t, 250);
    // {age of the good reading in ms, camera's result and value} -> answer and value.
    const struct {
        std::uint32_t ageMs;
        HRESULT result;
        std::int16_t value;
        HRESULT expected;
        std::int16_t answered;
    } cases[] = {
        {500, S_OK, 1001, S_OK, 250},  // 100.1 degrees: implausible, the cached one
        {500, S_OK, -1001, S_OK, 250},        {500, E_FAIL, 0, S_OK, 250},  // a failed read likewise
        {900, S_OK, 1001, S_OK, 250},          // still young enough (not at the second itself: the tick moves on)
        {2000, S_OK, 1001, E_FAIL, 0},         // too old: an implausible value fails
        {2000, kHrTimeout, 0, kHrTimeout, 0},  // and a failure is returned as it is
    };
    for (const auto& c : cases) {
        cam->lastTemp = 250;
        cam->lastTempTick = os::tickCount() - c.ageMs;
        cam->reading = c.value;
        cam->readingResult = c.result;
        std::int16_t out = 0;
        EXPECT_EQ(cam->get_Temperature(&out), c.expected) << c.ageMs << " " << c.value;
        EXPECT_EQ(out, c.answered) << c.ageMs << " " << c.value;
    }
    // A plausible reading replaces the cached one, -100.0 and +100.0 included.
    cam->readingResult = S_OK;
    for (std::int16_t good : {std::int16_t{-1000}, std::int16_t{1000}}) {
        cam->reading = good;
        EXPECT_EQ(cam->get_Temperature(&t), S_OK);
        EXPECT_EQ(t, good);
        EXPECT_EQ(cam->lastTemp, good);
    }
    EXPECT_EQ(cam->get_Temperature(nullptr), E_POINTER);
    // Marked lost by a request that failed as if the device were gone, the instance still asks
    // the camera: a failure answers E_UNEXPECTED (no cached value), an answer forgets the mark.
    cam->instanceLost = true;
    cam->lastTempTick = os::tickCount();
    cam->readingResult = E_FAIL;
    EXPECT_EQ(cam->get_Temperature(&t), E_UNEXPECTED);
    EXPECT_TRUE(cam->instanceLost);
    cam->readingResult = S_OK;
    cam->reading = 125;
    EXPECT_EQ(cam->get_Temperature(&t), S_OK);
    EXPECT_EQ(t, 125);
    EXPECT_FALSE(cam->instanceLost);
}

TEST(Temperature, NothingReadIsNeverTakenForAReading)
{
    const ModelEntryInfo model = richModel();
    OptionHolder cam(&model);
    cam->lastTemp = 1001;  // no good reading yet
    // The controller reads nothing while it sees no open camera: S_FALSE, and the caller's
    // value, plausible as it may look, is neither changed nor remembered.
    cam->PlBase::cam = nullptr;
    std::int16_t t = 123;
    EXPECT_EQ(cam->get_Temperature(&t), S_FALSE);
    EXPECT_EQ(t, 123);
    cam->PlBase::cam = static_cast<ICam*>(cam.cam);
    cam->readingResult = E_FAIL;
    EXPECT_EQ(cam->get_Temperature(&t), E_FAIL);
    EXPECT_EQ(t, 123);
}

TEST(Temperature, AModelWithoutTheReadoutOrCoolerAnswersNotImplemented)
{
    const ModelEntryInfo bare = makeModel(kBare);
    OptionHolder cam(&bare);
    std::int16_t t = 0;
    std::uint16_t fan = 0;
    int v = 0;
    EXPECT_EQ(cam->get_Temperature(&t), E_NOTIMPL);
    // The capability comes before the pointer.
    EXPECT_EQ(cam->get_TEC(nullptr), E_NOTIMPL);
    EXPECT_EQ(cam->get_TECTarget(nullptr), E_NOTIMPL);
    EXPECT_EQ(cam->get_Fan(nullptr), E_NOTIMPL);
    EXPECT_EQ(cam->put_TEC(1), E_NOTIMPL);
    EXPECT_EQ(cam->put_TECTarget(0), E_NOTIMPL);
    EXPECT_EQ(cam->put_Fan(1), E_NOTIMPL);
    EXPECT_EQ(cam->get_Fan(&fan), E_NOTIMPL);
    EXPECT_EQ(cam->get_TEC(&v), E_NOTIMPL);
    EXPECT_EQ(cam->get_FanMaxSpeed(), E_NOTIMPL);
}

}  // namespace
}  // namespace halvec::test
