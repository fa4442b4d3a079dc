/*
 * Creates the four camera objects through one template, so that they share the family's exposure
 * limit and differ only in their class. Allocation uses nothrow new: each factory returns null
 * when memory runs out, and its caller has to check.
 */
#include "models/vorkel_a_impl.h"

namespace halvec {
namespace {

template <class Impl>
BaseImpl* make(const char16_t* id, Implcfg* store, const ModelEntryInfo* info)
{
    return new (std::nothrow) Impl(id, store, info, kVorkelAMaxExposureUs);
}

}  // namespace

BaseImpl* makeVorkelAC(const char16_t* id, Implcfg* store, const ModelEntryInfo* info)
{
    return make<ImplVorkelAC>(id, store, info);
}
BaseImpl* makeVorkelAM(const char16_t* id, Implcfg* store, const ModelEntryInfo* info)
{
    return make<ImplVorkelAM>(id, store, info);
}
BaseImpl* makeVorkelACV4(const char16_t* id, Implcfg* store, const ModelEntryInfo* info)
{
    return make<ImplVorkelACV4>(id, store, info);
}
BaseImpl* makeVorkelAMV4(const char16_t* id, Implcfg* store, const ModelEntryInfo* info)
{
    return make<ImplVorkelAMV4>(id, store, info);
}

}  // namespace halvec
