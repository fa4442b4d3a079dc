#pragma once
// The camera instance's way into the controller's pipeline for the settings the controller does
// not wrap itself: reads of the settings block and the PL_ setters the property slots call. The
// pipeline's headers stay inside pipeline_face.cpp (their event codes share names with the
// instance's). Every call works on the 8-bit pipeline when there is one, else on the wide one,
// with the pipeline lock held shared, and answers E_UNEXPECTED when there is neither.

#include <cstdint>

#include "os/hresult.h"

namespace halvec {

class PlBase;

class PipelineFace {
public:
    explicit PipelineFace(PlBase& pl) : pl_(pl) {}

    bool present() const;

    // Exposure.
    HRESULT antiFlickerTime(std::uint32_t* time) const;
    HRESULT autoExpoTarget(std::uint8_t* target) const;
    HRESULT putAutoExpoTarget(std::uint8_t target);
    // The auto-exposure minima; each taken only when it lies above the exposure range's minimum
    // (time) or the model's minimum gain.
    HRESULT putAeMinimum(std::uint32_t time, std::uint16_t gain);
    HRESULT lightFrequency(std::uint8_t* hz) const;
    HRESULT aeRectShow(std::uint8_t* on) const;

private:
    PlBase& pl_;
};

}  // namespace halvec
