#pragma once
// The four VorkelA model classes: one 6224 x 4168 sensor (vorkel_a_sensor.h) behind two controller
// generations. The first boards (CVorkelAC, CVorkelAM) take single registers and RegPair bulk
// requests (0xDA); the V4 boards (CVorkelACV4, CVorkelAMV4) have their own register map, a frame
// memory sized from the frame, and send every multi-register change as one triple request (0x22).

#include <atomic>
#include <cstdint>
#include <span>

#include "models/c_sony_cmos.h"
#include "models/vorkel_a_sensor.h"

namespace halvec {

enum class VorkelAKind : std::uint8_t { AC, AM, ACV4, AMV4 };

template <VorkelAKind Kind>
class CVorkelA : public CSonyCmos {
public:
    static constexpr bool kV4 = Kind == VorkelAKind::ACV4 || Kind == VorkelAKind::AMV4;
    static constexpr bool kMono = Kind == VorkelAKind::AM || Kind == VorkelAKind::AMV4;
    // Colour filter order for the pipeline controller: 1 for the colour sensor, 4 for none.
    static constexpr std::uint8_t kBayerOrder = kMono ? 4 : 1;
    static constexpr std::uint32_t kDefaultHeaterLevel = kV4 ? 2 : 4;

    CVorkelA(std::uint8_t* curRes, const ModelInfo* modelInfo, Implcfg* store, const char16_t* deviceId);
    ~CVorkelA() override;

    // Transport slots of the model.
    HRESULT SetExpoTime(std::uint32_t microseconds) override;
    HRESULT SetExpoGain(std::uint16_t percent) override;
    HRESULT SetSpeed(std::uint16_t level) override;
    int FirstPush() override;
    HRESULT SetBitDepth() override;
    HRESULT ApplyTrigger() override;
    HRESULT Trigger(std::uint16_t frames) override;
    CamRect* AdjustRoi(CamRect* out, const CamRect* in) override;
    HRESULT SetHeat(std::uint16_t level) override;
    HRESULT SetTec(std::uint8_t on) override;
    HRESULT SetTecTarget(std::int16_t tenthsCelsius) override;
    HRESULT SetFan(std::uint16_t level) override;
    HRESULT SetCG(std::uint8_t cg) override;
    HRESULT SetBlackLevel(std::uint16_t level) override;
    HRESULT GetTemperature(std::int16_t* tenthsCelsius) override;
    HRESULT SetLowNoise() override;
    HRESULT SetHighFullwell() override;
    HRESULT DdrFlush() override;
    HRESULT DdrRealtime(std::uint8_t on) override;
    bool HasReload() override { return true; }
    HRESULT GetFpgaWord(std::uint16_t* word) override;
    void WriteWindow(const CamRect& window) override;

    // The sensor's start and stop sequences (the camera instance's StartCamera and StopCamera).
    HRESULT StartSensor();
    HRESULT StopSensor();

    static const ReadyRule& readyRule() { return kV4 ? kReadyVorkelAV4 : kReadyVorkelAFirst; }
    static constexpr const TrailerRule& trailerRule() { return kTrailer68; }

    // Model state: host threads (speed, bit depth) and the grab thread (window, exposure from the
    // auto exposure) both write and read it.
    std::atomic<std::uint32_t> lineTime{VorkelASensor::kInitialLineTime};
    std::atomic<std::uint32_t> winWidth{0};
    std::atomic<std::uint32_t> winHeight{0};
    std::atomic<std::uint16_t> ddrFrames{0};

protected:
    // On the first boards 0x4600 is also the long count's low word.
    bool TecVoltageRegisterShared() const override { return !kV4 && TecVoltageRegister() == 0x4600; }

    // The pieces the VorkelA-board models of other sensors build on.
    std::uint32_t mode() const { return pCurRes ? *pCurRes : 0; }
    bool wide() const;
    bool lowNoise() const;
    bool usb3() const;
    void reapplySpeed();
    // A multi-register change in one request: RegPairs (0xDA) or controller triples (0x22).
    HRESULT WriteMulti(const RegPair* pairs, std::uint32_t count);
    HRESULT WriteTable(const RegPair* pairs, std::uint32_t count) { return WriteRegList(pairs, 2 * count); }
    HRESULT WriteModeTable(std::uint32_t mode);
    void ApplyMode();
    void WriteFraming(std::uint32_t w, std::uint32_t h);
    // The trigger sequence of these boards: a single long exposure runs its start list, the
    // flush and its end list; any other count the arm list, the flush, a pause and the count.
    HRESULT RunTrigger(std::span<const RegPair> longStart, std::span<const RegPair> longEnd,
                       std::span<const RegPair> arm, std::uint16_t frames, bool longExposure);
    void WriteWindowAt(std::uint32_t w, std::uint32_t h, std::uint32_t x0, std::uint32_t y0);

    // Controller registers that differ between the generations.
    static constexpr std::uint16_t kRegDepth = 0x0200;
    static constexpr std::uint16_t kRegCount = kV4 ? 0x0100 : 0x0A00;
    static constexpr std::uint16_t kRegMode = kV4 ? 0x0400 : 0x2000;
    static constexpr std::uint16_t kRegFullFormat = kV4 ? 0x1F02 : 0x0300;
    static constexpr std::uint16_t kRegLineTime = kV4 ? 0x0700 : 0x8000;
    static constexpr std::uint16_t kRegAfterLineTime = kV4 ? 0x1A00 : 0x1D00;
    static constexpr std::uint16_t kRegFrameHigh = kV4 ? 0x0500 : 0x4000;
    static constexpr std::uint16_t kRegFrameLow = kV4 ? 0x0600 : 0x5000;
    static constexpr std::uint16_t kRegLongCount = kV4 ? 0x1F05 : 0x4400;  // three words from here
    static constexpr std::uint16_t kRegLongCountStep = kV4 ? 1 : 0x100;
    static constexpr std::uint16_t kRegModeWord = kV4 ? 0x0B00 : 0xA800;
    static constexpr std::uint16_t kRegTemperature = kV4 ? 0x4000 : 0x8800;
    static constexpr std::uint16_t kRegHeaterOn = kV4 ? 0x4D00 : 0x2500;
    static constexpr std::uint16_t kRegHeaterDrive = kV4 ? 0x4E00 : 0x2700;
    static constexpr std::uint16_t kRegTecTarget = kV4 ? 0x4300 : 0x4800;
    static constexpr std::uint16_t kRegStart = 0xEE00;
    static constexpr std::uint16_t kRegHighFullwell = 0x1006;
    static constexpr std::uint16_t kRegFlush = 0xB200;
    static constexpr std::uint16_t kRegDdrDepth = 0xB600;
};

using CVorkelAC = CVorkelA<VorkelAKind::AC>;
using CVorkelAM = CVorkelA<VorkelAKind::AM>;
using CVorkelACV4 = CVorkelA<VorkelAKind::ACV4>;
using CVorkelAMV4 = CVorkelA<VorkelAKind::AMV4>;

extern template class CVorkelA<VorkelAKind::AC>;
extern template class CVorkelA<VorkelAKind::AM>;
extern template class CVorkelA<VorkelAKind::ACV4>;
extern template class CVorkelA<VorkelAKind::AMV4>;

// The frame-memory depth the V4 boards get for a frame of this many bytes: as many frames as
// 512,000,000 bytes hold, less one, and never more than the 16-bit register takes.
std::uint16_t vorkelAV4FrameMemoryDepth(std::uint32_t frameBytes);

}  // namespace halvec
