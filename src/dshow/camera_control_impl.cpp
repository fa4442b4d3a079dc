/*
 * Serves the ICameraControl methods by routing each single-value one to GetProperty, SetProperty
 * or GetPropertyRange with a Property value. Those three switch on it: the exposure goes to the
 * IAMCameraControl held in m_control, and the relative exposure to static helpers of
 * IAMCameraControlImpl working on m_face. Every other property gets E_PROP_ID_UNSUPPORTED, with
 * the output arguments untouched.
 */
#include "dshow/camera_control_impl.h"

#include "dshow/am_camera_control_impl.h"

namespace halvec {

// The exposure in log2 seconds through IAMCameraControl, the relative exposure in microseconds;
// the camera has nothing else of the interface.

HRESULT ICameraControlImpl::GetProperty(Property property, LONG* value, LONG* flags)
{
    switch (property) {
    case Property::kExposure:
        return m_control->Get(CameraControl_Exposure, value, flags);
    case Property::kExposureRelative:
        return IAMCameraControlImpl::GetExposureUs(m_face, value, flags);
    default:
        return E_PROP_ID_UNSUPPORTED;
    }
}

HRESULT ICameraControlImpl::SetProperty(Property property, LONG value, LONG flags)
{
    switch (property) {
    case Property::kExposure:
        return m_control->Set(CameraControl_Exposure, value, flags);
    case Property::kExposureRelative: {
        // Under auto exposure a time of 0 or less means "keep the current one".
        const bool setTime = !(flags & CameraControl_Flags_Auto) || value > 0;
        return IAMCameraControlImpl::SetExposureUs(m_face, static_cast<std::uint32_t>(value), setTime, flags);
    }
    default:
        return E_PROP_ID_UNSUPPORTED;
    }
}

HRESULT ICameraControlImpl::GetPropertyRange(Property property, LONG* min, LONG* max, LONG* step, LONG* defaultValue,
                                             LONG* capsFlags)
{
    switch (property) {
    case Property::kExposure:
        return m_control->GetRange(CameraControl_Exposure, min, max, step, defaultValue, capsFlags);
    case Property::kExposureRelative:
        return IAMCameraControlImpl::GetExposureRangeUs(m_face, min, max, step, defaultValue, capsFlags);
    default:
        return E_PROP_ID_UNSUPPORTED;
    }
}

// The name is pasted into both the method and the enumerator: Exposure gives get_Exposure and
// Property::kExposure, so each name used needs its enumerator.
#define HALVEC_CC_GET(Name) \
    HRESULT STDMETHODCALLTYPE ICameraControlImpl::get_##Name(LONG* value, LONG* flags) \
    { \
        return GetProperty(Property::k##Name, value, flags); \
    }
#define HALVEC_CC_PUT(Name) \
    HRESULT STDMETHODCALLTYPE ICameraControlImpl::put_##Name(LONG value, LONG flags) \
    { \
        return SetProperty(Property::k##Name, value, flags); \
    }
#define HALVEC_CC_RANGE(Name) \
    HRESULT STDMETHODCALLTYPE ICameraControlImpl::getRange_##Name(LONG* min, LONG* max, LONG* step, \
                                                                  LONG* defaultValue, LONG* capsFlags) \
    { \
        return GetPropertyRange(Property::k##Name, min, max, step, defaultValue, capsFlags); \
    }
// Two-value methods do not fit the single-value signature of GetProperty and SetProperty, so they
// answer directly and need no enumerator.
#define HALVEC_CC_PAIR(Name) \
    HRESULT STDMETHODCALLTYPE ICameraControlImpl::get_##Name(LONG*, LONG*, LONG*) { return E_PROP_ID_UNSUPPORTED; } \
    HRESULT STDMETHODCALLTYPE ICameraControlImpl::put_##Name(LONG, LONG, LONG) { return E_PROP_ID_UNSUPPORTED; }
#define HALVEC_CC_FOCAL() \
    HRESULT STDMETHODCALLTYPE ICameraControlImpl::get_FocalLengths(LONG*, LONG*, LONG*) \
    { \
        return E_PROP_ID_UNSUPPORTED; \
    }
// Expands to the method definitions. Their order here does not affect the vtable, which follows
// the interface's declaration.
HALVEC_CAMERA_CONTROL_METHODS(HALVEC_CC_GET, HALVEC_CC_PUT, HALVEC_CC_RANGE, HALVEC_CC_PAIR, HALVEC_CC_FOCAL)
#undef HALVEC_CC_FOCAL
#undef HALVEC_CC_PAIR
#undef HALVEC_CC_RANGE
#undef HALVEC_CC_PUT
#undef HALVEC_CC_GET

}  // namespace halvec
