#pragma once
// Defect-pixel correction on raw frames: the camera's defect map (per resolution, applied on the
// grab thread) and the hot-pixel list a dark-field capture found (applied by the frame drivers
// after the dark frame is subtracted). A defect takes the mean of its nearest same-colour
// neighbours, or one neighbour at a border.

#include <cstdint>

#include "imaging/defect_point.h"
#include "pipeline/pipeline.h"

namespace halvec {

// A hardware ROI: the part of the full resolution a frame holds (right and bottom exclusive).
struct FrameWindow {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

// Whether the process switch and the pipeline's defect bit both allow correction.
bool DefectCorrectionEnabled(const PipelineHead& pl);

// The defect map on one raw frame of the pipeline's format (width x height: the resolution;
// window: the hardware ROI the frame carries, or null).
void DefectCorrect8(const Pipeline8& pl, std::int32_t count, const DefectPoint* points, std::int32_t width,
                    std::int32_t height, std::uint8_t* frame, const FrameWindow* window);
void DefectCorrect16(const Pipeline16& pl, std::int32_t count, const DefectPoint* points, std::int32_t width,
                     std::int32_t height, std::uint16_t* frame, const FrameWindow* window);

// Kernels: neighbour distance 2 (Bayer) or 1 (mono).
void FixDefectsBayer8(std::int32_t count, const DefectPoint* points, std::int32_t width, std::int32_t height,
                      std::uint8_t* frame, const FrameWindow* window);
void FixDefectsMono8(std::int32_t count, const DefectPoint* points, std::int32_t width, std::int32_t height,
                     std::uint8_t* frame, const FrameWindow* window);
void FixDefectsBayer16(std::int32_t count, const DefectPoint* points, std::int32_t width, std::int32_t height,
                       std::uint16_t* frame, const FrameWindow* window);
void FixDefectsMono16(std::int32_t count, const DefectPoint* points, std::int32_t width, std::int32_t height,
                      std::uint16_t* frame, const FrameWindow* window);
// Packed 4:2:2 frames (two bytes per pixel); only interior points are corrected.
void FixDefectsPacked422(std::int32_t count, const DefectPoint* points, std::int32_t width, std::int32_t height,
                         std::uint8_t* frame);

// The hot-pixel list on a raw frame of width x height samples. The list is applied only to frames
// of the geometry it was found in, and only at positions whose neighbours lie inside the frame.
void FixHotPixels8(std::int32_t width, std::int32_t height, std::uint8_t* frame, const Pipeline8& pl);
void FixHotPixels16(std::int32_t width, std::int32_t height, std::uint16_t* frame, const Pipeline16& pl);
// The same on the RGB-input driver's interleaved image (OutChannels bytes per pixel, rows padded to 4).
void FixHotPixelsRgb(std::int32_t width, std::int32_t height, std::uint8_t* frame, const Pipeline8& pl);

}  // namespace halvec
