#pragma once
// The camera class of the PelmorFC model.

#include "models/c_pelmor_fc.h"
#include "models/c_vorkel_c_impl.h"
#include "models/impl_usb.h"

namespace halvec {

class ImplPelmorFC final : public ImplUsb<CPelmorFC, kSizePelmorFC> {
public:
    using ImplUsb::ImplUsb;
};

}  // namespace halvec
