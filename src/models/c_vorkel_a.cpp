/*
 * Turns camera settings into register writes for two generations of controller board in front of
 * one sensor. Sensor changes become pairs of port address and value, which leave as lists through
 * WriteTable or as one request through WriteMulti. StartSensor sends a start list and runs
 * ApplyMode, which loads the mode's table and sets the full window; WriteWindowAt then stores the
 * window size and has the speed reapplied. SetSpeed stores lineTime, and SetExpoTime computes from
 * it and winHeight, so exposure registers match only the speed and window they were computed for.
 * tecState and ddrFrames carry cooler and frame-memory state between calls.
 */
#include "models/c_vorkel_a.h"

#include <algorithm>
#include <vector>

#include "camera_face/model_table_face.h"
#include "models/model_control.h"
#include "models/roi_rule.h"
#include "models/vorkel_a_mode_tables.h"
#include "transport/model_info.h"
#include "transport/transport_clock.h"

namespace halvec {
namespace {

using S = VorkelASensor;

// The address selects only the sensor page; register number and data travel together in the value.
// Writes to different registers of one page therefore share an address, so a list must not be
// merged or reordered by address.
constexpr RegPair sensor(std::uint8_t page, std::uint8_t reg, std::uint8_t data)
{
    return RegPair{S::port(page), S::portValue(reg, data)};
}
// A pause is a list entry with kRegPause in the address slot and the milliseconds in the value
// slot. Lists that contain pauses go out through WriteTable; WriteMulti gives such entries no
// special handling on the V4 boards.
constexpr RegPair pause(std::uint16_t ms) { return RegPair{kRegPause, ms}; }

// ---- first boards -------------------------------------------------------------------------------
constexpr RegPair kFirstStart[] = {
    pause(100),
    sensor(0, 0x42, 0x00),
    sensor(0, 0x43, 0x00),
    sensor(0, 0x44, 0x00),
    sensor(0, 0x45, 0x00),
    sensor(1, 0xEE, 0x01),
    sensor(0, 0x00, 0x04),
    sensor(0, 0x03, 0x10),
    sensor(0, 0x07, 0x01),
    sensor(0, 0x51, 0x08),
    sensor(1, 0x13, 0x00),
    {0xBD00, 0x0000},
    {0xBF00, 0x00EE},
};
// The ten sensor writes are the same as in kV4Start. This list has one entry more because it opens
// with a pause, which the V4 path does with sleeps in StartSensor instead.
static_assert(std::size(kFirstStart) == 13);
// The 0xB100 write is the one SetFan makes for a non-zero level, so switching the cooler on also
// runs the fan write.
constexpr RegPair kFirstCoolerOn[] = {pause(20), {0xB100, 0},    pause(20), {0xD000, 0},
                                      pause(20), {0xA000, 0x30}, pause(20)};
constexpr RegPair kFirstFanOff[] = {pause(20), {0xE000, 0}, pause(20), {0xF000, 0}};
constexpr RegPair kFirstTemperature[] = {{0x8800, 0}, pause(1), {0x8800, 0}, pause(1)};
// Leaves the count register 0x0A00 at zero, so nothing is requested until RunTrigger has flushed
// and writes the count. 0xB600 is a flag in these lists; on the V4 boards that address is the
// frame-memory depth, and their lists use 0x1F03 in its place.
constexpr RegPair kFirstTrigger[] = {sensor(1, 0xEE, 0x01), {0xB600, 0}, sensor(0, 0x03, 0x10),
                                     sensor(1, 0xEE, 0x01), {0x0A00, 0}, pause(1)};
// Pulses the count register 0, 1, 0 before sensor register 0x03 changes to 0x11. ArmPause is how
// long the 1 is held: 10 ms on the mono board, 1 ms on the colour board.
template <std::uint16_t ArmPause>
constexpr RegPair kFirstLongA[] = {sensor(1, 0xEE, 0x01), sensor(0, 0x03, 0x10), {0x0A00, 0},
                                   {0x0A00, 1},           pause(ArmPause),       {0x0A00, 0},
                                   sensor(0, 0x03, 0x11), {0xB600, 1},           pause(1)};
// This list writes the frame count of 1 itself, which is why RunTrigger does not write the count
// after it.
constexpr RegPair kFirstLongB[] = {pause(10), {0x0A00, 1}, pause(5), sensor(1, 0xEE, 0x05), pause(100), {0xB600, 1}};

// ---- V4 boards ----------------------------------------------------------------------------------
constexpr RegPair kV4Start[] = {
    sensor(0, 0x42, 0x00), sensor(0, 0x43, 0x00), sensor(0, 0x44, 0x00), sensor(0, 0x45, 0x00),
    sensor(1, 0xEE, 0x01), sensor(0, 0x00, 0x04), sensor(0, 0x03, 0x10), sensor(0, 0x07, 0x01),
    sensor(0, 0x51, 0x08), sensor(1, 0x13, 0x00), {0x1F09, 0x0000},      {0x1F04, 0x00EE},
};
static_assert(std::size(kV4Start) == 12);
// Addresses do not carry over between generations: 0x4800 is an ordinary cooler-on write here but
// the cooler target register on the first boards, while the V4 target is 0x4300.
constexpr RegPair kV4CoolerOn[] = {{0x4900, 0}, {0x4400, 0}, {0x4800, 0x30}};
constexpr RegPair kV4Temperature[] = {{0x4000, 0}, pause(1), {0x4000, 0}, pause(1)};
constexpr RegPair kV4Trigger[] = {sensor(1, 0xEE, 0x01), sensor(0, 0x00, 0x00), {0x1F03, 0}, sensor(0, 0x03, 0x10),
                                  sensor(1, 0xEE, 0x01), {0x0100, 0},           pause(1)};
constexpr RegPair kV4LongA[] = {sensor(1, 0xEE, 0x01), sensor(0, 0x00, 0x00),
                                sensor(0, 0x03, 0x10), {0x0100, 0},
                                {0x0100, 1},           pause(10),
                                {0x0100, 0},           sensor(0, 0x03, 0x11),
                                {0x1F03, 1},           pause(1)};
constexpr RegPair kV4LongB[] = {pause(10), {0x0100, 1}, pause(5), sensor(1, 0xEE, 0x05), pause(100), {0x1F03, 1}};

// A single triggered frame longer than this goes through the long-exposure tables.
constexpr std::uint32_t kLongExposureUs = 5000000;
// Pauses of the trigger and start sequences.
constexpr std::uint32_t kTriggerCountPauseMs = 10;
constexpr std::uint32_t kApplyTriggerPauseMs = 20;
constexpr std::uint32_t kApplyTriggerFlushPauseMs = 30;
constexpr std::uint32_t kStartSettleMs = 10;
constexpr std::uint32_t kV4StartPauseMs = 50;
constexpr std::uint32_t kTecTargetPauseMs = 20;
constexpr std::uint32_t kFanPauseMs = 20;
constexpr std::uint32_t kFlushStrobeMs = 1;
constexpr std::uint32_t kFlushSettleMs = 30;
// Heater drive of levels 1-4 (any other level drives like level 1).
constexpr std::uint16_t kHeaterDrive[4] = {350, 250, 150, 0};
// Readings at or below this are no temperature (the sensor's "absent" code).
constexpr std::int16_t kTemperatureInvalid = -27300;
// Speed-register companion: 2000 for wide readout, 400 for 8-bit on the first boards.
constexpr std::uint16_t kAfterLineTimeWide = 2000;
constexpr std::uint16_t kAfterLineTime8Bit = 400;
// The V4 frame memory: its size in bytes, and the bytes each frame carries beyond its pixels.
constexpr std::uint64_t kFrameMemoryBytes = 512000000;
// Because this is added to each frame, WriteFraming does not pass a zero size to the depth
// calculation even while the window is still 0 x 0.
constexpr std::uint32_t kFrameOverheadBytes = 4096;
// Column value of the V4 full-resolution mode (the sensor crops the columns itself).
constexpr std::uint16_t kV4FullColumnValue = 6;
// The sensor reads this many rows (and, on the V4 crop, columns) beyond the window.
constexpr std::uint32_t kSensorWindowMargin = 40;
// The first boards' line framing counts 1024-byte packets, 16 bytes a unit in the remainder.
constexpr std::uint32_t kPacketBytes = 1024;

}  // namespace

// A full 6224 x 4168 frame takes 25,945,728 bytes in 8-bit, so 19 fit and the depth is 18; in wide
// format it takes 51,887,360 bytes, 9 fit and the depth is 8.
std::uint16_t vorkelAV4FrameMemoryDepth(std::uint32_t frameBytes)
{
    if (frameBytes == 0)
        return 0xFFFF;
    // The quotient is made signed before the subtraction. A frame larger than the memory gives 0 -
    // 1 = -1, which the clamp turns into 0; in unsigned arithmetic it would wrap and clamp to
    // 0xFFFF.
    const std::int64_t frames = static_cast<std::int64_t>(kFrameMemoryBytes / frameBytes) - 1;
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(frames, 0, 0xFFFF));
}

template <VorkelAKind K>
CVorkelA<K>::CVorkelA(std::uint8_t* curRes, const ModelInfo* modelInfo, Implcfg* store, const char16_t* deviceId)
    : CSonyCmos(curRes, modelInfo, store, deviceId)
{
}

// The close has to run in this destructor: once it has finished, virtual calls resolve to the base
// class and this model's SetTec and SetFan can no longer be reached.
template <VorkelAKind K>
CVorkelA<K>::~CVorkelA()
{
    // The protocol close switches cooler and fan off through this class's slots.
    CloseBeforeDestruction();
}

// Without a controller the readout counts as 8-bit. The answer is taken afresh on each call, so
// registers derived from it must be rewritten after a format change, as SetBitDepth does.
template <VorkelAKind K>
bool CVorkelA<K>::wide() const
{
    return control && control->usesPipeline16();
}

template <VorkelAKind K>
bool CVorkelA<K>::lowNoise() const
{
    if (control)
        return control->lowNoise();
    // Without a controller the model's default holds.
    const auto* entry = static_cast<const ModelEntryInfo*>(pModelInfo);
    return entry != nullptr && entry->defaultLowNoise != 0;
}

template <VorkelAKind K>
bool CVorkelA<K>::usb3() const
{
    return HasFlag(MF_USB30);
}

template <VorkelAKind K>
void CVorkelA<K>::reapplySpeed()
{
    if (control)
        control->reapplySpeed(*this);
}

template <VorkelAKind K>
HRESULT CVorkelA<K>::WriteMulti(const RegPair* pairs, std::uint32_t count)
{
    // The V4 branch copies address and value unchanged into triples and sends them as one request,
    // so the registers of one change are not spread over separate requests.
    if constexpr (kV4) {
        std::vector<HwBulkTriple> triples(count);
        for (std::uint32_t i = 0; i < count; ++i)
            triples[i] = HwBulkTriple{kTripleController, pairs[i].address, pairs[i].value};
        return bWriteHwBulk(triples.data(), count);
    } else {
        return bWriteRegBulk(pairs, count);
    }
}

// Uses the stored line time and window height, so call it again after either changes. The seven
// values must keep the order of exposureValues: two sensor writes, the frame length high and low,
// then three long-count words. On the first boards those words go to 0x4400, 0x4500 and 0x4600,
// the last being the address TecVoltageRegisterShared tests for.
template <VorkelAKind K>
HRESULT CVorkelA<K>::SetExpoTime(std::uint32_t microseconds)
{
    const auto e = S::exposure(microseconds, lineTime.load(), winHeight.load(), mode(), lowNoise());
    std::uint16_t v[7];
    S::exposureValues(e, v);
    const RegPair pairs[7] = {
        {S::port(0), v[0]},
        {S::port(0), v[1]},
        {kRegFrameHigh, v[2]},
        {kRegFrameLow, v[3]},
        {kRegLongCount, v[4]},
        {static_cast<std::uint16_t>(kRegLongCount + kRegLongCountStep), v[5]},
        {static_cast<std::uint16_t>(kRegLongCount + 2 * kRegLongCountStep), v[6]},
    };
    return WriteMulti(pairs, 7);
}

template <VorkelAKind K>
HRESULT CVorkelA<K>::SetExpoGain(std::uint16_t percent)
{
    if (percent == 0)
        return E_INVALIDARG;
    std::uint16_t v[6];
    S::gainValues(S::gainCode(percent), control && control->conversionGain() != 0, v);
    RegPair pairs[6];
    for (int i = 0; i < 6; ++i)
        pairs[i] = RegPair{S::port(0), v[i]};
    return WriteMulti(pairs, 6);
}

template <VorkelAKind K>
HRESULT CVorkelA<K>::SetSpeed(std::uint16_t level)
{
    const std::uint32_t lt = S::lineTime(level, mode(), wide(), lowNoise(), usb3());
    // Stored before the register write, so SetExpoTime works with the new line time even if that
    // write fails.
    lineTime = lt;
    const HRESULT hr = WriteReg(kRegLineTime, static_cast<std::uint16_t>(lt));
    if (FAILED(hr))
        return hr;
    const std::uint16_t after = (kV4 || wide()) ? kAfterLineTimeWide : kAfterLineTime8Bit;
    return WriteReg(kRegAfterLineTime, after);
}

// On the V4 boards this is what starts the stream: free running first gets the count 0xFFFF, while
// trigger mode leaves the count to Trigger. The first boards return 1 without a write because
// StartSensor has already written their start register.
template <VorkelAKind K>
int CVorkelA<K>::FirstPush()
{
    if constexpr (kV4) {
        if (triggerMode.load() == 0) {
            const HRESULT hr = WriteReg(kRegCount, 0xFFFF);
            if (FAILED(hr))
                return hr;
        }
        return WriteReg(kRegStart, 1);
    } else {
        return 1;
    }
}

template <VorkelAKind K>
HRESULT CVorkelA<K>::WriteModeTable(std::uint32_t m)
{
    if constexpr (kV4) {
        const auto& table = VorkelAModeTables::forMode(m, wide(), lowNoise());
        // The buffer holds kSensorEntries triples, so no mode's table may be longer than that.
        HwBulkTriple triples[VorkelAModeTables::kSensorEntries];
        for (std::size_t i = 0; i < table.size(); ++i)
            triples[i] = HwBulkTriple{kTripleController, S::port(table[i].page),
                                      S::portValue(table[i].reg, table[i].value)};
        return bWriteHwBulk(triples, static_cast<std::uint32_t>(table.size()));
    } else {
        RegPair pairs[VorkelAModeTables::kSensorEntries + 1];
        const std::uint32_t n = VorkelAModeTables::asRegPairs(m, wide(), lowNoise(), pairs);
        return WriteTable(pairs, n);
    }
}

// Resets the window to the mode's full size at 0,0. A caller that wants a smaller window has to
// call WriteWindow afterwards.
template <VorkelAKind K>
void CVorkelA<K>::ApplyMode()
{
    const std::uint32_t m = mode();
    WriteReg(kRegMode, static_cast<std::uint16_t>(m));
    if (m == 0)
        WriteReg(kRegFullFormat, wide() ? 3 : 1);
    // A failing table entry ends the table; the window is written all the same.
    WriteModeTable(m);
    const auto size = S::modeSize(m);
    WriteWindowAt(size.width, size.height, 0, 0);
}

template <VorkelAKind K>
void CVorkelA<K>::WriteFraming(std::uint32_t w, std::uint32_t h)
{
    if constexpr (kV4) {
        const std::uint32_t pixels = w * h;
        const std::uint32_t frameBytes = (wide() ? 2 * pixels : pixels) + kFrameOverheadBytes;
        const std::uint16_t depth = vorkelAV4FrameMemoryDepth(frameBytes);
        // Kept even while realtime mode writes 0 to the depth register, so that DdrRealtime(0) can
        // restore the depth that fits the current frame.
        ddrFrames = depth;
        // Fits in 32 bits because depth times frame size stays below 512,000,000. A full wide
        // frame gives 8 * 51,887,360 = 415,098,880, sent as 0xE800 low and 6333 high.
        const std::uint32_t total = std::uint32_t(depth) * frameBytes;
        std::uint32_t unit, packet, extra;
        // Units are counted in pixels, so the wide values are half the 8-bit ones and both
        // describe 1024-byte units with 16-byte steps. A full wide frame has a span of 25,941,664
        // pixels: 50667 whole units and 160 pixels left, written as 160 / 8 = 20.
        if (wide()) {
            unit = 512, packet = 8, extra = 32;
        } else {
            unit = 1024, packet = 16, extra = 64;
        }
        const std::uint32_t span = pixels + extra;
        const HwBulkTriple t[8] = {
            {kTripleController, kRegDdrDepth, static_cast<std::uint16_t>(ddrRealtime.load() ? 0 : depth)},
            {kTripleController, 0xB800, static_cast<std::uint16_t>(frameBytes & 0xFFF8)},
            {kTripleController, 0xBA00, static_cast<std::uint16_t>(frameBytes >> 16)},
            {kTripleController, 0xBC00, static_cast<std::uint16_t>(total & 0xFFFF)},
            {kTripleController, 0xBE00, static_cast<std::uint16_t>(total >> 16)},
            {kTripleController, 0x5A00, static_cast<std::uint16_t>((span % unit) / packet)},
            {kTripleController, 0x5C00, static_cast<std::uint16_t>((span / unit) & 0xFFFF)},
            {kTripleController, 0x5E00, static_cast<std::uint16_t>((span / unit) >> 16)},
        };
        bWriteHwBulk(t, 8);
    } else {
        const std::uint32_t lineBytes = wide() ? 2 * w : w;
        // Rounds up, so a partly filled packet counts as a whole one. An 8-bit line of 6224 bytes
        // is 6 full packets and 80 bytes: 7 packets a line, 29176 for 4168 lines, and 0x5A00 gets
        // 80 / 16 = 5 in the high byte and 6 in the low byte, 0x0506.
        const std::uint32_t packets = lineBytes / kPacketBytes + (lineBytes % kPacketBytes ? 1 : 0);
        const std::uint32_t total = packets * h;
        const RegPair pairs[3] = {
            {0x5A00, static_cast<std::uint16_t>(((lineBytes % kPacketBytes) / 16) << 8 | (lineBytes / kPacketBytes))},
            {0x5C00, static_cast<std::uint16_t>(total & 0xFFFF)},
            {0x5E00, static_cast<std::uint16_t>(total >> 16)},
        };
        WriteTable(pairs, 3);
    }
}

template <VorkelAKind K>
void CVorkelA<K>::WriteWindowAt(std::uint32_t w, std::uint32_t h, std::uint32_t x0, std::uint32_t y0)
{
    const std::uint32_t m = mode();
    WriteFraming(w, h);
    // Must be stored before reapplySpeed at the end, since SetExpoTime and SetBitDepth read the
    // size from here.
    winWidth = w;
    winHeight = h;
    const std::uint16_t R = S::rowValue(m, y0);
    const std::uint16_t X = S::columnValue(m, x0);
    // For 4168 rows this is 4208, or 0x1070, split into 0x70 for register 0x0A and 0x10 for 0x0B.
    const std::uint16_t rows = static_cast<std::uint16_t>(h + kSensorWindowMargin);
    const RegPair rowPairs[4] = {
        sensor(0, 0x08, static_cast<std::uint8_t>(R & 0xFF)),
        sensor(0, 0x09, static_cast<std::uint8_t>((R >> 8) & 0x3F)),
        sensor(0, 0x0A, static_cast<std::uint8_t>(rows & 0xFF)),
        sensor(0, 0x0B, static_cast<std::uint8_t>((rows >> 8) & 0x3F)),
    };
    if constexpr (kV4) {
        std::vector<RegPair> pairs;
        // In mode 0 the sensor itself crops columns. The start goes out in steps of 16 as nine
        // bits, so x0 = 4112 becomes 257: 0x01 in 0xA8 and 1 in 0xA9, and the low four bits of x0
        // are dropped. The controller's column register then gets a fixed value. Other modes
        // switch the sensor crop registers to 0 and pass the column start to the controller.
        if (m == 0) {
            const std::uint32_t cols = w + kSensorWindowMargin;
            pairs = {sensor(0, 0xA7, 0x01),
                     sensor(1, 0xD8, 0x04),
                     rowPairs[0],
                     rowPairs[1],
                     rowPairs[2],
                     rowPairs[3],
                     sensor(0, 0xA8, static_cast<std::uint8_t>((x0 >> 4) & 0xFF)),
                     sensor(0, 0xA9, static_cast<std::uint8_t>((x0 >> 12) & 1)),
                     sensor(1, 0xDD, static_cast<std::uint8_t>(cols & 0xFF)),
                     sensor(1, 0xDE, static_cast<std::uint8_t>((cols >> 8) & 0x7F)),
                     {0x0800, static_cast<std::uint16_t>(w / 4)},
                     {0x0900, static_cast<std::uint16_t>(h)},
                     {0x0A00, kV4FullColumnValue},
                     {0x0B00, S::modeWord(0, lowNoise())}};
        } else {
            pairs = {sensor(0, 0xA7, 0x00),
                     sensor(1, 0xD8, 0x00),
                     rowPairs[0],
                     rowPairs[1],
                     rowPairs[2],
                     rowPairs[3],
                     {0x0800, static_cast<std::uint16_t>(w / 4)},
                     {0x0900, static_cast<std::uint16_t>(h)},
                     {0x0A00, X},
                     {0x0B00, S::modeWord(m, lowNoise())}};
        }
        WriteMulti(pairs.data(), static_cast<std::uint32_t>(pairs.size()));
    } else {
        const RegPair pairs[8] = {
            rowPairs[0],
            rowPairs[1],
            rowPairs[2],
            rowPairs[3],
            {0xA200, static_cast<std::uint16_t>(w / 4)},
            {0xA400, static_cast<std::uint16_t>(h)},
            {0xA600, X},
            {0xA800, S::modeWord(m, lowNoise())},
        };
        WriteTable(pairs, 8);
    }
    reapplySpeed();
}

template <VorkelAKind K>
void CVorkelA<K>::WriteWindow(const CamRect& window)
{
    const auto size = S::modeSize(mode());
    const WindowArgs a = windowArgs(window, static_cast<std::int32_t>(size.width),
                                    static_cast<std::int32_t>(size.height));
    WriteWindowAt(a.width, a.height, a.x, a.y);
}

template <VorkelAKind K>
CamRect* CVorkelA<K>::AdjustRoi(CamRect* out, const CamRect* in)
{
    *out = S::adjustRoi(in ? *in : CamRect{}, mode());
    return out;
}

// Mode 0 has a format register and a mode table that depend on the width, so the whole mode is
// loaded again, which also returns the window to full size. Other modes keep their window and only
// have framing and speed recomputed for the new sample size.
template <VorkelAKind K>
HRESULT CVorkelA<K>::SetBitDepth()
{
    if (mode() == 0)
        ApplyMode();
    WriteReg(kRegDepth, wide() ? 1 : 0);
    WriteFraming(winWidth.load(), winHeight.load());
    reapplySpeed();
    return S_OK;
}

// In trigger mode a count of 0 leaves the board waiting; otherwise 0xFFFF lets it stream. Neither
// equals 1, so the arm list is used whatever the exposure. The call blocks for at least 93 ms: 43
// in Trigger, then 20 and 30 around the second flush.
template <VorkelAKind K>
HRESULT CVorkelA<K>::ApplyTrigger()
{
    Trigger(triggerMode.load() != 0 ? 0 : 0xFFFF);
    transport_clock::sleep(kApplyTriggerPauseMs);
    FifoFlush();
    transport_clock::sleep(kApplyTriggerFlushPauseMs);
    return S_OK;
}

template <VorkelAKind K>
HRESULT CVorkelA<K>::RunTrigger(std::span<const RegPair> longStart, std::span<const RegPair> longEnd,
                                std::span<const RegPair> arm, std::uint16_t frames, bool longExposure)
{
    const auto table = [&](std::span<const RegPair> t) {
        return WriteTable(t.data(), static_cast<std::uint32_t>(t.size()));
    };
    HRESULT hr = table(longExposure && frames == 1 ? longStart : arm);
    if (FAILED(hr))
        return hr;
    // The flush sits between the list and the final count so that old data is gone before new
    // frames are requested.
    hr = DdrFlush();
    if (FAILED(hr))
        return hr;
    if (longExposure && frames == 1)
        return table(longEnd);
    transport_clock::sleep(kTriggerCountPauseMs);
    return WriteReg(kRegCount, frames);
}

// The limit is exclusive: 5,000,000 us still takes the arm list, 5,000,001 us takes the long
// lists, and three frames of ten seconds take the arm list too. The pauses of a single long
// exposure add up to about 158 ms, or 149 ms on the first colour board, and block the caller.
template <VorkelAKind K>
HRESULT CVorkelA<K>::Trigger(std::uint16_t frames)
{
    const bool longExposure = (control ? control->expoTime() : 0) > kLongExposureUs;
    if constexpr (kV4)
        return RunTrigger(kV4LongA, kV4LongB, kV4Trigger, frames, longExposure);
    else if constexpr (kMono)
        return RunTrigger(kFirstLongA<10>, kFirstLongB, kFirstTrigger, frames, longExposure);
    else
        return RunTrigger(kFirstLongA<1>, kFirstLongB, kFirstTrigger, frames, longExposure);
}

template <VorkelAKind K>
HRESULT CVorkelA<K>::SetHeat(std::uint16_t level)
{
    if (level == 0)
        return WriteReg(kRegHeaterOn, 0);
    // Level 2 gives 250 and level 4 gives 0 with the heater register still set to 1; level 7 falls
    // back to 350. The drive is written before the heater is switched on, so it does not start
    // with the previous drive.
    const std::uint16_t drive = level <= 4 ? kHeaterDrive[level - 1] : kHeaterDrive[0];
    const HRESULT hr = WriteReg(kRegHeaterDrive, drive);
    if (FAILED(hr))
        return hr;
    return WriteReg(kRegHeaterOn, 1);
}

template <VorkelAKind K>
HRESULT CVorkelA<K>::SetTec(std::uint8_t on)
{
    if constexpr (kV4) {
        // Cleared first and set again only after the cooler list has succeeded, so a failed
        // switch-on leaves the state at off and GetTemperature keeps using its preparation list.
        tecState = 0;
        WriteReg(0x4200, 0);
        if (on) {
            if (SUCCEEDED(WriteTable(kV4CoolerOn, std::size(kV4CoolerOn)))) {
                tecState = 1;
                WriteReg(0x4200, 1);
            }
        } else {
            WriteReg(0x4500, 0);
        }
    } else {
        WriteTecReg(0, 0x4700);
        if (on) {
            if (SUCCEEDED(WriteTable(kFirstCoolerOn, std::size(kFirstCoolerOn))))
                WriteTecReg(1, 0x4700);
        } else {
            transport_clock::sleep(kTecTargetPauseMs);
            WriteReg(0xF000, 0);
        }
    }
    return S_OK;
}

template <VorkelAKind K>
HRESULT CVorkelA<K>::SetTecTarget(std::int16_t tenthsCelsius)
{
    transport_clock::sleep(kTecTargetPauseMs);
    return WriteReg(kRegTecTarget, static_cast<std::uint16_t>(tenthsCelsius));
}

template <VorkelAKind K>
HRESULT CVorkelA<K>::SetFan(std::uint16_t level)
{
    if constexpr (kV4) {
        if (level != 0)
            return WriteReg(0x4900, 0);
        // With the fan off the cooler must not run, so its state and its enable register 0x4200
        // are cleared before the remaining writes.
        tecState = 0;
        WriteReg(0x4200, 0);
        WriteReg(0x4A00, 0);
        return WriteReg(0x4500, 0);
    } else {
        transport_clock::sleep(kFanPauseMs);
        if (level != 0)
            return WriteReg(0xB100, 0);
        // The cooler goes off with the fan.
        const HRESULT hr = WriteTecReg(0, 0x4700);
        if (FAILED(hr))
            return hr;
        return WriteTable(kFirstFanOff, std::size(kFirstFanOff));
    }
}

// Register 0x2F combines the conversion gain with bits derived from the gain code, so the current
// gain has to be worked in again. Without a controller, or with a gain of 0, 100 percent is used.
template <VorkelAKind K>
HRESULT CVorkelA<K>::SetCG(std::uint8_t cg)
{
    const std::uint16_t gain = control ? control->expoGain() : 100;
    const std::int32_t code = S::gainCode(gain ? gain : 100);
    return WriteReg(S::port(0), S::portValue(0x2F, S::register2F(code, cg != 0)));
}

template <VorkelAKind K>
HRESULT CVorkelA<K>::SetBlackLevel(std::uint16_t level)
{
    std::uint16_t v[4];
    S::blackLevelValues(level, wide(), v);
    const RegPair pairs[4] = {{S::port(0), v[0]}, {S::port(0), v[1]}, {S::port(0), v[2]}, {S::port(0), v[3]}};
    return WriteMulti(pairs, 4);
}

template <VorkelAKind K>
HRESULT CVorkelA<K>::GetTemperature(std::int16_t* tenthsCelsius)
{
    // With the cooler off, the temperature register is written with 0 twice, 1 ms apart, before it
    // is read. With the cooler running it is read directly.
    if (tecState.load() == 0) {
        if constexpr (kV4)
            WriteTable(kV4Temperature, std::size(kV4Temperature));
        else
            WriteTable(kFirstTemperature, std::size(kFirstTemperature));
    }
    std::uint16_t raw = 0;
    if (FAILED(ReadReg(kRegTemperature, &raw)))
        return E_FAIL;
    // The register holds a signed value: 0xFF9C reads as -100, while 0x955C is -27300 and is
    // rejected. A null pointer is allowed and still reports whether the reading is valid.
    const auto v = static_cast<std::int16_t>(raw);
    if (v <= kTemperatureInvalid)
        return E_FAIL;
    if (tenthsCelsius)
        *tenthsCelsius = v;
    return S_OK;
}

// Only mode 0 is reloaded here. The speed follows because the line time also depends on the
// low-noise setting.
template <VorkelAKind K>
HRESULT CVorkelA<K>::SetLowNoise()
{
    if (mode() != 0)
        return S_OK;
    WriteModeTable(0);
    WriteReg(kRegModeWord, S::modeWord(0, lowNoise()));
    reapplySpeed();
    return S_OK;
}

template <VorkelAKind K>
HRESULT CVorkelA<K>::SetHighFullwell()
{
    const bool on = control && control->highFullwell();
    return WriteReg(kRegHighFullwell, on ? 0x7F22 : 0x7F00);
}

// Holds the flush register at 1 while the FIFO is flushed, then releases it. The sleeps alone take
// 1 + 30 + 1 = 32 ms, which each Trigger call includes.
template <VorkelAKind K>
HRESULT CVorkelA<K>::DdrFlush()
{
    HRESULT hr = WriteReg(kRegFlush, 1);
    if (FAILED(hr))
        return hr;
    transport_clock::sleep(kFlushStrobeMs);
    FifoFlush();
    transport_clock::sleep(kFlushSettleMs);
    hr = WriteReg(kRegFlush, 0);
    if (FAILED(hr))
        return hr;
    transport_clock::sleep(kFlushStrobeMs);
    return S_OK;
}

// A depth of 0 selects realtime on the V4 boards; switching it off restores the depth that
// WriteFraming last computed.
template <VorkelAKind K>
HRESULT CVorkelA<K>::DdrRealtime(std::uint8_t on)
{
    if constexpr (kV4)
        return WriteReg(kRegDdrDepth, on ? 0 : ddrFrames.load());
    else
        return CSonyCmos::DdrRealtime(on);
}

template <VorkelAKind K>
HRESULT CVorkelA<K>::GetFpgaWord(std::uint16_t* word)
{
    return ReadReg(0xFEFF, word);
}

// The V4 boards are only prepared here and begin with FirstPush; the first boards are started at
// the end of this sequence. ApplyMode comes after the start list because it sets mode registers
// and the window on top of it.
template <VorkelAKind K>
HRESULT CVorkelA<K>::StartSensor()
{
    const bool hfw = control && control->highFullwell();
    if constexpr (kV4) {
        transport_clock::sleep(kV4StartPauseMs);
        WriteReg(0x1F08, 1);
        transport_clock::sleep(kV4StartPauseMs);
        HRESULT hr = WriteMulti(kV4Start, std::size(kV4Start));
        if (FAILED(hr))
            return hr;
        WriteReg(kRegHighFullwell, hfw ? 0x7F22 : 0x7F00);
        ApplyMode();
        hr = WriteReg(kRegDepth, wide() ? 1 : 0);
        if (FAILED(hr))
            return hr;
        transport_clock::sleep(kStartSettleMs);
        return S_OK;
    } else {
        HRESULT hr = WriteTable(kFirstStart, std::size(kFirstStart));
        if (FAILED(hr))
            return hr;
        WriteReg(kRegHighFullwell, hfw ? 0x7F22 : 0x7F00);
        hr = WriteReg(kRegDepth, wide() ? 1 : 0);
        if (FAILED(hr))
            return hr;
        ApplyMode();
        transport_clock::sleep(kStartSettleMs);
        hr = S_OK;
        // In trigger mode the count is left alone and hr stays S_OK, so both boards get the start
        // write.
        if (triggerMode.load() == 0)
            hr = WriteReg(kRegCount, 0xFFFF);
        // The colour board is started only once its stream count is set; the mono board's
        // firmware takes the start either way.
        if (kMono || SUCCEEDED(hr))
            hr = WriteReg(kRegStart, 1);
        return hr;
    }
}

// Setting the count to 0 ends the frame requests before the sensor is written. On the first boards
// SetFan(0) switches the cooler off as well; the V4 boards keep fan and cooler as they are.
template <VorkelAKind K>
HRESULT CVorkelA<K>::StopSensor()
{
    WriteReg(kRegCount, 0);
    WriteReg(S::port(0), 0x0001);
    if constexpr (kV4)
        return S_OK;
    else
        return SetFan(0);
}

// The member bodies live in this file and the header declares these four instances extern, so a
// new kind needs a line both here and there, or its users will not link.
template class CVorkelA<VorkelAKind::AC>;
template class CVorkelA<VorkelAKind::AM>;
template class CVorkelA<VorkelAKind::ACV4>;
template class CVorkelA<VorkelAKind::AMV4>;

}  // namespace halvec
