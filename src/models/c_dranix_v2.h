#pragma once
// The Dranix V2 model classes (CDranixDMV2 monochrome, CDranixDCV2 colour): the VorkelD sensor
// uncooled on the V2 board. The board takes the VorkelDM first board's sensor tables, counts its
// window width in 10, 10, 6 or 4 pixels by mode, and writes its window without stopping the
// stream. A bit-depth change runs the whole start again inside a protocol pause.

#include <atomic>
#include <cstdint>

#include "models/c_dranix_board.h"

namespace halvec {

template <bool Color>
class CDranixV2 : public CDranixBoard {
public:
    static constexpr std::uint8_t kBayerOrder = Color ? 1 : 4;

    using CDranixBoard::CDranixBoard;

    HRESULT SetExpoTime(std::uint32_t microseconds) override;
    HRESULT SetSpeed(std::uint16_t level) override;
    HRESULT SetBitDepth() override;
    CamRect* AdjustRoi(CamRect* out, const CamRect* in) override;
    HRESULT SetFan(std::uint16_t level) override { return WriteReg(kRegFan, level); }
    void WriteWindow(const CamRect& window) override;

    HRESULT StartSensor();
    HRESULT StopSensor();

    static const ReadyRule& readyRule() { return kReadyDranixV2; }

    // The frame of a resolution index; an unknown index runs full frame.
    static std::uint32_t modeWidth(std::uint32_t resolution);
    static std::uint32_t modeHeight(std::uint32_t resolution);

    // The full-resolution window's height.
    std::atomic<std::uint16_t> frameHeight{3648};

private:
    void ApplyResolutionMode();
    void WriteWindowRegs(std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y);
};

using CDranixDMV2 = CDranixV2<false>;
using CDranixDCV2 = CDranixV2<true>;

extern template class CDranixV2<false>;
extern template class CDranixV2<true>;

}  // namespace halvec
