#pragma once
// IFerruxIndex: the camera index of a filter, answered by the filter and its pins (the camera
// instance does not carry it), and the forwarding bodies of the camera faces.

#include <cstdint>

#include "camera_face/ferrux_interfaces.h"

namespace halvec {

class IFerruxIndex : public IUnknown {
public:
    virtual HRESULT HALVEC_COMCALL get_Index(std::uint32_t* index) = 0;
    virtual HRESULT HALVEC_COMCALL ReservedIndex4() = 0;

protected:
    ~IFerruxIndex() = default;
};

}  // namespace halvec

// A forwarder that answers E_UNEXPECTED when HALVEC_FORWARD_TARGET evaluates to null (a filter
// without a camera, or a camera without the face).
#define HALVEC_GUARDED_FORWARD(ret, name, params, args) \
    ret HALVEC_COMCALL name params override \
    { \
        auto* const target_ = (HALVEC_FORWARD_TARGET); \
        if (!target_) \
            return E_UNEXPECTED; \
        return target_->name args; \
    }
