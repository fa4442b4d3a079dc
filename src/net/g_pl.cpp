/*
 * Sets up a pipeline controller from a network camera's feature list and answers later queries
 * from the same list. The constructor starts from shared defaults, then applies what the model
 * flags and the listed features give; the exposure entry also narrows the auto-exposure times.
 * PlbFillDefaultPreset reads back the exposure default stored there, and PlbOpen keeps the result
 * of the transport's opening in HrOpen.
 */
#include "net/g_pl.h"

#include <algorithm>
#include <cstring>

#include "net/g_dev_info.h"
#include "net/g_impl.h"
#include "preset/preset_record.h"

namespace halvec {
namespace {

// Scale of the black-level feature to the deepest raw format the model has.
std::uint32_t blackLevelScale(std::uint64_t flags)
{
    // Each factor is 2^(depth - 8), so the feature counts in 8-bit steps: with the RAW12 factor a
    // default of 5 becomes 5 * 16 = 80.
    return (flags & MF_RAW10) ? 4 : (flags & MF_RAW12) ? 16 : (flags & MF_RAW14) ? 64 : (flags & MF_RAW16) ? 256 : 1;
}

constexpr std::size_t kSerialMaxChars = 31;

}  // namespace

GPl::GPl(GImpl& transport, const GDevInfo& info, const ModelEntryInfo* m, Implcfg* store, std::uint32_t resolutions,
         std::uint32_t bufSize)
    : PlBase(m, store, info.bayerOrder, resolutions, bufSize), transport_(transport), info_(info)
{
    cam = &transport;
    aeMaxTime = kAeTimeMaxDefault;
    aeMinTime = kAeTimeMinDefault;
    aeMaxGain = std::min(kAeGainMaxDefault, m->gainMax);
    aeMinGain = std::min(kAeGainMinDefault, m->gainMin);
    heat = (m->flags & MF_HEAT) ? featureDefault(32) : 0;
    lightSource = (m->flags & MF_LIGHTSOURCE) ? featureDefault(33) : 0;
    // Without this feature tecVoltMax keeps the value it had, where featureDefault would have made
    // it 0.
    if (info.feature(4127) != nullptr) {
        tecVoltMax = featureDefault(4127);
    }
    if (m->flags & MF_BLACKLEVEL) {
        blackLevel = static_cast<std::uint16_t>(featureDefault(18) * blackLevelScale(m->flags));
    }
    for (int i = 0; i < 3; ++i) {
        baseWbGain[i] = info.factoryWB[i];
    }
    std::copy(info.factoryMatrix, info.factoryMatrix + 9, factoryMatrix);
    // The exposure range is the camera's own (GImplOpen refuses a camera that lists none).
    if (const GFeature* e = info.feature(11)) {
        expoMin = e->min;
        expoMax = e->max;
        expoDefault = e->def;
        // The camera can only narrow the range set above: a shorter e->max lowers aeMaxTime, a
        // longer one leaves it alone.
        aeMaxTime = std::min(aeMaxTime, e->max);
        aeMinTime = std::max(aeMinTime, e->min);
        videoModeTime = e->def;
        triggerModeTime = std::min(kTriggerModeTimeUs, e->max);
    }
    // At most 31 characters and the terminating zero are copied, 32 bytes; an empty or longer
    // serial leaves stamp and stampValid untouched.
    if (!info.serial.empty() && info.serial.size() <= kSerialMaxChars) {
        std::memcpy(stamp, info.serial.c_str(), info.serial.size() + 1);
        stampValid = 1;
    }
}

std::uint16_t GPl::featureDefault(std::uint32_t id) const
{
    const GFeature* f = info_.feature(id);
    return f != nullptr ? static_cast<std::uint16_t>(f->def & 0xFFFF) : 0;
}

void GPl::PlbOpen(AcquireFn acquire, ReleaseFn release)
{
    // E_UNEXPECTED stands for "not opened yet". Once Open has stored another result, even a
    // failure, further calls do nothing.
    if (transport_.HrOpen.load() == E_UNEXPECTED) {
        transport_.HrOpen = transport_.Open(std::move(acquire), std::move(release));
    }
}

void GPl::PlbGetTriggerTiming(int* percent, int* addend, int* third)
{
    int* out[] = {percent, addend, third};
    for (int i = 0; i < 3; ++i) {
        if (out[i] != nullptr) {
            *out[i] = info_.triggerTiming[i];
        }
    }
}

void GPl::PlbFillDefaultPreset(PresetRecord* r)
{
    const std::uint64_t flags = model->flags;
    r->triggerModeTime = kTriggerModeTimeUs;
    r->videoModeTime = expoDefault.load();
    r->setPixelFormat(PlbDefaultPixelFormat());
    r->blackLevel = (flags & MF_BLACKLEVEL) ? featureDefault(18) : 0;
    r->heaterLevel = static_cast<std::uint8_t>((flags & MF_HEAT) ? featureDefault(32) & 0xFF : 0);
    r->lightSource = static_cast<std::uint8_t>((flags & MF_LIGHTSOURCE) ? featureDefault(33) & 0xFF : 0);
}

std::uint32_t GPl::PlbGetTecVoltRange()
{
    const GFeature* f = info_.feature(4127);
    // The maximum takes the high half and the minimum the low half: 120 and 5 give 0x00780005.
    return f != nullptr ? (f->max << 16 | (f->min & 0xFFFF)) : 0;
}

}  // namespace halvec
