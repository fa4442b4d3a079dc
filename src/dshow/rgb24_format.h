#pragma once
// The RGB24 video types the pins offer and accept, their stream capabilities, and the time
// stamps of the preview samples.

#include <cstdint>

#include "dshow_base/media_type.h"

namespace halvec {

// Frames per second assumed for a resolution whose rate the camera does not know.
inline constexpr std::uint32_t kDefaultFrameRate = 30;
// The longest gap between two clock-stamped samples: a stream that stalled (a long exposure, a
// paused graph) resumes at most this much later instead of leaving a hole of any length.
inline constexpr std::uint32_t kMaxSampleGapMs = 15000;
inline constexpr std::int64_t kUnitsPerSecond = 10000000;  // 100-ns units

// S_OK for Video / RGB24 / VideoInfo or VideoInfo2 with fixed-size samples and a complete
// format block of 24-bit BI_RGB; E_POINTER for null; E_INVALIDARG otherwise.
HRESULT CheckRgb24Type(const AM_MEDIA_TYPE* type);

// Fills `type` with the RGB24 bottom-up type of one size; rate 0 stands for the default rate.
HRESULT BuildRgb24Type(CMediaType* type, LONG width, LONG height, std::uint32_t rate);

// Width and |height| of an RGB24 type's bitmap header; false without a complete header.
bool Rgb24TypeSize(const AM_MEDIA_TYPE& type, LONG* width, LONG* height);

// The stream capabilities of one size at its rate (0: the default rate).
void FillStreamCaps(VIDEO_STREAM_CONFIG_CAPS* caps, LONG width, LONG height, std::uint32_t rate);

// Bit rate of a stream of `imageBytes` frames at `rate` per second, cut to the 32-bit field.
DWORD BitRate(std::uint32_t imageBytes, std::uint32_t rate);

// The chained sample times of the preview pin. deviceUs is the frame's device time stamp in
// microseconds (0: none), nowMs the tick count.
struct SampleClock {
    std::int64_t lastEnd = 0;  // end of the previous sample; 0 = none yet
    std::uint32_t lastTick = 0;

    void Stamp(std::uint64_t deviceUs, std::uint32_t nowMs, std::int64_t* start, std::int64_t* end);
};

}  // namespace halvec
