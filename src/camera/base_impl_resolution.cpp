// BaseImpl: the preview and still resolutions, the sizes a client allocates for, the model's
// format capabilities, the speed level and the skip mode.

#include <mutex>

#include "camera/base_impl.h"
#include "camera/pl_base_face.h"
#include "pipeline/pl_codes.h"
#include "runtime/implcfg.h"
#include "runtime/log.h"
#include "transport/icam.h"

namespace halvec {
namespace {

// Frames per second reported for a resolution record that gives none.
constexpr HRESULT kDefaultFrameRate = 25;

// The bits per sample a client reads with the raw FourCC, per pixel format code.

}  // namespace

HRESULT BaseImpl::FindResolution(int width, int height, std::uint32_t& index) const
{
    // A zero side matches any value of that side, but not both at once.
    if (width == 0 && height == 0) {
        return E_INVALIDARG;
    }
    for (std::uint32_t i = 0; i < pModelInfo->previewCount; ++i) {
        const ModelResolution& r = pModelInfo->res[i];
        if ((width == 0 || static_cast<std::uint32_t>(width) == r.width) &&
            (height == 0 || static_cast<std::uint32_t>(height) == r.height)) {
            index = i;
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

const ModelRes* BaseImpl::ResolutionRecord(std::uint32_t index) const
{
    if (pModelInfo->resTable == nullptr || index >= pModelInfo->previewCount) {
        return nullptr;
    }
    return &pModelInfo->resTable[index];
}

HRESULT BaseImpl::SetRes(std::uint32_t index)
{
    if (index >= pModelInfo->previewCount) {
        return E_INVALIDARG;
    }
    {
        // Under the control lock: a start cannot slip in between the state test and the change.
        std::lock_guard control(controlLock_);
        if (started || grabThread_.exists() || fillThread_.exists() || callbackThread_.exists()) {
            return E_UNEXPECTED;
        }
        if (index == previewRes) {
            return S_OK;
        }
        {
            std::lock_guard lock(pCam->roiLock);
            pCam->roiPending = 0;
            pCam->roi = CamRect{};
            pCam->window = CamRect{};
            pCam->roiList.clear();
        }
        previewRes = index;
        if (logDebugOn()) {
            log_print("%s, res = %hhu", "SetRes", static_cast<unsigned char>(index));
        }
        pPlBase->resIndex = static_cast<std::uint8_t>(index);
        pPlBase->PlbInit(pPlBase->pixelFormat, false);
    }
    // put_Roi takes the control lock itself.
    RestoreRoi();
    return S_OK;
}

HRESULT BaseImpl::put_Size(int width, int height)
{
    std::uint32_t index = 0;
    const HRESULT hr = FindResolution(width, height, index);
    return FAILED(hr) ? hr : SetRes(index);
}

HRESULT BaseImpl::get_Res(std::uint32_t* index)
{
    if (index == nullptr) {
        return E_POINTER;
    }
    *index = previewRes;
    return S_OK;
}

HRESULT BaseImpl::get_Size(int* width, int* height)
{
    std::uint32_t index = 0;
    const HRESULT hr = get_Res(&index);
    return FAILED(hr) ? hr : get_ResSize(index, width, height);
}

HRESULT BaseImpl::get_ResSize(std::uint32_t index, int* width, int* height)
{
    if (index >= pModelInfo->previewCount) {
        return E_INVALIDARG;
    }
    WriteIfGiven(width, static_cast<int>(pModelInfo->res[index].width));
    WriteIfGiven(height, static_cast<int>(pModelInfo->res[index].height));
    return S_OK;
}

HRESULT BaseImpl::get_ResRatio(std::uint32_t index, int* numerator, int* denominator)
{
    if (index >= pModelInfo->previewCount) {
        return E_INVALIDARG;
    }
    const ModelRes* r = ResolutionRecord(index);
    WriteIfGiven(numerator, r != nullptr ? static_cast<int>(r->ratioNum) : 1);
    WriteIfGiven(denominator, r != nullptr ? static_cast<int>(r->ratioDen) : 1);
    return S_OK;
}

HRESULT BaseImpl::get_PixelSize(std::uint32_t index, float* x, float* y)
{
    if (index >= pModelInfo->previewCount) {
        return E_INVALIDARG;
    }
    if (x == nullptr && y == nullptr) {
        return E_POINTER;
    }
    int num = 1;
    int den = 1;
    get_ResRatio(index, &num, &den);
    const float scale = den != 0 ? static_cast<float>(num) / static_cast<float>(den) : 1.0f;
    WriteIfGiven(x, pModelInfo->pixelSizeX * scale);
    WriteIfGiven(y, pModelInfo->pixelSizeY * scale);
    return S_OK;
}

HRESULT BaseImpl::get_FinalSize(int* width, int* height)
{
    if (width == nullptr || height == nullptr) {
        return E_POINTER;
    }
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    if (FAILED(get_Roi(nullptr, nullptr, &w, &h))) {
        int sw = 0;
        int sh = 0;
        const HRESULT hr = get_Size(&sw, &sh);
        if (FAILED(hr)) {
            return hr;
        }
        w = static_cast<std::uint32_t>(sw);
        h = static_cast<std::uint32_t>(sh);
    }
    // A factor of 0 never comes from the binning option; taken as no binning rather than divided by.
    std::uint32_t factor = pCam->binMode & 0x0F;
    if (factor == 0) {
        factor = 1;
    }
    w = w / factor & ~1u;
    h = h / factor & ~1u;
    if (pPlBase->PlbIsRotated90()) {
        std::swap(w, h);
    }
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return S_OK;
}

HRESULT BaseImpl::put_StillSize(int width, int height)
{
    std::uint32_t index = 0;
    const HRESULT hr = FindResolution(width, height, index);
    return FAILED(hr) ? hr : put_StillRes(index);
}

HRESULT BaseImpl::get_StillSize(int* width, int* height)
{
    std::uint32_t index = 0;
    const HRESULT hr = get_StillRes(&index);
    return FAILED(hr) ? hr : get_StillResSize(static_cast<int>(index), width, height);
}

HRESULT BaseImpl::put_StillRes(std::uint32_t index)
{
    if (index >= pModelInfo->stillCount) {
        return E_INVALIDARG;
    }
    stillRes = index;
    return S_OK;
}

HRESULT BaseImpl::get_StillRes(std::uint32_t* index)
{
    if (pModelInfo->stillCount == 0) {
        return E_INVALIDARG;
    }
    if (index == nullptr) {
        return E_POINTER;
    }
    *index = stillRes;
    return S_OK;
}

HRESULT BaseImpl::get_StillResSize(int index, int* width, int* height)
{
    if (index < 0 || static_cast<std::uint32_t>(index) >= pModelInfo->stillCount) {
        return E_INVALIDARG;
    }
    return get_ResSize(static_cast<std::uint32_t>(index), width, height);
}

HRESULT BaseImpl::get_Mono() { return hasFlag(MF_MONO) ? S_OK : S_FALSE; }

HRESULT BaseImpl::get_MaxBitDepth()
{
    if (hasFlag(MF_RAW10)) {
        return 10;
    }
    if (hasFlag(MF_RAW12 | MF_FMT10)) {
        return 12;
    }
    if (hasFlag(MF_RAW14)) {
        return 14;
    }
    if (hasFlag(MF_RAW16)) {
        return 16;
    }
    return 8;
}

HRESULT BaseImpl::get_BitDepth(int* on)
{
    if (on == nullptr) {
        return E_POINTER;
    }
    *on = PlIsWideFormat(pPlBase->pixelFormat) ? 1 : 0;
    return S_OK;
}

HRESULT BaseImpl::get_ModelFlags(std::uint64_t* flags)
{
    if (flags == nullptr) {
        return E_POINTER;
    }
    *flags = pModelInfo->flags;
    return S_OK;
}

HRESULT BaseImpl::get_FourCC(std::uint32_t* fourcc, std::uint32_t* bits)
{
    if (sensorSizeDiffers()) {
        return E_NOTIMPL;
    }
    // The colour grid is seen from the ROI's corner, as the delivered raw frames are.
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    get_Roi(&x, &y, nullptr, nullptr);
    const std::uint32_t code = DeliveredFourCC(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
    if (code == 0) {
        return E_UNEXPECTED;
    }
    WriteIfGiven(fourcc, code);
    WriteIfGiven(bits, FormatBits(pPlBase->pixelFormat));
    return S_OK;
}

std::uint32_t BaseImpl::FormatBits(std::uint8_t format) { return PixelBits(format); }

HRESULT BaseImpl::get_CurResFrameRate() { return get_ResFrameRate(previewRes); }

HRESULT BaseImpl::get_ResFrameRate(std::uint32_t index)
{
    const ModelRes* r = ResolutionRecord(index < pModelInfo->previewCount ? index : 0);
    if (r == nullptr || r->frameRate == 0) {
        return kDefaultFrameRate;
    }
    return static_cast<HRESULT>(r->frameRate);
}

HRESULT BaseImpl::put_FrameRateLevel(int level)
{
    const HRESULT maxLevel = get_MaxFrameRateLevel();
    if (maxLevel <= 0) {
        return E_NOTIMPL;
    }
    // Taken as u16, so a negative level lands above the maximum and becomes it.
    std::uint16_t l = static_cast<std::uint16_t>(level);
    if (l > maxLevel) {
        l = static_cast<std::uint16_t>(maxLevel);
    }
    pCfg->put_ushort("FrameRate", l);
    const HRESULT hr = pPlBase->PlbSetSpeed(l, false);
    if (FAILED(hr)) {
        return hr;
    }
    // The frame rate follows the speed level again, not a precise value or bandwidth.
    pPlBase->preciseByUser = 0;
    return S_OK;
}

HRESULT BaseImpl::get_FrameRateLevel(std::uint16_t* level)
{
    if (get_MaxFrameRateLevel() <= 0) {
        return E_UNEXPECTED;
    }
    if (level == nullptr) {
        return E_POINTER;
    }
    *level = pPlBase->speed;
    return S_OK;
}

HRESULT BaseImpl::put_Skip(int on)
{
    if (!hasFlag(MF_SKIP)) {
        return E_NOTIMPL;
    }
    if ((on != 0) != (pPlBase->skip != 0)) {
        pPlBase->skip = static_cast<std::uint32_t>(on);
        if (previewRes != 0 && pCam->IsOpen()) {
            pCam->SetSkip(static_cast<std::uint8_t>(on));
        }
    }
    pCfg->put_int("Skip", static_cast<std::int32_t>(pPlBase->skip));
    return S_OK;
}

HRESULT BaseImpl::get_Skip(int* on)
{
    if (!hasFlag(MF_SKIP)) {
        return E_NOTIMPL;
    }
    if (on == nullptr) {
        return E_POINTER;
    }
    *on = static_cast<int>(pPlBase->skip);
    return S_OK;
}

}  // namespace halvec
