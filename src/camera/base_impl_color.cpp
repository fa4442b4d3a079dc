// BaseImpl: colour and tone settings of the pipeline: hue, saturation, brightness, contrast,
// gamma, grey output, mirroring, negative, white balance by temperature and tint, the pipeline
// mode byte, vignetting and the histogram requests.

#include <cmath>

#include "camera/base_impl.h"
#include "camera/pipeline_face.h"
#include "camera/pl_base_face.h"
#include "runtime/implcfg.h"

namespace halvec {
namespace {

using Setting = PipelineFace::Setting;

// One integer setting of the colour and tone stages: its range, what its getter answers
// without a pipeline, and whether a monochrome model lacks it.
struct IntSetting {
    Setting which;
    int min;
    int max;
    int absent;
    bool colorOnly;
};
constexpr IntSetting kHue{Setting::Hue, -180, 180, 0, true};
constexpr IntSetting kSaturation{Setting::Saturation, 0, 255, 128, true};
constexpr IntSetting kBrightness{Setting::Brightness, -64, 64, 0, true};
constexpr IntSetting kContrast{Setting::Contrast, -100, 100, 0, false};
constexpr IntSetting kGamma{Setting::Gamma, 20, 180, 100, false};

// White balance by temperature (K) and tint.
constexpr int kTempMin = 2000;
constexpr int kTempMax = 15000;
constexpr int kTintMin = 200;
constexpr int kTintMax = 2500;

// What the vignetting getters answer without a pipeline.
constexpr double kVignetAmountAbsent = 0.0;
constexpr double kVignetMidPointAbsent = 0.125;
// The integer forms of the vignetting settings: the slider's degrees scaled to the amount, and
// hundredths of the mid point's range.
constexpr double kPi = 3.14159265358979323846;
constexpr double kAmountPerStep = kPi / 180.0 * 0.6;
constexpr double kMidPointPerStep = 0.25 / 100.0;

// Histogram request words: the next frame's, or every frame's while option HISTOGRAM is on.
constexpr std::uint32_t kHistogramOnce = 1;
constexpr std::uint32_t kHistogramEveryFrame = 3;

HRESULT putInt(PlBase& pl, bool mono, const IntSetting& s, int value)
{
    if (s.colorOnly && mono) {
        return E_NOTIMPL;
    }
    if (value < s.min || value > s.max) {
        return E_INVALIDARG;
    }
    PipelineFace face(pl);
    return s.colorOnly ? face.putHsb(s.which, value) : face.putContrastGamma(s.which, value);
}

HRESULT getInt(PlBase& pl, bool mono, const IntSetting& s, int* value)
{
    if (s.colorOnly && mono) {
        return E_NOTIMPL;
    }
    if (value == nullptr) {
        return E_POINTER;
    }
    const HRESULT hr = PipelineFace(pl).get(s.which, *value);
    if (FAILED(hr)) {
        *value = s.absent;
    }
    return hr;
}

// The getters of a 0/1 setting that needs a pipeline.
HRESULT getFlag(PlBase& pl, Setting which, int* on)
{
    if (on == nullptr) {
        return E_POINTER;
    }
    int v = 0;
    const HRESULT hr = PipelineFace(pl).get(which, v);
    if (SUCCEEDED(hr)) {
        *on = v != 0 ? 1 : 0;
    }
    return hr;
}

HRESULT putVignet(PlBase& pl, bool amount, double value)
{
    // A NaN passes any clamp and would reach the gain tables.
    if (!std::isfinite(value)) {
        return E_INVALIDARG;
    }
    return PipelineFace(pl).putVignet(amount, value);
}

HRESULT getVignet(PlBase& pl, bool amount, double* value)
{
    if (value == nullptr) {
        return E_POINTER;
    }
    const HRESULT hr = PipelineFace(pl).vignet(amount, *value);
    if (FAILED(hr)) {
        *value = amount ? kVignetAmountAbsent : kVignetMidPointAbsent;
    }
    return hr;
}

// The integer form of a vignetting value, to the nearest step: truncating would show a value one
// below the one set for many steps (50 would come back as 49).
HRESULT getVignetSteps(PlBase& pl, bool amount, int* steps)
{
    double value = 0;
    const HRESULT hr = getVignet(pl, amount, &value);
    if (SUCCEEDED(hr) && steps != nullptr) {
        *steps = static_cast<int>(std::lround(value / (amount ? kAmountPerStep : kMidPointPerStep)));
    }
    return hr;
}

}  // namespace

HRESULT BaseImpl::put_Hue(int hue) { return putInt(*pPlBase, hasFlag(MF_MONO), kHue, hue); }

HRESULT BaseImpl::get_Hue(int* hue) { return getInt(*pPlBase, hasFlag(MF_MONO), kHue, hue); }

HRESULT BaseImpl::put_Saturation(int saturation) { return putInt(*pPlBase, hasFlag(MF_MONO), kSaturation, saturation); }

HRESULT BaseImpl::get_Saturation(int* saturation)
{
    return getInt(*pPlBase, hasFlag(MF_MONO), kSaturation, saturation);
}

HRESULT BaseImpl::put_Brightness(int brightness) { return putInt(*pPlBase, hasFlag(MF_MONO), kBrightness, brightness); }

HRESULT BaseImpl::get_Brightness(int* brightness)
{
    return getInt(*pPlBase, hasFlag(MF_MONO), kBrightness, brightness);
}

HRESULT BaseImpl::put_Contrast(int contrast) { return putInt(*pPlBase, hasFlag(MF_MONO), kContrast, contrast); }

HRESULT BaseImpl::get_Contrast(int* contrast) { return getInt(*pPlBase, hasFlag(MF_MONO), kContrast, contrast); }

HRESULT BaseImpl::put_Gamma(int gamma) { return putInt(*pPlBase, hasFlag(MF_MONO), kGamma, gamma); }

HRESULT BaseImpl::get_Gamma(int* gamma) { return getInt(*pPlBase, hasFlag(MF_MONO), kGamma, gamma); }

HRESULT BaseImpl::put_Chrome(int on)
{
    if (hasFlag(MF_MONO)) {
        return E_NOTIMPL;
    }
    const HRESULT hr = PipelineFace(*pPlBase).putChrome(on != 0);
    if (SUCCEEDED(hr)) {
        OnChromeChanged();
    }
    return hr;
}

HRESULT BaseImpl::get_Chrome(int* on)
{
    if (on == nullptr) {
        return E_POINTER;
    }
    if (hasFlag(MF_MONO)) {
        *on = 1;
        return S_FALSE;
    }
    return getFlag(*pPlBase, Setting::Chrome, on);
}

HRESULT BaseImpl::put_ChromeCallback(FerruxChromeCallback fn, void* ctx)
{
    user_.chrome.set(fn, ctx);
    return S_OK;
}

HRESULT BaseImpl::put_HFlip(int on) { return PipelineFace(*pPlBase).putMirror(Setting::HFlip, on != 0); }

HRESULT BaseImpl::get_HFlip(int* on) { return getFlag(*pPlBase, Setting::HFlip, on); }

HRESULT BaseImpl::put_VFlip(int on) { return PipelineFace(*pPlBase).putMirror(Setting::VFlip, on != 0); }

HRESULT BaseImpl::get_VFlip(int* on) { return getFlag(*pPlBase, Setting::VFlip, on); }

HRESULT BaseImpl::put_Negative(int on) { return PipelineFace(*pPlBase).putNegative(on != 0); }

HRESULT BaseImpl::get_Negative(int* on) { return getFlag(*pPlBase, Setting::Negative, on); }

HRESULT BaseImpl::put_TempTint(int temperature, int tint)
{
    if (hasFlag(MF_MONO) || !pCfg->bTempTint) {
        return E_NOTIMPL;
    }
    if (temperature < kTempMin || temperature > kTempMax || tint < kTintMin || tint > kTintMax) {
        return E_INVALIDARG;
    }
    const HRESULT hr = PipelineFace(*pPlBase).putTempTint(temperature, tint);
    if (hr == E_UNEXPECTED) {
        return E_FAIL;
    }
    if (SUCCEEDED(hr)) {
        pCfg->put_int("WhiteBalanceTemp", temperature);
        pCfg->put_int("WhiteBalanceTint", tint);
    }
    return hr;
}

HRESULT BaseImpl::get_TempTint(int* temperature, int* tint)
{
    if (hasFlag(MF_MONO)) {
        return E_NOTIMPL;
    }
    if (temperature == nullptr && tint == nullptr) {
        return E_POINTER;
    }
    if (!pCfg->bTempTint) {
        return E_NOTIMPL;
    }
    PipelineFace face(*pPlBase);
    int t = 0;
    int n = 0;
    HRESULT hr = face.get(Setting::Temperature, t);
    if (SUCCEEDED(hr)) {
        hr = face.get(Setting::Tint, n);
    }
    if (FAILED(hr)) {
        return hr;
    }
    WriteIfGiven(temperature, t);
    WriteIfGiven(tint, n);
    return S_OK;
}

HRESULT BaseImpl::put_PipelineMode(int mode)
{
    return PipelineFace(*pPlBase).putPipelineMode(static_cast<std::uint8_t>(mode));
}

HRESULT BaseImpl::get_PipelineMode(int* mode)
{
    if (mode == nullptr) {
        return E_POINTER;
    }
    if (FAILED(PipelineFace(*pPlBase).get(Setting::PipelineMode, *mode))) {
        *mode = 0;
    }
    return S_OK;
}

HRESULT BaseImpl::get_VignetEnable(int* on) { return getFlag(*pPlBase, Setting::VignetEnable, on); }

HRESULT BaseImpl::put_VignetAmount(double amount) { return putVignet(*pPlBase, true, amount); }

HRESULT BaseImpl::get_VignetAmount(double* amount) { return getVignet(*pPlBase, true, amount); }

HRESULT BaseImpl::put_VignetMidPoint(double midPoint) { return putVignet(*pPlBase, false, midPoint); }

HRESULT BaseImpl::get_VignetMidPoint(double* midPoint) { return getVignet(*pPlBase, false, midPoint); }

HRESULT BaseImpl::put_VignetAmountInt(int amount) { return put_VignetAmount(amount * kAmountPerStep); }

HRESULT BaseImpl::get_VignetAmountInt(int* amount) { return getVignetSteps(*pPlBase, true, amount); }

HRESULT BaseImpl::put_VignetMidPointInt(int midPoint) { return put_VignetMidPoint(midPoint * kMidPointPerStep); }

HRESULT BaseImpl::get_VignetMidPointInt(int* midPoint) { return getVignetSteps(*pPlBase, false, midPoint); }

HRESULT BaseImpl::put_LinearLut(const std::uint8_t* lut8, const std::uint16_t* lut16)
{
    // A null table detaches the one in use, so a client can free its table after this call.
    pPlBase->PlbPutLinearLut(lut8, lut16);
    return S_OK;
}

HRESULT BaseImpl::put_CurveLut(const std::uint8_t* lut8, const std::uint16_t* lut16)
{
    pPlBase->PlbPutCurveLut(lut8, lut16);
    return S_OK;
}

HRESULT BaseImpl::GetHistogram(FerruxHistogramCallback fn, void* ctx)
{
    return GetHistogramEx(fn, ctx, static_cast<int>(histogramOn ? kHistogramEveryFrame : kHistogramOnce));
}

HRESULT BaseImpl::GetHistogramEx(FerruxHistogramCallback fn, void* ctx, int mode)
{
    if (!started) {
        return E_UNEXPECTED;
    }
    return pPlBase->PlbRequestHistogram(fn, ctx, static_cast<std::uint32_t>(mode));
}

}  // namespace halvec
