#pragma once
// The system's video-capture control interfaces IVideoProcAmp and ICameraControl, which the
// cross compiler's headers lack. Hosts call them by vtable slot, so the methods are declared in
// the system interface's order and must never be reordered; the IIDs are the system's.

#include "dshow/base/dshow_platform.h"

namespace halvec {

// {4050560E-42A7-413A-85C2-09269A2D0F44}
inline constexpr IID IID_IVideoProcAmp = {0x4050560e, 0x42a7, 0x413a, {0x85, 0xc2, 0x09, 0x26, 0x9a, 0x2d, 0x0f, 0x44}};
// {2BA1785D-4D1B-44EF-85E8-C7F1D3F20184}
inline constexpr IID IID_ICameraControl = {0x2ba1785d, 0x4d1b, 0x44ef, {0x85, 0xe8, 0xc7, 0xf1, 0xd3, 0xf2, 0x01, 0x84}};

// Thirteen groups of get / put / getRange, slots 3..41.
struct IVideoProcAmp : public IUnknown {
#define HALVEC_VPA_GROUP(Name)                                                                        \
    virtual HRESULT STDMETHODCALLTYPE get_##Name(LONG* value, LONG* flags) = 0;                       \
    virtual HRESULT STDMETHODCALLTYPE put_##Name(LONG value, LONG flags) = 0;                         \
    virtual HRESULT STDMETHODCALLTYPE getRange_##Name(LONG* min, LONG* max, LONG* step, LONG* defaultValue, \
                                                      LONG* capsFlags) = 0;
    HALVEC_VPA_GROUP(BacklightCompensation)
    HALVEC_VPA_GROUP(Brightness)
    HALVEC_VPA_GROUP(ColorEnable)
    HALVEC_VPA_GROUP(Contrast)
    HALVEC_VPA_GROUP(Gamma)
    HALVEC_VPA_GROUP(Saturation)
    HALVEC_VPA_GROUP(Sharpness)
    HALVEC_VPA_GROUP(WhiteBalance)
    HALVEC_VPA_GROUP(Gain)
    HALVEC_VPA_GROUP(Hue)
    HALVEC_VPA_GROUP(DigitalMultiplier)
    HALVEC_VPA_GROUP(PowerlineFrequency)
    // Two values: the blue and the red component.
    virtual HRESULT STDMETHODCALLTYPE get_WhiteBalanceComponent(LONG* value1, LONG* value2, LONG* flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_WhiteBalanceComponent(LONG value1, LONG value2, LONG flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE getRange_WhiteBalanceComponent(LONG* min, LONG* max, LONG* step,
                                                                     LONG* defaultValue, LONG* capsFlags) = 0;
#undef HALVEC_VPA_GROUP
};

// Fifty-one methods, slots 3..53. Not every group has all three methods, and
// getRange_PanRelative sits after the PanTiltRelative pair: that is the system's order.
struct ICameraControl : public IUnknown {
#define HALVEC_CC_GET(Name) virtual HRESULT STDMETHODCALLTYPE get_##Name(LONG* value, LONG* flags) = 0;
#define HALVEC_CC_PUT(Name) virtual HRESULT STDMETHODCALLTYPE put_##Name(LONG value, LONG flags) = 0;
#define HALVEC_CC_RANGE(Name)                                                                          \
    virtual HRESULT STDMETHODCALLTYPE getRange_##Name(LONG* min, LONG* max, LONG* step, LONG* defaultValue, \
                                                      LONG* capsFlags) = 0;
#define HALVEC_CC_GROUP(Name) HALVEC_CC_GET(Name) HALVEC_CC_PUT(Name) HALVEC_CC_RANGE(Name)
    HALVEC_CC_GROUP(Exposure)
    HALVEC_CC_GROUP(Focus)
    HALVEC_CC_GROUP(Iris)
    HALVEC_CC_GROUP(Zoom)
    virtual HRESULT STDMETHODCALLTYPE get_FocalLengths(LONG* ocularFocalLength, LONG* objectiveFocalLengthMin,
                                                       LONG* objectiveFocalLengthMax) = 0;
    HALVEC_CC_GROUP(Pan)
    HALVEC_CC_GROUP(Tilt)
    virtual HRESULT STDMETHODCALLTYPE get_PanTilt(LONG* panValue, LONG* tiltValue, LONG* flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_PanTilt(LONG panValue, LONG tiltValue, LONG flags) = 0;
    HALVEC_CC_GROUP(Roll)
    HALVEC_CC_GROUP(ExposureRelative)
    HALVEC_CC_GROUP(FocusRelative)
    HALVEC_CC_GROUP(IrisRelative)
    HALVEC_CC_GROUP(ZoomRelative)
    HALVEC_CC_GET(PanRelative)
    HALVEC_CC_PUT(PanRelative)
    HALVEC_CC_GROUP(TiltRelative)
    virtual HRESULT STDMETHODCALLTYPE get_PanTiltRelative(LONG* panValue, LONG* tiltValue, LONG* flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_PanTiltRelative(LONG panValue, LONG tiltValue, LONG flags) = 0;
    HALVEC_CC_RANGE(PanRelative)
    HALVEC_CC_GROUP(RollRelative)
    HALVEC_CC_GET(ScanMode)
    HALVEC_CC_PUT(ScanMode)
    HALVEC_CC_GET(PrivacyMode)
    HALVEC_CC_PUT(PrivacyMode)
#undef HALVEC_CC_GROUP
#undef HALVEC_CC_RANGE
#undef HALVEC_CC_PUT
#undef HALVEC_CC_GET
};

}  // namespace halvec
