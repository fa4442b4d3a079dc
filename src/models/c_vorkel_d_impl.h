#pragma once
// The camera classes of the VorkelD family.

#include "models/c_vorkel_d.h"
#include "models/c_vorkel_d_v4.h"
#include "models/impl_usb.h"

namespace halvec {

// The longest exposure of the VorkelD models: one hour.
inline constexpr std::uint32_t kVorkelDMaxExposureUs = 3600000000u;

class ImplVorkelDM final : public ImplUsb<CVorkelDM, kSizeVorkelD> {
public:
    using ImplUsb::ImplUsb;
};
class ImplVorkelDMV4 final : public ImplUsb<CVorkelDMV4, kSizeVorkelD> {
public:
    using ImplUsb::ImplUsb;
};

}  // namespace halvec
