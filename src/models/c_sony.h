#pragma once
// CSony: the layer between the USB transport and the CMOS models. It adds nothing of its own;
// the class exists because every model class descends through it.

#include "transport/cusb.h"

namespace halvec {

class CSony : public CUsb {
public:
    using CUsb::CUsb;
};

}  // namespace halvec
