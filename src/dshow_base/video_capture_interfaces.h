#pragma once
// The system's video-capture control interfaces IVideoProcAmp and ICameraControl, which the
// cross compiler's headers lack. Hosts call them by vtable slot, so the methods are declared in
// the system interface's order and must never be reordered; the IIDs are the system's.

#include "dshow_base/dshow_platform.h"

namespace halvec {

// {4050560E-42A7-413A-85C2-09269A2D0F44}
inline constexpr IID IID_IVideoProcAmp = {0x4050560e, 0x42a7, 0x413a, {0x85, 0xc2, 0x09, 0x26, 0x9a, 0x2d, 0x0f, 0x44}};
// {2BA1785D-4D1B-44EF-85E8-C7F1D3F20184}
inline constexpr IID IID_ICameraControl = {0x2ba1785d,
                                           0x4d1b,
                                           0x44ef,
                                           {0x85, 0xe8, 0xc7, 0xf1, 0xd3, 0xf2, 0x01, 0x84}};

// The standard light-frequency property of IAMVideoProcAmp, beyond the enumeration the
// headers carry.
inline constexpr LONG kVideoProcAmpPowerlineFrequency = 13;
// The id of an IVideoProcAmp group without a property of IAMVideoProcAmp.
inline constexpr LONG kVideoProcAmpNoProperty = -1;

// The methods of both interfaces in the system's order, as lists that the declarations and the
// implementations are generated from.
//
// IVideoProcAmp: thirteen groups of get / put / getRange, slots 3..41. GROUP(Name, property id);
// the last group's values come in pairs (the blue and the red component).
#define HALVEC_VIDEO_PROC_AMP_GROUPS(GROUP) \
    GROUP(BacklightCompensation, VideoProcAmp_BacklightCompensation) \
    GROUP(Brightness, VideoProcAmp_Brightness) \
    GROUP(ColorEnable, VideoProcAmp_ColorEnable) \
    GROUP(Contrast, VideoProcAmp_Contrast) \
    GROUP(Gamma, VideoProcAmp_Gamma) \
    GROUP(Saturation, VideoProcAmp_Saturation) \
    GROUP(Sharpness, VideoProcAmp_Sharpness) \
    GROUP(WhiteBalance, VideoProcAmp_WhiteBalance) \
    GROUP(Gain, VideoProcAmp_Gain) \
    GROUP(Hue, VideoProcAmp_Hue) \
    GROUP(DigitalMultiplier, kVideoProcAmpNoProperty) \
    GROUP(PowerlineFrequency, kVideoProcAmpPowerlineFrequency)
// ICameraControl: fifty-one methods, slots 3..53. Not every property has all three methods, and
// getRange_PanRelative sits after the PanTiltRelative pair: that is the system's order.
// PAIR(Name): get and put of two values; FOCAL: get_FocalLengths.
// clang-format off
#define HALVEC_CAMERA_CONTROL_METHODS(GET, PUT, RANGE, PAIR, FOCAL) \
    GET(Exposure) PUT(Exposure) RANGE(Exposure) GET(Focus) PUT(Focus) RANGE(Focus) GET(Iris) PUT(Iris) \
    RANGE(Iris) GET(Zoom) PUT(Zoom) RANGE(Zoom) FOCAL() GET(Pan) PUT(Pan) RANGE(Pan) GET(Tilt) \
    PUT(Tilt) RANGE(Tilt) PAIR(PanTilt) GET(Roll) PUT(Roll) RANGE(Roll) GET(ExposureRelative) \
    PUT(ExposureRelative) RANGE(ExposureRelative) GET(FocusRelative) PUT(FocusRelative) \
    RANGE(FocusRelative) GET(IrisRelative) PUT(IrisRelative) RANGE(IrisRelative) GET(ZoomRelative) \
    PUT(ZoomRelative) RANGE(ZoomRelative) GET(PanRelative) PUT(PanRelative) GET(TiltRelative) \
    PUT(TiltRelative) RANGE(TiltRelative) PAIR(PanTiltRelative) RANGE(PanRelative) GET(RollRelative) \
    PUT(RollRelative) RANGE(RollRelative) GET(ScanMode) PUT(ScanMode) GET(PrivacyMode) PUT(PrivacyMode)
// clang-format on

// Declarations of the methods; TAIL is "= 0" for the interfaces, "override" for implementations.
#define HALVEC_VCI_GET(Name, TAIL) virtual HRESULT STDMETHODCALLTYPE get_##Name(LONG* value, LONG* flags) TAIL;
#define HALVEC_VCI_PUT(Name, TAIL) virtual HRESULT STDMETHODCALLTYPE put_##Name(LONG value, LONG flags) TAIL;
#define HALVEC_VCI_RANGE(Name, TAIL) \
    virtual HRESULT STDMETHODCALLTYPE getRange_##Name(LONG* min, LONG* max, LONG* step, LONG* defaultValue, \
                                                      LONG* capsFlags) TAIL;
#define HALVEC_VCI_PAIR(Name, TAIL) \
    virtual HRESULT STDMETHODCALLTYPE get_##Name(LONG* value1, LONG* value2, LONG* flags) TAIL; \
    virtual HRESULT STDMETHODCALLTYPE put_##Name(LONG value1, LONG value2, LONG flags) TAIL;
#define HALVEC_VCI_FOCAL(TAIL) \
    virtual HRESULT STDMETHODCALLTYPE get_FocalLengths(LONG* ocularFocalLength, LONG* objectiveFocalLengthMin, \
                                                       LONG* objectiveFocalLengthMax) TAIL;
#define HALVEC_VCI_GROUP(Name, TAIL) HALVEC_VCI_GET(Name, TAIL) HALVEC_VCI_PUT(Name, TAIL) HALVEC_VCI_RANGE(Name, TAIL)

#define HALVEC_VCI_PURE_GROUP(Name, id) HALVEC_VCI_GROUP(Name, = 0)
#define HALVEC_VCI_PURE_GET(Name) HALVEC_VCI_GET(Name, = 0)
#define HALVEC_VCI_PURE_PUT(Name) HALVEC_VCI_PUT(Name, = 0)
#define HALVEC_VCI_PURE_RANGE(Name) HALVEC_VCI_RANGE(Name, = 0)
#define HALVEC_VCI_PURE_PAIR(Name) HALVEC_VCI_PAIR(Name, = 0)
#define HALVEC_VCI_PURE_FOCAL() HALVEC_VCI_FOCAL(= 0)
#define HALVEC_VCI_OVERRIDE_GROUP(Name, id) HALVEC_VCI_GROUP(Name, override)
#define HALVEC_VCI_OVERRIDE_GET(Name) HALVEC_VCI_GET(Name, override)
#define HALVEC_VCI_OVERRIDE_PUT(Name) HALVEC_VCI_PUT(Name, override)
#define HALVEC_VCI_OVERRIDE_RANGE(Name) HALVEC_VCI_RANGE(Name, override)
#define HALVEC_VCI_OVERRIDE_PAIR(Name) HALVEC_VCI_PAIR(Name, override)
#define HALVEC_VCI_OVERRIDE_FOCAL() HALVEC_VCI_FOCAL(override)

struct IVideoProcAmp : public IUnknown {
    HALVEC_VIDEO_PROC_AMP_GROUPS(HALVEC_VCI_PURE_GROUP)
    HALVEC_VCI_PAIR(WhiteBalanceComponent, = 0)
    HALVEC_VCI_RANGE(WhiteBalanceComponent, = 0)
};

struct ICameraControl : public IUnknown {
    HALVEC_CAMERA_CONTROL_METHODS(HALVEC_VCI_PURE_GET, HALVEC_VCI_PURE_PUT, HALVEC_VCI_PURE_RANGE, HALVEC_VCI_PURE_PAIR,
                                  HALVEC_VCI_PURE_FOCAL)
};

}  // namespace halvec
