/*
 * Programs the sensor through two 16-bit port registers, kPort and kPort1, whose writes carry a
 * sensor register number in the high byte and its value in the low byte, mixed with writes to the
 * board's own registers. InitSensor sends the setup, then depth, mode and window, and starts the
 * board last. Window writes store the size and end in reapplySpeed; SetSpeed stores lineTime, and
 * SetExpoTime turns microseconds into rows with lineTime and winHeight. Trigger picks its write
 * lists by exposure length. The V4 parameter changes the setup sequence and the list that ends a
 * long exposure.
 */
#include "models/c_vorkel_c.h"

#include <algorithm>
#include <vector>

#include "models/c_vorkel_c_tables.h"
#include "models/model_control.h"
#include "models/roi_rule.h"
#include "transport/transport_clock.h"

namespace halvec {
namespace {

constexpr std::uint16_t kPort = 0x1000;
constexpr std::uint16_t kPort1 = 0x1001;

// Packs one sensor write: register 0x06 with 15 gives 0x060F. Bits above the low byte are dropped,
// so longer values are split over two registers by the callers.
constexpr std::uint16_t portValue(std::uint8_t reg, std::uint32_t value)
{
    return static_cast<std::uint16_t>(reg << 8 | (value & 0xFF));
}

// Line times (1/72 us) by speed level. USB3: resolution 0 wide and 8-bit with low noise, then
// without; resolutions 1 and 2 take one value for both depths.
constexpr std::uint32_t kUsb3Full[3][4] = {{3560, 1720, 2360, 1180}, {2384, 1152, 1580, 790}, {1780, 860, 1180, 590}};
// Rows are speed levels, outer columns resolutions 1 and 2, hence the index resolution - 1 in
// lineTimeOf.
constexpr std::uint32_t kUsb3Binned[3][2] = {{1500, 740}, {1004, 496}, {750, 370}};
// USB2 (low noise changes nothing): per resolution, wide and 8-bit.
constexpr std::uint32_t kUsb2[3][6] = {
    {28320, 14160, 14160, 7080, 8880, 4440},
    {18960, 9480, 9480, 4740, 5944, 2972},
    {14160, 7080, 7080, 3540, 4440, 2220},
};

// A single triggered frame longer than this goes through the long-exposure lists.
constexpr std::uint32_t kLongExposureUs = 5000000;
// The exposure timer leaves out 300 ms of the frame, in 1/72 us.
constexpr std::int64_t kTimerOffset = 21600000;
// Rows the frame reads beyond the window, and the shutter's floor and margin.
constexpr std::uint32_t kFrameExtraRows = 48;
constexpr std::uint32_t kShutterMin = 3;
constexpr std::uint32_t kSetupPauseMs = 256;
constexpr std::uint32_t kV4BootPauseMs = 50;
constexpr std::uint32_t kV4SensorPowerMs = 306;
constexpr std::uint32_t kModeSettleMs = 10;
constexpr std::uint16_t kSetupLastValue = 0x009E;
// The exposure a trigger considers while no controller is attached: the shortest one.
constexpr std::uint32_t kExposureWithoutControlUs = 100;

}  // namespace

template <bool V4>
CVorkelC<V4>::CVorkelC(std::uint8_t* curRes, const ModelInfo* modelInfo, Implcfg* store, const char16_t* deviceId)
    : Board(curRes, modelInfo, store, deviceId)
{
    // Nonzero from the start, so SetExpoTime can compute rows before the first SetSpeed.
    this->lineTime = kInitialLineTime;
    // The full frame until the first start writes a window: speed and depth changes before it
    // size the frame memory from a real frame.
    this->winWidth = kFullSize;
    this->winHeight = kFullSize;
}

template <bool V4>
std::uint32_t CVorkelC<V4>::lineTimeOf(std::uint16_t level, std::uint32_t resolution, bool wide, bool lowNoise,
                                       bool usb3)
{
    // Levels above 2 use the last row, and a resolution above 2 counts as 0, which keeps the table
    // indexes in range.
    const unsigned row = std::min<unsigned>(level, 2);
    if (resolution > 2)
        resolution = 0;
    // Each resolution takes a pair of columns, wide first: level 1, resolution 2, 8-bit reads
    // column 5 and gives 2972.
    if (!usb3)
        return kUsb2[row][resolution * 2 + (wide ? 0 : 1)];
    // Low noise picks the first pair of columns, otherwise the second: level 0, wide, without low
    // noise gives 2360.
    if (resolution == 0)
        return kUsb3Full[row][(lowNoise ? 0 : 2) + (wide ? 0 : 1)];
    return kUsb3Binned[row][resolution - 1];
}

template <bool V4>
HRESULT CVorkelC<V4>::WriteModeTable(std::uint32_t resolution)
{
    // The table is chosen by depth and low noise as well as resolution, so it has to be sent again
    // when a change to either affects the current mode.
    const auto table = VorkelCTables::mode(resolution, this->wide(), this->lowNoise());
    return this->WriteMulti(table.data(), static_cast<std::uint32_t>(table.size()));
}

template <bool V4>
HRESULT CVorkelC<V4>::InitSensor()
{
    const auto sensorPart = VorkelCTables::setupSensorPart();
    std::vector<RegPair> setup(sensorPart.begin(), sensorPart.end());
    setup.push_back(RegPair{kRegSetupLast, kSetupLastValue});
    HRESULT hr;
    // The V4 board needs a register write between two waits before it gets the setup, so the waits
    // are made on the host. The other board has its wait as the first entry of the table.
    if constexpr (V4) {
        transport_clock::sleep(kV4BootPauseMs);
        this->WriteReg(0x1F08, 2);
        transport_clock::sleep(kV4SensorPowerMs);
        hr = this->WriteMulti(setup.data(), static_cast<std::uint32_t>(setup.size()));
    } else {
        setup.insert(setup.begin(), RegPair{kRegPause, kSetupPauseMs});
        hr = this->WriteTable(setup.data(), static_cast<std::uint32_t>(setup.size()));
    }
    if (FAILED(hr))
        return hr;
    hr = this->WriteReg(Board::kRegDepth, this->wide() ? 1 : 0);
    if (FAILED(hr))
        return hr;
    // Without a controller the high-full-well setting counts as off.
    const bool hfw = this->control && this->control->highFullwell();
    this->WriteReg(Board::kRegHighFullwell, hfw ? 0x7F22 : 0x7F00);
    ApplyResolutionMode();
    this->WriteReg(kPort, 0x4E00);
    this->WriteReg(kPort, 0xA400);
    // Gives the mode and the two port writes time to settle before the board is started.
    transport_clock::sleep(kModeSettleMs);
    // Free-running frames need a count at once; in the other trigger modes it is left to Trigger.
    if (this->triggerMode.load() == 0)
        this->WriteReg(Board::kRegCount, 0xFFFF);
    return this->WriteReg(Board::kRegStart, 1);
}

template <bool V4>
void CVorkelC<V4>::ApplyResolutionMode()
{
    const std::uint32_t m = this->mode();
    // Every value other than 1 and 2 takes the full-resolution path below, and WriteWindowRegs and
    // AdjustRoi divide the modes the same way. The sizes here must match the limits in AdjustRoi.
    if (m == 1 || m == 2) {
        this->WriteReg(Board::kRegMode, static_cast<std::uint16_t>(m));
        WriteModeTable(m);
        if (m == 1)
            WriteWindowRegs(1488, 1500, 0, 0);
        else
            WriteWindowRegs(992, 998, 0, 0);
        return;
    }
    this->WriteReg(Board::kRegMode, 0);
    this->WriteReg(kPort, 0x0100);
    // The full format depends on the depth, which is why SetBitDepth applies this mode again.
    this->WriteReg(Board::kRegFullFormat, this->wide() ? 2 : 1);
    WriteModeTable(0);
    WriteWindowRegs(kFullSize, kFullSize, 0, 0);
}

template <bool V4>
void CVorkelC<V4>::WriteWindowRegs(std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y)
{
    this->WriteFraming(w, h);
    // Stored before reapplySpeed, since SetSpeed writes the framing from them and SetExpoTime
    // builds the frame length on the height.
    this->winWidth = w;
    this->winHeight = h;
    const std::uint32_t m = this->mode();
    std::vector<RegPair> pairs;
    // Appends first row and row count, each as a low byte and six upper bits: a count of 1511
    // (0x05E7) becomes 0x08E7 and 0x0905. Call it only after pairs has been assigned, because the
    // assignments below replace the whole list.
    const auto rows = [&](std::uint32_t first, std::uint32_t count) {
        pairs.push_back({kPort, portValue(0x06, first)});
        pairs.push_back({kPort, portValue(0x07, (first >> 8) & 0x3F)});
        pairs.push_back({kPort, portValue(0x08, count)});
        pairs.push_back({kPort, portValue(0x09, (count >> 8) & 0x3F)});
    };
    std::uint16_t xTerm, yTermValue;
    if (m == 1 || m == 2) {
        pairs = {{kPort, 0x0501}, {kPort, 0xA500}, {kPort1, 0x8700}};
        // The start row is scaled to sensor rows, two per window row in mode 1 and three in mode
        // 2: y = 12 in mode 2 gives 3 * 12 + 15 = 51. The count is not scaled.
        rows((m + 1) * y + 15, h + (m == 1 ? 11 : 25));
        // Horizontally the sensor gets no start in these modes; the board takes it in groups of
        // four pixels, so x = 16 gives 5.
        xTerm = static_cast<std::uint16_t>((x + 4) / 4);
        yTermValue = m == 1 ? 11 : 13;
    } else {
        // At full resolution the sensor cuts the columns itself. The start goes in units of 16
        // pixels and the width with 40 added: x = 1600 gives 100, w = 1600 gives 1640, split into
        // 0x68 and 0x06.
        pairs = {{kPort, 0x0501},
                 {kPort, 0xA501},
                 {kPort1, 0x8704},
                 {kPort, portValue(0xA6, (x >> 4) & 0xFF)},
                 {kPort, portValue(0xA7, (x >> 12) & 1)},
                 {kPort1, portValue(0x8C, (w + 40) & 0xFF)},
                 {kPort1, portValue(0x8D, ((w + 40) >> 8) & 0x7F)}};
        rows(y + 15, h + 11);
        // The column start is already in the sensor registers, so the board's offset stays
        // constant.
        xTerm = 1;
        yTermValue = yTerm();
    }
    pairs.push_back({kRegWindowWidth, static_cast<std::uint16_t>(w / 4)});
    pairs.push_back({kRegWindowHeight, static_cast<std::uint16_t>(h)});
    pairs.push_back({kRegWindowX, xTerm});
    pairs.push_back({kRegWindowY, yTermValue});
    this->WriteMulti(pairs.data(), static_cast<std::uint32_t>(pairs.size()));
    this->reapplySpeed();
}

template <bool V4>
void CVorkelC<V4>::WriteWindow(const CamRect& window)
{
    CamRect full{};
    AdjustRoi(&full, &full);  // the all-zero rectangle: the whole frame
    // The right and bottom edges of the whole frame serve as the limits for the current
    // resolution.
    const WindowArgs a = windowArgs(window, full.right, full.bottom);
    WriteWindowRegs(a.width, a.height, a.x, a.y);
}

template <bool V4>
CamRect* CVorkelC<V4>::AdjustRoi(CamRect* out, const CamRect* in)
{
    const std::uint32_t m = this->mode();
    const std::int32_t W = m == 1 ? 1488 : m == 2 ? 992 : kFullSize;
    const std::int32_t H = m == 1 ? 1500 : m == 2 ? 998 : kFullSize;
    *out = alignRoi(in ? *in : CamRect{}, RoiRule{16, 12, 96, 24, true}, W, H);
    return out;
}

template <bool V4>
HRESULT CVorkelC<V4>::SetExpoTime(std::uint32_t microseconds)
{
    const std::uint64_t lt = this->lineTime.load();
    // Adding half a line time rounds to the nearest row: 1000 us at 2360 is (1180 + 72000) / 2360
    // = 31.
    std::uint64_t lines = lt ? (lt / 2 + std::uint64_t(microseconds) * 72) / lt : 0;
    // A result of zero and one beyond 32 bits both become a single row.
    if (lines == 0 || lines > 0xFFFFFFFFull)
        lines = 1;
    std::uint64_t V = std::uint64_t(this->winHeight.load()) + kFrameExtraRows;
    std::uint64_t S = kShutterMin;
    const std::uint32_t m = this->mode();
    if (m <= 2) {
        // A fitting exposure leaves the frame length alone and moves the shutter. With height
        // 1000, V is 1048, and 31 rows give S = 1017 where S counts single rows, or 508 where one
        // step of S covers two.
        if (lines + kShutterMin < V) {
            const bool oneRow = m == 1 || (m == 0 && this->lowNoise());
            S = oneRow ? V - lines : (V - lines) / 2;
        } else {
            // A longer exposure stretches the frame and leaves S at its minimum: 2000 rows give V
            // = 2003. The cap keeps V within the two 16-bit frame registers.
            V = std::min<std::uint64_t>(lines + kShutterMin, 0xFFFFFFFC);
        }
    }
    // The frame time in 1/72 us less the part the timer leaves out: 2360 * 200000 - 21600000 =
    // 450400000. It is sent as three 16-bit parts, highest first.
    const std::uint64_t T = static_cast<std::uint64_t>(std::int64_t(lt * V) - kTimerOffset);
    const RegPair pairs[7] = {
        {kPort, portValue(0x16, S & 0xFF)},
        {kPort, portValue(0x17, (S >> 8) & 0x7F)},
        {Board::kRegFrameHigh, static_cast<std::uint16_t>(V >> 16)},
        {Board::kRegFrameLow, static_cast<std::uint16_t>(V & 0xFFFF)},
        {Board::kRegLongCount, static_cast<std::uint16_t>(T >> 32)},
        {static_cast<std::uint16_t>(Board::kRegLongCount + Board::kRegLongCountStep),
         static_cast<std::uint16_t>(T >> 16)},
        {static_cast<std::uint16_t>(Board::kRegLongCount + 2 * Board::kRegLongCountStep),
         static_cast<std::uint16_t>(T)},
    };
    return this->WriteMulti(pairs, 7);
}

template <bool V4>
HRESULT CVorkelC<V4>::SetExpoGain(std::uint16_t percent)
{
    if (percent == 0)
        return E_INVALIDARG;
    // The code rises with the inverse of the gain: 100 percent gives 0 and 200 gives 4095 - 2047 =
    // 2048. From 100 up it fits the 12 bits sent below; zero was turned away above because it is
    // the divisor.
    const auto v = static_cast<std::uint16_t>(4095 - 409500 / percent);
    const RegPair pairs[2] = {{kPort, portValue(0x30, v & 0xFF)}, {kPort, portValue(0x31, (v >> 8) & 0x0F)}};
    return this->WriteMulti(pairs, 2);
}

template <bool V4>
HRESULT CVorkelC<V4>::SetSpeed(std::uint16_t level)
{
    this->WriteFraming(this->winWidth.load(), this->winHeight.load());
    const std::uint32_t lt = lineTimeOf(level, this->mode(), this->wide(), this->lowNoise(), this->usb3());
    // The stored value and the board register have to agree, since SetExpoTime counts rows with
    // the stored one. The largest table value, 28320, fits the 16-bit register.
    this->lineTime = lt;
    return this->WriteReg(Board::kRegLineTime, static_cast<std::uint16_t>(lt));
}

template <bool V4>
HRESULT CVorkelC<V4>::SetCG(std::uint8_t cg)
{
    return this->WriteReg(kPort, static_cast<std::uint16_t>(0x2D00 | (cg ? 1 : 0)));
}

template <bool V4>
HRESULT CVorkelC<V4>::SetBlackLevel(std::uint16_t b)
{
    std::uint16_t lo, hi;
    if (this->wide()) {
        lo = b & 0xFF;
        hi = (b >> 8) & 0x3F;
    } else {
        // Scales an 8-bit level by 64 and adds 32, half a step: b = 5 gives lo = 0x60 and hi = 1,
        // together 352.
        lo = static_cast<std::uint16_t>(((b & 3) << 6) | 0x20);
        hi = (b >> 2) & 0x3F;
    }
    // Both register pairs get the same level.
    const RegPair pairs[4] = {{kPort, portValue(0x40, lo)},
                              {kPort, portValue(0x41, hi)},
                              {kPort, portValue(0x42, lo)},
                              {kPort, portValue(0x43, hi)}};
    return this->WriteMulti(pairs, 4);
}

template <bool V4>
HRESULT CVorkelC<V4>::SetBitDepth()
{
    // Only this mode has a depth-dependent format register. Applying it again also sets the window
    // back to the full frame.
    if (this->mode() == 0)
        ApplyResolutionMode();
    this->WriteReg(Board::kRegDepth, this->wide() ? 1 : 0);
    this->WriteFraming(this->winWidth.load(), this->winHeight.load());
    this->reapplySpeed();
    return S_OK;
}

template <bool V4>
HRESULT CVorkelC<V4>::SetLowNoise()
{
    // Low noise affects only resolution 0; elsewhere there is nothing to write and the call
    // succeeds.
    if (this->mode() != 0)
        return S_OK;
    WriteModeTable(0);
    // The row offset and, on USB3, the line time change with low noise, so both follow the new
    // table.
    this->WriteReg(kRegWindowY, yTerm());
    this->reapplySpeed();
    return S_OK;
}

template <bool V4>
HRESULT CVorkelC<V4>::Trigger(std::uint16_t frames)
{
    constexpr std::uint16_t count = Board::kRegCount;
    constexpr std::uint16_t memory = kRegFrameMemory;
    const std::uint32_t expo = this->control ? this->control->expoTime() : kExposureWithoutControlUs;
    // The lists are static, so the spans passed on refer to storage that outlives the call.
    static constexpr RegPair kLongStart[] = {{kPort, 0x0210}, {count, 0},      {count, 1},  {kRegPause, 10},
                                             {count, 0},      {kPort, 0x0211}, {memory, 1}, {kRegPause, 1}};
    // The V4 board takes 100 ms more before the frame memory is enabled again.
    static constexpr RegPair kLongEndFirst[] = {
        {kRegPause, 10}, {count, 1}, {kRegPause, 5}, {kPort1, 0x9E05}, {memory, 1}};
    static constexpr RegPair kLongEndV4[] = {{kRegPause, 10},  {count, 1},       {kRegPause, 5},
                                             {kPort1, 0x9E05}, {kRegPause, 100}, {memory, 1}};
    static constexpr RegPair kArm[] = {{memory, 0}, {kPort, 0x0210}, {kPort1, 0x9E01}, {count, 0}, {kRegPause, 1}};
    const std::span<const RegPair> longEnd = V4 ? std::span<const RegPair>(kLongEndV4)
                                                : std::span<const RegPair>(kLongEndFirst);
    // The comparison is strict: an exposure of exactly 5000000 us does not count as long.
    return this->RunTrigger(kLongStart, longEnd, kArm, frames, expo > kLongExposureUs);
}

template <bool V4>
HRESULT CVorkelC<V4>::StartSensor()
{
    return InitSensor();
}

template <bool V4>
HRESULT CVorkelC<V4>::StopSensor()
{
    // Ends the frame count before the sensor is written, then sets the fan to 0; the result
    // returned is the fan's alone.
    this->WriteReg(Board::kRegCount, 0);
    this->WriteReg(kPort, 0x0001);
    return this->SetFan(0);
}

// The member bodies are defined here, so both board variants are instantiated here for other
// sources to link.
template class CVorkelC<false>;
template class CVorkelC<true>;

}  // namespace halvec
