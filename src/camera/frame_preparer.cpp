#include "camera/frame_preparer.h"

#include <cstring>

#include "camera/dib_row.h"
#include "imaging/copy_roi.h"
#include "imaging/demosaic_simple.h"
#include "imaging/soft_binning.h"

namespace halvec {
namespace {

constexpr std::uint8_t kFormatWideSinglePlane = 10;

}  // namespace

void FramePreparer::cropInPlace(FrontBuffer* b, std::uint32_t resW, std::uint32_t resH, std::uint32_t bpp,
                                std::uint32_t& w, std::uint32_t& h)
{
    if (!b->hasRoi) {
        w = resW;
        h = resH;
        return;
    }
    if (b->window.isEmpty()) {
        b->window = FerruxRect{0, 0, static_cast<std::int32_t>(resW), static_cast<std::int32_t>(resH)};
    }
    const FerruxRect& r = b->roi;
    const FerruxRect& win = b->window;
    w = static_cast<std::uint32_t>(r.right - r.left);
    h = static_cast<std::uint32_t>(r.bottom - r.top);
    const bool inside = r.left >= win.left && r.top >= win.top && r.right <= win.right && r.bottom <= win.bottom;
    if (!(win == r) && inside) {
        CopyRoi(b->data, win.right - win.left, win.bottom - win.top, static_cast<int>(w), static_cast<int>(h),
                r.left - win.left, r.top - win.top, static_cast<int>(bpp), static_cast<int>(b->trailerLen));
    }
}

std::uint8_t* FramePreparer::reinterpolationBuffer(std::size_t size)
{
    if (reinterpolatedSize_ < size) {
        reinterpolated_ = os::makeAligned<std::uint8_t>(size);
        reinterpolatedSize_ = reinterpolated_ != nullptr ? size : 0;
    }
    return reinterpolated_.get();
}

void FramePreparer::release()
{
    reinterpolated_.reset();
    reinterpolatedSize_ = 0;
}

PreparedFrame FramePreparer::prepare(FrontBuffer* b, const FrameLayout& layout, std::uint8_t* rawOutput)
{
    PreparedFrame p;
    cropInPlace(b, layout.resWidth, layout.resHeight, layout.bytesPerPixel, p.width, p.height);
    const std::size_t bytes = static_cast<std::size_t>(p.width) * p.height * layout.bytesPerPixel;
    p.data = b->data;
    std::uint8_t* target = rawOutput;
    if (layout.singlePlane && target == nullptr) {
        target = reinterpolationBuffer(b->size);
    }
    if (layout.singlePlane && target != nullptr) {
        if (layout.format == kFormatWideSinglePlane) {
            DemosaicSimple16(reinterpret_cast<const std::uint16_t*>(b->data), reinterpret_cast<std::uint16_t*>(target),
                             static_cast<int>(p.width), static_cast<int>(p.height));
        } else {
            DemosaicSimple8(b->data, target, static_cast<int>(p.width), static_cast<int>(p.height));
        }
        p.data = target;
    } else if (rawOutput != nullptr) {
        std::memcpy(rawOutput, b->data, bytes);
        p.data = rawOutput;
    }
    p.hasRoiRect = b->hasRoi;
    p.roiRect = b->roi;
    if (p.hasRoiRect && layout.topDown) {
        const auto H = static_cast<std::int32_t>(layout.resHeight);
        p.roiRect.top = H - b->roi.bottom;
        p.roiRect.bottom = H - b->roi.top;
    }
    if (b->binFactor > 1) {
        SoftBinning(p.data, static_cast<int>(p.width), static_cast<int>(p.height), b->binFactor, b->binMode,
                    static_cast<int>(layout.sampleBits), layout.color);
        p.width = (p.width / b->binFactor) & ~1u;
        p.height = (p.height / b->binFactor) & ~1u;
    }
    p.header.biSize = sizeof(BitmapInfoHeader);
    p.header.biWidth = static_cast<std::int32_t>(p.width);
    p.header.biHeight = static_cast<std::int32_t>(p.height);
    p.header.biPlanes = 1;
    if (rawOutput != nullptr) {
        p.header.biBitCount = static_cast<std::uint16_t>(layout.sampleBits);
        p.header.biCompression = layout.fourCC;
        p.header.biSizeImage = p.width * p.height * layout.bytesPerPixel;
    } else {
        p.header.biBitCount = static_cast<std::uint16_t>(layout.outputBits);
        p.header.biSizeImage = static_cast<std::uint32_t>(dibRow(p.width, layout.outputBits) * p.height);
    }
    b->info.width = p.width;
    b->info.height = p.height;
    return p;
}

}  // namespace halvec
