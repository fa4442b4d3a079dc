#pragma once
// PlUsb<Model>: the pipeline controller of one model class. It is the model's ModelControl (what
// the driver reads: resolution, format, sensor settings, exposure and gain) and the camera
// instance's PlBase face, with the model framework's slots: open with ready poll, the raw grab
// with its trailer, the trigger timing, the TEC voltage range and the factory-preset fields.
//
// The image pipeline itself is not bound yet: frame processing leaves the destination as it is
// and the settings live here, until the pipeline's controller takes this place as the base.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "camera/model_table_face.h"
#include "camera/pl_base_face.h"
#include "models/c_sony_cmos.h"
#include "models/model_control.h"
#include "runtime/log.h"
#include "transport/transport_log.h"
#include "ui/preset_record.h"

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
// Auto-exposure limits the controller starts with (percent and microseconds).
inline constexpr std::uint16_t kAeGainMaxDefault = 500;
inline constexpr std::uint16_t kAeGainMinDefault = 100;
inline constexpr std::uint32_t kAeTimeMaxDefault = 350000;
inline constexpr std::uint32_t kAeTimeMinDefault = 10000;

template <class Model>
class PlUsb : public PlBase, public ModelControl {
public:
    PlUsb(Model* model, const ModelEntryInfo* info, Implcfg* store, std::uint32_t maxExposureUs)
        : model_(model), info_(info), store_(store)
    {
        bayerOrder = Model::kBayerOrder;
        curRes = static_cast<std::uint8_t>(info->defaultRes);
        speed = info->defaultSpeed;
        lowNoiseOn = info->defaultLowNoise != 0;
        cg = info->defaultCG;
        highFullwellOn = info->defaultHighFullwell != 0;
        heaterLevel = Model::kV4 ? 2 : 4;
        blackLevel = static_cast<std::uint16_t>(1u << (wideBits() - 8));
        aeGainMax = std::min<std::uint16_t>(kAeGainMaxDefault, info->gainMax);
        aeGainMin = std::min<std::uint16_t>(kAeGainMinDefault, info->gainMin);
        expoMinUs = kExpoMinUs;
        expoMaxUs = maxExposureUs;
        expoUs = kExpoDefaultUs;
        gainPercent = info->gainDefault;
        aeTimeMax = std::min(kAeTimeMaxDefault, maxExposureUs);
        aeTimeMin = std::max(kAeTimeMinDefault, kExpoMinUs);
    }

    // ---- ModelControl ----
    bool usesPipeline16() const override { return hasWideFormat() && isWidePixelFormat(pixelFormat.load()); }

    // ---- the framework's slots ----
    void PlbOpen(AcquireFn, ReleaseFn) override { model_->OpenWithReadyPoll(Model::readyRule()); }
    void PlbLoadCfg(std::uint32_t previewRes) override { curRes = static_cast<std::uint8_t>(previewRes); }
    int PlbGrabFrameAE(FrontBuffer* b, os::Event* wake) override
    {
        {
            std::lock_guard lock(model_->roiLock);
            b->roi = model_->roi;
            b->window = model_->window;
            if (model_->roiPending.exchange(0) != 0)
                model_->bWriteRoi(model_->window);
        }
        const std::uint32_t w = info_->res[curRes].width, h = info_->res[curRes].height;
        b->windowed = !b->window.isEmpty();
        b->hasRoi = !b->roi.isEmpty() && !(b->roi.left == 0 && b->roi.top == 0 &&
                                           b->roi.right == static_cast<std::int32_t>(w) &&
                                           b->roi.bottom == static_cast<std::int32_t>(h));
        b->format = pixelFormat.load();
        return PlbGrabRaw(b, w, h, b->windowed ? &b->window : nullptr, wake);
    }
    int PlbGrabRaw(FrontBuffer* b, std::uint32_t width, std::uint32_t height, const CamRect* rect, os::Event* stop)
    {
        return model_->GrabRaw(b, width, height, rect, stop, Model::trailerRule());
    }
    // Without the image pipeline the delivered image is left as it is.
    void PlbProcessFrame8(const void*, void*, const FerruxRect*, std::uint32_t, bool) override {}
    void PlbProcessFrame16(const void*, void*, void*, const FerruxRect*, std::uint32_t, bool) override {}
    // Re-sends the camera-side settings the sensor start cleared.
    HRESULT InitPipeLineStep2() override
    {
        model_->SetSpeed(speedLevel());
        model_->SetExpoTime(expoTime());
        model_->SetExpoGain(expoGain());
        return S_OK;
    }
    // Before the sensor start: the resolution in force.
    void InitPipeLineStep1(std::uint32_t resolution) { curRes = static_cast<std::uint8_t>(resolution); }
    void FlushCfg() override {}
    void PlbStopPipeline() override {}
    void PlbPutAERectShow(bool) override {}
    void PlbPushRects() override {}
    HRESULT PlbPutFfc(int) override { return E_NOTIMPL; }
    HRESULT PlbPutDfc(int) override { return E_NOTIMPL; }
    bool PlbIsRotated90() override { return false; }
    void PlbGetFocusInfo(void* record) override { std::memset(record, 0, kFocusInfoBytes); }
    void PlbGetTriggerTiming(int* percent, int* addend, int* third) override
    {
        if (percent)
            *percent = kTriggerTimingPercent;
        if (addend)
            *addend = kTriggerTimingAddMs;
        if (third)
            *third = kTriggerTimingThird;
    }
    HRESULT PlbGetExpoTime(std::uint32_t* t) override
    {
        if (!t)
            return E_POINTER;
        *t = expoTime();
        return S_OK;
    }
    HRESULT PlbGetAutoExpoEnable(int* on) override
    {
        if (!on)
            return E_POINTER;
        *on = 0;
        return S_OK;
    }
    std::uint32_t PlbMaxExpoTime() override { return expoMax(); }
    bool PlbUsesPipeline16() override { return usesPipeline16(); }
    void PlbPutHistogramCallback(FerruxHistogramCountsCallback, void*) override {}
    void PlbPutDemosaicCallback(FerruxDemosaicCallback, void*) override {}

    HRESULT PlbIspEnable()
    {
        if (tlog::debug())
            log_print("%s = %s", "IspEnWB", "true");
        model_->WriteReg(0xFC00, 1);
        if (tlog::debug())
            log_print("%s = %s", "IspEnMatrix", "true");
        return model_->WriteReg(0xF800, 1);
    }
    bool PlbIs2630() const { return model_->b2630 != 0; }
    std::uint32_t PlbGetTecVoltRange() const { return kTecVoltageRange; }
    // The camera fields of the factory-default preset.
    void PlbFillDefaultPreset(PresetRecord* r) const
    {
        r->triggerModeTime = kTriggerModeTimeUs;
        r->videoModeTime = kExpoDefaultUs;
        r->setPixelFormat(defaultPixelFormat());
        r->blackLevel = (info_->flags & MF_BLACKLEVEL) ? 1 : 0;
        r->heaterLevel = (info_->flags & MF_HEAT) ? (Model::kV4 ? 2 : 4) : 0;
        r->lightSource = 0;
    }
    // The deepest format's choice belongs to the pipeline; 8-bit readout until it is bound.
    std::uint8_t defaultPixelFormat() const { return 0; }

    // The current preview resolution; the transport's pCurRes points here.
    std::uint8_t curRes = 0;
    std::uint16_t tecVoltageLimit = kTecVoltageLimit;
    std::uint16_t heaterLevel = 0;
    std::uint16_t blackLevel = 0;  // in the deepest raw scale
    std::uint16_t aeGainMax = 0, aeGainMin = 0;
    std::uint32_t aeTimeMax = 0, aeTimeMin = 0;
    std::uint32_t expoMinUs = 0;
    std::uint32_t videoModeTime = kVideoModeTimeUs;
    std::uint32_t triggerModeTime = kTriggerModeTimeUs;

private:
    static constexpr std::size_t kFocusInfoBytes = 28;
    bool hasWideFormat() const { return (info_->flags & (MF_RAW10 | MF_RAW12 | MF_RAW14 | MF_RAW16 | MF_FMT10)) != 0; }
    // Bits of the first wide raw format the model has (8 without one).
    unsigned wideBits() const
    {
        const std::uint64_t f = info_->flags;
        return (f & MF_RAW10) ? 10 : (f & MF_RAW12) ? 12 : (f & MF_RAW14) ? 14 : (f & MF_RAW16) ? 16 : 8;
    }

    Model* model_;
    const ModelEntryInfo* info_;
    Implcfg* store_;
};

}  // namespace halvec
