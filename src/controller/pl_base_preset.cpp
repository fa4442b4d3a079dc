// PlBase: filling a preset record from the settings in force, bringing one into the model's
// ranges, and applying one (or the factory record) to the pipeline and the camera.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "pipeline/pipeline.h"
#include "controller/pl_base.h"
#include "controller/pl_base_access.h"
#include "pipeline/pl_log.h"
#include "pipeline/pl_persistence.h"
#include "pipeline/pl_settings.h"
#include "runtime/implcfg.h"
#include "preset/preset_clamp.h"

namespace halvec {
namespace {

// Moves settings between the running controller and preset records. PlbSnapshotPreset collects the
// pipeline's block and the controller's own members into a record. PlbApplyPreset goes the other
// way: it fetches a stored record or builds the factory one, clamps it to presetLimits, writes the
// pipeline's block through applyPresetBlock and then sends the remaining values through the single
// setters. pipeLock is taken for separate steps and not across the whole apply, since the setters
// take it themselves.
constexpr std::int32_t kTecTargetLow = -300;  // tenths of a degree
constexpr std::int32_t kTecTargetHigh = 400;
constexpr std::uint8_t kPercentMax = 100;
constexpr std::uint8_t kFactoryUsmRadius = 2;
constexpr std::int32_t kFactoryAeThreshold = 5;

// The record holds the settings block as plain bytes; this views them in place, so writing through
// the reference changes the record.
PlSettings& blockOf(PresetRecord& r) { return *reinterpret_cast<PlSettings*>(r.settings); }

// Keeps the first failure of a sequence of steps; later steps still run.
struct FirstFailure {
    // Success codes, S_FALSE included, leave this alone: S_FALSE, E_FAIL, E_INVALIDARG in turn end
    // as E_FAIL.
    HRESULT hr = S_OK;
    void operator()(HRESULT step)
    {
        if (FAILED(step) && SUCCEEDED(hr))
            hr = step;
    }
};

}  // namespace

PresetLimits PlBase::presetLimits() const
{
    PresetLimits l;
    l.modelFlags = model->flags;
    // Without a configuration, temperature and tint mode is assumed.
    l.tempTint = cfg == nullptr || cfg->bTempTint;
    l.fanMax = static_cast<std::uint16_t>(model->maxFanSpeed);
    l.heatMax = static_cast<std::uint16_t>(model->heatMax);
    // Bit f stands for pixel format f, so formats 0 and 2 add 0x0005.
    for (std::uint8_t f = 0; f < kPlFormatCount; ++f)
        if (formatOk[f])
            l.supportedFormats = static_cast<std::uint16_t>(l.supportedFormats | (1u << f));
    return l;
}

void PlBase::PlbSnapshotPreset(PresetRecord* record)
{
    PresetRecord& r = *record;
    // Zero is what remains in fields whose model flag is missing, and in the settings block when
    // there is no pipeline. The name stays empty too, and PlbApplyPreset refuses such a record, so
    // it must be named before it can be applied by index.
    std::memset(&r, 0, sizeof r);
    {
        std::shared_lock lock(pipeLock);
        if (PipelineHead* h = head()) {
            // The same mutex covers the write in applyPresetBlock, so the copy cannot mix an old
            // and a new block.
            std::lock_guard ae(*h->mtxAe);
            PlSettings& s = blockOf(r);
            s = h->settings;
            // The pipeline measures in pixels, while the record keeps fractions of the frame and
            // so does not depend on its size.
            PlRectToFractions(h->aeRectPx, h->width, h->height, s.AERect);
            PlRectToFractions(h->awbRectPx, h->width, h->height, s.AWBRect);
            PlRectToFractions(h->abbRectPx, h->width, h->height, s.ABBRect);
            // In gain mode the gains in force are in wbGain, so they replace those copied with the
            // block; the fourth gain is cleared.
            if (!PlTempTintMode(h)) {
                for (int c = 0; c < 3; ++c)
                    s.setRgbGain(c, static_cast<std::uint16_t>(h->wbGain[c]));
                s.setRgbGain(3, 0);
            }
        }
    }
    r.lightFrequency = blockOf(r).HZ50;
    r.speedLevel = static_cast<std::uint8_t>(speed.load());
    r.sampling = static_cast<std::uint8_t>(skip);
    r.tecOn = static_cast<std::uint8_t>(tec.load());
    r.binning = cam ? cam->binMode.load() : 1;
    r.triggerModeTime = triggerModeTime;
    r.videoModeTime = videoModeTime;
    r.aeMaxTime = aeMaxTime;
    r.aeMaxGain = aeMaxGain;
    r.preciseValue = precise.load();
    r.bandwidth = bandwidth.load();
    r.denoise = denoise.load();
    r.sharpeningStrength = usmStrength;
    r.sharpeningRadius = usmRadius;
    r.sharpeningThreshold = usmThreshold;
    r.highFullwell = highFullwell.load();
    // The limit is applied before the value is narrowed to a byte; a speed of 300 cast first would
    // turn into 44.
    r.fanSpeed = static_cast<std::uint8_t>(std::min<std::uint32_t>(fan.load(), model->maxFanSpeed));
    r.tecTarget = std::clamp(tecTarget.load(), kTecTargetLow, kTecTargetHigh);
    if (hasFlag(MF_BLACKLEVEL))
        r.blackLevel = blackLevel.load();
    if (hasFlag(MF_HEAT))
        r.heaterLevel = static_cast<std::uint8_t>(heat.load());
    if (hasFlag(MF_LIGHTSOURCE))
        r.lightSource = static_cast<std::uint8_t>(lightSource.load());
    // The record's field is an unsigned byte, so the negative mode -2 that SetLevelRangeV2 can
    // leave in force is stored as 0.
    if (hasFlag(MF_LEVELRANGE))
        r.levelRangeMode = static_cast<std::uint8_t>(std::max<std::int16_t>(levelRangeMode.load(), 0));
    std::int32_t reset = 0;
    if (cam && SUCCEEDED(cam->GetGlobalResetMode(&reset)))
        r.globalResetMode = reset != 0 ? 1 : 0;
    r.setPixelFormat(pixelFormat.load());
}

void PlBase::PlbClampPreset(PresetRecord* record) { ClampPresetRecord(*record, presetLimits()); }

// The caller holds pipeLock, because the defaults are read from the live pipeline.
void PlBase::fillFactoryPreset(PresetRecord& r, const PipelineHead& h)
{
    std::memset(&r, 0, sizeof r);
    blockOf(r) = PlDefaultSettings(&h);
    // Must come before the assignments below, which override it with the model's own defaults, and
    // before the black level is scaled in place.
    PlbFillDefaultPreset(&r);
    r.speedLevel = model->defaultSpeed;
    r.fanSpeed = model->defaultFan;
    r.tecTarget = model->defaultTecTarget;
    r.denoise = model->defaultDenoise;
    r.sharpeningStrength = model->defaultSharpening;
    blockOf(r).AeThreshold = kFactoryAeThreshold;
    r.sharpeningRadius = kFactoryUsmRadius;
    r.binning = 1;
    r.aeMaxTime = kAeTimeMaxDefault;
    r.aeMaxGain = kAeGainMaxDefault;
    if (hasFlag(MF_BLACKLEVEL))
        r.blackLevel = static_cast<std::uint16_t>(r.blackLevel * PresetBlackLevelScale(model->flags));
    if (hasFlag(MF_SKIP))
        r.sampling = 1;
    if (hasFlag(MF_TEC))
        r.tecOn = 1;
    // Kept equal to the block's value, as applyPresetBlock copies this field back over HZ50.
    r.lightFrequency = blockOf(r).HZ50;
    r.highFullwell = model->defaultHighFullwell;
    static constexpr char16_t kFactoryName[] = u"default";
    // std::end lies past the terminating zero, so the terminator is copied with the name.
    std::copy(std::begin(kFactoryName), std::end(kFactoryName), r.name);
}

HRESULT PlBase::applyPresetBlock(const PresetRecord& r)
{
    return withPipeline(*this, [&](auto& p) {
        // PlCheckSettings works on this copy, so the caller's record stays as it was clamped.
        PlSettings s;
        std::memcpy(&s, r.settings, sizeof s);
        s.HZ50 = r.lightFrequency;
        PlCheckSettings(&p, s);
        {
            std::lock_guard ae(*p.mtxAe);
            p.aeSettle = 0;
            // The frame threads read the flag word as they run: it is stored atomically, the
            // rest of the block around it.
            auto* dst = reinterpret_cast<std::uint8_t*>(&p.settings);
            const auto* src = reinterpret_cast<const std::uint8_t*>(&s);
            // Splits the block around the flag word: with a four-byte word at offset 8, bytes 0 to
            // 7 and those from 12 on are copied plainly, and the word itself is left to the atomic
            // store.
            constexpr std::size_t at = offsetof(PlSettings, flags), end = at + sizeof s.flags;
            std::memcpy(dst, src, at);
            std::memcpy(dst + end, src + end, sizeof s - end);
            std::atomic_ref<std::uint32_t>(p.settings.flags).store(s.flags);
            // Exposure time and gain change together with the block under mtxAe, so auto exposure
            // does not go on from the old pair.
            p.curTime = s.ExposureTime;
            p.curGain = s.ExposureAGain;
        }
        PlApplyAll(&p, true);
        PlSaveSettings(&p);
        return S_OK;
    });
}

HRESULT PlBase::PlbApplyPreset(int index)
{
    PresetRecord r;
    {
        // The lock ends with this scope because the setters below take pipeLock again; a nested
        // shared lock can hang once an exclusive request is waiting between the two.
        std::shared_lock lock(pipeLock);
        const PipelineHead* h = head();
        if (!h)
            return -1;
        // Index -1 selects the factory record; lower values are refused, and others name a stored
        // record.
        if (index == -1)
            fillFactoryPreset(r, *h);
    }
    if (index != -1) {
        if (index < 0)
            return -1;
        GetRecord(static_cast<std::size_t>(index), &r);
        // An empty name marks a slot that holds no preset.
        if (r.name[0] == u'\0')
            return -1;
    }
    PlbClampPreset(&r);
    const std::uint8_t format = r.pixelFormat();
    if (cfg)
        cfg->put_uchar("PixelFormat", format);
    const PlSettings& block = blockOf(r);

    // Every step runs; the first that fails is the answer, so a caller never takes a half-applied
    // record for a success.
    FirstFailure failed;
    failed(applyPresetBlock(r));

    failed(PlbPutAutoExpoMax(r.aeMaxTime, static_cast<std::uint16_t>(r.aeMaxGain)));
    // Saved under the record's format, which may differ from the one in force, so that
    // PlbLoadBlackBalance finds the offsets once that format is in use.
    PlbSaveBlackBalance(block.blackOffset, format);
    failed(PlbPutHZ(r.lightFrequency));
    const HRESULT expo = ExpoProcTime(true);
    failed(expo);
    // The gain is sent only if the exposure time went through, so a failed time does not leave the
    // new gain paired with the old exposure.
    if (SUCCEEDED(expo))
        failed(ExpoProcGain(block.ExposureAGain, true));

    failed(PlbSetSpeed(r.speedLevel, false));
    // Compared as on or off, so a record value of 2 equals a skip of 1. The choice is kept even
    // when the camera is closed or resolution 0 is in use; the camera is then not told.
    if (hasFlag(MF_SKIP) && (r.sampling != 0) != (skip != 0)) {
        skip = r.sampling != 0 ? 1 : 0;
        if (resIndex != 0 && cameraOpen())
            failed(cam->SetSkip(static_cast<std::uint8_t>(skip)));
    }
    if (hasFlag(MF_FAN))
        failed(PlbPutFan(r.fanSpeed));
    if (hasFlag(MF_TEC) && hasFlag(MF_TEC_ONOFF)) {
        failed(PlbPutTec(r.tecOn));
        failed(PlbPutTecTarget(r.tecTarget));
    }
    if (hasFlag(MF_HEAT))
        failed(PlbPutHeat(r.heaterLevel));
    if (hasFlag(MF_LIGHTSOURCE))
        failed(PlbPutLightSource(r.lightSource));
    if (cam && cam->HasDenoise())
        failed(PlbPutDenoise(r.denoise));
    if (cam && cam->HasAePercent())
        failed(PlbPutAePercent(block.AePercent));
    if (cam && cam->HasAntiShutterEffect())
        failed(PlbPutAntiShutterEffect(block.AntiShutterEffect));
    // The packing PlbPutUSM takes apart: strength 100, radius 2 and threshold 5 give 0x05020064.
    if (cam && cam->HasHwUsm())
        failed(PlbPutUSM(r.sharpeningStrength | std::uint32_t(r.sharpeningRadius) << 16 |
                         std::uint32_t(r.sharpeningThreshold) << 24));

    triggerModeTime = r.triggerModeTime;
    videoModeTime = r.videoModeTime;
    if (hasFlag(MF_BLACKLEVEL))
        failed(PlbPutBlackLevel(r.blackLevel));
    if (hasFlag(MF_CG))
        failed(PlbPutCG(static_cast<std::uint8_t>(((block.flags & pl_flags::kCgBit0) ? 1 : 0) |
                                                  ((block.flags & pl_flags::kCgBit1) ? 2 : 0))));
    if (hasFlag(MF_LOW_NOISE))
        failed(PlbPutLowNoise((block.flags & pl_flags::kLowNoise) != 0));
    if (cam)
        cam->binMode = r.binning;

    if (hasFlag(MF_PRECISE_FRAMERATE)) {
        // Both 0 and anything above 100 become 100 percent.
        const std::uint8_t bw = (r.bandwidth == 0 || r.bandwidth > kPercentMax) ? kPercentMax : r.bandwidth;
        failed(PlbSetBandwidth(bw, false));
        if (cfg)
            cfg->put_uchar("Bandwidth", bw);
        const std::uint32_t value = PlbFixPrecise(r.preciseValue);
        SetPrecise(value);
        if (cfg) {
            // The lock keeps pipe16 from changing while it decides which width the value is saved
            // for.
            std::shared_lock lock(pipeLock);
            cfg->put_precise(value, resIndex, pipe16 != nullptr);
        }
    }
    if (hasFlag(MF_LEVELRANGE)) {
        std::uint16_t low[4], high[4];
        for (int c = 0; c < 4; ++c) {
            low[c] = block.LevelRangeLow[c];
            high[c] = block.LevelRangeHigh[c];
        }
        failed(SetLevelRangeV2(static_cast<std::int16_t>(r.levelRangeMode), nullptr, low, high));
    }
    // The read serves as a support test: a camera that cannot report its reset mode is not sent
    // one.
    std::int32_t reset = 0;
    if (cam && SUCCEEDED(cam->GetGlobalResetMode(&reset)))
        failed(cam->SetGlobalResetMode(r.globalResetMode & 1));

    presetFormat = format;
    // A running camera changes its readout only across a restart, which the instance runs;
    // stopped, the pipeline of the new format is built now.
    if (!started.load() && format != pixelFormat.load())
        PlbInit(format, true);
    if (FAILED(failed.hr))
        log_print("%s: step failed 0x%08x", "PlbApplyPreset", static_cast<std::uint32_t>(failed.hr));
    return failed.hr;
}

}  // namespace halvec
