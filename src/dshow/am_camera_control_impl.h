#pragma once
// IAMCameraControl over a camera face: the exposure alone, in the standard's log2 seconds, with
// the auto flag as the camera's auto exposure.

#include "camera_face/ferrux_interfaces.h"
#include "dshow_base/dshow_platform.h"

namespace halvec {

class IAMCameraControlImpl : public IAMCameraControl {
public:
    explicit IAMCameraControlImpl(IFerrux* face) : m_face(face) {}

    HRESULT STDMETHODCALLTYPE GetRange(LONG property, LONG* min, LONG* max, LONG* step, LONG* defaultValue,
                                       LONG* capsFlags) override;
    HRESULT STDMETHODCALLTYPE Set(LONG property, LONG value, LONG flags) override;
    HRESULT STDMETHODCALLTYPE Get(LONG property, LONG* value, LONG* flags) override;

    // The exposure in the camera's own unit, microseconds, for the relative exposure of
    // ICameraControl; the same flags and the same results.
    static HRESULT GetExposureUs(IFerrux* face, LONG* value, LONG* flags);
    static HRESULT SetExposureUs(IFerrux* face, std::uint32_t timeUs, bool setTime, LONG flags);
    static HRESULT GetExposureRangeUs(IFerrux* face, LONG* min, LONG* max, LONG* step, LONG* defaultValue,
                                      LONG* capsFlags);

protected:
    ~IAMCameraControlImpl() = default;

private:
    IFerrux* const m_face;
};

}  // namespace halvec
