#pragma once
// The option codes' reads and writes of the settings that live in the controller's pipeline
// (the 8-bit one when it has one, else the wide one). Each answers E_UNEXPECTED without a
// pipeline unless it says otherwise. Kept apart from the instance, whose event codes the
// pipeline's headers also define.

#include <cstdint>

#include "os/hresult.h"

namespace halvec {

class PlBase;

class PipelineOptions {
public:
    // Demosaic methods: which bit 0 the video method, bit 1 the still method.
    static constexpr int kVideo = 1;
    static constexpr int kStill = 2;

    // method: 0..4; S_FALSE when each method chosen already has it and unchangedIsFalse is set.
    static HRESULT setDemosaic(PlBase& pl, int method, int which, bool unchangedIsFalse);
    // stillsMustMatch: E_INVALIDARG when the two methods differ.
    static HRESULT demosaic(PlBase& pl, int which, bool stillsMustMatch, int* value);
    // 0..3; S_FALSE when unchanged.
    static HRESULT setAePolicy(PlBase& pl, int policy);
    static HRESULT aePolicy(PlBase& pl, int* value);
    static HRESULT setAeThreshold(PlBase& pl, int threshold);
    static HRESULT aeThreshold(PlBase& pl, int* value);
    static HRESULT setCurve(PlBase& pl, int curve);
    static HRESULT setByteOrder(PlBase& pl, bool bgr);
    static HRESULT setDefectCorrection(PlBase& pl, bool on);
    // 1 without a pipeline.
    static HRESULT defectCorrection(PlBase& pl, int* value);
    // 0, 90, 180 or 270.
    static HRESULT rotation(PlBase& pl, int* value);
    // 0 without a pipeline.
    static HRESULT aeState(PlBase& pl, int* value);
    // Bits 0-7: 0 no data, 1 held and on, 2 held and off; while a capture runs bits 8-15 the
    // frames taken and bits 16-23 the frames it averages.
    static HRESULT ffcState(PlBase& pl, int* value);
    static HRESULT dfcState(PlBase& pl, int* value);
    static HRESULT aePercent(PlBase& pl, int* value);
    static HRESULT antiShutterEffect(PlBase& pl, int* value);
    // The software sharpening as SHARPENING packs it; 0 without a pipeline.
    static HRESULT sharpening(PlBase& pl, int* value);
    // SHARPENING's word: strength bits 0-15, radius bits 16-23, threshold bits 24-31.
    static int packSharpening(std::uint32_t strength, std::uint32_t radius, std::uint32_t threshold);
};

}  // namespace halvec
