#pragma once
// The camera interfaces with their identifiers: IFerrux, the instance-only FerruxImplBase, the six
// companions and the internal notification interface. Declared from the slot table; COM
// interfaces in the Windows build, the same vtables natively. No interface has a destructor slot:
// the instance is destroyed only by close.

#include <cstdint>

#include "camera_face/com_unknown.h"
#include "camera_face/ferrux_slots.h"
#include "camera_face/ferrux_types.h"

namespace halvec {

inline constexpr IID IID_IFerrux = {0x242B0A0F, 0x4C72, 0x5EE3, {0x8D, 0x94, 0x14, 0xF9, 0x23, 0x0A, 0x8B, 0x8E}};
inline constexpr IID IID_IFerruxStillImage = {0xB0B7466E,
                                              0xFD01,
                                              0x543A,
                                              {0x90, 0xBA, 0xF6, 0xE3, 0xD0, 0x4D, 0xF7, 0x59}};
inline constexpr IID IID_IFerruxSerialNumber = {0x8749E250,
                                                0x5AE1,
                                                0x5D85,
                                                {0xBB, 0x08, 0x46, 0x0A, 0x42, 0x05, 0xC3, 0x4F}};
inline constexpr IID IID_IFerruxInternal = {0x88A1C2E4,
                                            0x3085,
                                            0x520F,
                                            {0x89, 0xD5, 0xE9, 0xED, 0x41, 0xC4, 0x14, 0x2D}};
inline constexpr IID IID_IFerruxPreset = {0xCE0B54A6, 0xA8CA, 0x5DA4, {0xAD, 0x57, 0xEC, 0x68, 0x47, 0xD5, 0xD6, 0x22}};
inline constexpr IID IID_IFerruxVersion = {0xC57293B0,
                                           0x688D,
                                           0x5F6F,
                                           {0xA7, 0xB5, 0x88, 0x5A, 0xFA, 0xD6, 0x56, 0xB3}};
inline constexpr IID IID_IFerruxST4 = {0x2A6EA05C, 0x57B4, 0x5BA5, {0x95, 0x50, 0x13, 0x02, 0xE6, 0xF2, 0x34, 0x43}};
// The filter's and pins' own interface; the camera instance does not answer it.
inline constexpr IID IID_IFerruxIndex = {0xCD07538E, 0x14D5, 0x5F1C, {0x84, 0xED, 0x68, 0x51, 0xB4, 0xF7, 0x42, 0xB9}};

class IFerrux : public IUnknown {
public:
    FERRUX_SLOTS(HALVEC_SLOT_PURE)

protected:
    ~IFerrux() = default;
};

// The abstract camera instance: IFerrux and the operations only the owner of the instance (the
// capture filter, a host of the instance) calls.
class FerruxImplBase : public IFerrux {
public:
    FERRUX_IMPL_SLOTS(HALVEC_SLOT_PURE)

protected:
    ~FerruxImplBase() = default;
};

#define HALVEC_DECLARE_COMPANION(Name, LIST) \
    class Name : public IUnknown { \
    public: \
        LIST(HALVEC_SLOT_PURE) \
    protected: \
        ~Name() = default; \
    };

HALVEC_DECLARE_COMPANION(IFerruxStillImage, FERRUX_STILLIMAGE_SLOTS)
HALVEC_DECLARE_COMPANION(IFerruxSerialNumber, FERRUX_SERIALNUMBER_SLOTS)
HALVEC_DECLARE_COMPANION(IFerruxInternal, FERRUX_INTERNAL_SLOTS)
HALVEC_DECLARE_COMPANION(IFerruxPreset, FERRUX_PRESET_SLOTS)
HALVEC_DECLARE_COMPANION(IFerruxVersion, FERRUX_VERSION_SLOTS)
HALVEC_DECLARE_COMPANION(IFerruxST4, FERRUX_ST4_SLOTS)

#undef HALVEC_DECLARE_COMPANION

// The internal notification interface the pipeline controller's results end in.
class FerruxImplCallback {
public:
    virtual void OnExpoChanged() = 0;
    virtual void OnAwbTempTint(std::int32_t temperature, std::int32_t tint) = 0;
    virtual void OnAwbGain(const int gains[3]) = 0;
    virtual void OnChromeChanged() = 0;
    virtual void OnAbbDone(const std::uint16_t offsets[3]) = 0;
    virtual void OnFfcDone() = 0;
    virtual void OnDfcDone() = 0;

protected:
    ~FerruxImplCallback() = default;
};

// Slot numbers, for checks and for callers that index the tables.
struct FerruxSlot {
    enum : int { kFirst = 2, FERRUX_SLOTS(HALVEC_SLOT_ENUM) FERRUX_IMPL_SLOTS(HALVEC_SLOT_ENUM) kEnd };
};
// +1: kFirst occupies the value 2, so the first named slot is 3.
static_assert(FerruxSlot::kSlot_put_Size == 3);
static_assert(FerruxSlot::kSlot_put_RoiN == 140, "IFerrux ends at slot 140");
static_assert(FerruxSlot::kSlot_start == 141);
static_assert(FerruxSlot::kSlot_pullimageV2 == 146);
static_assert(FerruxSlot::kSlot_pullax == 148);
static_assert(FerruxSlot::kSlot_popbuffer == 150);
static_assert(FerruxSlot::kSlot_Reserved154 == 154);
static_assert(FerruxSlot::kSlot_pullimageV3 == 181);
static_assert(FerruxSlot::kSlot_triggersync == 187, "FerruxImplBase ends at slot 187");
static_assert(FerruxSlot::kSlot_flush == 115);
static_assert(FerruxSlot::kSlot_trigger == 138);
static_assert(FerruxSlot::kSlot_put_Roi == 80);
static_assert(FerruxSlot::kSlot_get_MaxFrameRateLevel == 51);
static_assert(FerruxSlot::kSlot_get_ResCount == 59);
static_assert(FerruxSlot::kSlot_get_MaxBitDepth == 75);
static_assert(FerruxSlot::kSlot_get_FanMaxSpeed == 91);
static_assert(0 FERRUX_SLOTS(HALVEC_SLOT_COUNT) == 138);
static_assert(0 FERRUX_IMPL_SLOTS(HALVEC_SLOT_COUNT) == 47);
static_assert(0 FERRUX_STILLIMAGE_SLOTS(HALVEC_SLOT_COUNT) == 6);
static_assert(0 FERRUX_SERIALNUMBER_SLOTS(HALVEC_SLOT_COUNT) == 2);
static_assert(0 FERRUX_INTERNAL_SLOTS(HALVEC_SLOT_COUNT) == 7);
static_assert(0 FERRUX_PRESET_SLOTS(HALVEC_SLOT_COUNT) == 7);
static_assert(0 FERRUX_VERSION_SLOTS(HALVEC_SLOT_COUNT) == 5);
static_assert(0 FERRUX_ST4_SLOTS(HALVEC_SLOT_COUNT) == 2);

}  // namespace halvec

// A forwarder for one slot: a body that calls the same slot of the object TARGET evaluates to.
// Used as LIST(HALVEC_SLOT_FORWARD) inside a class with HALVEC_FORWARD_TARGET defined.
#define HALVEC_SLOT_FORWARD(ret, name, params, args) \
    ret HALVEC_COMCALL name params override { return (HALVEC_FORWARD_TARGET)->name args; }
