#pragma once
// Codes the pipeline shares with the frame stages and the controller: input pixel formats,
// output formats, Bayer orders and the model capability bits the pipeline reads.

#include <cstdint>

// The event codes (EV_AE_STABLE, EV_LEVELRANGE_CHANGED...) are the camera interface's.
#include "camera_face/ferrux_types.h"

namespace halvec {

enum PixelFormat : std::uint8_t {
    PF_RAW8 = 0,
    PF_RAW10 = 1,
    PF_RAW12 = 2,
    PF_RAW14 = 3,
    PF_RAW16 = 4,
    PF_Y411 = 5,
    PF_VUYY = 6,
    PF_Y444 = 7,
    PF_RGB888 = 8,
    PF_FMT9 = 9,
    PF_FMT10 = 10,
    PF_UYVY = 11,
};
inline constexpr int kPixelFormatCount = 12;

// What a raw pixel of each format takes in memory and carries; unknown formats count as 8-bit.
inline constexpr std::uint32_t kPixelBytes[kPixelFormatCount] = {1, 2, 2, 2, 2, 2, 2, 3, 3, 1, 2, 2};
inline constexpr std::uint32_t kPixelBits[kPixelFormatCount] = {8, 10, 12, 14, 16, 12, 16, 24, 24, 8, 12, 12};
inline std::uint32_t PixelBytes(std::uint8_t format) { return format < kPixelFormatCount ? kPixelBytes[format] : 1; }
inline std::uint32_t PixelBits(std::uint8_t format) { return format < kPixelFormatCount ? kPixelBits[format] : 8; }

enum OutputFormat : std::uint32_t {
    OF_RGB24 = 0,
    OF_RGB48 = 1,
    OF_RGB32 = 2,
    OF_GREY8 = 3,
    OF_GREY16 = 4,
    OF_RGB64 = 5,
};

// Cell geometry (first row / second row): 0 G R / B G, 1 R G / G B, 2 B G / G R, 3 G B / R G.
enum BayerOrder : std::uint8_t {
    BAYER_GBRG = 0,
    BAYER_RGGB = 1,
    BAYER_BGGR = 2,
    BAYER_GRBG = 3,
    BAYER_NONE = 4,
};

// Capability bits of the model's 64-bit flag word that the pipeline tests.
namespace pl_model {
inline constexpr std::uint64_t kMono = 1ull << 4;
inline constexpr std::uint64_t kUsb30 = 1ull << 6;
inline constexpr std::uint64_t kRaw10 = 1ull << 12;
inline constexpr std::uint64_t kRaw12 = 1ull << 13;
inline constexpr std::uint64_t kRaw14 = 1ull << 14;
inline constexpr std::uint64_t kRaw16 = 1ull << 15;
inline constexpr std::uint64_t kIsp = 1ull << 18;
inline constexpr std::uint64_t kCg = 1ull << 26;
inline constexpr std::uint64_t kFmt10 = 1ull << 33;
inline constexpr std::uint64_t kLowNoise = 1ull << 40;
inline constexpr std::uint64_t kHighDepthFormats = kRaw10 | kRaw12 | kRaw14 | kRaw16 | kFmt10;
}  // namespace pl_model

}  // namespace halvec
