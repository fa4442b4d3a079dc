#pragma once
// The three VorkelB first-generation model classes: CVorkelBC, CVorkelBCV2 (a later board of the
// same camera) and CVorkelBM (the monochrome 8176 x 5616 camera). The sensor takes 16-bit
// addresses through its own request (0x26) and the bulk pairs (0xDA); the board has no frame
// count register, so every start, depth change and trigger re-initialises the sensor, and the
// stream pauses and resumes through the protocol's init request. BCV2 and BM carry an FPGA word
// read at open: below 1024 the old FPGA (eight-pixel window units, 12-byte trailer, no frame
// memory flush).

#include <atomic>
#include <cstdint>

#include "models/c_sony_cmos.h"
#include "models/c_vorkel_b_tables.h"

namespace halvec {

template <VorkelBKind Kind>
class CVorkelB : public CSonyCmos {
public:
    static constexpr bool kV4 = false;
    static constexpr bool kMono = Kind == VorkelBKind::BM;
    static constexpr std::uint8_t kBayerOrder = kMono ? 4 : 1;
    static constexpr std::uint32_t kDefaultHeaterLevel = Kind == VorkelBKind::BC ? 0 : 4;
    static constexpr std::uint32_t kInitialLineTime = 2320;
    static constexpr std::uint16_t kNewFpga = 1024;

    CVorkelB(std::uint8_t* curRes, const ModelInfo* modelInfo, Implcfg* store, const char16_t* deviceId);
    ~CVorkelB() override;

    HRESULT SetExpoTime(std::uint32_t microseconds) override;
    HRESULT SetExpoGain(std::uint16_t percent) override;
    HRESULT SetSpeed(std::uint16_t level) override;
    HRESULT SetBitDepth() override;
    HRESULT ApplyTrigger() override;
    HRESULT Trigger(std::uint16_t frames) override;
    CamRect* AdjustRoi(CamRect* out, const CamRect* in) override;
    HRESULT SetHeat(std::uint16_t level) override;
    HRESULT SetTec(std::uint8_t on) override;
    HRESULT SetTecTarget(std::int16_t tenthsCelsius) override;
    HRESULT SetCG(std::uint8_t cg) override;
    HRESULT SetBlackLevel(std::uint16_t level) override;
    HRESULT GetTemperature(std::int16_t* tenthsCelsius) override;
    HRESULT DdrFlush() override;
    HRESULT DdrRealtime(std::uint8_t on) override;
    HRESULT GetFpgaWord(std::uint16_t* word) override;
    void WriteWindow(const CamRect& window) override;

    HRESULT StartSensor() { return InitSensor(); }
    HRESULT StopSensor();

    static const ReadyRule& readyRule() { return Kind == VorkelBKind::BC ? kReadyVorkelBC : kReadyVorkelBV2; }
    const TrailerRule& trailerRule() const;
    // The raw grab; after a triggered frame the board is re-armed.
    int GrabRaw(FrontBuffer* buffer, std::uint32_t width, std::uint32_t height, const CamRect* rect, os::Event* stop,
                const TrailerRule& trailer);

    // The settling pause at the end of the initialisation (ms).
    static std::uint32_t settleMs(bool usb3, std::uint32_t resolution, std::uint16_t level, bool wide);
    struct ModeSize {
        std::int32_t width, height;
    };
    static ModeSize modeSize(std::uint32_t resolution);

    std::atomic<std::uint32_t> lineTime{kInitialLineTime};
    std::atomic<std::uint16_t> frameHeight{Kind == VorkelBKind::BC ? 2778 : 2808};
    std::atomic<std::uint8_t> forceInit{0};
    std::atomic<std::uint16_t> fpgaWord{0};

protected:
    HRESULT RunAfterReady(const ReadyRule& rule) override;

private:
    std::uint32_t mode() const { return pCurRes ? *pCurRes : 0; }
    bool wide() const;
    bool oldFpga() const { return Kind == VorkelBKind::BC || fpgaWord.load() < kNewFpga; }
    HRESULT WriteSensorTable(std::span<const RegPair> t)
    {
        return WriteSensorRegList(t.data(), static_cast<std::uint32_t>(2 * t.size()));
    }
    HRESULT BulkSensorTable(std::span<const RegPair> t)
    {
        return bWriteRegBulk(t.data(), static_cast<std::uint32_t>(t.size()));
    }
    HRESULT InitSensor();
    void PushBlackLevel();
    void ApplyResolutionMode();
    void WriteWindowRegs(std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y);
    void WriteTransferGeometry(std::uint32_t w, std::uint32_t h);
    // The sensor initialised again with the stream paused, the current ROI rewritten and the
    // frame memory flushed; answers the stream's resumption.
    HRESULT ReinitialisePaused();
    // The window the instance last handed over.
    CamRect CurrentWindow();
};

using CVorkelBC = CVorkelB<VorkelBKind::BC>;
using CVorkelBCV2 = CVorkelB<VorkelBKind::BCV2>;
using CVorkelBM = CVorkelB<VorkelBKind::BM>;

extern template class CVorkelB<VorkelBKind::BC>;
extern template class CVorkelB<VorkelBKind::BCV2>;
extern template class CVorkelB<VorkelBKind::BM>;

}  // namespace halvec
