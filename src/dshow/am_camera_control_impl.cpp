/*
 * Reads and writes the camera's exposure time and auto flag, with the unit passed to the reading
 * helpers as a conversion function. The static methods pass the identity and work in microseconds;
 * the interface methods refuse any property but exposure, then pass the log2 conversion. Setting
 * goes the other way: Set turns log2 seconds into microseconds and hands over to SetExposureUs, so
 * both units share one rule for what counts as a failure.
 */
#include "dshow/am_camera_control_impl.h"

#include "dshow/exposure_log2.h"

namespace halvec {

namespace {

constexpr LONG kFlagsAuto = CameraControl_Flags_Auto;
constexpr LONG kFlagsManual = CameraControl_Flags_Manual;

void Put(LONG* out, LONG value)
{
    if (out)
        *out = value;
}

// An exposure value as the caller's scale shows it.
using ExposureScale = LONG (*)(std::uint32_t timeUs);
LONG InMicroseconds(std::uint32_t timeUs) { return static_cast<LONG>(timeUs); }
LONG InLog2Seconds(std::uint32_t timeUs) { return ExpoTimeToLog2(timeUs); }

// Either pointer may be null, and the camera is asked only for what the caller wants. The value is
// stored before the auto flag is read, so a failure there leaves it already written.
HRESULT GetExposure(IFerrux* face, LONG* value, LONG* flags, ExposureScale scale)
{
    if (value) {
        std::uint32_t time = 0;
        const HRESULT hr = face->get_ExpoTime(&time);
        if (FAILED(hr))
            return hr;
        *value = scale(time);
    }
    if (flags) {
        int autoExposure = 0;
        const HRESULT hr = face->get_AutoExpoEnable(&autoExposure);
        if (FAILED(hr))
            return hr;
        *flags = autoExposure ? kFlagsAuto : kFlagsManual;
    }
    return S_OK;
}

HRESULT GetExposureRange(IFerrux* face, LONG* min, LONG* max, LONG* step, LONG* defaultValue, LONG* capsFlags,
                         ExposureScale scale)
{
    // Step and caps are known without the camera.
    Put(capsFlags, kFlagsAuto | kFlagsManual);
    // One unit of the chosen scale: a microsecond, or a doubling of the time in log2 seconds.
    Put(step, 1);
    std::uint32_t low = 0, high = 0, standard = 0;
    const HRESULT hr = face->get_ExpoTimeRange(&low, &high, &standard);
    if (FAILED(hr))
        return hr;
    Put(min, scale(low));
    Put(max, scale(high));
    Put(defaultValue, scale(standard));
    return S_OK;
}

}  // namespace

HRESULT IAMCameraControlImpl::GetExposureUs(IFerrux* face, LONG* value, LONG* flags)
{
    return GetExposure(face, value, flags, InMicroseconds);
}

// The mode is written even when the time was refused. Flags without the auto bit, zero included,
// mean manual.
HRESULT IAMCameraControlImpl::SetExposureUs(IFerrux* face, std::uint32_t timeUs, bool setTime, LONG flags)
{
    const bool autoExposure = (flags & kFlagsAuto) != 0;
    // A skipped time counts as a success, so the manual check below leaves the result to the mode.
    const HRESULT timeSet = setTime ? face->put_ExpoTime(timeUs) : S_OK;
    const HRESULT modeSet = face->put_AutoExpoEnable(autoExposure ? 1 : 0);
    // A manual exposure the camera refused is not set: say so. Under auto exposure the time is
    // only a starting point.
    if (!autoExposure && FAILED(timeSet))
        return timeSet;
    return modeSet;
}

HRESULT IAMCameraControlImpl::GetExposureRangeUs(IFerrux* face, LONG* min, LONG* max, LONG* step, LONG* defaultValue,
                                                 LONG* capsFlags)
{
    return GetExposureRange(face, min, max, step, defaultValue, capsFlags, InMicroseconds);
}

HRESULT STDMETHODCALLTYPE IAMCameraControlImpl::Get(LONG property, LONG* value, LONG* flags)
{
    if (property != CameraControl_Exposure)
        return E_PROP_ID_UNSUPPORTED;
    return GetExposure(m_face, value, flags, InLog2Seconds);
}

HRESULT STDMETHODCALLTYPE IAMCameraControlImpl::Set(LONG property, LONG value, LONG flags)
{
    if (property != CameraControl_Exposure)
        return E_PROP_ID_UNSUPPORTED;
    std::uint32_t time = 0;
    // A value that cannot be converted is refused before the camera is touched.
    if (!ExpoLog2ToTime(value, &time))
        return E_INVALIDARG;
    return SetExposureUs(m_face, time, true, flags);
}

HRESULT STDMETHODCALLTYPE IAMCameraControlImpl::GetRange(LONG property, LONG* min, LONG* max, LONG* step,
                                                         LONG* defaultValue, LONG* capsFlags)
{
    if (property != CameraControl_Exposure)
        return E_PROP_ID_UNSUPPORTED;
    return GetExposureRange(m_face, min, max, step, defaultValue, capsFlags, InLog2Seconds);
}

}  // namespace halvec
