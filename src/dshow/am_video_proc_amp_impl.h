#pragma once
// IAMVideoProcAmp over a camera face: brightness, contrast, hue, saturation, gamma, colour,
// white balance (temperature), gain and the light frequency, each mapped to the camera setting
// behind the face. A monochrome camera has no brightness, hue, saturation or colour switch; the
// compatibility hosts get fixed answers for them instead of a refusal.

#include "camera_face/ferrux_interfaces.h"
#include "dshow_base/dshow_platform.h"

namespace halvec {

class IAMVideoProcAmpImpl : public IAMVideoProcAmp {
public:
    explicit IAMVideoProcAmpImpl(IFerrux* face) : m_face(face) {}

    HRESULT STDMETHODCALLTYPE GetRange(LONG property, LONG* min, LONG* max, LONG* step, LONG* defaultValue,
                                       LONG* capsFlags) override;
    HRESULT STDMETHODCALLTYPE Set(LONG property, LONG value, LONG flags) override;
    HRESULT STDMETHODCALLTYPE Get(LONG property, LONG* value, LONG* flags) override;

protected:
    ~IAMVideoProcAmpImpl() = default;

private:
    // The monochrome answer of a property that only colour cameras have.
    enum class MonoAnswer { kAsColor, kRefused, kFixed };
    MonoAnswer MonoAnswerFor(LONG property);

    IFerrux* const m_face;
};

}  // namespace halvec
