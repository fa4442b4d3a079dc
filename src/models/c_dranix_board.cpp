#include "models/c_dranix_board.h"

#include "models/board_bodies.h"
#include "models/c_vorkel_d_rules.h"
#include "models/model_control.h"
#include "transport/model_info.h"
#include "transport/transport_clock.h"

namespace halvec {
namespace {

constexpr std::uint32_t kRearmPauseMs = 10;
constexpr std::uint32_t kTriggerPauseMs = 20, kFlushPauseMs = 30;
// Any speed level above the tables' three.
constexpr std::uint32_t kLineTimeAboveTop = 736;

}  // namespace

CDranixBoard::CDranixBoard(std::uint8_t* curRes, const ModelInfo* modelInfo, Implcfg* store, const char16_t* deviceId)
    : CSonyCmos(curRes, modelInfo, store, deviceId)
{
}

CDranixBoard::~CDranixBoard() { CloseBeforeDestruction(); }

bool CDranixBoard::wide() const { return control && control->usesPipeline16(); }

std::uint16_t CDranixBoard::fanLevel() const { return control ? control->fanLevel() : 0; }

HRESULT CDranixBoard::RearmTrigger(std::uint16_t frames)
{
    return writeCountThroughZero(*this, kRegCount, frames, kRearmPauseMs);
}

HRESULT CDranixBoard::ApplyTrigger()
{
    const HRESULT hr = RearmTrigger(triggerMode.load() != 0 ? 0 : kContinuous);
    transport_clock::sleep(kTriggerPauseMs);
    FifoFlush();
    transport_clock::sleep(kFlushPauseMs);
    return hr;
}

HRESULT CDranixBoard::SetExpoGain(std::uint16_t percent)
{
    if (percent == 0)
        return E_INVALIDARG;
    const std::uint16_t code = vorkel_d::gainCode(percent);
    WriteReg(kPort, static_cast<std::uint16_t>(0x0900 | (code & 0xFF)));
    return WriteReg(kPort, static_cast<std::uint16_t>(0x0A00 | ((code >> 8) & 7)));
}

HRESULT CDranixBoard::SetBlackLevel(std::uint16_t level)
{
    return WriteReg(kPort, static_cast<std::uint16_t>(0x4500 | vorkel_d::blackLevelValue(level, wide())));
}

HRESULT CDranixBoard::GetTemperature(std::int16_t* tenthsCelsius)
{
    return readTemperatureRequest(*this, tenthsCelsius);
}

HRESULT CDranixBoard::WriteExposureLines(std::uint32_t shutter, std::uint32_t frameLength)
{
    const RegPair list[4] = {{kPort, static_cast<std::uint16_t>(0x0B00 | (shutter & 0xFF))},
                             {kPort, static_cast<std::uint16_t>(0x0C00 | ((shutter >> 8) & 0xFF))},
                             {0x4000, static_cast<std::uint16_t>(frameLength >> 16)},
                             {0x5000, static_cast<std::uint16_t>(frameLength & 0xFFFF)}};
    return WriteTable(list);
}

std::uint32_t CDranixBoard::SpeedLineTime(std::uint16_t level, std::uint32_t usb3Wide, std::uint32_t usb3Narrow,
                                          std::uint32_t usb2) const
{
    const bool usb3 = HasFlag(MF_USB30), w = wide();
    const std::uint32_t base = level > 2 ? kLineTimeAboveTop : usb3 ? (w ? usb3Wide : usb3Narrow) : usb2;
    return !usb3 && w ? 2 * base : base;
}

HRESULT CDranixBoard::WriteLineTime(std::uint32_t value)
{
    lineTime = value;
    return WriteReg(kRegLineTime, static_cast<std::uint16_t>(value));
}

}  // namespace halvec
