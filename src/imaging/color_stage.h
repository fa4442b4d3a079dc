#pragma once
// Per-pixel colour and tone stages on the demosaiced image, in place, in the drivers' order:
// ColorAdjust (MonoLut on mono sensors), ApplyLevelRange, ApplyToneMap. Each reads only the
// pipeline's precomputed tables. Frames: `height` rows of `width` pixels of OutChannels samples,
// rows padded to 4 bytes; a 4th sample is never touched. height may be a worker's stripe.

#include <cstdint>

#include "imaging/color_mix.h"
#include "pipeline/pipeline.h"

namespace halvec {

// Grey conversion, colour matrix with hue and saturation, and the contrast/brightness/gamma
// table, by the pipeline's settings; chrome: deliver grey (the driver's or the stripe's switch).
// Channel order from ColorBGR.
template <typename S>
void ColorAdjust(const PipelineT<S>& pl, const PlTables<S>& t, bool chrome, S* frame, std::int32_t width,
                 std::int32_t height);

// The colour adjustment, the software level range and the tone mapping of a frame as one pass
// (first), or, with countsBetween (a histogram counts the adjusted image), the adjustment in
// first and the other two in second. Folded tables go to store, 6 x kEntries samples. False
// when the frame's settings take the stages one by one (ISP, chrome, fewer than 3 samples).
template <typename S>
struct ColorFold {
    ColorMix<S> first;
    ColorMix<S> second;
};
template <typename S>
bool FoldColorStages(const PipelineT<S>& pl, const PlTables<S>& t, bool chrome, bool countsBetween, S* store,
                     ColorFold<S>& fold);

// Level-range tables; with chrome the grey table of sample 0 is spread over the pixel.
template <typename S>
void ApplyLevelRange(const PipelineT<S>& pl, const PlTables<S>& t, bool chrome, S* frame, std::int32_t width,
                     std::int32_t height);

// The tone-mapping table for a sample depth (8: bytes, else 16-bit words), or null when tone
// mapping is off: a user curve, else the built-in curve, else the ACES curve.
template <typename S>
const void* SelectToneMapLut(const PipelineT<S>& pl, int depth);

// One table for the three colour samples (or the one grey sample).
template <typename S>
void ApplyToneMap(const S* table, std::int32_t width, std::int32_t height, S* frame, int outChannels);

// Mono sensors: tone[sample 0] into the pixel's colour samples (or the one grey sample).
template <typename S>
void MonoLut(const S* tone, std::int32_t width, std::int32_t height, S* frame, int outChannels);

}  // namespace halvec
