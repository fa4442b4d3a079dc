#include "dshow/rgb24_format.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace halvec {

namespace {

constexpr WORD kRgb24Bits = 24;

std::uint32_t effectiveRate(std::uint32_t rate) { return rate == 0 ? kDefaultFrameRate : rate; }

}  // namespace

HRESULT CheckRgb24Type(const AM_MEDIA_TYPE* type)
{
    if (!type)
        return E_POINTER;
    if (!IsEqualGUID(type->majortype, MEDIATYPE_Video) || !IsEqualGUID(type->subtype, MEDIASUBTYPE_RGB24)) {
        return E_INVALIDARG;
    }
    if (!IsEqualGUID(type->formattype, FORMAT_VideoInfo) && !IsEqualGUID(type->formattype, FORMAT_VideoInfo2)) {
        return E_INVALIDARG;
    }
    if (!type->bFixedSizeSamples)
        return E_INVALIDARG;
    // The header is read only through the checked view: a short block from a foreign pin is
    // refused, never read past its end.
    const BITMAPINFOHEADER* bih = VideoBitmapHeader(*type);
    if (!bih || bih->biCompression != BI_RGB || bih->biBitCount != kRgb24Bits)
        return E_INVALIDARG;
    return S_OK;
}

bool Rgb24TypeSize(const AM_MEDIA_TYPE& type, LONG* width, LONG* height)
{
    const BITMAPINFOHEADER* bih = VideoBitmapHeader(type);
    if (!bih)
        return false;
    *width = bih->biWidth;
    *height = bih->biHeight < 0 ? -bih->biHeight : bih->biHeight;
    return true;
}

DWORD BitRate(std::uint32_t imageBytes, std::uint32_t rate)
{
    // Large frames at high rates pass 2^32 bits per second: computed wide, saturated.
    const std::uint64_t bits = static_cast<std::uint64_t>(imageBytes) * effectiveRate(rate) * 8u;
    return bits > std::numeric_limits<DWORD>::max() ? std::numeric_limits<DWORD>::max() : static_cast<DWORD>(bits);
}

HRESULT BuildRgb24Type(CMediaType* type, LONG width, LONG height, std::uint32_t rate)
{
    if (!type)
        return E_POINTER;
    type->Clear();
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(type->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    if (!vih)
        return E_OUTOFMEMORY;
    const std::uint32_t image = DibImageSize(width, height, kRgb24Bits);
    type->majortype = MEDIATYPE_Video;
    type->subtype = MEDIASUBTYPE_RGB24;
    type->formattype = FORMAT_VideoInfo;
    type->bFixedSizeSamples = TRUE;
    type->bTemporalCompression = FALSE;
    type->lSampleSize = image;
    vih->dwBitRate = BitRate(image, rate);
    vih->dwBitErrorRate = 0;
    vih->AvgTimePerFrame = kUnitsPerSecond / effectiveRate(rate);
    BITMAPINFOHEADER& bih = vih->bmiHeader;
    bih.biSize = sizeof(BITMAPINFOHEADER);
    bih.biWidth = width;
    bih.biHeight = height < 0 ? -height : height;  // bottom-up rows
    bih.biPlanes = 1;
    bih.biBitCount = kRgb24Bits;
    bih.biCompression = BI_RGB;
    bih.biSizeImage = image;
    return S_OK;
}

void FillStreamCaps(VIDEO_STREAM_CONFIG_CAPS* caps, LONG width, LONG height, std::uint32_t rate)
{
    std::memset(caps, 0, sizeof(*caps));
    const SIZE size = {width, height};
    caps->guid = FORMAT_VideoInfo;
    caps->VideoStandard = 0;
    caps->InputSize = size;
    caps->MinCroppingSize = size;
    caps->MaxCroppingSize = size;
    // Each resolution is one fixed size: a client that picks a size by width and height finds
    // it inside [MinOutputSize, MaxOutputSize] of exactly one capability (granularity 0).
    caps->MinOutputSize = size;
    caps->MaxOutputSize = size;
    // Frame intervals in 100-ns units: the resolution's own rate is the fastest, one frame a
    // second the slowest the stream is described with.
    caps->MinFrameInterval = kUnitsPerSecond / effectiveRate(rate);
    caps->MaxFrameInterval = kUnitsPerSecond;
    const std::uint64_t image = DibImageSize(width, height, kRgb24Bits);
    caps->MinBitsPerSecond = static_cast<LONG>(std::min<std::uint64_t>(image * 8u, std::numeric_limits<LONG>::max()));
    caps->MaxBitsPerSecond = static_cast<LONG>(std::min<std::uint64_t>(image * 200u, std::numeric_limits<LONG>::max()));
}

void SampleClock::Stamp(std::uint64_t deviceUs, std::uint32_t nowMs, std::int64_t* start, std::int64_t* end)
{
    if (deviceUs != 0) {
        *end = static_cast<std::int64_t>(deviceUs) * 10;
        *start = lastEnd != 0 ? lastEnd : *end;
    } else {
        std::uint32_t elapsed = nowMs - lastTick;  // wraps with the tick count
        if (elapsed > kMaxSampleGapMs)
            elapsed = kMaxSampleGapMs;
        *start = lastEnd;
        *end = *start + static_cast<std::int64_t>(elapsed) * 10000;
        lastTick = nowMs;
    }
    lastEnd = *end;
}

}  // namespace halvec
