// BaseImpl: exposure time, analog gain, automatic exposure, light frequency, the exposure times
// kept for trigger and video mode, and the measuring rectangles of auto exposure and balance.

#include <algorithm>

#include "camera/base_impl.h"
#include "camera/pipeline_face.h"
#include "camera/pl_base_face.h"
#include "runtime/implcfg.h"
#include "transport/icam.h"

namespace halvec {
namespace {

// The target brightness auto exposure accepts.
constexpr std::uint8_t kAeTargetMin = 16;
// Both ends are accepted: put_AutoExpoTarget takes 16 and 220 and refuses 15 and 221.
constexpr std::uint8_t kAeTargetMax = 220;

// The getters of an auto-exposure limit pair: either pointer may be null, not both.
HRESULT readLimits(std::uint32_t* time, std::uint16_t* gain, std::uint32_t timeValue, std::uint16_t gainValue)
{
    // With one pointer null the caller still gets the other limit. With both null there would be
    // nothing to hand back, so the call fails instead of reporting an empty success.
    if (time == nullptr && gain == nullptr) {
        return E_POINTER;
    }
    BaseImpl::WriteIfGiven(time, timeValue);
    BaseImpl::WriteIfGiven(gain, gainValue);
    return S_OK;
}

}  // namespace

// On failure the default exposure time is still written to the output, so a caller that ignores
// the result reads a defined value; the failure code itself is returned unchanged.
HRESULT BaseImpl::get_ExpoTime(std::uint32_t* time)
{
    if (time == nullptr) {
        return E_POINTER;
    }
    const HRESULT hr = pPlBase->PlbGetExpoTime(time);
    if (FAILED(hr)) {
        *time = pPlBase->expoDefault;
    }
    return hr;
}

HRESULT BaseImpl::put_ExpoTime(std::uint32_t time) { return pPlBase->PlbPutExpoTime(time); }

HRESULT BaseImpl::get_ExpoTimeRange(std::uint32_t* minimum, std::uint32_t* maximum, std::uint32_t* def)
{
    // Each pointer may be null, and even three null pointers give S_OK, unlike the limit getters,
    // which refuse a call with nowhere to write.
    WriteIfGiven(minimum, pPlBase->expoMin.load());
    WriteIfGiven(maximum, pPlBase->expoMax.load());
    WriteIfGiven(def, pPlBase->expoDefault.load());
    return S_OK;
}

HRESULT BaseImpl::get_AntiFlickerExpoTime(std::uint32_t* time)
{
    if (time == nullptr) {
        return E_POINTER;
    }
    return PipelineFace(*pPlBase).antiFlickerTime(time);
}

HRESULT BaseImpl::get_ExpoAGain(std::uint16_t* gain)
{
    if (gain == nullptr) {
        return E_POINTER;
    }
    // Same fallback as for the exposure time, except that the default comes from the model data
    // instead of pPlBase.
    const HRESULT hr = pPlBase->PlbGetExpoGain(gain);
    if (FAILED(hr)) {
        *gain = pModelInfo->gainDefault;
    }
    return hr;
}

HRESULT BaseImpl::put_ExpoAGain(int gain)
{
    // Clients pass the gain as an int; its low 16 bits are the gain.
    return pPlBase->PlbPutExpoGain(static_cast<std::uint16_t>(gain));
}

HRESULT BaseImpl::get_ExpoAGainRange(std::uint16_t* minimum, std::uint16_t* maximum, std::uint16_t* def)
{
    WriteIfGiven(minimum, pModelInfo->gainMin);
    WriteIfGiven(maximum, pModelInfo->gainMax);
    WriteIfGiven(def, pModelInfo->gainDefault);
    return S_OK;
}

HRESULT BaseImpl::get_AutoExpoEnable(int* on) { return pPlBase->PlbGetAutoExpoEnable(on); }

HRESULT BaseImpl::put_AutoExpoEnable(int on)
{
    // The switch comes first because ApplyRealTime reads the auto-exposure state back and would
    // otherwise decide from the old one. Its result is dropped: a model without MF_DDR answers
    // E_NOTIMPL there, which says nothing about the switch the caller asked for.
    const HRESULT hr = pPlBase->PlbPutAutoExpoEnable(on);
    // Auto exposure weighs in the real-time decision unless DDR_DEPTH fixes it.
    if (ddrDepthOpt == 0) {
        (void)ApplyRealTime();
    }
    return hr;
}

HRESULT BaseImpl::get_AutoExpoTarget(std::uint16_t* target)
{
    if (target == nullptr) {
        return E_POINTER;
    }
    // The pipeline hands settings out as int, so a local takes the value before it is narrowed. On
    // failure the output stays untouched, and whatever the pipeline reported becomes E_FAIL.
    int t = 0;
    if (FAILED(PipelineFace(*pPlBase).get(PipelineFace::Setting::AeTarget, t))) {
        return E_FAIL;
    }
    *target = static_cast<std::uint16_t>(t);
    return S_OK;
}

HRESULT BaseImpl::put_AutoExpoTarget(int target)
{
    const auto t = static_cast<std::uint8_t>(target);
    if (t < kAeTargetMin || t > kAeTargetMax) {
        return E_INVALIDARG;
    }
    return PipelineFace(*pPlBase).putAutoExpoTarget(t);
}

HRESULT BaseImpl::put_AutoExpoMax(std::uint32_t time, std::uint16_t gain)
{
    return pPlBase->PlbPutAutoExpoMax(time, gain);
}

HRESULT BaseImpl::get_AutoExpoMax(std::uint32_t* time, std::uint16_t* gain)
{
    // Answers from the limits kept in pPlBase, without a pipeline read.
    return readLimits(time, gain, pPlBase->aeMaxTime, pPlBase->aeMaxGain);
}

HRESULT BaseImpl::put_AutoExpoMin(std::uint32_t time, std::uint16_t gain)
{
    // Zero asks for the default. Any other value below the default is refused, so the default is
    // also the lowest minimum a caller can name.
    if (time == 0) {
        time = kAeTimeMinDefault;
    } else if (time < kAeTimeMinDefault) {
        return E_INVALIDARG;
    }
    if (gain == 0) {
        gain = kAeGainMinDefault;
    } else if (gain < kAeGainMinDefault) {
        return E_INVALIDARG;
    }
    // The sensor's own lower bounds win over the request. A time of 0 on a camera whose expoMin
    // lies above kAeTimeMinDefault therefore ends up as expoMin.
    time = std::max(time, pPlBase->expoMin.load());
    gain = std::max(gain, pModelInfo->gainMin);
    // A minimum above the maximum would leave auto exposure with an empty range.
    if (time > pPlBase->aeMaxTime || gain > pPlBase->aeMaxGain) {
        return E_INVALIDARG;
    }
    // Time and gain are stored only after both have passed, so a refused call changes neither.
    // get_AutoExpoMin later returns these adjusted values, not the ones passed in. The result of
    // the pipeline update is not reported.
    pPlBase->aeMinTime = time;
    pPlBase->aeMinGain = gain;
    (void)PipelineFace(*pPlBase).putAeMinimum(time, gain);
    return S_OK;
}

HRESULT BaseImpl::get_AutoExpoMin(std::uint32_t* time, std::uint16_t* gain)
{
    return readLimits(time, gain, pPlBase->aeMinTime, pPlBase->aeMinGain);
}

HRESULT BaseImpl::put_HZ(int mode) { return pPlBase->PlbPutHZ(mode); }

HRESULT BaseImpl::get_HZ(int* mode)
{
    if (mode == nullptr) {
        return E_POINTER;
    }
    // A failed read is reported as mode 0 with S_OK, so the caller cannot tell it from a real 0.
    int hz = 0;
    *mode = SUCCEEDED(PipelineFace(*pPlBase).get(PipelineFace::Setting::LightFrequency, hz)) ? hz : 0;
    return S_OK;
}

// A start in pull mode clears this callback, so one registered earlier does not survive it.
HRESULT BaseImpl::put_ExpoCallback(FerruxExpoCallback fn, void* ctx)
{
    user_.expo.set(fn, ctx);
    return S_OK;
}

HRESULT BaseImpl::put_ModeExpoTime(int triggerMode, std::uint32_t time)
{
    if (!hasFlag(MF_TRIGGER_SOFTWARE | MF_TRIGGER_EXTERNAL)) {
        return E_NOTIMPL;
    }
    // A time outside the exposure range would be kept, persisted and later put in force by a
    // mode change that then fails; refused here instead.
    if (time < pPlBase->expoMin || time > pPlBase->expoMax) {
        return E_INVALIDARG;
    }
    // Both sides are reduced to yes or no before they are compared, since any nonzero value means
    // trigger. A camera in triggerMode 2 and an argument of 1 count as the same mode.
    const bool inTrigger = pCam->triggerMode != 0;
    const bool forTrigger = triggerMode != 0;
    if (forTrigger) {
        pPlBase->triggerModeTime = time;
    } else {
        pPlBase->videoModeTime = time;
    }
    // Only the time of the mode the camera is in now goes to the camera at once; the other one
    // just waits in its field.
    if (forTrigger == inTrigger) {
        (void)pPlBase->PlbPutExpoTime(time);
    }
    // The time is stored under the key of its own mode, whether or not it was applied just now.
    pCfg->put_uint(forTrigger ? "TriggerModeTime" : "VideoModeTime", time);
    return S_OK;
}

HRESULT BaseImpl::get_ModeExpoTime(int triggerMode, std::uint32_t* time)
{
    if (time == nullptr) {
        return E_POINTER;
    }
    if (!hasFlag(MF_TRIGGER_SOFTWARE | MF_TRIGGER_EXTERNAL)) {
        return E_NOTIMPL;
    }
    *time = triggerMode != 0 ? pPlBase->triggerModeTime : pPlBase->videoModeTime;
    return S_OK;
}

HRESULT BaseImpl::put_AERectShow(int on)
{
    // Checked up front because the result of the call below is not used, so a missing pipeline
    // would otherwise pass for success.
    if (!PipelineFace(*pPlBase).present()) {
        return E_UNEXPECTED;
    }
    pPlBase->PlbPutAERectShow(on != 0);
    return S_OK;
}

HRESULT BaseImpl::get_AERectShow(int* on)
{
    if (on == nullptr) {
        return E_POINTER;
    }
    int show = 0;
    // The output is written only when the read succeeds; any nonzero setting is handed out as 1.
    const HRESULT hr = PipelineFace(*pPlBase).get(PipelineFace::Setting::AeRectShow, show);
    if (SUCCEEDED(hr)) {
        *on = show != 0 ? 1 : 0;
    }
    return hr;
}

// Shared by the three rectangle getters. which indexes the table below, so callers must pass 0 for
// Ae, 1 for Awb or 2 for Abb.
HRESULT BaseImpl::GetMeasuringRect(int which, FerruxRect* rect)
{
    // A mono model has only the auto-exposure rectangle. This test comes before the null check, so
    // a null pointer there also gives E_NOTIMPL for the other two.
    if (which != 0 && hasFlag(MF_MONO)) {
        return E_NOTIMPL;
    }
    if (rect == nullptr) {
        return E_POINTER;
    }
    const PipelineFace::Rect kinds[3] = {PipelineFace::Rect::Ae, PipelineFace::Rect::Awb, PipelineFace::Rect::Abb};
    return PipelineFace(*pPlBase).rect(kinds[which], *rect);
}

HRESULT BaseImpl::put_AERect(const FerruxRect* rect) { return pPlBase->PlbPutAERect(rect); }

HRESULT BaseImpl::get_AERect(FerruxRect* rect) { return GetMeasuringRect(0, rect); }

HRESULT BaseImpl::put_AWBRect(const FerruxRect* rect)
{
    // Mirrors the mono rule of GetMeasuringRect, so setter and getter refuse the same models.
    return hasFlag(MF_MONO) ? E_NOTIMPL : pPlBase->PlbPutAWBRect(rect);
}

HRESULT BaseImpl::get_AWBRect(FerruxRect* rect) { return GetMeasuringRect(1, rect); }

HRESULT BaseImpl::put_ABBRect(const FerruxRect* rect)
{
    return hasFlag(MF_MONO) ? E_NOTIMPL : pPlBase->PlbPutABBRect(rect);
}

HRESULT BaseImpl::get_ABBRect(FerruxRect* rect) { return GetMeasuringRect(2, rect); }

HRESULT BaseImpl::put_AutoRect(const FerruxRect* rect) { return pPlBase->PlbPutAutoRect(rect); }

HRESULT BaseImpl::get_AutoRect(FerruxRect* rect)
{
    // The common rectangle reads back as the white-balance one, on any model.
    if (rect == nullptr) {
        return E_POINTER;
    }
    // Goes to the pipeline directly: GetMeasuringRect would refuse the Awb index on a mono model,
    // where the common rectangle must still be readable.
    return PipelineFace(*pPlBase).rect(PipelineFace::Rect::Awb, *rect);
}

}  // namespace halvec
