#pragma once
// Frame drivers for frames that need no demosaic: monochrome sensors (the grey copy stands in
// for it) and RGB frames converted from packed 4:2:2 YUV. No worker threads.

#include <cstdint>

#include "pipeline/pipeline.h"

namespace halvec {

// Arguments as ProcessRaw8 / ProcessRaw16. On models with a camera histogram the raw buffer
// carries its block after the pixels.
void ProcessMono8(Pipeline8* pl, std::uint8_t* raw, std::uint8_t* out, const void* reserved, const PlRect* roi,
                  std::uint8_t binFactor);
void ProcessMono16(Pipeline16* pl, std::uint16_t* raw, void* out, std::uint16_t* wideOut, const PlRect* roi,
                   std::uint8_t binFactor);

// frame holds the w x h pixels the YUV conversion wrote (3 bytes R, G, B per pixel, rows back to
// back, first row first) and receives the delivered image in the output layout, in place; it must
// hold the output frame. source is the camera's packed frame as received.
void ProcessBmp8(Pipeline8* pl, std::uint8_t* frame, const PlRect* roi, std::uint8_t binFactor,
                 const std::uint8_t* source);

// The dense R, G, B rows of a converted frame re-laid in place into the output layout (OutChannels
// samples in the pipeline's channel order, rows padded to 4 bytes, stored bottom-up unless
// TopDown); a 4th sample becomes 0.
void LayOutRgbFrame(const PipelineHead* pl, std::uint8_t* frame, std::int32_t w, std::int32_t h);

}  // namespace halvec
