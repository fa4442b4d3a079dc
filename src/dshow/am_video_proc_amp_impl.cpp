/*
 * Maps video properties to camera settings. A call first asks MonoAnswerFor whether a monochrome
 * camera rules the property out or gets a fixed answer. Get and Set then pass plain int settings
 * through the member pointers in the kRanges table, and handle in a switch the properties that
 * need a conversion, several camera values or a translated error. GetRange answers from the same
 * table, except for gain, whose limits come from the camera. A property that none of these knows
 * yields E_PROP_ID_UNSUPPORTED.
 */
#include "dshow/am_video_proc_amp_impl.h"

#include <limits>

#include "dshow_base/video_capture_interfaces.h"
#include "dshow/dshow_globals.h"

namespace halvec {

namespace {

constexpr LONG kFlagsAuto = VideoProcAmp_Flags_Auto;
constexpr LONG kFlagsManual = VideoProcAmp_Flags_Manual;
constexpr LONG kFlagsBoth = kFlagsAuto | kFlagsManual;

// The colour temperature a camera without one reports, and the tint assumed before reading.
constexpr int kNeutralTemperature = 6503;
constexpr int kNeutralTint = 1000;

// The light-frequency values: the standard's 0 off, 1 50 Hz, 2 60 Hz against the camera's
// modes 0 60 Hz, 1 50 Hz, 2 DC.
LONG FrequencyOfMode(int mode) { return mode == 0 ? 2 : mode == 1 ? 1 : 0; }
// The inverse of FrequencyOfMode for 0 to 2: value 2 gives mode 0, and mode 0 reads back as 2. Any
// other value also falls to mode 0, which is 60 Hz, so the range must be checked before the call.
int ModeOfFrequency(LONG value) { return value == 0 ? 2 : value == 1 ? 1 : 0; }

using IntGetter = HRESULT (HALVEC_COMCALL IFerrux::*)(int*);
using IntSetter = HRESULT (HALVEC_COMCALL IFerrux::*)(int);

struct FixedRange {
    LONG property;
    LONG min, max, step, defaultValue, caps;
    LONG monoValue;  // shown by a monochrome camera on a compatibility host
    // The camera setting that holds the value as it stands, for the plain int properties.
    IntGetter get;
    // Null together with get where the value needs more than a plain copy; Get and Set then go on
    // to their switches.
    IntSetter put;
};

// Looked up by property, so the order of the rows is free. Gain has no row because its range is
// read from the camera.
constexpr FixedRange kRanges[] = {
    {VideoProcAmp_Brightness, -64, 64, 1, 0, kFlagsManual, 0, &IFerrux::get_Brightness, &IFerrux::put_Brightness},
    {VideoProcAmp_Contrast, -100, 100, 1, 0, kFlagsManual, 0, &IFerrux::get_Contrast, &IFerrux::put_Contrast},
    {VideoProcAmp_Hue, -180, 180, 1, 0, kFlagsManual, 0, &IFerrux::get_Hue, &IFerrux::put_Hue},
    {VideoProcAmp_Saturation, 0, 255, 1, 128, kFlagsManual, 128, &IFerrux::get_Saturation, &IFerrux::put_Saturation},
    {VideoProcAmp_Gamma, 20, 180, 1, 100, kFlagsManual, 0, &IFerrux::get_Gamma, &IFerrux::put_Gamma},
    {VideoProcAmp_ColorEnable, 0, 1, 1, 1, kFlagsManual, 0, nullptr, nullptr},
    {VideoProcAmp_WhiteBalance, 2000, 15000, 1, kNeutralTemperature, kFlagsBoth, 0, nullptr, nullptr},
    {kVideoProcAmpPowerlineFrequency, 0, 2, 1, 0, kFlagsManual, 0, nullptr, nullptr},
};

const FixedRange* FixedRangeOf(LONG property)
{
    for (const FixedRange& range : kRanges) {
        if (range.property == property)
            return &range;
    }
    return nullptr;
}

void Put(LONG* out, LONG value)
{
    if (out)
        *out = value;
}

// An int setting read through a getter that tests its own pointer.
HRESULT ReadInt(IFerrux* face, IntGetter getter, LONG* value)
{
    int v = 0;
    // With no value wanted the getter is still called, with null, and its answer becomes the
    // result.
    const HRESULT hr = (face->*getter)(value ? &v : nullptr);
    if (SUCCEEDED(hr) && value)
        *value = v;
    return hr;
}

}  // namespace

IAMVideoProcAmpImpl::MonoAnswer IAMVideoProcAmpImpl::MonoAnswerFor(LONG property)
{
    switch (property) {
    case VideoProcAmp_Brightness:
    case VideoProcAmp_Hue:
    case VideoProcAmp_Saturation:
    case VideoProcAmp_ColorEnable:
        break;
    default:
        return MonoAnswer::kAsColor;
    }
    // Anything but S_OK, a failure included, counts as a colour camera, and the property is then
    // handled in the ordinary way.
    if (m_face->get_Mono() != S_OK)
        return MonoAnswer::kAsColor;
    return g_bCompatHost ? MonoAnswer::kFixed : MonoAnswer::kRefused;
}

HRESULT STDMETHODCALLTYPE IAMVideoProcAmpImpl::Get(LONG property, LONG* value, LONG* flags)
{
    const MonoAnswer mono = MonoAnswerFor(property);
    if (mono == MonoAnswer::kRefused)
        return E_PROP_ID_UNSUPPORTED;
    HRESULT hr = S_OK;
    LONG flagsOut = kFlagsManual;
    const FixedRange* range = FixedRangeOf(property);
    if (mono == MonoAnswer::kFixed) {
        // The range is not null here: the four properties that can be kFixed all have a row in
        // kRanges.
        Put(value, range->monoValue);
        Put(flags, flagsOut);
        return S_OK;
    }
    if (range && range->get) {
        hr = ReadInt(m_face, range->get, value);
        if (FAILED(hr))
            return hr;
        Put(flags, flagsOut);
        return S_OK;
    }
    switch (property) {
    case VideoProcAmp_ColorEnable:
        if (value) {
            int grey = 0;
            hr = m_face->get_Chrome(&grey);
            // The camera's switch has the opposite sense: chrome 1 is grey, shown as colour enable
            // 0.
            if (SUCCEEDED(hr))
                *value = grey == 0 ? 1 : 0;
        }
        break;
    case VideoProcAmp_WhiteBalance:
        if (value) {
            int temperature = kNeutralTemperature, tint = kNeutralTint;
            hr = m_face->get_TempTint(&temperature, &tint);
            // RGB-gain white balance, or a monochrome camera: no temperature to show.
            if (hr == E_NOTIMPL) {
                if (!g_bCompatHost)
                    return E_PROP_ID_UNSUPPORTED;
                // Set again so that the answer does not depend on what the refused call left in
                // the variable.
                temperature = kNeutralTemperature;
                hr = S_OK;
            }
            if (SUCCEEDED(hr))
                *value = temperature;
        }
        break;
    case VideoProcAmp_Gain:
        if (value) {
            std::uint16_t gain = 0;
            hr = m_face->get_ExpoAGain(&gain);
            if (SUCCEEDED(hr))
                *value = gain;
        }
        // The auto flag shown for gain is the camera's auto exposure. If that read fails the flags
        // stay unwritten, though the value is already stored.
        if (SUCCEEDED(hr) && flags) {
            int autoExposure = 0;
            hr = m_face->get_AutoExpoEnable(&autoExposure);
            flagsOut = autoExposure ? kFlagsAuto : kFlagsManual;
        }
        break;
    case kVideoProcAmpPowerlineFrequency:
        if (value) {
            int mode = 0;
            if (FAILED(m_face->get_HZ(&mode)))
                return E_PROP_ID_UNSUPPORTED;
            *value = FrequencyOfMode(mode);
        }
        break;
    default:
        return E_PROP_ID_UNSUPPORTED;
    }
    if (FAILED(hr))
        return hr;
    Put(flags, flagsOut);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE IAMVideoProcAmpImpl::Set(LONG property, LONG value, LONG flags)
{
    const MonoAnswer mono = MonoAnswerFor(property);
    if (mono == MonoAnswer::kRefused)
        return E_PROP_ID_UNSUPPORTED;
    // Accepted and dropped: a compatibility host sees success, though no camera setting changes.
    if (mono == MonoAnswer::kFixed)
        return S_OK;
    const FixedRange* range = FixedRangeOf(property);
    if (range && range->put)
        return (m_face->*range->put)(value);
    switch (property) {
    case VideoProcAmp_ColorEnable:
        return m_face->put_Chrome(value == 0 ? 1 : 0);
    case VideoProcAmp_WhiteBalance: {
        int temperature = kNeutralTemperature, tint = kNeutralTint;
        // Temperature and tint are written together, so the current tint is read first and written
        // back: with 5000 and 1100 in the camera, setting 6000 writes 6000 and 1100.
        const HRESULT hr = m_face->get_TempTint(&temperature, &tint);
        if (hr == E_NOTIMPL)
            return g_bCompatHost ? S_OK : E_PROP_ID_UNSUPPORTED;
        if (FAILED(hr))
            return hr;
        return m_face->put_TempTint(value, tint);
    }
    case VideoProcAmp_Gain:
        // The camera's gain is 16 bits wide: a wider value must not wrap into range.
        if (value < 0 || value > std::numeric_limits<std::uint16_t>::max())
            return E_INVALIDARG;
        return m_face->put_ExpoAGain(value);
    case kVideoProcAmpPowerlineFrequency: {
        if (flags & kFlagsAuto)
            return E_PROP_ID_UNSUPPORTED;
        if (value < 0 || value > 2)
            return E_INVALIDARG;
        int mode = 0;
        // The mode itself is not used: the read only tests whether the camera answers for this
        // setting, so that a failure is reported as unsupported before anything is written.
        if (FAILED(m_face->get_HZ(&mode)))
            return E_PROP_ID_UNSUPPORTED;
        return m_face->put_HZ(ModeOfFrequency(value));
    }
    default:
        return E_PROP_ID_UNSUPPORTED;
    }
}

HRESULT STDMETHODCALLTYPE IAMVideoProcAmpImpl::GetRange(LONG property, LONG* min, LONG* max, LONG* step,
                                                        LONG* defaultValue, LONG* capsFlags)
{
    // Only a refusal matters here; a property with a fixed monochrome answer still reports its
    // ordinary range from the table.
    if (MonoAnswerFor(property) == MonoAnswer::kRefused)
        return E_PROP_ID_UNSUPPORTED;
    if (property == VideoProcAmp_Gain) {
        std::uint16_t low = 0, high = 0, standard = 0;
        const HRESULT hr = m_face->get_ExpoAGainRange(&low, &high, &standard);
        if (FAILED(hr))
            return hr;
        Put(min, low);
        Put(max, high);
        Put(step, 1);
        Put(defaultValue, standard);
        Put(capsFlags, kFlagsBoth);
        return S_OK;
    }
    const FixedRange* range = FixedRangeOf(property);
    if (!range)
        return E_PROP_ID_UNSUPPORTED;
    // The table has this row whatever the camera, so the setting is probed first; a failure leaves
    // the outputs untouched.
    if (property == kVideoProcAmpPowerlineFrequency) {
        int mode = 0;
        if (FAILED(m_face->get_HZ(&mode)))
            return E_PROP_ID_UNSUPPORTED;
    }
    Put(min, range->min);
    Put(max, range->max);
    Put(step, range->step);
    Put(defaultValue, range->defaultValue);
    Put(capsFlags, range->caps);
    return S_OK;
}

}  // namespace halvec
