#pragma once
// One raw-frame slot of the front-buffer pool.

#include <cstdint>

#include "camera_face/ferrux_types.h"

namespace halvec {

// PixelFormat code of a frame whose format is not yet known.
inline constexpr std::uint8_t kPixelFormatUnknown = 12;

// What a camera with its own level range (MF_LEVELRANGE) appends behind a frame's pixels: its
// histogram from byte 64, its range at bytes 2112 and 2120, their valid bytes at 2128 and 2129.
inline constexpr std::uint32_t kCameraLevelBlockBytes = 2130;

struct FrontBuffer {
    FrontBuffer* next = nullptr;
    FrontBuffer* prev = nullptr;
    std::uint8_t format = kPixelFormatUnknown;
    bool hasRoi = false;         // the frame belongs to an ROI smaller than the resolution
    bool windowed = false;       // the camera delivered only the window
    std::uint8_t binMode = 0;    // kind of software binning (high nibble)
    std::uint8_t binFactor = 1;  // 1 none, 2..8
    FerruxRect roi;
    FerruxRect window;  // all zero: the full current resolution
    std::uint8_t* data = nullptr;
    std::uint8_t* alloc = nullptr;
    std::uint32_t trailerLen = 0;
    std::uint32_t trailerSpare = 0;
    FrameInfoV3 info{};
    std::uint32_t size = 0;  // bytes of alloc
};

}  // namespace halvec
