#pragma once
// The camera classes of the VorkelC family.

#include "models/c_vorkel_c.h"
#include "models/impl_usb.h"

namespace halvec {

// The longest exposure of the VorkelC and PelmorFC models: one hour.
inline constexpr std::uint32_t kVorkelCMaxExposureUs = 3600000000u;

class ImplVorkelCC final : public ImplUsb<CVorkelCC, kSizeVorkelC> {
public:
    using ImplUsb::ImplUsb;
};
class ImplVorkelCCV4 final : public ImplUsb<CVorkelCCV4, kSizeVorkelC> {
public:
    using ImplUsb::ImplUsb;
};

}  // namespace halvec
