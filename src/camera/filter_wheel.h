#pragma once
// The filter-wheel face of a camera object whose model is a filter wheel: the slot count and the
// position, each a 32-bit number. The option codes SLOT and POSITION reach it.

#include "os/hresult.h"

namespace halvec {

class FilterWheel {
public:
    virtual HRESULT SetSlotCount(int slots) = 0;
    virtual HRESULT SetPosition(int position) = 0;
    // The slot count, or a negative HRESULT.
    virtual int GetSlotCount() = 0;
    // The position, -1 while the wheel moves, or a negative HRESULT below -1.
    virtual int GetPosition() = 0;

protected:
    ~FilterWheel() = default;
};

}  // namespace halvec
