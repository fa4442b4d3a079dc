#pragma once
// CDranixBoard: what the V2 and DranixDC first boards of the uncooled 5440 x 3648 Dranix cameras
// share. The VorkelDM first board's controller and sensor port, a fan at 0x0C00, no cooler; the
// frame count at 0x0A00 is re-armed through zero; exposure and gain go as single register
// writes; the temperature comes from the temperature request.

#include <atomic>
#include <cstdint>
#include <span>

#include "models/c_sony_cmos.h"

namespace halvec {

class CDranixBoard : public CSonyCmos {
public:
    static constexpr std::uint32_t kDefaultHeaterLevel = 0;
    static constexpr std::uint32_t kInitialLineTime = 2320;
    // The shortest exposure of the Dranix DM/DC sensors' readout.
    static constexpr std::uint32_t kExpoMinUs = 264;

    CDranixBoard(std::uint8_t* curRes, const ModelInfo* modelInfo, Implcfg* store, const char16_t* deviceId);
    ~CDranixBoard() override;

    HRESULT SetExpoGain(std::uint16_t percent) override;
    HRESULT ApplyTrigger() override;
    HRESULT Trigger(std::uint16_t frames) override { return RearmTrigger(frames); }
    HRESULT SetBlackLevel(std::uint16_t level) override;
    HRESULT GetTemperature(std::int16_t* tenthsCelsius) override;
    HRESULT GetFpgaWord(std::uint16_t* word) override { return ReadReg(0xFEFF, word); }

    // The frame count through zero: 0, 10 ms, then n; a failing first write ends it.
    HRESULT RearmTrigger(std::uint16_t frames);

    static constexpr const TrailerRule& trailerRule() { return kTrailer4; }

    // The sensor's line time in 1/48 us, as last written to the board.
    std::atomic<std::uint32_t> lineTime{kInitialLineTime};

protected:
    static constexpr std::uint16_t kPort = 0x1000;
    static constexpr std::uint16_t kRegDepth = 0x0200, kRegCount = 0x0A00, kRegFan = 0x0C00;
    static constexpr std::uint16_t kRegLineTime = 0x8000;
    static constexpr std::uint16_t kContinuous = 0xFFFF;

    std::uint32_t mode() const { return pCurRes ? *pCurRes : 0; }
    bool wide() const;
    std::uint16_t fanLevel() const;
    HRESULT WriteTable(std::span<const RegPair> t)
    {
        return WriteRegList(t.data(), static_cast<std::uint32_t>(2 * t.size()));
    }
    // Shutter and frame length (lines) as one list of single writes.
    HRESULT WriteExposureLines(std::uint32_t shutter, std::uint32_t frameLength);
    // The line time of a speed level from a board's table (levels 0-2, per resolution: USB3 wide,
    // USB3 8-bit, USB2), doubled in wide readout on a USB2 entry; stored and written.
    HRESULT WriteLineTime(std::uint32_t value);
    std::uint32_t SpeedLineTime(std::uint16_t level, std::uint32_t usb3Wide, std::uint32_t usb3Narrow,
                                std::uint32_t usb2) const;
};

}  // namespace halvec
