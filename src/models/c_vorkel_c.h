#pragma once
// The two VorkelC model classes: a 3008 x 3008 colour sensor with low-noise and high-full-well
// readouts on the VorkelA boards. CVorkelCC sits on the first board, CVorkelCCV4 on the V4
// board; both reach the sensor through the board's paged port, so cooling, heater, fan,
// temperature, frame memory and framing are the VorkelA boards' own and only the sensor's
// programming is new here.

#include <cstdint>

#include "models/c_vorkel_a.h"

namespace halvec {

template <bool V4>
class CVorkelC : public CVorkelA<V4 ? VorkelAKind::ACV4 : VorkelAKind::AC> {
    using Board = CVorkelA<V4 ? VorkelAKind::ACV4 : VorkelAKind::AC>;

public:
    static constexpr bool kV4 = V4;
    static constexpr std::uint8_t kBayerOrder = 1;
    static constexpr std::uint32_t kDefaultHeaterLevel = V4 ? 2 : 4;
    static constexpr std::uint32_t kInitialLineTime = 1000;
    static constexpr std::uint32_t kFullSize = 3008;

    CVorkelC(std::uint8_t* curRes, const ModelInfo* modelInfo, Implcfg* store, const char16_t* deviceId);

    HRESULT SetExpoTime(std::uint32_t microseconds) override;
    HRESULT SetExpoGain(std::uint16_t percent) override;
    HRESULT SetSpeed(std::uint16_t level) override;
    HRESULT SetBitDepth() override;
    HRESULT Trigger(std::uint16_t frames) override;
    CamRect* AdjustRoi(CamRect* out, const CamRect* in) override;
    void WriteWindow(const CamRect& window) override;
    HRESULT SetCG(std::uint8_t cg) override;
    HRESULT SetBlackLevel(std::uint16_t level) override;
    HRESULT SetLowNoise() override;
    int FirstPush() override { return 1; }

    HRESULT StartSensor();
    HRESULT StopSensor();

    static const ReadyRule& readyRule() { return V4 ? kReadyVorkelAV4 : kReadyVorkelCFirst; }

    // Line time (1/72 us) of a speed level; levels above 2 run as 2.
    static std::uint32_t lineTimeOf(std::uint16_t level, std::uint32_t resolution, bool wide, bool lowNoise, bool usb3);

private:
    HRESULT InitSensor();
    void ApplyResolutionMode();
    void WriteWindowRegs(std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y);
    HRESULT WriteModeTable(std::uint32_t resolution);
    std::uint16_t yTerm() const { return this->lowNoise() ? 17 : 19; }

    static constexpr std::uint16_t kRegWindowWidth = V4 ? 0x0800 : 0xA200;
    static constexpr std::uint16_t kRegWindowHeight = V4 ? 0x0900 : 0xA400;
    static constexpr std::uint16_t kRegWindowX = V4 ? 0x0A00 : 0xA600;
    static constexpr std::uint16_t kRegWindowY = V4 ? 0x0B00 : 0xA800;
    static constexpr std::uint16_t kRegFrameMemory = V4 ? 0x1F03 : 0xB600;
    static constexpr std::uint16_t kRegSetupLast = V4 ? 0x1F04 : 0xBF00;
};

using CVorkelCC = CVorkelC<false>;
using CVorkelCCV4 = CVorkelC<true>;

extern template class CVorkelC<false>;
extern template class CVorkelC<true>;

}  // namespace halvec
