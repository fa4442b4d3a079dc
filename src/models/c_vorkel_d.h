#pragma once
// CVorkelDM: the monochrome 5440 x 3648 VorkelD camera on its first board. The board takes
// single scrambled register writes and RegPair bulk lists; the sensor sits behind the paged
// port. A single triggered frame longer than 5 s runs through the board's long-exposure lists.
// Cooling is the VorkelB first boards' (0x2700 / 0x2600, temperature at 0x6000).

#include <atomic>
#include <cstdint>
#include <span>

#include "models/c_sony_cmos.h"

namespace halvec {

class CVorkelDM : public CSonyCmos {
public:
    static constexpr bool kV4 = false;
    static constexpr std::uint8_t kBayerOrder = 4;
    static constexpr std::uint32_t kDefaultHeaterLevel = 0;
    static constexpr std::uint32_t kInitialLineTime = 2320;
    // From this controller version on, the trailer carries sequence number and time stamp.
    static constexpr std::uint16_t kStampedFpga = 0x300;

    CVorkelDM(std::uint8_t* curRes, const ModelInfo* modelInfo, Implcfg* store, const char16_t* deviceId);
    ~CVorkelDM() override;

    HRESULT SetExpoTime(std::uint32_t microseconds) override;
    HRESULT SetExpoGain(std::uint16_t percent) override;
    HRESULT SetSpeed(std::uint16_t level) override;
    HRESULT SetBitDepth() override;
    HRESULT ApplyTrigger() override;
    HRESULT Trigger(std::uint16_t frames) override;
    CamRect* AdjustRoi(CamRect* out, const CamRect* in) override;
    HRESULT SetTec(std::uint8_t on) override;
    HRESULT SetTecTarget(std::int16_t tenthsCelsius) override;
    HRESULT SetBlackLevel(std::uint16_t level) override;
    HRESULT GetTemperature(std::int16_t* tenthsCelsius) override;
    HRESULT DdrFlush() override;
    HRESULT DdrRealtime(std::uint8_t on) override;
    HRESULT GetFpgaWord(std::uint16_t* word) override;
    void WriteWindow(const CamRect& window) override;

    HRESULT StartSensor() { return InitSensor(); }
    HRESULT StopSensor();

    static const ReadyRule& readyRule() { return kReadyVorkelDM; }
    const TrailerRule& trailerRule() const;

    std::atomic<std::uint32_t> lineTime{kInitialLineTime};
    std::atomic<std::uint16_t> winWidth{0}, winHeight{0}, winX{0}, winY{0};
    std::atomic<std::uint16_t> frameHeight{3728};
    std::atomic<std::uint16_t> fpgaWord{0};
    std::atomic<std::uint8_t> longExposure{0};

protected:
    HRESULT RunAfterReady(const ReadyRule& rule) override;
    // Boards whose controller takes the full-resolution wide window itself (no sensor crop).
    virtual bool BoardCropsWideFullFrame() const { return false; }
    // The start up to the stream: sensor set-up, depth, mode and window, the start tail, and
    // outside trigger mode the continuous trigger (whose result it answers).
    HRESULT StartSequence();
    void ExposurePairs(std::uint32_t microseconds, RegPair* out) const;
    static void GainPairs(std::uint16_t percent, RegPair* out);

    std::uint32_t mode() const { return pCurRes ? *pCurRes : 0; }
    bool wide() const;
    HRESULT WriteTable(std::span<const RegPair> t)
    {
        return WriteRegList(t.data(), static_cast<std::uint32_t>(2 * t.size()));
    }
    HRESULT InitSensor();

private:
    void ApplyResolutionMode();
    void WriteWindowRegs(std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y);
    void reapplySpeed();
    // The three depth-dependent sensor writes of full resolution.
    void FullResolutionDepthPairs(RegPair* out) const;
};

}  // namespace halvec
