#pragma once
// CDranixEC: the uncooled colour 3840 x 2160 camera on its first board. The sensor takes 16-bit
// register numbers through the sensor request, sleeps with 0x3000 = 1 and holds multi-register
// changes with 0x3001 = 1. Its stream starts at the first push; the controller version read at
// open picks the sensor clock and the line times.

#include <atomic>
#include <cstdint>
#include <span>

#include "models/c_sony_cmos.h"
#include "models/roi_rule.h"

namespace halvec {

class CDranixEC : public CSonyCmos {
public:
    static constexpr std::uint8_t kBayerOrder = 1;
    static constexpr std::uint32_t kDefaultHeaterLevel = 0;
    // From this controller version on, the sensor runs at 32 clocks a microsecond.
    static constexpr std::uint16_t kNewClockFpga = 259;

    CDranixEC(std::uint8_t* curRes, const ModelInfo* modelInfo, Implcfg* store, const char16_t* deviceId);
    ~CDranixEC() override;

    HRESULT SetExpoTime(std::uint32_t microseconds) override;
    HRESULT SetExpoGain(std::uint16_t percent) override;
    HRESULT SetSpeed(std::uint16_t level) override;
    int FirstPush() override;
    HRESULT SetBitDepth() override;
    HRESULT ApplyTrigger() override;
    HRESULT Trigger(std::uint16_t frames) override;
    CamRect* AdjustRoi(CamRect* out, const CamRect* in) override;
    HRESULT SetFan(std::uint16_t level) override;
    HRESULT SetCG(std::uint8_t cg) override;
    HRESULT SetBlackLevel(std::uint16_t level) override;
    HRESULT GetTemperature(std::int16_t* tenthsCelsius) override;
    HRESULT DdrRealtime(std::uint8_t on) override;
    bool HasReload() override { return true; }
    HRESULT GetFpgaWord(std::uint16_t* word) override;
    void WriteWindow(const CamRect& window) override;

    HRESULT StartSensor();
    HRESULT StopSensor();

    static const ReadyRule& readyRule() { return kReadyDranixEC; }
    static constexpr const TrailerRule& trailerRule() { return kTrailer68Tick100; }

    // The window arguments of a rectangle: its size and origin, with the origin's column counted
    // from the sensor's right edge at full resolution.
    static WindowArgs sensorWindow(const CamRect& window, std::uint32_t resolution);

    // The line time of a speed level (values for wide / 8-bit readout at full resolution).
    static std::uint32_t lineTimeOf(std::uint16_t level, std::uint32_t resolution, bool wide, bool usb3, bool newClock);

    std::atomic<std::uint32_t> lineTime{1000};
    std::atomic<std::uint32_t> winWidth{3840}, winHeight{2160};
    std::atomic<std::uint16_t> fpgaWord{0xFFFF};

protected:
    HRESULT RunAfterReady(const ReadyRule& rule) override;

private:
    std::uint32_t mode() const { return pCurRes ? *pCurRes : 0; }
    bool wide() const;
    bool newClock() const { return fpgaWord.load() >= kNewClockFpga; }
    HRESULT WriteSensorTable(std::span<const RegPair> t)
    {
        return WriteSensorRegList(t.data(), static_cast<std::uint32_t>(2 * t.size()));
    }
    void ApplyResolutionMode();
    HRESULT WriteWindowRegs(std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y);
};

}  // namespace halvec
