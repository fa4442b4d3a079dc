#pragma once
// The VorkelB V4 model classes (CVorkelBCV4, CVorkelBMV4): the VorkelB sensor on the V4
// controller board, which takes sensor writes as triples (target 0x0120) in one request, runs
// the sensor at 48 clocks a microsecond and has a frame memory sized from the frame. Cooling,
// heater, fan, temperature, frame-memory switches and the flush are the V4 board's own (the
// VorkelA V4 bodies); the sensor programming reuses the first-generation tables.

#include <cstdint>
#include <span>

#include "models/c_vorkel_a.h"

namespace halvec {

template <bool Mono>
class CVorkelBV4 : public CVorkelA<VorkelAKind::ACV4> {
    using Board = CVorkelA<VorkelAKind::ACV4>;

public:
    static constexpr bool kMono = Mono;
    static constexpr std::uint8_t kBayerOrder = Mono ? 4 : 1;
    static constexpr std::uint32_t kDefaultHeaterLevel = 4;
    static constexpr std::uint32_t kInitialLineTime = 2320;
    static constexpr std::uint16_t kTripleSensor = 0x0120;

    CVorkelBV4(std::uint8_t* curRes, const ModelInfo* modelInfo, Implcfg* store, const char16_t* deviceId);

    HRESULT SetExpoTime(std::uint32_t microseconds) override;
    HRESULT SetExpoGain(std::uint16_t percent) override;
    HRESULT SetSpeed(std::uint16_t level) override;
    HRESULT SetBitDepth() override;
    HRESULT Trigger(std::uint16_t frames) override;
    CamRect* AdjustRoi(CamRect* out, const CamRect* in) override;
    void WriteWindow(const CamRect& window) override;
    HRESULT SetCG(std::uint8_t cg) override;
    HRESULT SetBlackLevel(std::uint16_t level) override;
    // The sensor has neither a low-noise nor a high-full-well readout.
    HRESULT SetLowNoise() override { return E_NOTIMPL; }
    HRESULT SetHighFullwell() override { return E_NOTIMPL; }
    // The start sequence sets the stream going itself.
    int FirstPush() override { return 1; }
    // Unlike the VorkelA V4 boards, these have no reload.
    bool HasReload() override { return false; }

    HRESULT StartSensor() { return ResetHW(); }
    HRESULT StopSensor();

    static const ReadyRule& readyRule() { return kReadyVorkelBV4; }

    struct ModeSize {
        std::int32_t width, height;
    };
    static ModeSize modeSize(std::uint32_t resolution);

    // The frame-memory geometry of a (w, h) frame.
    void WriteDdrGeometry(std::uint32_t w, std::uint32_t h);

private:
    HRESULT ResetHW();
    void ApplyResolutionMode();
    void WriteWindowRegs(std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y);
    // Sensor pairs as sensor triples, after the given board triples, in requests of at most
    // kMaxTriplesPerRequest triples.
    HRESULT SendTriples(std::span<const HwBulkTriple> board, std::span<const RegPair> sensor,
                        std::span<const HwBulkTriple> boardAfter = {});
};

using CVorkelBCV4 = CVorkelBV4<false>;
using CVorkelBMV4 = CVorkelBV4<true>;

extern template class CVorkelBV4<false>;
extern template class CVorkelBV4<true>;

}  // namespace halvec
