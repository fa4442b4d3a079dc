// BaseImpl: white and black balance (gains, one-shot runs, offsets), the factory gains and colour
// matrix, the level range and the vignetting switch.

#include <cstring>

#include "camera/base_impl.h"
#include "camera/pipeline_face.h"
#include "camera/pl_base_face.h"
#include "runtime/implcfg.h"
#include "runtime/log.h"
#include "transport/icam.h"

namespace halvec {
namespace {

// Black offsets of an 8-bit pixel format must not exceed this.
constexpr std::uint32_t kBlackOffsetLimit8 = 256;

}  // namespace

// The model is tested before the pointer, so a monochrome camera answers E_NOTIMPL even for a null
// array. The three gains then go to the pipeline base as given, and its result is the answer.
HRESULT BaseImpl::put_WhiteBalanceGain(int gains[3])
{
    if (hasFlag(MF_MONO)) {
        return E_NOTIMPL;
    }
    if (gains == nullptr) {
        return E_POINTER;
    }
    return pPlBase->PlbPutWhiteBalanceGain(gains);
}

HRESULT BaseImpl::get_WhiteBalanceGain(int gains[3])
{
    if (hasFlag(MF_MONO)) {
        return E_NOTIMPL;
    }
    if (gains == nullptr) {
        return E_POINTER;
    }
    // RGB gains and temperature/tint exclude each other when read: with bTempTint set this getter
    // refuses, and without it get_TempTint does.
    if (pCfg->bTempTint) {
        return E_NOTIMPL;
    }
    return PipelineFace(*pPlBase).whiteBalanceGains(gains);
}

// The common gate of AwbOnce, AwbInit and AbbOnce. The two steps come in as functions so that
// neither runs before all checks have passed. The callback is stored first because the pipeline is
// given only a trampoline and this object, so the client's function has to be in user_ by the time
// a result arrives.
HRESULT BaseImpl::OneShotBalance(bool needsTempTint, bool needsRgbGain, const std::function<void()>& keepCallback,
                                 const std::function<HRESULT()>& request)
{
    if (hasFlag(MF_MONO)) {
        return E_NOTIMPL;
    }
    if (!started) {
        return E_UNEXPECTED;
    }
    // AwbOnce passes (true, false) and is refused while bTempTint is off; AwbInit passes (false,
    // true) and is refused while it is on; AbbOnce passes (false, false) and runs in either mode.
    if ((needsTempTint && !pCfg->bTempTint) || (needsRgbGain && pCfg->bTempTint)) {
        return E_NOTIMPL;
    }
    if (!PipelineFace(*pPlBase).present()) {
        return E_UNEXPECTED;
    }
    // Kept only for a request that is made: a refused call leaves the callback of a request
    // still running in place.
    keepCallback();
    return request();
}

HRESULT BaseImpl::AwbOnce(FerruxTempTintCallback fn, void* ctx)
{
    // Capturing by reference is sound here: OneShotBalance calls both lambdas before it returns,
    // while fn and ctx still exist.
    return OneShotBalance(
        true, false, [&] { user_.awbTempTint.set(fn, ctx); },
        [&] { return pPlBase->PlbAwbOnce(&AwbTempTintTrampoline, static_cast<FerruxImplCallback*>(this)); });
}

HRESULT BaseImpl::AwbInit(FerruxWbGainCallback fn, void* ctx)
{
    return OneShotBalance(
        false, true, [&] { user_.awbInit.set(fn, ctx); },
        [&] { return pPlBase->PlbAwbInit(&AwbGainTrampoline, static_cast<FerruxImplCallback*>(this)); });
}

HRESULT BaseImpl::AbbOnce(FerruxBlackBalanceCallback fn, void* ctx)
{
    // Black balance depends on neither white balance mode, but the gate still refuses it on a
    // monochrome model and before the start.
    return OneShotBalance(
        false, false, [&] { user_.abb.set(fn, ctx); },
        [&] { return pPlBase->PlbAbbOnce(&AbbTrampoline, static_cast<FerruxImplCallback*>(this)); });
}

// The highest offset put_BlackBalance accepts, the limit itself included: 256 for an 8-bit format,
// and 1 << 12 = 4096 for a wide format on a camera of 12 bits.
std::uint32_t BaseImpl::BlackOffsetLimit()
{
    if (!PlIsWideFormat(pPlBase->pixelFormat)) {
        return kBlackOffsetLimit8;
    }
    return 1u << get_MaxBitDepth();
}

HRESULT BaseImpl::put_BlackBalance(std::uint16_t offsets[3])
{
    if (offsets == nullptr) {
        return E_POINTER;
    }
    // A monochrome sensor has no separate colour channels, so the three offsets must agree: {10,
    // 10, 10} passes and {10, 10, 12} is refused.
    if (hasFlag(MF_MONO) && (offsets[0] != offsets[1] || offsets[1] != offsets[2])) {
        return E_INVALIDARG;
    }
    // Held in 32 bits because a depth of 16 gives 65536, which a 16-bit variable could not hold.
    const std::uint32_t limit = BlackOffsetLimit();
    // All three are checked before the pipeline is called, so a refused set changes no channel.
    for (int c = 0; c < 3; ++c) {
        if (offsets[c] > limit) {
            return E_INVALIDARG;
        }
    }
    return pPlBase->PlbPutBlackBalance(offsets);
}

HRESULT BaseImpl::get_BlackBalance(std::uint16_t offsets[3]) { return pPlBase->PlbGetBlackBalance(offsets); }

HRESULT BaseImpl::put_BaseWBGain(const std::uint16_t gains[3])
{
    if (hasFlag(MF_MONO)) {
        return E_NOTIMPL;
    }
    if (gains == nullptr) {
        return E_POINTER;
    }
    for (int c = 0; c < 3; ++c) {
        pPlBase->baseWbGain[c] = gains[c];
    }
    // The pipeline reads the gains from baseWbGain, so they must be stored before this call puts
    // them in force.
    pPlBase->PlbApplyWbGainOption();
    return S_OK;
}

HRESULT BaseImpl::put_ColorMatrix(const double matrix[9])
{
    if (hasFlag(MF_MONO)) {
        return E_NOTIMPL;
    }
    if (matrix == nullptr) {
        return E_POINTER;
    }
    // A NaN or a row summing to zero would end as undefined integer tables: refused, and the
    // matrix in force stays.
    const HRESULT check = PipelineFace::checkColorMatrix(matrix);
    if (FAILED(check)) {
        return check;
    }
    // The size is taken from the destination: matrix is a pointer in spite of its [9], and
    // sizeof(matrix) would be the size of a pointer.
    std::memcpy(pPlBase->factoryMatrix, matrix, sizeof(pPlBase->factoryMatrix));
    (void)pPlBase->PlbApplyColorMatrix();
    // The result of applying is dropped, so S_OK means that the matrix was checked and stored.
    return S_OK;
}

HRESULT BaseImpl::put_LevelRange(std::uint16_t low[4], std::uint16_t high[4])
{
    if (low == nullptr || high == nullptr) {
        return E_POINTER;
    }
    log_print("%s: low = %hu, %hu, %hu, %hu; high = %hu, %hu, %hu, %hu", "put_LevelRange", low[0], low[1], low[2],
              low[3], high[0], high[1], high[2], high[3]);
    std::uint8_t lo[4];
    std::uint8_t hi[4];
    for (int c = 0; c < 4; ++c) {
        lo[c] = static_cast<std::uint8_t>(low[c]);
        hi[c] = static_cast<std::uint8_t>(high[c]);
    }
    return pPlBase->PlbPutLevelRange(lo, hi);
}

HRESULT BaseImpl::get_LevelRange(std::uint16_t low[4], std::uint16_t high[4])
{
    if (low == nullptr || high == nullptr) {
        return E_POINTER;
    }
    std::uint8_t lo[4];
    std::uint8_t hi[4];
    // Read into bytes first and widened only on success, so a failed read leaves the caller's
    // arrays as they were.
    const HRESULT hr = PipelineFace(*pPlBase).levelRange(lo, hi);
    if (SUCCEEDED(hr)) {
        for (int c = 0; c < 4; ++c) {
            low[c] = lo[c];
            high[c] = hi[c];
        }
    }
    return hr;
}

HRESULT BaseImpl::put_LevelRangeV2(std::uint16_t mode, const FerruxRect* roi, std::uint16_t low[4],
                                   std::uint16_t high[4])
{
    if (roi != nullptr) {
        const std::int32_t align = pCam->GetLevelRangeAlign();
        // Only the left edge and the width are tested. With an alignment of 4, left 8 and right 20
        // pass (width 12), while left 8 and right 22 fail (width 14). An alignment of zero or less
        // turns the test off.
        if (align > 0 && (roi->left % align != 0 || (roi->right - roi->left) % align != 0)) {
            return E_INVALIDARG;
        }
    }
    return pPlBase->SetLevelRangeV2(static_cast<std::int16_t>(mode), roi, low, high);
}

HRESULT BaseImpl::get_LevelRangeV2(std::uint16_t* mode, FerruxRect* roi, std::uint16_t low[4], std::uint16_t high[4])
{
    // Without the camera's level range the mode and rectangle are zeros, never left unwritten.
    const bool camera = hasFlag(MF_LEVELRANGE);
    WriteIfGiven(mode, camera ? static_cast<std::uint16_t>(pPlBase->levelRangeMode.load()) : std::uint16_t{0});
    WriteIfGiven(roi, camera ? pPlBase->levelRangeRoi : FerruxRect{});
    // Zeroed because the read below may fail and its result is ignored. Each of the four output
    // pointers may be null on its own, and the call answers S_OK in every case.
    std::uint8_t lo[4] = {};
    std::uint8_t hi[4] = {};
    (void)PipelineFace(*pPlBase).levelRange(lo, hi);
    for (int c = 0; c < 4; ++c) {
        if (low != nullptr) {
            low[c] = lo[c];
        }
        if (high != nullptr) {
            high[c] = hi[c];
        }
    }
    return S_OK;
}

HRESULT BaseImpl::LevelRangeAuto()
{
    if (!started) {
        return E_UNEXPECTED;
    }
    log_print("%s", "LevelRangeAuto");
    pPlBase->PlbLevelRangeAuto();
    return S_OK;
}

HRESULT BaseImpl::put_VignetEnable(int on) { return pPlBase->PlbPutVignetEnable(on != 0); }

}  // namespace halvec
