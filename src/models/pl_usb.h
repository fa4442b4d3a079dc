#pragma once
// PlUsb<Model>: the pipeline controller of one model class: PlBase with the model framework's
// slots (open with ready poll, the raw grab with its trailer, the ISP switch, the light
// frequency, the trigger timing, the TEC voltage range and the factory-preset fields), and the
// model's ModelControl (what the driver reads of its controller).

#include <atomic>
#include <cstdint>
#include <mutex>

#include "camera_face/model_table_face.h"
#include "controller/pl_base.h"
#include "models/c_sony_cmos.h"
#include "models/model_control.h"
#include "runtime/log.h"
#include "transport/transport_log.h"
#include "preset/preset_record.h"

namespace halvec {

// Settings the framework gives every model of the VorkelA family at construction.
inline constexpr std::uint16_t kTecVoltageLimit = 61;
inline constexpr std::uint32_t kTecVoltageRange = 0x003D003D;  // 61..61 as minimum | maximum << 16
inline constexpr std::uint32_t kExpoMinUs = 100;
inline constexpr std::uint32_t kExpoDefaultUs = 10000;
inline constexpr std::uint32_t kVideoModeTimeUs = 10000;
inline constexpr std::uint32_t kTriggerModeTimeUs = 5000000;
// Trigger timing: percent of the exposure time, milliseconds added, and the trigger wait's
// default timeout figure.
inline constexpr int kTriggerTimingPercent = 102;
inline constexpr int kTriggerTimingAddMs = 4000;
inline constexpr int kTriggerTimingThird = 8000;
// The shortest exposure of a model class: its own where it has one, else the framework's.
template <class Model>
constexpr std::uint32_t expoMinOf()
{
    if constexpr (requires { Model::kExpoMinUs; })
        return Model::kExpoMinUs;
    return kExpoMinUs;
}
// Defect tables: one per resolution; skip models have a bin and a skip table for each mode after
// the first.
inline std::uint32_t defectRowsOf(const ModelEntryInfo& info)
{
    const std::uint32_t n = info.previewCount;
    return (info.flags & MF_SKIP) != 0 && n > 0 ? 2 * n - 1 : n;
}

template <class Model>
class PlUsb : public PlBase, public ModelControl {
public:
    PlUsb(Model* model, const ModelEntryInfo* info, Implcfg* store, std::uint32_t maxExposureUs)
        : PlBase(info, store, Model::kBayerOrder, defectRowsOf(*info), 0), model_(model)
    {
        cam = model;
        // An uncooled model has no TEC voltage limit (and answers no range).
        tecVoltMax = (info->flags & MF_TEC) ? kTecVoltageLimit : 0;
        heat = Model::kDefaultHeaterLevel;
        blackLevel = static_cast<std::uint16_t>(1u << (wideBits() - 8));
        aeMaxGain = std::min<std::uint16_t>(kAeGainMaxDefault, info->gainMax);
        aeMinGain = std::min<std::uint16_t>(kAeGainMinDefault, info->gainMin);
        expoMin = expoMinOf<Model>();
        PlBase::expoMax = maxExposureUs;
        expoDefault = kExpoDefaultUs;
        aeMaxTime = std::min(kAeTimeMaxDefault, maxExposureUs);
        aeMinTime = std::max(kAeTimeMinDefault, expoMinOf<Model>());
        videoModeTime = kVideoModeTimeUs;
        triggerModeTime = kTriggerModeTimeUs;
        lowNoiseOn = info->defaultLowNoise != 0;
        cg = info->defaultCG;
        highFullwellOn = info->defaultHighFullwell != 0;
    }

    // ---- ModelControl: the driver reads the controller ----
    bool usesPipeline16() const override { return const_cast<PlUsb*>(this)->PlbUsesPipeline16(); }
    std::uint16_t speedLevel() const override { return PlBase::speed.load(); }
    bool lowNoise() const override { return lowNoiseInForce.load() != 0; }
    std::uint8_t conversionGain() const override { return cgInForce.load(); }
    bool highFullwell() const override { return PlBase::highFullwell.load() != 0; }
    // The value last sent, or before the first push the pipeline's own.
    std::uint32_t expoTime() const override
    {
        if (const std::uint32_t t = lastExpoTime.load())
            return t;
        std::uint32_t t = 0;
        if (SUCCEEDED(const_cast<PlUsb*>(this)->PlbGetExpoTime(&t)))
            return std::clamp(t, expoMin.load(), std::max(expoMin.load(), PlBase::expoMax.load()));
        return expoDefault.load();
    }
    std::uint16_t expoGain() const override
    {
        if (const std::uint16_t g = lastGain.load())
            return g;
        std::uint16_t g = 0;
        if (SUCCEEDED(const_cast<PlUsb*>(this)->PlbGetExpoGain(&g)))
            return g;
        return info()->gainDefault;
    }
    std::uint32_t expoMax() const override { return PlBase::expoMax.load(); }
    // After a window, bit-depth or mode change: the speed and then the exposure for the new line time.
    void reapplySpeed(ICam&) override { PlbSetSpeed(PlBase::speed.load(), true); }
    std::uint16_t storedBlackLevel() const override { return PlBase::blackLevel; }
    bool blackLevelEnabled() const override { return (info()->flags & MF_BLACKLEVEL) != 0; }
    std::uint16_t fanLevel() const override { return PlBase::fan.load(); }

    // ---- the framework's slots ----
    void PlbOpen(AcquireFn, ReleaseFn) override { model_->OpenWithReadyPoll(Model::readyRule()); }
    int PlbGrabRaw(FrontBuffer* b, std::uint32_t width, std::uint32_t height, const CamRect* rect,
                   os::Event* stop) override
    {
        return model_->GrabRaw(b, width, height, rect, stop, model_->trailerRule());
    }
    HRESULT PlbIspEnable() override
    {
        if (tlog::debug())
            log_print("%s = %s", "IspEnWB", "true");
        model_->WriteReg(0xFC00, 1);
        if (tlog::debug())
            log_print("%s = %s", "IspEnMatrix", "true");
        return model_->WriteReg(0xF800, 1);
    }
    void PlbApplyHZ(std::uint8_t mode) override { PlbPutHZ(mode); }
    bool PlbIs2630() override { return model_->b2630 != 0; }
    void PlbGetTriggerTiming(int* percent, int* addend, int* third) override
    {
        if (percent)
            *percent = kTriggerTimingPercent;
        if (addend)
            *addend = kTriggerTimingAddMs;
        if (third)
            *third = kTriggerTimingThird;
    }
    std::uint32_t PlbGetTecVoltRange() override { return (info()->flags & MF_TEC) ? kTecVoltageRange : 0; }
    // The camera fields of the factory-default preset.
    void PlbFillDefaultPreset(PresetRecord* r) override
    {
        r->triggerModeTime = kTriggerModeTimeUs;
        r->videoModeTime = kExpoDefaultUs;
        r->setPixelFormat(PlbDefaultPixelFormat());
        r->blackLevel = (info()->flags & MF_BLACKLEVEL) ? 1 : 0;
        // A model without a heater leaves the field as it is.
        if (Model::kDefaultHeaterLevel != 0)
            r->heaterLevel = (info()->flags & MF_HEAT) ? Model::kDefaultHeaterLevel : 0;
        r->lightSource = 0;
    }

private:
    const ModelEntryInfo* info() const { return PlBase::model; }
    // Bits of the first wide raw format the model has (8 without one).
    unsigned wideBits() const
    {
        const std::uint64_t f = info()->flags;
        return (f & MF_RAW10) ? 10 : (f & MF_RAW12) ? 12 : (f & MF_RAW14) ? 14 : (f & MF_RAW16) ? 16 : 8;
    }

    Model* model_;
};

}  // namespace halvec
