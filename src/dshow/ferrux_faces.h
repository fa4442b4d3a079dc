#pragma once
// The camera faces of the filter, forwarded to the camera instance its holder keeps: each method
// reads the camera at the time of the call and calls the same slot of it (of the companion face
// the camera answers for the companions). Without a camera, or without the companion, the answer
// is E_UNEXPECTED, or 0 for the companions' value getters. The getters that hosts call with out
// pointers answer a null pointer with E_POINTER before the camera is consulted. The filter
// overrides the few slots that need more than forwarding.

#include <cstdint>
#include <tuple>
#include <type_traits>

#include "camera_face/ferrux_interfaces.h"

namespace halvec {

class CFerruxFaces : public IFerrux,
                     public IFerruxInternal,
                     public IFerruxStillImage,
                     public IFerruxSerialNumber,
                     public IFerruxVersion,
                     public IFerruxPreset,
                     public IFerruxST4 {
public:
    // The pointer tests of the IFerrux slots.
    enum class PointerTest { kNone, kFirst, kFirstTwo };
    static constexpr PointerTest PointerTestOf(int slot)
    {
        switch (slot) {
        case FerruxSlot::kSlot_get_AutoExpoEnable:
        case FerruxSlot::kSlot_get_AutoExpoTarget:
        case FerruxSlot::kSlot_put_AutoRect:
        case FerruxSlot::kSlot_get_AutoRect:
        case FerruxSlot::kSlot_get_AERectShow:
        case FerruxSlot::kSlot_get_VignetEnable:
        case FerruxSlot::kSlot_get_VignetAmount:
        case FerruxSlot::kSlot_get_VignetMidPoint:
        case FerruxSlot::kSlot_put_WhiteBalanceGain:
        case FerruxSlot::kSlot_get_WhiteBalanceGain:
        case FerruxSlot::kSlot_get_Hue:
        case FerruxSlot::kSlot_get_Saturation:
        case FerruxSlot::kSlot_get_Brightness:
        case FerruxSlot::kSlot_get_ExpoTime:
        case FerruxSlot::kSlot_get_ExpoAGain:
        case FerruxSlot::kSlot_get_Contrast:
        case FerruxSlot::kSlot_get_Gamma:
        case FerruxSlot::kSlot_get_Chrome:
        case FerruxSlot::kSlot_get_VFlip:
        case FerruxSlot::kSlot_get_HFlip:
        case FerruxSlot::kSlot_get_FrameRateLevel:
        case FerruxSlot::kSlot_get_HZ:
        case FerruxSlot::kSlot_get_Skip:
        case FerruxSlot::kSlot_put_AWBRect:
        case FerruxSlot::kSlot_get_AWBRect:
        case FerruxSlot::kSlot_put_AERect:
        case FerruxSlot::kSlot_get_AERect:
        case FerruxSlot::kSlot_get_AntiFlickerExpoTime:
            return PointerTest::kFirst;
        case FerruxSlot::kSlot_put_LevelRange:
        case FerruxSlot::kSlot_get_LevelRange:
        case FerruxSlot::kSlot_get_TempTint:
            return PointerTest::kFirstTwo;
        default:
            return PointerTest::kNone;
        }
    }

#define HALVEC_FACE_FORWARD(ret, name, params, args) \
    ret HALVEC_COMCALL name params override \
    { \
        const HRESULT tested_ = TestPointers<PointerTestOf(FerruxSlot::kSlot_##name)> args; \
        if (FAILED(tested_)) \
            return tested_; \
        FerruxImplBase* const cam_ = ForwardTarget(); \
        if (!cam_) \
            return E_UNEXPECTED; \
        return cam_->name args; \
    }
    FERRUX_SLOTS(HALVEC_FACE_FORWARD)
#undef HALVEC_FACE_FORWARD

#define HALVEC_COMPANION_FORWARD(Face, ret, name, params, args) \
    ret HALVEC_COMCALL name params override \
    { \
        Face* const face_ = Companion<Face>(IID_##Face); \
        if (!face_) \
            return IsValueGetter(CompanionSlot::kSlot_##name) ? 0 : E_UNEXPECTED; \
        return face_->name args; \
    }
#define HALVEC_FORWARD_INTERNAL(...) HALVEC_COMPANION_FORWARD(IFerruxInternal, __VA_ARGS__)
#define HALVEC_FORWARD_STILL(...) HALVEC_COMPANION_FORWARD(IFerruxStillImage, __VA_ARGS__)
#define HALVEC_FORWARD_SERIAL(...) HALVEC_COMPANION_FORWARD(IFerruxSerialNumber, __VA_ARGS__)
#define HALVEC_FORWARD_VERSION(...) HALVEC_COMPANION_FORWARD(IFerruxVersion, __VA_ARGS__)
#define HALVEC_FORWARD_PRESET(...) HALVEC_COMPANION_FORWARD(IFerruxPreset, __VA_ARGS__)
#define HALVEC_FORWARD_ST4(...) HALVEC_COMPANION_FORWARD(IFerruxST4, __VA_ARGS__)
    FERRUX_INTERNAL_SLOTS(HALVEC_FORWARD_INTERNAL)
    FERRUX_STILLIMAGE_SLOTS(HALVEC_FORWARD_STILL)
    FERRUX_SERIALNUMBER_SLOTS(HALVEC_FORWARD_SERIAL)
    FERRUX_VERSION_SLOTS(HALVEC_FORWARD_VERSION)
    FERRUX_PRESET_SLOTS(HALVEC_FORWARD_PRESET)
    FERRUX_ST4_SLOTS(HALVEC_FORWARD_ST4)
#undef HALVEC_FORWARD_ST4
#undef HALVEC_FORWARD_PRESET
#undef HALVEC_FORWARD_VERSION
#undef HALVEC_FORWARD_SERIAL
#undef HALVEC_FORWARD_STILL
#undef HALVEC_FORWARD_INTERNAL
#undef HALVEC_COMPANION_FORWARD

protected:
    ~CFerruxFaces() = default;

    // The camera the faces forward to now; null without one.
    virtual FerruxImplBase* ForwardTarget() const = 0;

    template <typename Face>
    Face* Companion(REFIID iid) const
    {
        FerruxImplBase* cam = ForwardTarget();
        void* face = nullptr;
        // The instance counts no references: nothing to release.
        if (!cam || FAILED(cam->QueryInterface(iid, &face)))
            return nullptr;
        return static_cast<Face*>(face);
    }

private:
    // Every companion slot by name; the value getters answer 0 without their face.
    struct CompanionSlot {
        enum : int {
            FERRUX_INTERNAL_SLOTS(HALVEC_SLOT_ENUM) FERRUX_STILLIMAGE_SLOTS(HALVEC_SLOT_ENUM)
                FERRUX_SERIALNUMBER_SLOTS(HALVEC_SLOT_ENUM) FERRUX_VERSION_SLOTS(HALVEC_SLOT_ENUM)
                    FERRUX_PRESET_SLOTS(HALVEC_SLOT_ENUM) FERRUX_ST4_SLOTS(HALVEC_SLOT_ENUM) kEnd
        };
    };
    static constexpr bool IsValueGetter(int slot)
    {
        return slot == CompanionSlot::kSlot_get_StillResCount || slot == CompanionSlot::kSlot_get_CurResFrameRate ||
               slot == CompanionSlot::kSlot_get_ResFrameRate;
    }
    template <PointerTest test, typename... Args>
    static HRESULT TestPointers(const Args&... args)
    {
        if constexpr (test == PointerTest::kNone) {
            return S_OK;
        } else {
            const auto all = std::tie(args...);
            static_assert(std::is_pointer_v<std::decay_t<std::tuple_element_t<0, decltype(all)>>>);
            if (!std::get<0>(all))
                return E_POINTER;
            if constexpr (test == PointerTest::kFirstTwo) {
                static_assert(std::is_pointer_v<std::decay_t<std::tuple_element_t<1, decltype(all)>>>);
                if (!std::get<1>(all))
                    return E_POINTER;
            }
            return S_OK;
        }
    }
};

}  // namespace halvec
