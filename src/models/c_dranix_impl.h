#pragma once
// The camera classes of the Dranix families.

#include "models/c_dranix_dc.h"
#include "models/c_dranix_ec.h"
#include "models/c_dranix_ec_v4.h"
#include "models/c_dranix_v2.h"
#include "models/c_dranix_v3.h"
#include "models/impl_usb.h"

namespace halvec {

// The longest exposure of the Dranix DM/DC models: 1000 s.
inline constexpr std::uint32_t kDranixMaxExposureUs = 1000000000u;

// The longest exposure of the DranixEC models: one hour.
inline constexpr std::uint32_t kDranixECMaxExposureUs = 3600000000u;

class ImplDranixEC final : public ImplUsb<CDranixEC, kSizeDranixEC> {
public:
    using ImplUsb::ImplUsb;
};
class ImplDranixECV4 final : public ImplUsb<CDranixECV4, kSizeDranixEC> {
public:
    using ImplUsb::ImplUsb;
};
class ImplDranixDMV2 final : public ImplUsb<CDranixDMV2, kSizeVorkelD> {
public:
    using ImplUsb::ImplUsb;
};
class ImplDranixDCV2 final : public ImplUsb<CDranixDCV2, kSizeVorkelD> {
public:
    using ImplUsb::ImplUsb;
};
class ImplDranixDC final : public ImplUsb<CDranixDC, kSizeVorkelD> {
public:
    using ImplUsb::ImplUsb;
};
class ImplDranixDMV3 final : public ImplUsb<CDranixDMV3, kSizeVorkelD> {
public:
    using ImplUsb::ImplUsb;
};
class ImplDranixDCV3 final : public ImplUsb<CDranixDCV3, kSizeVorkelD> {
public:
    using ImplUsb::ImplUsb;
};

}  // namespace halvec
