#pragma once
// ICameraControl, the video-capture header's per-property camera control: the exposure in log2
// seconds (through the same object's IAMCameraControl) and the relative exposure in
// microseconds; the camera has no lens, iris, pan, tilt or roll.

#include "camera_face/ferrux_interfaces.h"
#include "dshow_base/dshow_platform.h"
#include "dshow_base/video_capture_interfaces.h"

namespace halvec {

class ICameraControlImpl : public ICameraControl {
public:
    ICameraControlImpl(IAMCameraControl* control, IFerrux* face) : m_control(control), m_face(face) {}

    HALVEC_CAMERA_CONTROL_METHODS(HALVEC_VCI_OVERRIDE_GET, HALVEC_VCI_OVERRIDE_PUT, HALVEC_VCI_OVERRIDE_RANGE,
                                  HALVEC_VCI_OVERRIDE_PAIR, HALVEC_VCI_OVERRIDE_FOCAL)

protected:
    ~ICameraControlImpl() = default;

private:
    // Every property of the interface, by name.
#define HALVEC_CC_NAME(Name) k##Name,
#define HALVEC_CC_NOTHING(...)
    enum class Property {
        HALVEC_CAMERA_CONTROL_METHODS(HALVEC_CC_NAME, HALVEC_CC_NOTHING, HALVEC_CC_NOTHING, HALVEC_CC_NOTHING,
                                      HALVEC_CC_NOTHING)
    };
#undef HALVEC_CC_NOTHING
#undef HALVEC_CC_NAME
    HRESULT GetProperty(Property property, LONG* value, LONG* flags);
    HRESULT SetProperty(Property property, LONG value, LONG flags);
    HRESULT GetPropertyRange(Property property, LONG* min, LONG* max, LONG* step, LONG* defaultValue, LONG* capsFlags);

    IAMCameraControl* const m_control;
    IFerrux* const m_face;
};

}  // namespace halvec
