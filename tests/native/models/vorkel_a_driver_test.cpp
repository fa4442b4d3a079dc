// The VorkelA model classes on their simulated boards: open and ready poll, the start sequence,
// streaming in every resolution and depth, and the sensor, cooling and trigger operations. The
// boards' acceptance rules check every request the drivers send.

#include <chrono>

#include "os/aligned_memory.h"
#include "board_rig.h"
#include "vorkel_a_rig.h"

namespace halvec::test {
namespace {

// The "(USB2.0)" entries run the slower line times; their frames are the same.
template <class Model>
void streamUsb2Twin()
{
    SCOPED_TRACE(modelKey<Model>());
    for (bool wide : {false, true}) {
        ManualDeviceClock deviceClock;
        VorkelARig<Model> rig(true);
        rig.curRes = 2;
        rig.control.wide = wide;
        rig.control.speed = 2;
        rig.control.expoUs = 1000;
        ASSERT_EQ(rig.open(), S_OK);
        rig.start();
        // Level 2, mode 2: 2952 for 8-bit, 5904 for wide readout.
        EXPECT_EQ(rig.device->reg(Model::kV4 ? 0x0700 : 0x8000), wide ? 5904 : 2952);
        Slot slot(2064 * 1386 * 2 + 4096, wide ? 4 : 0);
        os::Event stop(true);
        std::uint32_t lastSeq = 0;
        for (int f = 0; f < 2; ++f) {
            ASSERT_TRUE(deviceClock.nextFrame(*rig.device));
            ASSERT_EQ(rig.cam->GrabRaw(&slot.buffer, 2064, 1386, nullptr, &stop, Model::trailerRule()), 1);
            if (f > 0) {
                EXPECT_EQ(slot.buffer.info.seq, lastSeq + 1);
            }
            lastSeq = slot.buffer.info.seq;
        }
        EXPECT_TRUE(rig.rejections().empty());
    }
}

TEST(VorkelAStream, Usb2Twins)
{
    streamUsb2Twin<CVorkelAC>();
    streamUsb2Twin<CVorkelAM>();
    streamUsb2Twin<CVorkelACV4>();
    streamUsb2Twin<CVorkelAMV4>();
}

TEST(VorkelAStream, VorkelAC) { streamEveryResolutionAndDepth<CVorkelAC>(vorkelASetup<CVorkelAC>(), 68); }
TEST(VorkelAStream, VorkelAM) { streamEveryResolutionAndDepth<CVorkelAM>(vorkelASetup<CVorkelAM>(), 68); }
TEST(VorkelAStream, VorkelACV4) { streamEveryResolutionAndDepth<CVorkelACV4>(vorkelASetup<CVorkelACV4>(), 68); }
TEST(VorkelAStream, VorkelAMV4) { streamEveryResolutionAndDepth<CVorkelAMV4>(vorkelASetup<CVorkelAMV4>(), 68); }

// ---- open -----------------------------------------------------------------------------------

TEST(VorkelAOpen, ReadyRegisterAndAfterReadyStepPerBoard)
{
    {
        VorkelARig<CVorkelAC> rig;
        EXPECT_EQ(rig.open(), S_OK);
        // One read of 0xFFFF (sent twice), then 0x0400 = 1 and 100 ms.
        EXPECT_EQ(rig.writesTo(0x0400), std::vector<std::uint16_t>{1});
        const auto sleeps = rig.sleeps.taken();
        ASSERT_GE(sleeps.size(), 3u);
        EXPECT_EQ(std::vector<std::uint32_t>(sleeps.end() - 3, sleeps.end()),
                  (std::vector<std::uint32_t>{100, 1, 100}));
        EXPECT_TRUE(rig.rejections().empty());
    }
    {
        VorkelARig<CVorkelAMV4> rig;
        EXPECT_EQ(rig.open(), S_OK);
        EXPECT_TRUE(rig.writes().empty());
        std::size_t readyReads = 0;
        for (const auto& q : rig.device->requestLog())
            readyReads += q.request == 0x0A && q.address == 0xFF00;
        EXPECT_EQ(readyReads, 2u);  // one register read is two requests
        EXPECT_TRUE(rig.rejections().empty());
    }
}

TEST(VorkelAOpen, NeverReadyFailsAfterTheBudgetUnlessUpdatingFirmware)
{
    {
        VorkelARig<CVorkelAC> rig;
        rig.device->setReadyDelayMs(sim::SimDevice::kNever);
        const std::uint32_t begin = rig.sleeps.now();
        EXPECT_EQ(rig.open(), kHrDeviceGone);
        const std::uint32_t elapsed = rig.sleeps.now() - begin;
        EXPECT_GT(elapsed, 2000u);
        EXPECT_LT(elapsed, 2000u + 130u + 100u);
        EXPECT_TRUE(rig.writesTo(0x0400).empty());
        // A failed open is not retried.
        rig.device->setReadyDelayMs(0);
        EXPECT_EQ(rig.open(), kHrDeviceGone);
    }
    {
        VorkelARig<CVorkelAC> rig;
        rig.device->setReadyDelayMs(sim::SimDevice::kNever);
        rig.store->bUpdateFw = true;
        EXPECT_EQ(rig.open(), S_OK);
        EXPECT_EQ(rig.writesTo(0x0400), std::vector<std::uint16_t>{1});
    }
}

TEST(VorkelAOpen, FailedLinkIsTheOpenResult)
{
    VorkelARig<CVorkelAC> rig;
    rig.device->setBusy(true);
    const HRESULT hr = rig.open();
    EXPECT_TRUE(FAILED(hr));
    EXPECT_NE(hr, kHrDeviceGone);
    EXPECT_EQ(rig.cam->HrOpen.load(), hr);
}

// ---- start and stop -------------------------------------------------------------------------

TEST(VorkelAStart, FirstBoardVideoModeZeroEightBit)
{
    VorkelARig<CVorkelAC> rig;
    rig.control.speed = 2;
    ASSERT_EQ(rig.open(), S_OK);
    rig.device->clearRequestLog();
    ASSERT_EQ(rig.cam->StartSensor(), S_OK);
    const auto w = rig.writes();
    std::vector<std::pair<std::uint16_t, std::uint16_t>> got;
    for (const auto& x : w)
        got.push_back({x.address, x.value});
    // Start table, high full well off, 8-bit, mode 0 with its format.
    const std::vector<std::pair<std::uint16_t, std::uint16_t>> head = {
        {0x1000, 0x4200}, {0x1000, 0x4300}, {0x1000, 0x4400}, {0x1000, 0x4500}, {0x1001, 0xEE01}, {0x1000, 0x0004},
        {0x1000, 0x0310}, {0x1000, 0x0701}, {0x1000, 0x5108}, {0x1001, 0x1300}, {0xBD00, 0x0000}, {0xBF00, 0x00EE},
        {0x1006, 0x7F00}, {0x0200, 0},      {0x2000, 0},      {0x0300, 1}};
    ASSERT_GE(got.size(), head.size() + 125 + 3 + 8 + 2 + 7 + 2);
    for (std::size_t i = 0; i < head.size(); ++i)
        EXPECT_EQ(got[i], head[i]) << i;
    // The plain 8-bit full-resolution table: 125 sensor writes, readout select first.
    std::size_t at = head.size();
    EXPECT_EQ(got[at], (std::pair<std::uint16_t, std::uint16_t>{0x1000, 0x0100}));
    for (std::size_t i = 0; i < 125; ++i)
        EXPECT_EQ(got[at + i].first & 0xFF00, 0x1000) << i;
    at += 125;
    // Framing for 6224 x 4168 (6224 = 6 x 1024 + 80: 0x0506; 7 packets a line x 4168 lines),
    // the window pairs (R = 25, 4208 rows = 0x1070, 1556 columns / 4, X = 6, mode word 45),
    // the speed (1200 at level 2, 400 for 8-bit) and the exposure bulk, then count and start.
    const std::vector<std::pair<std::uint16_t, std::uint16_t>> tail = {
        {0x5A00, 0x0506}, {0x5C00, 29176},  {0x5E00, 0},    {0x1000, 0x0819}, {0x1000, 0x0900},
        {0x1000, 0x0A70}, {0x1000, 0x0B10}, {0xA200, 1556}, {0xA400, 4168},   {0xA600, 6},
        {0xA800, 45},     {0x8000, 1200},   {0x1D00, 400}};
    for (std::size_t i = 0; i < tail.size(); ++i)
        EXPECT_EQ(got[at + i], tail[i]) << i;
    at += tail.size();
    EXPECT_EQ(w[at].request, 0xDA);  // the exposure: seven pairs in one request
    EXPECT_EQ(w[at + 6].request, 0xDA);
    EXPECT_EQ(w[at].requestIndex, w[at + 6].requestIndex);
    at += 7;
    EXPECT_EQ(got[at], (std::pair<std::uint16_t, std::uint16_t>{0x0A00, 0xFFFF}));
    EXPECT_EQ(got[at + 1], (std::pair<std::uint16_t, std::uint16_t>{0xEE00, 1}));
    EXPECT_EQ(got.size(), at + 2);
    EXPECT_TRUE(rig.rejections().empty());
}

// Register writes the start sequence sends before its stream count.
template <class Model>
std::uint32_t writesBeforeStreamCount()
{
    VorkelARig<Model> dry;
    EXPECT_EQ(dry.open(), S_OK);
    dry.device->clearRequestLog();
    dry.cam->StartSensor();
    std::uint32_t before = 0;
    for (const auto& q : dry.device->requestLog()) {
        if (q.request == 0x0B && q.address == 0x0A00 && q.data == 0xFFFF)
            break;
        before += q.request == 0x0B;
    }
    return before;
}

// Starts with the stream-count write failing; answers the start's result.
template <class Model>
HRESULT startWithFailingCount(std::vector<std::uint16_t>& startWrites)
{
    const std::uint32_t before = writesBeforeStreamCount<Model>();
    VorkelARig<Model> rig;
    EXPECT_EQ(rig.open(), S_OK);
    rig.device->clearRequestLog();
    rig.device->failControl(sim::ControlFault{0x0B, 87, before, 1});
    const HRESULT hr = rig.cam->StartSensor();
    startWrites = rig.writesTo(0xEE00);
    return hr;
}

TEST(VorkelAStart, ColorBoardStartsOnlyAfterItsCountMonoBoardAlways)
{
    std::vector<std::uint16_t> started;
    EXPECT_TRUE(FAILED(startWithFailingCount<CVorkelAC>(started)));
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(startWithFailingCount<CVorkelAM>(started), S_OK);
    EXPECT_EQ(started, std::vector<std::uint16_t>{1});
}

TEST(VorkelAStart, FramingOfWideFullFrames)
{
    {
        // 12448 line bytes = 12 x 1024 + 160: 0x0A0C; 13 packets x 4168 lines.
        VorkelARig<CVorkelAC> rig;
        rig.control.wide = true;
        ASSERT_EQ(rig.open(), S_OK);
        ASSERT_EQ(rig.cam->StartSensor(), S_OK);
        EXPECT_EQ(rig.writesTo(0x5A00).back(), 0x0A0C);
        EXPECT_EQ(rig.writesTo(0x5C00).back(), 54184);
        EXPECT_EQ(rig.writesTo(0x0300).back(), 3);
        EXPECT_EQ(rig.writesTo(0x1D00).back(), 2000);
    }
    {
        // V4: N = 25,941,632, D = 51,887,360, depth 8, 8 x D = 415,098,880 = 0x18BD_E800,
        // (N + 32) / 512 = 50,667 packets, (N + 32) mod 512 = 160 -> 20.
        VorkelARig<CVorkelACV4> rig;
        rig.control.wide = true;
        ASSERT_EQ(rig.open(), S_OK);
        ASSERT_EQ(rig.cam->StartSensor(), S_OK);
        EXPECT_EQ(rig.writesTo(0xB600).back(), 8);
        EXPECT_EQ(rig.cam->ddrFrames.load(), 8);
        EXPECT_EQ(rig.writesTo(0xB800).back(), 0xBD00);
        EXPECT_EQ(rig.writesTo(0xBA00).back(), 0x0317);
        EXPECT_EQ(rig.writesTo(0xBC00).back(), 0xE800);
        EXPECT_EQ(rig.writesTo(0xBE00).back(), 0x18BD);
        EXPECT_EQ(rig.writesTo(0x5C00).back(), 50667);
        EXPECT_EQ(rig.writesTo(0x5E00).back(), 0);
        EXPECT_EQ(rig.writesTo(0x5A00).back(), 20);
        EXPECT_EQ(rig.writesTo(0x1F02).back(), 3);
        EXPECT_TRUE(rig.rejections().empty());
    }
    {
        VorkelARig<CVorkelAMV4> rig;
        rig.curRes = 1;
        ASSERT_EQ(rig.open(), S_OK);
        ASSERT_EQ(rig.cam->StartSensor(), S_OK);
        EXPECT_EQ(rig.writesTo(0xB600).back(), 78);
    }
}

TEST(VorkelAStart, V4FirstPushAndStop)
{
    VorkelARig<CVorkelACV4> rig;
    ASSERT_EQ(rig.open(), S_OK);
    ASSERT_EQ(rig.cam->StartSensor(), S_OK);
    EXPECT_TRUE(rig.writesTo(0xEE00).empty());  // V4 boards stream from the first push on
    rig.device->clearRequestLog();
    EXPECT_GE(rig.cam->FirstPush(), 0);
    EXPECT_EQ(rig.writesTo(0x0100), std::vector<std::uint16_t>{0xFFFF});
    EXPECT_EQ(rig.writesTo(0xEE00), std::vector<std::uint16_t>{1});
    rig.device->clearRequestLog();
    rig.cam->triggerMode = 1;
    EXPECT_GE(rig.cam->FirstPush(), 0);
    EXPECT_TRUE(rig.writesTo(0x0100).empty());
    EXPECT_EQ(rig.writesTo(0xEE00), std::vector<std::uint16_t>{1});
    // Stop leaves fan and cooler running.
    rig.device->clearRequestLog();
    EXPECT_EQ(rig.cam->StopSensor(), S_OK);
    EXPECT_EQ(rig.writesTo(0x0100), std::vector<std::uint16_t>{0});
    EXPECT_EQ(rig.writesTo(0x1000), std::vector<std::uint16_t>{0x0001});
    for (std::uint16_t reg : {0x4200, 0x4500, 0x4900, 0x4A00})
        EXPECT_TRUE(rig.writesTo(reg).empty()) << std::hex << reg;
}

TEST(VorkelAStart, FirstBoardStopSwitchesFanAndCoolerOff)
{
    VorkelARig<CVorkelAC> rig;
    ASSERT_EQ(rig.open(), S_OK);
    rig.cam->SetTec(1);
    EXPECT_EQ(rig.cam->tecState.load(), 1);
    rig.device->clearRequestLog();
    EXPECT_EQ(rig.cam->StopSensor(), S_OK);
    EXPECT_EQ(rig.cam->tecState.load(), 0);
    EXPECT_EQ(rig.writesTo(0x0A00), std::vector<std::uint16_t>{0});
    EXPECT_EQ(rig.writesTo(0x4700), std::vector<std::uint16_t>{0});
    EXPECT_EQ(rig.writesTo(0xE000), std::vector<std::uint16_t>{0});
    EXPECT_EQ(rig.writesTo(0xF000), std::vector<std::uint16_t>{0});
    EXPECT_FALSE(rig.device->coolerOn());
}

// ---- window, depth, frame memory ---------------------------------------------------------------

TEST(VorkelAWindowWrite, V4SmallWindowCropsInTheSensorAndClampsTheDepth)
{
    VorkelARig<CVorkelACV4> rig;
    ASSERT_EQ(rig.open(), S_OK);
    rig.device->clearRequestLog();
    rig.cam->WriteWindow(CamRect{16, 0, 112, 32});
    const auto page0 = [&](std::uint8_t reg) {
        for (const auto& x : rig.writes())
            if (x.address == 0x1000 && (x.value >> 8) == reg)
                return int(x.value & 0xFF);
        return -1;
    };
    const auto page1 = [&](std::uint8_t reg) {
        for (const auto& x : rig.writes())
            if (x.address == 0x1001 && (x.value >> 8) == reg)
                return int(x.value & 0xFF);
        return -1;
    };
    EXPECT_EQ(page0(0xA8), 0x01);
    EXPECT_EQ(page0(0xA9), 0x00);
    EXPECT_EQ(page1(0xDD), 136);
    EXPECT_EQ(page1(0xDE), 0x00);
    EXPECT_EQ(rig.writesTo(0x0A00), std::vector<std::uint16_t>{6});
    EXPECT_EQ(rig.writesTo(0x0800), std::vector<std::uint16_t>{24});
    EXPECT_EQ(rig.writesTo(0x0900), std::vector<std::uint16_t>{32});
    // 96 x 32 8-bit: 7168 bytes a frame would give 71,427 frames; the depth stays at 0xFFFF.
    EXPECT_EQ(rig.writesTo(0xB600), std::vector<std::uint16_t>{0xFFFF});
    EXPECT_EQ(rig.cam->winWidth.load(), 96u);
    EXPECT_EQ(rig.cam->winHeight.load(), 32u);
    // Real time on: depth 0; off: the last depth.
    rig.device->clearRequestLog();
    rig.cam->DdrRealtime(1);
    rig.cam->DdrRealtime(0);
    EXPECT_EQ(rig.writesTo(0xB600), (std::vector<std::uint16_t>{0, 0xFFFF}));
    EXPECT_TRUE(rig.rejections().empty());
}

TEST(VorkelAWindowWrite, WideRectangleGrabRequestsItsBytesAndTrailer)
{
    VorkelARig<CVorkelAC> rig;
    rig.control.wide = true;
    rig.control.expoUs = 1000;
    ASSERT_EQ(rig.open(), S_OK);
    rig.start();
    const CamRect rect{0, 0, 96, 32};
    rig.cam->WriteWindow(rect);
    // The frame in the making still has the old size; the flush restarts it with the window.
    ASSERT_EQ(rig.cam->DdrFlush(), S_OK);
    // 96 x 32 x 2 + 68 = 6212 bytes on the wire.
    EXPECT_EQ(rig.device->currentFrameSettings().pixelBytes + 68, 6212u);
    Slot slot(6212 + 4096, 4);
    os::Event stop(true);
    EXPECT_EQ(rig.cam->GrabRaw(&slot.buffer, 6224, 4168, &rect, &stop, kTrailer68), 1);
    EXPECT_EQ(rig.cam->badPacketCount.load(), 0u);
    // A slot too small for the frame is refused without a read.
    Slot small(6000, 4);
    EXPECT_EQ(rig.cam->GrabRaw(&small.buffer, 6224, 4168, &rect, &stop, kTrailer68), -1);
    EXPECT_EQ(rig.device->pendingReads(), 0u);
}

// The grab's time-out, as the model computes it.
class TimeoutProbe : public CVorkelAC {
public:
    using CVorkelAC::CVorkelAC;
    using CVorkelAC::GrabTimeoutMs;
};

TEST(VorkelAGrab, TimeoutFollowsTheLongestExposure)
{
    const ModelEntry* e = entryOf("VorkelAC", false);
    ASSERT_NE(e, nullptr);
    std::uint8_t res = 0;
    TimeoutProbe probe(&res, &e->info, nullptr, nullptr);
    ModelControl control;
    probe.control = &control;
    control.expoMaxUs = 3600000000u;
    EXPECT_EQ(probe.GrabTimeoutMs(), 3603000u);
    control.expoMaxUs = 1000000000u;
    EXPECT_EQ(probe.GrabTimeoutMs(), 1003000u);
    probe.triggerMode = 1;
    EXPECT_EQ(probe.GrabTimeoutMs(), os::kInfinite);
}

TEST(VorkelABitDepth, ModeZeroReappliesTheModeOthersOnlyTheDepth)
{
    VorkelARig<CVorkelACV4> rig;
    ASSERT_EQ(rig.open(), S_OK);
    ASSERT_EQ(rig.cam->StartSensor(), S_OK);
    rig.device->clearRequestLog();
    rig.control.wide = true;
    rig.cam->SetBitDepth();
    EXPECT_EQ(rig.writesTo(0x0400), std::vector<std::uint16_t>{0});
    EXPECT_EQ(rig.writesTo(0x0200), std::vector<std::uint16_t>{1});
    EXPECT_EQ(rig.device->currentFrameSettings().pixelBytes, 6224u * 4168u * 2u);
    VorkelARig<CVorkelAC> first;
    first.curRes = 2;
    ASSERT_EQ(first.open(), S_OK);
    ASSERT_EQ(first.cam->StartSensor(), S_OK);
    first.device->clearRequestLog();
    first.control.wide = true;
    first.cam->SetBitDepth();
    EXPECT_TRUE(first.writesTo(0x2000).empty());
    EXPECT_EQ(first.writesTo(0x0200), std::vector<std::uint16_t>{1});
    // Framing for 2064 x 1386 wide: 4128 line bytes = 4 x 1024 + 32 -> 0x0204; 5 x 1386 packets.
    EXPECT_EQ(first.writesTo(0x5A00), std::vector<std::uint16_t>{0x0204});
    EXPECT_EQ(first.writesTo(0x5C00), std::vector<std::uint16_t>{6930});
    EXPECT_EQ(first.device->currentFrameSettings().pixelBytes, 2064u * 1386u * 2u);
}

// ---- exposure, gain, conversion gain, low noise ---------------------------------------------

TEST(VorkelAExposureGain, TheSensorIntegratesWhatWasAskedFor)
{
    VorkelARig<CVorkelAC> rig;
    rig.control.speed = 2;
    ASSERT_EQ(rig.open(), S_OK);
    ASSERT_EQ(rig.cam->StartSensor(), S_OK);
    // 10 ms at line time 1200 is 600 lines: frame 4224, shutter 1812, F - 2S = 600 lines.
    ASSERT_EQ(rig.cam->SetExpoTime(10000), S_OK);
    EXPECT_EQ(rig.device->currentFrameSettings().exposureUs, 10000u);
    rig.control.cg = 1;
    ASSERT_EQ(rig.cam->SetExpoGain(1000), S_OK);
    // Code 3686: the sensor reads 409500 / (4095 - 3686) = 1001 percent.
    EXPECT_NEAR(rig.device->currentFrameSettings().scene.gain, 10.0, 0.02);
    rig.device->clearRequestLog();
    EXPECT_EQ(rig.cam->SetExpoGain(0), E_INVALIDARG);
    EXPECT_TRUE(rig.device->requestLog().empty());
    // Conversion gain alone: one register write, 0x2F = CG + high-gain mark at 1000 %.
    rig.control.gainPercent = 1000;
    ASSERT_EQ(rig.cam->SetCG(1), S_OK);
    EXPECT_EQ(rig.writesTo(0x1000), std::vector<std::uint16_t>{0x2F11});
    rig.control.gainPercent = 300;
    rig.device->clearRequestLog();
    ASSERT_EQ(rig.cam->SetCG(0), S_OK);
    EXPECT_EQ(rig.writesTo(0x1000), std::vector<std::uint16_t>{0x2F00});
    EXPECT_TRUE(rig.rejections().empty());
}

TEST(VorkelAExposureGain, LowNoiseSwitchesTableModeWordAndSpeed)
{
    VorkelARig<CVorkelAC> rig;
    rig.control.wide = true;
    ASSERT_EQ(rig.open(), S_OK);
    ASSERT_EQ(rig.cam->StartSensor(), S_OK);
    rig.device->clearRequestLog();
    rig.control.lowNoiseOn = true;
    EXPECT_EQ(rig.cam->SetLowNoise(), S_OK);
    EXPECT_EQ(rig.writesTo(0xA800), std::vector<std::uint16_t>{43});
    EXPECT_EQ(rig.writesTo(0x8000), std::vector<std::uint16_t>{10000});  // level 0, wide, low noise
    const auto w = rig.writes();
    ASSERT_FALSE(w.empty());
    EXPECT_EQ(w[0].address, 0x1000);
    EXPECT_EQ(w[0].value, 0x0101);  // the low-noise readout select
    // Other modes: nothing.
    rig.curRes = 1;
    rig.device->clearRequestLog();
    EXPECT_EQ(rig.cam->SetLowNoise(), S_OK);
    EXPECT_TRUE(rig.device->requestLog().empty());
}

// ---- heater, cooler, fan, temperature ---------------------------------------------------------

template <class Model>
void heaterCase(std::uint16_t level, std::uint16_t onReg, std::uint16_t driveReg, std::vector<std::uint16_t> drive,
                std::vector<std::uint16_t> on)
{
    VorkelARig<Model> rig;
    ASSERT_EQ(rig.open(), S_OK);
    rig.device->clearRequestLog();
    EXPECT_EQ(rig.cam->SetHeat(level), S_OK);
    EXPECT_EQ(rig.writesTo(driveReg), drive);
    EXPECT_EQ(rig.writesTo(onReg), on);
}

TEST(VorkelAThermal, HeaterLevels)
{
    heaterCase<CVorkelAC>(2, 0x2500, 0x2700, {250}, {1});
    heaterCase<CVorkelAC>(0, 0x2500, 0x2700, {}, {0});
    heaterCase<CVorkelAC>(4, 0x2500, 0x2700, {0}, {1});
    heaterCase<CVorkelAC>(7, 0x2500, 0x2700, {350}, {1});
    heaterCase<CVorkelACV4>(3, 0x4D00, 0x4E00, {150}, {1});
    heaterCase<CVorkelAMV4>(0, 0x4D00, 0x4E00, {}, {0});
}

TEST(VorkelAThermal, CoolerStateFollowsTecAndFan)
{
    VorkelARig<CVorkelAC> rig;
    ASSERT_EQ(rig.open(), S_OK);
    EXPECT_EQ(rig.cam->SetTec(1), S_OK);
    EXPECT_EQ(rig.cam->tecState.load(), 1);
    EXPECT_TRUE(rig.device->coolerOn());
    EXPECT_EQ(rig.cam->SetFan(0), S_OK);  // the cooler goes off with the fan
    EXPECT_EQ(rig.cam->tecState.load(), 0);
    EXPECT_FALSE(rig.device->coolerOn());
    VorkelARig<CVorkelACV4> v4;
    ASSERT_EQ(v4.open(), S_OK);
    EXPECT_EQ(v4.cam->SetTec(1), S_OK);
    EXPECT_EQ(v4.cam->tecState.load(), 1);
    EXPECT_TRUE(v4.device->coolerOn());
    EXPECT_EQ(v4.cam->SetTecTarget(-100), S_OK);
    EXPECT_EQ(v4.writesTo(0x4300), std::vector<std::uint16_t>{0xFF9C});
    EXPECT_EQ(v4.cam->SetFan(0), S_OK);
    EXPECT_EQ(v4.cam->tecState.load(), 0);
    EXPECT_FALSE(v4.device->coolerOn());
    EXPECT_TRUE(rig.rejections().empty());
    EXPECT_TRUE(v4.rejections().empty());
}

TEST(VorkelAThermal, TecVoltageNeverClobbersTheExposureTimer)
{
    {
        // First boards: 0x4600 is also the long count's low word. With the cooler off the drive
        // is 0 and the register is left alone.
        VorkelARig<CVorkelAC> rig;
        ASSERT_EQ(rig.open(), S_OK);
        ASSERT_EQ(rig.cam->StartSensor(), S_OK);
        const std::uint16_t longCountLow = rig.writesTo(0x4600).back();
        rig.device->clearRequestLog();
        std::int32_t v = -5;
        EXPECT_EQ(rig.cam->GetTecVoltage(&v), S_OK);
        EXPECT_EQ(v, 0);
        EXPECT_TRUE(rig.device->requestLog().empty());
        EXPECT_EQ(rig.device->reg(0x4600), longCountLow);
        // Cooler on: read only.
        rig.cam->SetTec(1);
        rig.device->clearRequestLog();
        EXPECT_EQ(rig.cam->GetTecVoltage(&v), S_OK);
        EXPECT_TRUE(rig.writes().empty());
    }
    {
        // V4 boards: zeroed twice, then read.
        VorkelARig<CVorkelACV4> rig;
        ASSERT_EQ(rig.open(), S_OK);
        rig.device->clearRequestLog();
        std::int32_t v = -5;
        EXPECT_EQ(rig.cam->GetTecVoltage(&v), S_OK);
        EXPECT_EQ(rig.writesTo(0x4600), (std::vector<std::uint16_t>{0, 0}));
        EXPECT_EQ(v, 0);
        rig.device->failControl(sim::ControlFault{0x0A, 87, 0, 0});
        EXPECT_TRUE(FAILED(rig.cam->GetTecVoltage(&v)));
        EXPECT_EQ(v, -1);
    }
}

TEST(VorkelAThermal, LegacyBoardsKeepTheirOwnTecVoltageRegister)
{
    // Below revision 0x100 the drive sits at 0x7200, which holds nothing else: it is zeroed
    // twice with the cooler off, as on every other board.
    VorkelARig<CVorkelAC> rig(false, [](sim::BoardProfile& p) { p.revision = 0x00FF; });
    ASSERT_EQ(rig.open(), S_OK);
    rig.device->clearRequestLog();
    std::int32_t v = -5;
    EXPECT_EQ(rig.cam->GetTecVoltage(&v), S_OK);
    EXPECT_EQ(rig.writesTo(0x7200), (std::vector<std::uint16_t>{0, 0}));
    EXPECT_TRUE(rig.writesTo(0x4600).empty());
    EXPECT_EQ(rig.device->protocolViolations(), 0u);
    EXPECT_TRUE(rig.rejections().empty());
}

TEST(VorkelAThermal, TemperatureReadings)
{
    struct Case {
        std::int16_t raw;
        HRESULT hr;
    } cases[] = {{250, S_OK}, {-2000, S_OK}, {-27296, S_OK}, {-27300, E_FAIL}, {-32768, E_FAIL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        VorkelARig<CVorkelAM> rig(false, [&](sim::BoardProfile& p) {
            p.temperatureRegister = [raw = c.raw](double) { return static_cast<std::uint16_t>(raw); };
        });
        ASSERT_EQ(rig.open(), S_OK);
        rig.device->clearRequestLog();
        std::int16_t t = 1;
        EXPECT_EQ(rig.cam->GetTemperature(&t), c.hr);
        if (c.hr == S_OK) {
            EXPECT_EQ(t, c.raw);
        }
        // Cooler off: the temperature register is zeroed twice before the read.
        EXPECT_EQ(rig.writesTo(0x8800), (std::vector<std::uint16_t>{0, 0}));
    }
    VorkelARig<CVorkelAMV4> v4;
    ASSERT_EQ(v4.open(), S_OK);
    v4.cam->SetTec(1);
    v4.device->clearRequestLog();
    std::int16_t t = 0;
    EXPECT_EQ(v4.cam->GetTemperature(&t), S_OK);
    EXPECT_TRUE(v4.writes().empty());
    EXPECT_NEAR(t, 250, 30);  // about ambient
}

// ---- trigger --------------------------------------------------------------------------------

TEST(VorkelATrigger, LongSingleExposureUsesTheLongTables)
{
    {
        VorkelARig<CVorkelAC> rig;
        ASSERT_EQ(rig.open(), S_OK);
        rig.control.expoUs = 6000000;
        rig.device->clearRequestLog();
        rig.sleeps.clear();
        EXPECT_EQ(rig.cam->Trigger(1), S_OK);
        EXPECT_EQ(rig.writesTo(0x0A00), (std::vector<std::uint16_t>{0, 1, 0, 1}));
        EXPECT_EQ(rig.writesTo(0xB200), (std::vector<std::uint16_t>{1, 0}));
        EXPECT_EQ(rig.sleeps.taken().front(), 1u);  // the colour board's arming pause
    }
    {
        VorkelARig<CVorkelAM> rig;
        ASSERT_EQ(rig.open(), S_OK);
        rig.control.expoUs = 6000000;
        rig.sleeps.clear();
        EXPECT_EQ(rig.cam->Trigger(1), S_OK);
        EXPECT_EQ(rig.sleeps.taken().front(), 10u);
    }
    {
        VorkelARig<CVorkelAC> rig;
        ASSERT_EQ(rig.open(), S_OK);
        rig.control.expoUs = 5000000;
        rig.device->clearRequestLog();
        EXPECT_EQ(rig.cam->Trigger(1), S_OK);
        EXPECT_EQ(rig.writesTo(0x0A00), (std::vector<std::uint16_t>{0, 1}));
        EXPECT_EQ(rig.writesTo(0xB600), (std::vector<std::uint16_t>{0}));
    }
    {
        VorkelARig<CVorkelACV4> rig;
        ASSERT_EQ(rig.open(), S_OK);
        rig.control.expoUs = 6000000;
        rig.device->clearRequestLog();
        EXPECT_EQ(rig.cam->Trigger(1), S_OK);
        EXPECT_EQ(rig.writesTo(0x0100), (std::vector<std::uint16_t>{0, 1, 0, 1}));
        EXPECT_EQ(rig.writesTo(0x1F03), (std::vector<std::uint16_t>{1, 1}));
        EXPECT_TRUE(rig.rejections().empty());
    }
}

TEST(VorkelATrigger, TriggeredFramesArriveOneByOne)
{
    VorkelARig<CVorkelACV4> rig;
    rig.control.expoUs = 1000;
    rig.curRes = 2;
    ASSERT_EQ(rig.open(), S_OK);
    rig.cam->triggerMode = 1;
    rig.start();
    rig.cam->ApplyTrigger();
    const std::uint32_t length = 2064 * 1386 + 68;
    Slot slot(length + 4096, 0);
    os::Event stop(true);
    const std::uint64_t before = rig.device->framesSent();
    ASSERT_EQ(rig.cam->Trigger(2), S_OK);
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(rig.cam->GrabRaw(&slot.buffer, 2064, 1386, nullptr, &stop, kTrailer68), 1);
    EXPECT_EQ(rig.device->framesSent() - before, 2u);
    EXPECT_EQ(rig.device->reg(0x0100), 0);  // the count ran out
}

// The fan body the models share unless they bring their own: on is one register, off switches
// the cooler off first and then fan and cooler power.
TEST(SonyCmosFan, OnAndOff)
{
    VorkelARig<CVorkelAC> rig;
    ASSERT_EQ(rig.open(), S_OK);
    rig.device->clearRequestLog();
    EXPECT_EQ(rig.cam->CSonyCmos::SetFan(1), S_OK);
    EXPECT_EQ(rig.writesTo(0xB000), std::vector<std::uint16_t>{0});
    rig.device->clearRequestLog();
    rig.cam->tecState = 1;
    EXPECT_EQ(rig.cam->CSonyCmos::SetFan(0), S_OK);
    const auto w = rig.writes();
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0].address, 0x2700);
    EXPECT_EQ(w[1].address, 0xE000);
    EXPECT_EQ(w[2].address, 0xF000);
    EXPECT_EQ(rig.cam->tecState.load(), 0);
}

// The boards' acceptance rules catch what a wrong driver would send.
TEST(VorkelABoardRules, ForeignRegistersFormsAndValuesAreRefused)
{
    {
        VorkelARig<CVorkelAC> rig;
        ASSERT_EQ(rig.open(), S_OK);
        rig.device->clearRequestLog();
        rig.cam->WriteReg(0x0100, 0xFFFF);  // the V4 board's count register
        rig.cam->WriteReg(0x0200, 2);       // depth is 0 or 1
        rig.cam->WriteReg(0x1003, 0x0101);  // no sensor page 3
        const HwBulkTriple t{kTripleController, 0x0200, 1};
        rig.cam->bWriteHwBulk(&t, 1);  // the first board takes no triples
        EXPECT_EQ(rig.rejections().size(), 4u);
    }
    {
        VorkelARig<CVorkelACV4> rig;
        ASSERT_EQ(rig.open(), S_OK);
        rig.device->clearRequestLog();
        const RegPair p{0x0200, 1};
        rig.cam->bWriteRegBulk(&p, 1);    // the V4 board takes no pair requests
        rig.cam->WriteReg(0x8000, 1200);  // the first board's line-time register
        const HwBulkTriple t{0x0120, 0x3000, 1};
        rig.cam->bWriteHwBulk(&t, 1);  // a sensor triple of another board
        std::uint16_t v = 0;
        rig.cam->ReadReg(0xFFFF, &v);  // the first board's ready register
        // One line each, but the foreign triple is refused for its target and for its address,
        // and the register read travels as two requests.
        EXPECT_EQ(rig.rejections().size(), 6u);
    }
}

}  // namespace
}  // namespace halvec::test
