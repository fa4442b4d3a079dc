#pragma once
// CDranixECV4: the DranixEC camera on the V4 board, 16-bit readout. The controller is the V4
// boards' (frame memory sized from the frame, the frame count at 0x0100); its sensor takes its
// 16-bit registers as triples inside the bulk request, and the board starts its stream within
// the start. Three conversion-gain levels; no cooler; the temperature comes from the
// temperature request, as on the first board.

#include <cstdint>
#include <span>

#include "models/c_vorkel_a.h"

namespace halvec {

class CDranixECV4 : public CVorkelA<VorkelAKind::ACV4> {
    using Board = CVorkelA<VorkelAKind::ACV4>;

public:
    static constexpr std::uint8_t kBayerOrder = 1;
    static constexpr std::uint32_t kDefaultHeaterLevel = 0;
    static constexpr std::uint32_t kInitialLineTime = 1000;

    CDranixECV4(std::uint8_t* curRes, const ModelInfo* modelInfo, Implcfg* store, const char16_t* deviceId);

    HRESULT SetExpoTime(std::uint32_t microseconds) override;
    HRESULT SetExpoGain(std::uint16_t percent) override;
    HRESULT SetSpeed(std::uint16_t level) override;
    int FirstPush() override { return 1; }
    HRESULT SetBitDepth() override;
    HRESULT Trigger(std::uint16_t frames) override;
    CamRect* AdjustRoi(CamRect* out, const CamRect* in) override;
    HRESULT SetFan(std::uint16_t level) override;
    HRESULT SetCG(std::uint8_t cg) override;
    HRESULT SetBlackLevel(std::uint16_t level) override;
    HRESULT GetTemperature(std::int16_t* tenthsCelsius) override;
    void WriteWindow(const CamRect& window) override;
    // No heater, cooler, low-noise or full-well switch.
    HRESULT SetHeat(std::uint16_t) override { return E_NOTIMPL; }
    HRESULT SetTec(std::uint8_t) override { return E_NOTIMPL; }
    HRESULT SetTecTarget(std::int16_t) override { return E_NOTIMPL; }
    HRESULT SetLowNoise() override { return E_NOTIMPL; }
    HRESULT SetHighFullwell() override { return E_NOTIMPL; }

    HRESULT StartSensor();
    HRESULT StopSensor();

    static const ReadyRule& readyRule() { return kReadyDranixECV4; }
    static constexpr const TrailerRule& trailerRule() { return kTrailer68; }

    // The exposure's lines and frame (F, shutter) at a line time and conversion-gain level.
    struct Frame {
        std::uint32_t frameLength, shutter;
    };
    static Frame frameOf(std::uint32_t microseconds, std::uint32_t lineTime, std::uint8_t cgLevel);
    // The gain code of a gain in percent at a conversion-gain level.
    static std::uint32_t gainCodeOf(std::uint16_t percent, std::uint8_t cgLevel);
    static std::uint32_t lineTimeOf(std::uint16_t level, std::uint32_t resolution, bool wide, bool usb3);

private:
    std::uint8_t cgLevel() const;
    HRESULT WriteBulk(std::span<const HwBulkTriple> t)
    {
        return bWriteHwBulk(t.data(), static_cast<std::uint32_t>(t.size()));
    }
    HRESULT ApplyResolutionMode();
    HRESULT WriteWindowRegs(std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y);
};

}  // namespace halvec
