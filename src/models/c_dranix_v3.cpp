#include "models/c_dranix_v3.h"

#include "models/board_bodies.h"
#include "models/c_vorkel_d_rules.h"
#include "models/model_control.h"

namespace halvec {
namespace {

constexpr std::uint16_t kRegFan = 0x0C00;
constexpr std::uint32_t kLongExposureUs = 5000000;

}  // namespace

template <bool C>
HRESULT CDranixV3<C>::StartSensor()
{
    // The init table holds the power-up pause, the sensor reset and its settling pause.
    const HRESULT hr = StartSequence();
    if (FAILED(hr))
        return hr;
    return WriteReg(kRegFan, control ? control->fanLevel() : 0);
}

template <bool C>
HRESULT CDranixV3<C>::StopSensor()
{
    WriteReg(kRegFan, 0);
    return Trigger(0);
}

template <bool C>
HRESULT CDranixV3<C>::SetExpoTime(std::uint32_t microseconds)
{
    RegPair list[4];
    ExposurePairs(microseconds, list);
    return WriteRegList(list, 8);
}

template <bool C>
HRESULT CDranixV3<C>::SetExpoGain(std::uint16_t percent)
{
    if (percent == 0)
        return E_INVALIDARG;
    RegPair list[2];
    GainPairs(percent, list);
    WriteReg(list[0].address, list[0].value);
    return WriteReg(list[1].address, list[1].value);
}

template <bool C>
HRESULT CDranixV3<C>::Trigger(std::uint16_t frames)
{
    // A long exposure is armed for one frame only; a larger count would be accepted, arm nothing
    // and leave a triggered grab waiting. These boards do not restrict triggers to single frames.
    const std::uint32_t expo = control ? control->expoTime() : 0;
    if (expo > kLongExposureUs && frames != 0 && frames != 1 && frames != 0xFFFF)
        return E_INVALIDARG;
    return CVorkelDM::Trigger(frames);
}

template <bool C>
CamRect* CDranixV3<C>::AdjustRoi(CamRect* out, const CamRect* in)
{
    *out = vorkel_d::adjustRoiFirst(in ? *in : CamRect{}, mode(), 160);
    return out;
}

template <bool C>
HRESULT CDranixV3<C>::SetFan(std::uint16_t level)
{
    return WriteReg(kRegFan, level);
}

template <bool C>
HRESULT CDranixV3<C>::GetTemperature(std::int16_t* tenthsCelsius)
{
    return readTemperatureRequest(*this, tenthsCelsius);
}

template class CDranixV3<false>;
template class CDranixV3<true>;

}  // namespace halvec
