// BaseImpl: the region of interest.

#include <string>

#include "camera/base_impl.h"
#include "camera/pl_base_face.h"
#include "runtime/implcfg.h"
#include "runtime/log.h"
#include "transport/icam.h"

namespace halvec {
namespace {

// The smallest ROI side in pixels.
constexpr std::uint32_t kMinRoiSide = 16;

std::string key(const char* name, std::uint32_t res) { return name + std::to_string(res); }

}  // namespace

bool BaseImpl::sensorSizeDiffers() const
{
    const std::uint32_t r = previewRes;
    if (pModelInfo->sensorResTable == nullptr || pModelInfo->resTable == nullptr || r >= pModelInfo->previewCount) {
        return false;
    }
    return pModelInfo->sensorResTable[r].width != pModelInfo->resTable[r].width ||
           pModelInfo->sensorResTable[r].height != pModelInfo->resTable[r].height;
}

bool BaseImpl::ChangeRoi(const FerruxRect& rect)
{
    // Under the transport's ROI lock: the grab thread copies the fields under it.
    std::lock_guard lock(pCam->roiLock);
    if (rect == pCam->roi && pCam->roiList.empty()) {
        return false;
    }
    FerruxRect window{};
    pCam->AdjustRoi(&window, &rect);
    pCam->roi = rect;
    pCam->window = window;
    pCam->roiList.clear();
    pCam->roiPending = 1;
    return true;
}

bool BaseImpl::ChangeRoiN(const FerruxRect& bounding, const FerruxRect* rects, std::uint32_t n)
{
    std::lock_guard lock(pCam->roiLock);
    if (n == 0 && pCam->roiList.empty()) {
        return false;
    }
    if (n > 0 && pCam->roiList.size() == n) {
        bool same = true;
        for (std::uint32_t i = 0; i < n && same; ++i) {
            same = pCam->roiList[i] == rects[i];
        }
        if (same) {
            return false;
        }
    }
    pCam->window = bounding;
    pCam->roi = bounding;
    pCam->roiList.assign(rects, rects + n);
    pCam->roiPending = 1;
    return true;
}

HRESULT BaseImpl::applyRoiChange(bool changed)
{
    if (!started) {
        return changed ? S_OK : S_FALSE;
    }
    if (!changed) {
        return S_FALSE;
    }
    stop_step();
    pPlBase->PlbPutDfc(-1);
    pPlBase->PlbPutFfc(-1);
    const HRESULT hr = start_step(false);
    if (hr < 0) {
        errorState = hr;
        return hr;
    }
    return S_OK;
}

HRESULT BaseImpl::put_Roi(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height)
{
    if (logDebugOn()) {
        log_print("%s: %u, %u, %u, %u", "put_Roi", x, y, width, height);
    }
    if (sensorSizeDiffers()) {
        return E_NOTIMPL;
    }
    if (((x | y | width | height) & 1) != 0) {
        return E_INVALIDARG;
    }
    if ((width == 0) != (height == 0)) {
        return E_INVALIDARG;
    }
    std::uint32_t W = 0;
    std::uint32_t H = 0;
    resolutionSize(previewRes, W, H);
    if (x == 0 && y == 0 && width == 0) {
        if (height != 0) {
            return E_INVALIDARG;
        }
    } else {
        // 64-bit sums: x + w must not wrap past the check.
        if (width < kMinRoiSide || height < kMinRoiSide || x >= W || y >= H || width > W || height > H ||
            static_cast<std::uint64_t>(x) + width > W || static_cast<std::uint64_t>(y) + height > H) {
            return E_INVALIDARG;
        }
    }
    const HRESULT wrong = CheckWrongThread();
    if (wrong < 0) {
        return wrong;
    }
    std::lock_guard control(controlLock_);
    const std::uint32_t r = previewRes;
    FerruxRect rect{};
    const bool full = x == 0 && y == 0 && ((width == W && height == H) || (width == 0 && height == 0));
    if (full) {
        pCfg->put_int(key("roi", r), -1);
    } else {
        rect = FerruxRect{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                          static_cast<std::int32_t>(x + width), static_cast<std::int32_t>(y + height)};
        if (pPlBase->topDown != 0) {
            rect.top = static_cast<std::int32_t>(H - (y + height));
            rect.bottom = static_cast<std::int32_t>(H - y);
        }
        pCfg->put_int(key("roi", r), static_cast<std::int32_t>(r));
        pCfg->put_uint(key("xOffset", r), x);
        pCfg->put_uint(key("xWidth", r), width);
        pCfg->put_uint(key("yOffset", r), y);
        pCfg->put_uint(key("yHeight", r), height);
    }
    return applyRoiChange(ChangeRoi(rect));
}

HRESULT BaseImpl::get_Roi(std::uint32_t* x, std::uint32_t* y, std::uint32_t* width, std::uint32_t* height)
{
    if (sensorSizeDiffers()) {
        return E_NOTIMPL;
    }
    std::uint32_t W = 0;
    std::uint32_t H = 0;
    resolutionSize(previewRes, W, H);
    FerruxRect r{};
    {
        std::lock_guard lock(pCam->roiLock);
        r = pCam->roi;
    }
    if (r.isEmpty()) {
        r = FerruxRect{0, 0, static_cast<std::int32_t>(W), static_cast<std::int32_t>(H)};
    }
    if (x != nullptr) {
        *x = static_cast<std::uint32_t>(r.left);
    }
    if (y != nullptr) {
        *y = pPlBase->topDown != 0 ? H - static_cast<std::uint32_t>(r.bottom) : static_cast<std::uint32_t>(r.top);
    }
    if (width != nullptr) {
        *width = static_cast<std::uint32_t>(r.right - r.left);
    }
    if (height != nullptr) {
        *height = static_cast<std::uint32_t>(r.bottom - r.top);
    }
    return S_OK;
}

HRESULT BaseImpl::put_RoiN(const std::uint32_t* xs, const std::uint32_t* ys, const std::uint32_t* widths,
                           const std::uint32_t* heights, std::uint32_t count)
{
    if (logDebugOn()) {
        log_print("%s: Num = %u", "put_RoiN", count);
        for (std::uint32_t i = 0; i < count && xs && ys && widths && heights; ++i) {
            log_print("%s: %u = [%u, %u, %u, %u]", "put_RoiN", i, xs[i], ys[i], widths[i], heights[i]);
        }
    }
    std::uint32_t W = 0;
    std::uint32_t H = 0;
    resolutionSize(previewRes, W, H);
    std::vector<FerruxRect> rects;
    if (count > 0) {
        if (xs == nullptr || ys == nullptr || widths == nullptr || heights == nullptr) {
            return E_POINTER;
        }
        rects.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            if (widths[i] == 0 || heights[i] == 0 || ((xs[i] | ys[i] | widths[i] | heights[i]) & 1) != 0) {
                return E_INVALIDARG;
            }
            // Each rectangle must lie in the frame; a wrapped sum would pass the camera any window.
            if (static_cast<std::uint64_t>(xs[i]) + widths[i] > W ||
                static_cast<std::uint64_t>(ys[i]) + heights[i] > H) {
                return E_INVALIDARG;
            }
            FerruxRect r{static_cast<std::int32_t>(xs[i]), static_cast<std::int32_t>(ys[i]),
                         static_cast<std::int32_t>(xs[i] + widths[i]), static_cast<std::int32_t>(ys[i] + heights[i])};
            if (pPlBase->topDown != 0) {
                r.top = static_cast<std::int32_t>(H - (ys[i] + heights[i]));
                r.bottom = static_cast<std::int32_t>(H - ys[i]);
            }
            rects.push_back(r);
        }
    }
    if (!pCfg->bQzv) {
        const HRESULT wrong = CheckWrongThread();
        if (wrong < 0) {
            return wrong;
        }
    } else if (started && isOwnThread()) {
        // A restart from the instance's own thread would join itself.
        return RPC_E_WRONG_THREAD;
    }
    FerruxRect bounding{};
    const HRESULT hr = pCam->AdjustRoiN(rects.data(), count, &bounding);
    if (hr < 0) {
        return hr;
    }
    std::lock_guard control(controlLock_);
    return applyRoiChange(ChangeRoiN(bounding, rects.data(), count));
}

void BaseImpl::RestoreRoi()
{
    if (!pCfg->hasTree() || pCfg->bQzv) {
        return;
    }
    const std::uint32_t res = previewRes;
    const std::int32_t r = pCfg->read_int(key("roi", res), -1);
    if (r != static_cast<std::int32_t>(res)) {
        return;
    }
    const std::int32_t x = pCfg->read_int(key("xOffset", res), 0);
    const std::int32_t w = pCfg->read_int(key("xWidth", res), 0);
    const std::int32_t y = pCfg->read_int(key("yOffset", res), 0);
    const std::int32_t h = pCfg->read_int(key("yHeight", res), 0);
    if (x >= 0 && w >= 0 && y >= 0 && h >= 0) {
        (void)put_Roi(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), static_cast<std::uint32_t>(w),
                      static_cast<std::uint32_t>(h));
    }
}

}  // namespace halvec
