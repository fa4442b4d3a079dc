/*
 * Overwrites defective samples in place with values from their neighbours. Two lists feed it:
 * defect points passed in by the caller, with an optional window, and the hot-pixel pairs stored
 * in the pipeline. DefectCorrect8 and DefectCorrect16 choose a kernel by pixel format and sensor
 * type. They and the hot-pixel functions test DefectCorrectionEnabled first, while the FixDefects
 * kernels run regardless. Points are handled in list order, so a repair may read a neighbour that
 * was itself repaired just before, or one that is still defective.
 */
#include "imaging/defect_correction.h"

#include <cstddef>

#include "imaging/padded_rows.h"
#include "runtime/globals.h"

namespace halvec {

namespace {

// Same-colour neighbour distance in a 2x2 colour-filter mosaic, and on a mono sensor.
constexpr int kBayerDistance = 2;
constexpr int kMonoDistance = 1;

// step and stride are sample offsets to the horizontal and vertical neighbours, with the colour
// distance already multiplied in. The caller must ensure that all four lie inside the frame. The
// 32-bit sum holds four 16-bit samples (at most 262140), and the shift drops the fraction: 10, 11,
// 11, 11 give 43 >> 2 = 10.
template <typename S>
S meanOfFour(const S* at, std::ptrdiff_t step, std::ptrdiff_t stride)
{
    const std::uint32_t sum = static_cast<std::uint32_t>(at[-stride]) + at[stride] + at[-step] + at[step];
    return static_cast<S>(sum >> 2);
}

// Corrects (x, y) of a w x h frame. interior: the controller found the point at least two pixels
// inside every edge; trusted only where the frame confirms it, so a list prepared for another
// size cannot reach outside the frame.
template <typename S>
void fixOne(S* frame, std::int32_t w, std::int32_t h, std::int32_t x, std::int32_t y, int d, bool interior)
{
    if (x < 0 || y < 0 || x >= w || y >= h)
        return;
    S* at = frame + static_cast<std::size_t>(y) * w + x;
    // With d = 2 and w = 8, x may run from 2 to 5, so x - 2 and x + 2 stay in the row.
    const bool inside = x >= d && y >= d && x < w - d && y < h - d;
    if (interior && inside) {
        *at = meanOfFour(at, d, static_cast<std::ptrdiff_t>(w) * d);
        return;
    }
    // Border rule: the one neighbour that lies inside, first test that holds.
    const std::ptrdiff_t rowStep = static_cast<std::ptrdiff_t>(w) * d;
    // The horizontal tests come first, so a corner is filled from its own row: (0, 0) with d = 2
    // takes (2, 0). A frame too narrow for that neighbour keeps the sample. Past this test x >= d
    // holds, which makes at[-d] valid in the next branch; the y tests work the same way. A point
    // inside all edges but not flagged interior reaches the last branch and gets the same mean of
    // four.
    if (x < d) {
        if (x + d < w)
            *at = at[d];
    } else if (x >= w - d) {
        *at = at[-d];
    } else if (y < d) {
        if (y + d < h)
            *at = at[rowStep];
    } else if (y >= h - d) {
        *at = at[-rowStep];
    } else {
        *at = meanOfFour(at, d, rowStep);
    }
}

template <typename S>
void fixDefects(int d, std::int32_t count, const DefectPoint* points, std::int32_t width, std::int32_t height, S* frame,
                const FrameWindow* window)
{
    if (count <= 0 || !points || !frame)
        return;
    // Without a window the frame has the full width x height and points index it directly.
    if (!window) {
        for (std::int32_t i = 0; i < count; ++i)
            fixOne(frame, width, height, points[i].x, points[i].y, d, points[i].interior != 0);
        return;
    }
    // With a window the frame holds only that part, so its row length is the window's width, and
    // width and height go unused.
    const std::int32_t w = window->right - window->left;
    const std::int32_t h = window->bottom - window->top;
    if (w <= 0 || h <= 0)
        return;
    for (std::int32_t i = 0; i < count; ++i) {
        const DefectPoint& p = points[i];
        // Points outside the window have no sample in this frame. For a window at left 100, top
        // 50, the point (103, 60) becomes (3, 10) below.
        if (p.x < window->left || p.x >= window->right || p.y < window->top || p.y >= window->bottom)
            continue;
        // The interior flag describes the full frame, not the window.
        fixOne(frame, w, h, p.x - window->left, p.y - window->top, d, false);
    }
}

// Reads the pipeline's list without locking; DarkFieldStage calls it from finish while it still
// holds mtxDfc.
template <typename S>
void fixHotPixels(std::int32_t width, std::int32_t height, S* frame, const PipelineHead& pl)
{
    if (!DefectCorrectionEnabled(pl) || pl.hotPixels.size() < 2 || !frame)
        return;
    // A list found in frames of another geometry describes other positions.
    const PlFrameSize found = pl.hotPixelsSize;
    // A size of 0 x 0 means that no geometry was recorded; the list is then applied, with only the
    // position test below to guard it.
    if (found != PlFrameSize{} && found != PlFrameSize{width, height})
        return;
    const int d = pl.isMono() ? kMonoDistance : kBayerDistance;
    const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(width) * d;
    const std::uint16_t* list = pl.hotPixels.data();
    // The list holds x, y pairs; the i + 1 bound ignores a value left without a partner.
    for (std::size_t i = 0; i + 1 < pl.hotPixels.size(); i += 2) {
        const std::int32_t x = list[i];
        const std::int32_t y = list[i + 1];
        // Points near an edge are skipped here, with no single-neighbour rule as in fixOne.
        // findHotPixels lists nothing closer than two pixels to an edge, so its own finds pass for
        // either distance.
        if (x < d || y < d || x >= width - d || y >= height - d)
            continue;
        S* at = frame + static_cast<std::size_t>(y) * width + x;
        *at = meanOfFour(at, d, stride);
    }
}

}  // namespace

bool DefectCorrectionEnabled(const PipelineHead& pl)
{
    return g_defectEnable && (PlLoadFlags(&pl) & pl_flags::kDefectCorrection) != 0;
}

namespace {

// Selects the formats handled by the sample kernels, where one step in the array is one pixel.
// Other formats take the packed path or stay uncorrected.
bool isSinglePlaneRaw(std::uint8_t pixelFormat)
{
    switch (pixelFormat) {
    case PF_RAW8:
    case PF_RAW10:
    case PF_RAW12:
    case PF_RAW14:
    case PF_RAW16:
    case PF_FMT9:
    case PF_FMT10:
        return true;
    default:
        return false;
    }
}

template <typename S>
void defectCorrect(const PipelineHead& pl, std::int32_t count, const DefectPoint* points, std::int32_t width,
                   std::int32_t height, S* frame, const FrameWindow* window)
{
    if (!DefectCorrectionEnabled(pl))
        return;
    if (isSinglePlaneRaw(pl.pixelFormat)) {
        fixDefects(pl.isMono() ? kMonoDistance : kBayerDistance, count, points, width, height, frame, window);
        return;
    }
    // FixDefectsPacked422 takes bytes, so this call must be compiled out of the 16-bit
    // instantiation, where frame has another type.
    if constexpr (sizeof(S) == 1) {
        if (pl.pixelFormat == PF_VUYY || pl.pixelFormat == PF_UYVY)
            FixDefectsPacked422(count, points, width, height, frame);
    }
}

}  // namespace

void DefectCorrect8(const Pipeline8& pl, std::int32_t count, const DefectPoint* points, std::int32_t width,
                    std::int32_t height, std::uint8_t* frame, const FrameWindow* window)
{
    defectCorrect(pl, count, points, width, height, frame, window);
}

void DefectCorrect16(const Pipeline16& pl, std::int32_t count, const DefectPoint* points, std::int32_t width,
                     std::int32_t height, std::uint16_t* frame, const FrameWindow* window)
{
    defectCorrect(pl, count, points, width, height, frame, window);
}

void FixDefectsBayer8(std::int32_t count, const DefectPoint* points, std::int32_t width, std::int32_t height,
                      std::uint8_t* frame, const FrameWindow* window)
{
    fixDefects(kBayerDistance, count, points, width, height, frame, window);
}

void FixDefectsMono8(std::int32_t count, const DefectPoint* points, std::int32_t width, std::int32_t height,
                     std::uint8_t* frame, const FrameWindow* window)
{
    fixDefects(kMonoDistance, count, points, width, height, frame, window);
}

void FixDefectsBayer16(std::int32_t count, const DefectPoint* points, std::int32_t width, std::int32_t height,
                       std::uint16_t* frame, const FrameWindow* window)
{
    fixDefects(kBayerDistance, count, points, width, height, frame, window);
}

void FixDefectsMono16(std::int32_t count, const DefectPoint* points, std::int32_t width, std::int32_t height,
                      std::uint16_t* frame, const FrameWindow* window)
{
    fixDefects(kMonoDistance, count, points, width, height, frame, window);
}

void FixDefectsPacked422(std::int32_t count, const DefectPoint* points, std::int32_t width, std::int32_t height,
                         std::uint8_t* frame)
{
    if (count <= 0 || !points || !frame)
        return;
    // Rows hold two bytes per pixel with no padding, so a row of 640 pixels takes 1280 bytes.
    const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(width) * 2;
    for (std::int32_t i = 0; i < count; ++i) {
        const DefectPoint& p = points[i];
        // Only interior points, and only where the frame holds every byte the rule reads.
        if (!p.interior || p.x < 1 || p.y < 1 || p.x >= width - 1 || p.y >= height - 1)
            continue;
        std::uint8_t* at = frame + p.y * stride + 2 * p.x;
        const std::uint32_t vertical = static_cast<std::uint32_t>(at[-stride]) + at[stride];
        if (p.x & 1)
            *at = static_cast<std::uint8_t>(vertical >> 1);
        else
            *at = static_cast<std::uint8_t>((vertical + at[-2] + at[2]) >> 2);
    }
}

void FixHotPixels8(std::int32_t width, std::int32_t height, std::uint8_t* frame, const Pipeline8& pl)
{
    fixHotPixels(width, height, frame, pl);
}

void FixHotPixels16(std::int32_t width, std::int32_t height, std::uint16_t* frame, const Pipeline16& pl)
{
    fixHotPixels(width, height, frame, pl);
}

void FixHotPixelsRgb(std::int32_t width, std::int32_t height, std::uint8_t* frame, const Pipeline8& pl)
{
    if (!DefectCorrectionEnabled(pl) || pl.hotPixels.size() < 2 || !frame)
        return;
    const PlFrameSize found = pl.hotPixelsSize;
    if (found != PlFrameSize{} && found != PlFrameSize{width, height})
        return;
    const int n = pl.OutChannels;
    // Rows are padded, so the stride is not simply width * n: 5 pixels of 3 bytes take 16 bytes,
    // not 15.
    const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(paddedRowSamples<std::uint8_t>(width, n));
    const std::uint16_t* list = pl.hotPixels.data();
    for (std::size_t i = 0; i + 1 < pl.hotPixels.size(); i += 2) {
        const std::int32_t x = list[i];
        const std::int32_t y = list[i + 1];
        // Each pixel of this image carries all its channels, so the nearest neighbour is one pixel
        // away on any sensor and a border of one is enough.
        if (x < 1 || y < 1 || x >= width - 1 || y >= height - 1)
            continue;
        std::uint8_t* at = frame + y * stride + static_cast<std::ptrdiff_t>(x) * n;
        // The step of n bytes reaches the same channel of the adjacent pixel. At most three
        // channels are repaired; a fourth byte keeps its value.
        for (int c = 0; c < 3 && c < n; ++c)
            at[c] = meanOfFour(at + c, n, stride);
    }
}

}  // namespace halvec
