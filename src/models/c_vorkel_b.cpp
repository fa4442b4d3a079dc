#include "models/c_vorkel_b.h"

#include <algorithm>
#include <vector>

#include "models/board_bodies.h"
#include "models/model_control.h"
#include "models/roi_rule.h"
#include "transport/model_info.h"
#include "transport/transport_clock.h"

namespace halvec {
namespace {

using Crop = VorkelBTables::Crop;

// The sensor counts 60 clocks a microsecond.
constexpr std::uint64_t kClockPerUs = 60;
// Frame length of the binned modes, the shutter floor, and the long-exposure form: beyond
// 0xFFFF lines the sensor counts the frame length in thousands of lines.
constexpr std::uint32_t kBinnedFrameLength = 1200;
constexpr std::uint32_t kFrameLengthExtra = 100;
constexpr std::uint64_t kLongLineDivisor = 1000;
constexpr std::uint16_t kLongFormHigh = 0xE7, kLongFormLow = 0x03;
// The sensor's standby value of its stream register, written at every stop.
constexpr std::uint16_t kStreamStandby = 0x30;
// Heater duty of levels 1-4 (any other level drives like level 1).
constexpr std::uint16_t kHeaterDuty[4] = {350, 250, 150, 0};
constexpr std::uint32_t kUsb3SettleMs = 300;
constexpr std::uint32_t kReinitPauseMs = 10;
constexpr std::uint32_t kCommonTablePauseMs = 10;
constexpr std::uint32_t kTriggerPauseMs = 20;
constexpr std::uint32_t kFlushPauseMs = 30;
constexpr std::uint32_t kTecTargetPauseMs = 20;
constexpr std::uint32_t kFlushStrobeMs = 1;
// The stream pauses and resumes through the protocol's init request.
constexpr std::uint8_t kStreamPause = 0, kStreamResume = 3;

constexpr std::uint16_t sensorValue(std::uint32_t v) { return static_cast<std::uint16_t>(v & 0xFF); }

}  // namespace

template <VorkelBKind K>
CVorkelB<K>::CVorkelB(std::uint8_t* curRes, const ModelInfo* modelInfo, Implcfg* store, const char16_t* deviceId)
    : CSonyCmos(curRes, modelInfo, store, deviceId)
{
}

template <VorkelBKind K>
CVorkelB<K>::~CVorkelB()
{
    // The protocol close switches cooler and fan off through this class's slots.
    CloseBeforeDestruction();
}

template <VorkelBKind K>
bool CVorkelB<K>::wide() const
{
    return control && control->usesPipeline16();
}

template <VorkelBKind K>
typename CVorkelB<K>::ModeSize CVorkelB<K>::modeSize(std::uint32_t resolution)
{
    static constexpr ModeSize kFull[3][2] = {{{3704, 2778}, {4096, 2160}},
                                             {{4128, 2808}, {4096, 2160}},
                                             {{8176, 5616}, {4128, 2808}}};
    switch (resolution) {
    case 1:
        return kFull[static_cast<int>(K)][1];
    case 2:
        return {2048, 1080};
    case 3:
        return {1360, 720};
    default:
        return kFull[static_cast<int>(K)][0];
    }
}

template <VorkelBKind K>
std::uint32_t CVorkelB<K>::settleMs(bool usb3, std::uint32_t resolution, std::uint16_t level, bool wide)
{
    if (usb3)
        return kUsb3SettleMs;
    // "(USB2.0)" entries by resolution row and speed level, high-bit-depth and 8-bit.
    static constexpr std::uint32_t kUsb2[4][3][2] = {
        {{1800, 1300}, {1300, 600}, {900, 500}},
        {{1000, 600}, {900, 600}, {600, 300}},
        {{700, 300}, {300, 300}, {300, 300}},
        {{300, 300}, {300, 300}, {300, 300}},
    };
    std::uint32_t row = std::min<std::uint32_t>(resolution, 3);
    if (K == VorkelBKind::BM && row == 1)
        row = 0;
    return kUsb2[row][std::min<std::uint16_t>(level, 2)][wide ? 0 : 1];
}

template <VorkelBKind K>
HRESULT CVorkelB<K>::RunAfterReady(const ReadyRule& rule)
{
    if (rule.after != AfterReady::ReadFpga)
        return CSonyCmos::RunAfterReady(rule);
    std::uint16_t word = 0;
    const HRESULT hr = ReadReg(0xFEFF, &word);
    fpgaWord = word;
    return hr;
}

template <VorkelBKind K>
const TrailerRule& CVorkelB<K>::trailerRule() const
{
    if (oldFpga())
        return kTrailer12;
    return K == VorkelBKind::BM ? kTrailer68Tick100 : kTrailer68Unread;
}

template <VorkelBKind K>
int CVorkelB<K>::GrabRaw(FrontBuffer* buffer, std::uint32_t width, std::uint32_t height, const CamRect* rect,
                         os::Event* stop, const TrailerRule& trailer)
{
    const int r = CSonyCmos::GrabRaw(buffer, width, height, rect, stop, trailer);
    if (r == 1 && triggerMode.load() != 0) {
        WriteReg(0x0200, wide() ? 0 : 1);
        bLegacyInit(kStreamPause);
        FifoFlush();
    }
    return r;
}

template <VorkelBKind K>
void CVorkelB<K>::PushBlackLevel()
{
    if (!control || !control->blackLevelEnabled())
        return;
    std::uint16_t level = control->storedBlackLevel();
    // The level is kept on the 14-bit scale; 8-bit readout takes its top bits.
    if (!wide())
        level = static_cast<std::uint16_t>(level >> 6);
    SetBlackLevel(level);
}

template <VorkelBKind K>
HRESULT CVorkelB<K>::InitSensor()
{
    if (triggerMode.load() == 1 && forceInit.load() == 0)
        return S_OK;
    const std::uint32_t m = mode();
    const bool usb3 = HasFlag(MF_USB30);
    std::vector<RegPair> board = {{kRegPause, 50}};
    if (K == VorkelBKind::BC || (K == VorkelBKind::BCV2 && oldFpga()))
        board.push_back({0xB400, 7});
    std::uint16_t modeValue = static_cast<std::uint16_t>(m);
    if (K == VorkelBKind::BM && m < 2)
        modeValue = m == 0 ? 1 : 0;
    board.push_back({0x2000, modeValue});
    board.push_back({kRegPause, 10});
    board.push_back({0x0200, static_cast<std::uint16_t>(wide() ? 1 : 0)});
    if (K == VorkelBKind::BC)
        board.push_back({kRegPause, 50});
    HRESULT hr = WriteRegList(board.data(), static_cast<std::uint32_t>(2 * board.size()));
    if (FAILED(hr))
        return hr;
    if (K == VorkelBKind::BC) {
        WriteSensorReg(0x3000, 0x13);
        WriteSensorReg(0x3008, 0x00);
        WriteSensorReg(0x3019, 0x00);
    } else {
        WriteSensorTable(VorkelBTables::preStart());
    }
    PushBlackLevel();
    WriteSensorReg(0x3092, control && control->conversionGain() ? 1 : 0);
    WriteSensorReg(0x3033, kStreamStandby);
    WriteSensorReg(0x303C, 0x01);
    hr = BulkSensorTable(VorkelBTables::commonA());
    if (FAILED(hr))
        return hr;
    if (K != VorkelBKind::BC)
        transport_clock::sleep(kCommonTablePauseMs);
    WriteSensorReg(0x3000, 0x12);
    WriteSensorReg(0x3A43, 0x00);
    WriteSensorReg(0x310B, 0x00);
    hr = BulkSensorTable(VorkelBTables::main(K == VorkelBKind::BM));
    if (FAILED(hr))
        return hr;
    ApplyResolutionMode();
    SetExpoTime(100);
    if (control)
        control->resendGain(*this);
    hr = WriteSensorTable(VorkelBTables::start());
    if (FAILED(hr))
        return hr;
    if (!oldFpga())
        WriteReg(0xEE00, 1);
    if (control)
        control->resendExposure(*this);
    transport_clock::sleep(settleMs(usb3, m, control ? control->speedLevel() : 0, wide()));
    return WriteReg(0x0C00, control ? control->fanLevel() : 0);
}

template <VorkelBKind K>
void CVorkelB<K>::ApplyResolutionMode()
{
    const std::uint32_t m = mode();
    if (m > 3)
        return;
    const auto table = VorkelBTables::mode(K, m, wide());
    // A failing table leaves the window to be written all the same.
    BulkSensorTable(table);
    const ModeSize size = modeSize(m);
    WriteWindowRegs(size.width, size.height, 0, 0);
}

template <VorkelBKind K>
void CVorkelB<K>::WriteTransferGeometry(std::uint32_t w, std::uint32_t h)
{
    const bool wideLines = wide();
    std::uint16_t word;
    std::uint32_t units;
    if (oldFpga()) {
        if (wideLines) {
            word = static_cast<std::uint16_t>(((w / 4) & 0x3F) << 8 | ((w / 256) & 0xFF));
            units = w / 256 + ((w & 0xFC) != 0 ? 1 : 0);
        } else {
            word = static_cast<std::uint16_t>(((w / 8) & 0x3F) << 8 | ((w / 512) & 0x7F));
            units = w / 512 + ((w & 0x1F8) != 0 ? 1 : 0);
        }
        const std::uint32_t total = h * units;
        if (K == VorkelBKind::BM) {
            WriteReg(0x5A00, word);
            WriteReg(0x5C00, static_cast<std::uint16_t>(total));
            WriteReg(0x5E00, static_cast<std::uint16_t>(total >> 16));
        } else {
            WriteReg(0x5C00, word);
            WriteReg(0x5E00, static_cast<std::uint16_t>(total));
        }
        return;
    }
    if (wideLines) {
        word = static_cast<std::uint16_t>(((w / 8) & 0x3F) << 8 | ((w / 512) & 0x7F));
        units = w / 512 + ((w & 0x1FF) > 3 ? 1 : 0);
    } else {
        word = static_cast<std::uint16_t>(((w / 16) & 0x3F) << 8 | (w / 1024));
        units = w / 1024 + ((w & 0x3FF) > 7 ? 1 : 0);
    }
    const std::uint32_t total = h * units;
    WriteReg(0x5A00, word);
    WriteReg(0x5C00, static_cast<std::uint16_t>(total & 0xFFFF));
    WriteReg(0x5E00, static_cast<std::uint16_t>(total >> 16));
}

template <VorkelBKind K>
void CVorkelB<K>::WriteWindowRegs(std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y)
{
    frameHeight = static_cast<std::uint16_t>(h);
    const std::uint32_t m = mode();
    const bool old = oldFpga();
    if (m < 2) {
        Crop crop;
        if (K == VorkelBKind::BC)
            crop = m == 0 ? Crop::S0 : Crop::S1;
        else if (K == VorkelBKind::BCV2)
            crop = m == 0 ? (old ? Crop::S0Old : Crop::S0New) : (old ? Crop::S1Old : Crop::S1);
        else
            crop = m == 0 ? Crop::SM : (old ? Crop::S0Old : Crop::S0New);
        const auto list = VorkelBTables::crop(crop, w, h, x, y);
        WriteSensorTable(list);
    }
    // Board window: width unit, x term and y term by model, FPGA and resolution.
    struct Terms {
        std::uint16_t x, y;
    };
    static constexpr Terms kTerms[5][2] = {
        {{4, 10}, {4, 10}},  // VorkelBC
        {{2, 2}, {4, 8}},    // VorkelBCV2, old FPGA
        {{6, 16}, {7, 10}},  // VorkelBCV2, new FPGA
        {{8, 4}, {2, 2}},    // VorkelBM, old FPGA
        {{8, 36}, {6, 16}},  // VorkelBM, new FPGA
    };
    const int row = K == VorkelBKind::BC ? 0 : (K == VorkelBKind::BCV2 ? 1 : 3) + (old ? 0 : 1);
    const std::uint32_t unit = old ? 8 : 4;
    std::uint16_t xTerm, yTerm;
    std::uint32_t gw = w, gh = h;
    if (m < 2) {
        xTerm = kTerms[row][m].x;
        yTerm = kTerms[row][m].y;
    } else {
        xTerm = static_cast<std::uint16_t>(x / unit + 4);
        yTerm = static_cast<std::uint16_t>(y + 10);
        // The old FPGA carries the binned modes as double-width lines of half the count.
        if (old)
            gw = 2 * w, gh = h / 2;
    }
    WriteReg(0xA200, static_cast<std::uint16_t>(w / unit));
    WriteReg(0xA400, static_cast<std::uint16_t>(h));
    WriteReg(0xA600, xTerm);
    WriteReg(0xA800, yTerm);
    WriteTransferGeometry(gw, gh);
    if (control)
        control->reapplySpeed(*this);
}

template <VorkelBKind K>
void CVorkelB<K>::WriteWindow(const CamRect& window)
{
    const ModeSize size = modeSize(mode());
    const WindowArgs a = windowArgs(window, size.width, size.height);
    WriteWindowRegs(a.width, a.height, a.x, a.y);
}

template <VorkelBKind K>
CamRect CVorkelB<K>::CurrentWindow()
{
    std::lock_guard<std::mutex> guard(roiLock);
    return window;
}

template <VorkelBKind K>
HRESULT CVorkelB<K>::ReinitialisePaused()
{
    InitSensor();
    bWriteRoi(CurrentWindow());
    transport_clock::sleep(kReinitPauseMs);
    DdrFlush();
    return bLegacyInit(kStreamResume);
}

template <VorkelBKind K>
CamRect* CVorkelB<K>::AdjustRoi(CamRect* out, const CamRect* in)
{
    if (triggerMode.load() != 0) {
        *out = CamRect{};
        return out;
    }
    const std::uint32_t m = mode();
    const ModeSize size = modeSize(m);
    RoiRule rule{8, 4, 0, 0, false};
    if (m < 2) {
        static constexpr std::int32_t kMinHeight[3][2] = {{1392, 1080}, {1392, 1080}, {1080, 64}};
        rule = RoiRule{24, 4, 120, kMinHeight[static_cast<int>(K)][m], true};
    }
    *out = alignRoi(in ? *in : CamRect{}, rule, size.width, size.height);
    return out;
}

template <VorkelBKind K>
HRESULT CVorkelB<K>::SetExpoTime(std::uint32_t microseconds)
{
    const std::uint64_t lt = lineTime.load();
    std::uint64_t lines = lt ? (std::uint64_t(microseconds) * kClockPerUs + lt / 2) / lt : 0;
    if (lines > 0xFFFFFFFFull)
        lines = 0;
    const std::uint32_t m = mode();
    const std::uint64_t fh = frameHeight.load();
    std::uint64_t V = m < 2 ? fh / 2 + kFrameLengthExtra : kBinnedFrameLength;
    std::uint64_t margin = 8;
    if (K == VorkelBKind::BM) {
        if (m == 0)
            V = fh + kFrameLengthExtra, margin = 12;
        lines = std::max<std::uint64_t>(lines, 4);
    }
    lines = std::max<std::uint64_t>(lines, 1);
    std::uint64_t S;
    std::uint16_t longHigh = 0, longLow = 0;
    if (lines > 0xFFFF) {
        longHigh = kLongFormHigh, longLow = kLongFormLow;
        V = lines / kLongLineDivisor;
        S = 8;
    } else if (lines + margin < V) {
        S = V - lines;
    } else {
        S = margin;
        V = lines >= 0x10000 - margin ? 0xFFFF : lines + margin;
    }
    const RegPair list[9] = {
        {0x302B, 0x01},
        {0x302C, sensorValue(S)},
        {0x302D, sensorValue(S >> 8)},
        {0x300E, longHigh},
        {0x300F, longLow},
        {0x30A9, sensorValue(V)},
        {0x30AA, sensorValue(V >> 8)},
        {0x30AB, static_cast<std::uint16_t>((V >> 16) & 0x0F)},
        {0x302B, 0x00},
    };
    return WriteSensorRegList(list, 18);
}

template <VorkelBKind K>
HRESULT CVorkelB<K>::SetExpoGain(std::uint16_t percent)
{
    if (percent == 0)
        return E_INVALIDARG;
    const bool cg = control && control->conversionGain() != 0;
    const auto g = VorkelBTables::gain(percent, cg && K != VorkelBKind::BM, K != VorkelBKind::BCV2);
    if (K == VorkelBKind::BCV2) {
        const RegPair list[4] = {{0x302B, 1},
                                 {0x300A, sensorValue(g.analog)},
                                 {0x300B, sensorValue(g.analog >> 8)},
                                 {0x302B, 0}};
        return WriteSensorRegList(list, 8);
    }
    const RegPair list[5] = {{0x302B, 1},
                             {0x300A, sensorValue(g.analog)},
                             {0x300B, sensorValue(g.analog >> 8)},
                             {0x3012, g.digital},
                             {0x302B, 0}};
    return WriteSensorRegList(list, 10);
}

template <VorkelBKind K>
HRESULT CVorkelB<K>::SetSpeed(std::uint16_t level)
{
    const std::uint32_t L = VorkelBTables::lineTime(HasFlag(MF_USB30), level, mode(), wide(), K == VorkelBKind::BM);
    lineTime = L;
    const RegPair list[8] = {{0x302B, 1},
                             {0x3084, sensorValue(L)},
                             {0x3085, sensorValue(L >> 8)},
                             {0x3086, sensorValue(L)},
                             {0x3087, sensorValue(L >> 8)},
                             {0x30AC, sensorValue(L)},
                             {0x30AD, sensorValue(L >> 8)},
                             {0x302B, 0}};
    return WriteSensorRegList(list, 16);
}

template <VorkelBKind K>
HRESULT CVorkelB<K>::SetCG(std::uint8_t cg)
{
    const HRESULT hr = WriteSensorReg(0x3092, cg ? 1 : 0);
    if (!control)
        return E_UNEXPECTED;
    control->resendGain(*this);
    return hr;
}

template <VorkelBKind K>
HRESULT CVorkelB<K>::SetBlackLevel(std::uint16_t b)
{
    const auto v = static_cast<std::uint16_t>(wide() ? (b >> 4) & 0xFF : (b * 4) & 0xFF);
    return WriteSensorReg(0x3042, v);
}

template <VorkelBKind K>
HRESULT CVorkelB<K>::SetBitDepth()
{
    if (triggerMode.load() != 0)
        return S_OK;
    bLegacyInit(kStreamPause);
    return ReinitialisePaused();
}

template <VorkelBKind K>
HRESULT CVorkelB<K>::ApplyTrigger()
{
    WriteReg(0x0200, wide() ? 0 : 1);
    transport_clock::sleep(kTriggerPauseMs);
    bLegacyInit(kStreamPause);
    transport_clock::sleep(kTriggerPauseMs);
    FifoFlush();
    transport_clock::sleep(kFlushPauseMs);
    if (triggerMode.load() != 0)
        return S_OK;
    return ReinitialisePaused();
}

template <VorkelBKind K>
HRESULT CVorkelB<K>::Trigger(std::uint16_t)
{
    // The board has no frame count: each trigger re-runs the initialisation.
    forceInit = 1;
    const auto run = [&]() -> HRESULT {
        HRESULT hr = bLegacyInit(kStreamPause);
        if (SUCCEEDED(hr))
            hr = DdrFlush();
        if (SUCCEEDED(hr))
            hr = InitSensor();
        if (FAILED(hr))
            return hr;
        bWriteRoi(CurrentWindow());  // its result is not the trigger's
        transport_clock::sleep(kReinitPauseMs);
        hr = DdrFlush();
        if (SUCCEEDED(hr))
            hr = bLegacyInit(kStreamResume);
        return FAILED(hr) ? hr : S_OK;
    };
    const HRESULT hr = run();
    forceInit = 0;
    return hr;
}

template <VorkelBKind K>
HRESULT CVorkelB<K>::SetHeat(std::uint16_t level)
{
    if constexpr (K == VorkelBKind::BC) {
        return CSonyCmos::SetHeat(level);
    } else {
        if (level == 0)
            return WriteReg(0x4500, 0);
        const std::uint16_t duty = level <= 4 ? kHeaterDuty[level - 1] : kHeaterDuty[0];
        const HRESULT hr = WriteReg(0x4700, duty);
        if (FAILED(hr))
            return hr;
        return WriteReg(0x4500, 1);
    }
}

template <VorkelBKind K>
HRESULT CVorkelB<K>::SetTec(std::uint8_t on)
{
    WriteTecReg(0, 0x2700);
    if (!on) {
        transport_clock::sleep(kTecTargetPauseMs);
        WriteReg(0xF000, 0);
    } else if (SUCCEEDED(WriteRegList(VorkelBTables::coolerStart().data(),
                                      static_cast<std::uint32_t>(2 * VorkelBTables::coolerStart().size())))) {
        WriteTecReg(1, 0x2700);
    }
    return S_OK;
}

template <VorkelBKind K>
HRESULT CVorkelB<K>::SetTecTarget(std::int16_t tenthsCelsius)
{
    transport_clock::sleep(kTecTargetPauseMs);
    return WriteReg(0x2600, static_cast<std::uint16_t>(tenthsCelsius));
}

template <VorkelBKind K>
HRESULT CVorkelB<K>::GetTemperature(std::int16_t* tenthsCelsius)
{
    return readTemperatureAt6000(*this, tenthsCelsius);
}

template <VorkelBKind K>
HRESULT CVorkelB<K>::DdrFlush()
{
    if constexpr (K == VorkelBKind::BC) {
        return CSonyCmos::DdrFlush();
    } else {
        // The old FPGA has no frame memory to flush.
        if (oldFpga())
            return S_OK;
        WriteReg(0xB200, 1);
        transport_clock::sleep(kFlushStrobeMs);
        FifoFlush();
        transport_clock::sleep(kFlushPauseMs);
        WriteReg(0xB200, 0);
        transport_clock::sleep(kFlushStrobeMs);
        return S_OK;
    }
}

template <VorkelBKind K>
HRESULT CVorkelB<K>::DdrRealtime(std::uint8_t on)
{
    return WriteReg(0xB600, on);
}

template <VorkelBKind K>
HRESULT CVorkelB<K>::GetFpgaWord(std::uint16_t* word)
{
    if constexpr (K == VorkelBKind::BC) {
        return ReadReg(0xFEFF, word);
    } else {
        if (word)
            *word = fpgaWord.load();
        return S_OK;
    }
}

template <VorkelBKind K>
HRESULT CVorkelB<K>::StopSensor()
{
    WriteReg(0x0C00, 0);
    return WriteSensorReg(0x3033, kStreamStandby);
}

template class CVorkelB<VorkelBKind::BC>;
template class CVorkelB<VorkelBKind::BCV2>;
template class CVorkelB<VorkelBKind::BM>;

}  // namespace halvec
