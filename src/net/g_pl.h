#pragma once
// GPl: the pipeline controller of a network camera, the controller role of its transport GImpl.
// It takes its limits, levels, factory colour data and serial number from the camera's
// description, opens the camera by binding the instance's front-buffer callables to GImpl, and
// answers the three model slots (trigger timing, factory preset, TEC voltage range) from the
// description. Raw frames never come through a grab here: the receive engine hands them to
// GImpl::onframe.

#include <cstdint>

#include "controller/pl_base.h"

namespace halvec {

class GImpl;
struct GDevInfo;

class GPl : public PlBase {
public:
    // Exposure time a trigger-mode frame starts with, and the longest stored preset time.
    static constexpr std::uint32_t kTriggerModeTimeUs = 5000000;

    GPl(GImpl& transport, const GDevInfo& info, const ModelEntryInfo* model, Implcfg* store, std::uint32_t resolutions,
        std::uint32_t bufSize);

    void PlbOpen(AcquireFn acquire, ReleaseFn release) override;
    void PlbGetTriggerTiming(int* percent, int* addend, int* third) override;
    void PlbFillDefaultPreset(PresetRecord* record) override;
    std::uint32_t PlbGetTecVoltRange() override;

private:
    // A feature's default (the low 16 bits of its entry), 0 when the camera does not list it.
    std::uint16_t featureDefault(std::uint32_t id) const;

    GImpl& transport_;
    const GDevInfo& info_;
};

}  // namespace halvec
