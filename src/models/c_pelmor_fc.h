#pragma once
// CPelmorFC: the 6064 x 4040 colour sensor of the PelmorFC camera on a VorkelA first board. The
// sensor sits behind the board's paged port; its low-noise readout halves the sensor clock and
// its conversion gain switches three registers. Cooling, heater, fan, temperature, frame memory
// and line framing are the first board's own.

#include <cstdint>

#include "models/c_vorkel_a.h"

namespace halvec {

class CPelmorFC : public CVorkelA<VorkelAKind::AC> {
    using Board = CVorkelA<VorkelAKind::AC>;

public:
    static constexpr bool kV4 = false;
    static constexpr std::uint8_t kBayerOrder = 1;
    static constexpr std::uint32_t kDefaultHeaterLevel = 4;
    static constexpr std::uint32_t kInitialLineTime = 1000;

    CPelmorFC(std::uint8_t* curRes, const ModelInfo* modelInfo, Implcfg* store, const char16_t* deviceId);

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
    // The sensor has no high-full-well readout.
    HRESULT SetHighFullwell() override { return E_NOTIMPL; }

    HRESULT StartSensor() { return InitSensor(); }
    // The first board's stop: stream count 0, sensor standby, fan and cooler off.
    using Board::StopSensor;

    static const ReadyRule& readyRule() { return kReadyVorkelAFirst; }

    // Line time of a speed level (1/72 us, 1/36 us with low noise); levels above 2 run as 2.
    static std::uint32_t lineTimeOf(std::uint16_t level, std::uint32_t resolution, bool wide, bool usb3);
    struct ModeSize {
        std::int32_t width, height;
    };
    static ModeSize modeSize(std::uint32_t resolution);

private:
    HRESULT InitSensor();
    void ApplyResolutionMode();
    void WriteWindowRegs(std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y);
};

}  // namespace halvec
