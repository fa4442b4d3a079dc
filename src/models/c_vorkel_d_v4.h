#pragma once
// CVorkelDMV4: the VorkelD camera on the V4 board. Same sensor and sensor values as the first
// board (c_vorkel_d.h); the controller has its own register map, takes every multi-register
// change as one triple request and sizes its frame memory from the frame. Heater, cooler, fan,
// temperature and the frame-memory switch are the VorkelA V4 boards' own.

#include <atomic>
#include <cstdint>
#include <span>

#include "models/c_vorkel_a.h"

namespace halvec {

class CVorkelDMV4 : public CVorkelA<VorkelAKind::AMV4> {
    using Board = CVorkelA<VorkelAKind::AMV4>;

public:
    static constexpr std::uint8_t kBayerOrder = 4;
    static constexpr std::uint32_t kDefaultHeaterLevel = 4;
    static constexpr std::uint32_t kInitialLineTime = 2320;

    CVorkelDMV4(std::uint8_t* curRes, const ModelInfo* modelInfo, Implcfg* store, const char16_t* deviceId);

    HRESULT SetExpoTime(std::uint32_t microseconds) override;
    HRESULT SetExpoGain(std::uint16_t percent) override;
    HRESULT SetSpeed(std::uint16_t level) override;
    HRESULT SetBitDepth() override;
    HRESULT ApplyTrigger() override;
    HRESULT Trigger(std::uint16_t frames) override;
    CamRect* AdjustRoi(CamRect* out, const CamRect* in) override;
    HRESULT SetBlackLevel(std::uint16_t level) override;
    HRESULT GetFpgaWord(std::uint16_t* word) override;
    void WriteWindow(const CamRect& window) override;
    // The sensor has no conversion-gain, low-noise or full-well switch, and the board no reload.
    HRESULT SetCG(std::uint8_t) override { return E_NOTIMPL; }
    HRESULT SetLowNoise() override { return E_NOTIMPL; }
    HRESULT SetHighFullwell() override { return E_NOTIMPL; }
    bool HasReload() override { return false; }
    // The start sets the stream going itself.
    int FirstPush() override { return 1; }
    // The transport's own flush: this board has no flush strobe.
    HRESULT DdrFlush() override { return CSonyCmos::DdrFlush(); }

    HRESULT StartSensor() { return InitSensor(); }
    HRESULT StopSensor() { return WriteReg(kRegCount, 0); }

    static const ReadyRule& readyRule() { return kReadyVorkelDMV4; }
    static constexpr const TrailerRule& trailerRule() { return kTrailer68; }

    // The frame-memory geometry of a (w, h) frame.
    void WriteDdrGeometry(std::uint32_t w, std::uint32_t h);

    std::atomic<std::uint8_t> longExposure{0};
    std::atomic<std::uint16_t> fpgaWord{0};

protected:
    HRESULT RunAfterReady(const ReadyRule& rule) override;

private:
    HRESULT InitSensor();
    void ApplyResolutionMode();
    void WriteWindowRegs(std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y);
    HRESULT WriteBulk(std::span<const HwBulkTriple> t)
    {
        return bWriteHwBulk(t.data(), static_cast<std::uint32_t>(t.size()));
    }
};

}  // namespace halvec
