#pragma once
// Default bodies for every slot of the camera interfaces: the answer of a feature that is absent
// (E_NOTIMPL, false, null, nothing). The camera instance derives from these and overrides the
// slots it implements, so a slot without its own body still answers safely.

#include <type_traits>

#include "camera_face/ferrux_interfaces.h"

namespace halvec {

template <typename T>
T ferruxAbsent()
{
    if constexpr (std::is_same_v<T, HRESULT>) {
        return E_NOTIMPL;
    } else if constexpr (std::is_void_v<T>) {
        return;
    } else {
        return T{};
    }
}

#define HALVEC_SLOT_DEFAULT(ret, name, params, args) \
    ret HALVEC_COMCALL name params override { return ferruxAbsent<ret>(); }

// Silences unused-parameter warnings of the generated bodies.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#endif

class FerruxImplDefaults : public FerruxImplBase {
public:
    FERRUX_SLOTS(HALVEC_SLOT_DEFAULT)
    FERRUX_IMPL_SLOTS(HALVEC_SLOT_DEFAULT)

protected:
    ~FerruxImplDefaults() = default;
};

#define HALVEC_DEFINE_COMPANION_DEFAULTS(Name, Base, LIST) \
    class Name : public Base { \
    public: \
        LIST(HALVEC_SLOT_DEFAULT) \
    protected: \
        ~Name() = default; \
    };

HALVEC_DEFINE_COMPANION_DEFAULTS(FerruxStillImageDefaults, IFerruxStillImage, FERRUX_STILLIMAGE_SLOTS)
HALVEC_DEFINE_COMPANION_DEFAULTS(FerruxSerialNumberDefaults, IFerruxSerialNumber, FERRUX_SERIALNUMBER_SLOTS)
HALVEC_DEFINE_COMPANION_DEFAULTS(FerruxInternalDefaults, IFerruxInternal, FERRUX_INTERNAL_SLOTS)
HALVEC_DEFINE_COMPANION_DEFAULTS(FerruxPresetDefaults, IFerruxPreset, FERRUX_PRESET_SLOTS)
HALVEC_DEFINE_COMPANION_DEFAULTS(FerruxVersionDefaults, IFerruxVersion, FERRUX_VERSION_SLOTS)
HALVEC_DEFINE_COMPANION_DEFAULTS(FerruxST4Defaults, IFerruxST4, FERRUX_ST4_SLOTS)

#undef HALVEC_DEFINE_COMPANION_DEFAULTS

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

}  // namespace halvec
