#pragma once
// The Dranix V3 model classes (CDranixDMV3 monochrome, CDranixDCV3 colour): the VorkelD sensor
// uncooled, on a board whose controller is the VorkelDM first board's. Speed, mode, window and
// trigger are CVorkelDM's; the board adds a fan at 0x0C00, reads its temperature through the
// temperature request and takes exposure and gain as single register writes. The colour board's
// controller crops the wide full-resolution window itself.

#include <cstdint>

#include "models/c_vorkel_d.h"

namespace halvec {

template <bool Color>
class CDranixV3 : public CVorkelDM {
public:
    static constexpr std::uint8_t kBayerOrder = Color ? 1 : 4;
    // The shortest exposure of the Dranix DM/DC sensors' readout.
    static constexpr std::uint32_t kExpoMinUs = 264;

    using CVorkelDM::CVorkelDM;

    HRESULT SetExpoTime(std::uint32_t microseconds) override;
    HRESULT SetExpoGain(std::uint16_t percent) override;
    HRESULT Trigger(std::uint16_t frames) override;
    CamRect* AdjustRoi(CamRect* out, const CamRect* in) override;
    HRESULT SetFan(std::uint16_t level) override;
    HRESULT GetTemperature(std::int16_t* tenthsCelsius) override;
    HRESULT GetFpgaWord(std::uint16_t* word) override { return ReadReg(0xFEFF, word); }
    // No cooler; the frame memory is the transport's.
    HRESULT SetTec(std::uint8_t) override { return E_NOTIMPL; }
    HRESULT SetTecTarget(std::int16_t) override { return E_NOTIMPL; }
    HRESULT DdrFlush() override { return CSonyCmos::DdrFlush(); }
    HRESULT DdrRealtime(std::uint8_t on) override { return CSonyCmos::DdrRealtime(on); }

    HRESULT StartSensor();
    HRESULT StopSensor();

    static const ReadyRule& readyRule() { return kReadyDranixV3; }
    static constexpr const TrailerRule& trailerRule() { return kTrailer20; }

protected:
    bool BoardCropsWideFullFrame() const override { return Color; }
};

using CDranixDMV3 = CDranixV3<false>;
using CDranixDCV3 = CDranixV3<true>;

extern template class CDranixV3<false>;
extern template class CDranixV3<true>;

}  // namespace halvec
