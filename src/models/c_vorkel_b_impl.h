#pragma once
// The camera classes of the VorkelB family.

#include "models/c_vorkel_b.h"
#include "models/c_vorkel_b_v4.h"
#include "models/impl_usb.h"

namespace halvec {

// The family's longest exposure: 1000 s.
inline constexpr std::uint32_t kVorkelBMaxExposureUs = 1000000000u;

class ImplVorkelBC final : public ImplUsb<CVorkelBC, kSizeVorkelBC> {
public:
    using ImplUsb::ImplUsb;
};
class ImplVorkelBCV2 final : public ImplUsb<CVorkelBCV2, kSizeVorkelBV2> {
public:
    using ImplUsb::ImplUsb;
};
class ImplVorkelBM final : public ImplUsb<CVorkelBM, kSizeVorkelBM> {
public:
    using ImplUsb::ImplUsb;
};
class ImplVorkelBCV4 final : public ImplUsb<CVorkelBCV4, kSizeVorkelBV2> {
public:
    using ImplUsb::ImplUsb;
};
class ImplVorkelBMV4 final : public ImplUsb<CVorkelBMV4, kSizeVorkelBV2> {
public:
    using ImplUsb::ImplUsb;
};

}  // namespace halvec
