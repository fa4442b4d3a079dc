#pragma once
// Frame drivers for colour (Bayer) input: one raw frame through every stage into the caller's
// buffer, on the thread that delivers the frame, helped by the pipeline's workers for the colour
// stages. Also the still-frame drivers and the grey copy that stands in for the demosaic of
// monochrome frames.
//
// Output buffers: out holds the output frame (the ROI size, or finalWidth x finalHeight, divided
// by the binning factor) in the output layout; while a quarter turn is set it must hold the frame
// in either orientation (turnableBytes), since the turned rows are padded for the new width.

#include <cstdint>

#include "pipeline/pipeline.h"

namespace halvec {

// raw: w x h samples, changed in place by the raw stages. reserved is not read. roi: the ROI
// record of a cropped frame or null. binFactor: the frame was binned by this factor in software.
void ProcessRaw8(Pipeline8* pl, std::uint8_t* raw, std::uint8_t* out, const void* reserved, const PlRect* roi,
                 std::uint8_t binFactor, int still);
// out receives the image in the output format (8-bit samples unless the format carries 16-bit
// ones); wideOut, when given, also receives the 16-bit image of a frame that needs no resize.
void ProcessRaw16(Pipeline16* pl, std::uint16_t* raw, void* out, std::uint16_t* wideOut, const PlRect* roi,
                  std::uint8_t binFactor, int still);

// Grey samples into the output layout (g; g, g, g; or g, g, g, 0), or the user demosaic callback.
void MonoCopy8(Pipeline8* pl, std::int32_t w, std::int32_t h, const std::uint8_t* raw, std::uint8_t* T);
void MonoCopy16(Pipeline16* pl, std::int32_t w, std::int32_t h, const std::uint16_t* raw, std::uint16_t* T);

// A still read synchronously: inW x inH raw samples into out at outW x outH. outBits is what out
// holds per pixel and decides the sample width of the result: OutChannels x 8 (8-bit samples) or,
// for the wide pipeline, OutChannels x 16. False for a null pipeline or a pixel size that does not
// match the output format's channels (out is then left alone).
bool ProcessGrab8(Pipeline8* pl, std::uint8_t* raw, void* out, int outBits, std::int32_t outW, std::int32_t outH,
                  std::int32_t inW, std::int32_t inH);
bool ProcessGrab16(Pipeline16* pl, std::uint16_t* raw, void* out, int outBits, std::int32_t outW, std::int32_t outH,
                   std::int32_t inW, std::int32_t inH);

}  // namespace halvec
