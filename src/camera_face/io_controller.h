#pragma once
// The I/O-line controller of a camera with I/O lines: the control operation of IoControl, its
// feature query and the auxiliary data channel. The camera object's pIo points at it.

#include <cstdint>

#include "os/hresult.h"

namespace halvec {

class IoController {
public:
    // Even codes set value, odd codes read into *out.
    virtual HRESULT Control(std::uint32_t line, std::uint32_t code, int value, int* out) = 0;
    // Whether the controller serves the control codes 47..54.
    virtual bool HasExtendedControls() = 0;
    virtual HRESULT ReadData(void* buffer, std::uint32_t length) = 0;
    virtual HRESULT WriteData(const void* data, std::uint32_t length) = 0;

protected:
    ~IoController() = default;
};

}  // namespace halvec
