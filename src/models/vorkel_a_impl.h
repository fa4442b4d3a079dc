/*
 * Ties four camera types to one USB implementation template, each with its own control class but
 * all with the same size table argument. The classes add nothing except the inherited
 * constructors, so a change to the template's constructor parameters also has to be made where the
 * factories call them.
 */
#pragma once
// The camera classes of the VorkelA family and their model factories.

#include "models/c_vorkel_a.h"
#include "models/impl_usb.h"

namespace halvec {

// The family's longest exposure: one hour.
inline constexpr std::uint32_t kVorkelAMaxExposureUs = 3600000000u;

class ImplVorkelAC final : public ImplUsb<CVorkelAC, kSizeVorkelA> {
public:
    using ImplUsb::ImplUsb;
};
class ImplVorkelAM final : public ImplUsb<CVorkelAM, kSizeVorkelA> {
public:
    using ImplUsb::ImplUsb;
};
class ImplVorkelACV4 final : public ImplUsb<CVorkelACV4, kSizeVorkelA> {
public:
    using ImplUsb::ImplUsb;
};
class ImplVorkelAMV4 final : public ImplUsb<CVorkelAMV4, kSizeVorkelA> {
public:
    using ImplUsb::ImplUsb;
};

BaseImpl* makeVorkelAC(const char16_t* id, Implcfg* store, const ModelEntryInfo* info);
BaseImpl* makeVorkelAM(const char16_t* id, Implcfg* store, const ModelEntryInfo* info);
BaseImpl* makeVorkelACV4(const char16_t* id, Implcfg* store, const ModelEntryInfo* info);
BaseImpl* makeVorkelAMV4(const char16_t* id, Implcfg* store, const ModelEntryInfo* info);

}  // namespace halvec
