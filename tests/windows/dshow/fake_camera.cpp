/*
 * Answers the camera interfaces from fixed tables and a few atomic fields, with no device behind
 * them. A call to start() restarts the frame count and marks the camera as running, which blocks
 * SetRes until stop(). Preview frames are made on the caller's thread inside pullax, sized by the
 * chosen preview resolution and numbered by the frame count. Stills use a resolution of their own
 * and do not depend on start(). The test's switches are read on each call, so they take effect in
 * mid-stream.
 */
#include "fake_camera.h"

#include <cstring>

#include "dshow_base/media_type.h"
#include "os/event.h"

namespace halvec::test {

namespace {

// The fake camera's frame time: short, so a hundred frames take well under a second.
constexpr std::uint32_t kFrameWaitMs = 2;

// Both pull methods use this size for the length test and for the fill, so a fill stays within the
// length that was tested.
std::uint32_t rgb24Bytes(int w, int h) { return DibImageSize(w, h, 24); }

}  // namespace

HRESULT FakeCamera::QueryInterface(const IID& iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // COM compares objects by their IUnknown pointer, so that query gets the same pointer as
    // IFerrux. The inner cast names the base through which IFerrux is reached.
    if (iid == kIidIUnknown || iid == IID_IFerrux) {
        *out = static_cast<IFerrux*>(static_cast<FerruxImplDefaults*>(this));
    } else if (iid == IID_IFerruxStillImage) {
        *out = static_cast<IFerruxStillImage*>(this);
    } else if (iid == IID_IFerruxInternal) {
        *out = static_cast<IFerruxInternal*>(this);
    } else {
        return E_NOINTERFACE;
    }
    return S_OK;
}

HRESULT FakeCamera::get_ResSize(std::uint32_t index, int* width, int* height)
{
    if (index >= 3)
        return E_INVALIDARG;
    *width = kFakePreview[index].w;
    *height = kFakePreview[index].h;
    return S_OK;
}

HRESULT FakeCamera::get_Res(std::uint32_t* index)
{
    if (!index)
        return E_POINTER;
    *index = res_;
    return S_OK;
}

HRESULT FakeCamera::SetRes(std::uint32_t index)
{
    if (index >= 3)
        return E_INVALIDARG;
    // The frame size therefore stays fixed from start() to stop(); a caller has to stop before it
    // changes the resolution.
    if (refuseSetRes || running_)
        return E_UNEXPECTED;
    res_ = index;
    return S_OK;
}

HRESULT FakeCamera::get_Roi(std::uint32_t* x, std::uint32_t* y, std::uint32_t* width, std::uint32_t* height)
{
    if (x)
        *x = 0;
    if (y)
        *y = 0;
    if (width)
        *width = static_cast<std::uint32_t>(kFakePreview[res_].w);
    if (height)
        *height = static_cast<std::uint32_t>(kFakePreview[res_].h);
    return S_OK;
}

// The rate itself travels in the HRESULT: index 1 returns 20, and index 2 returns 0, the same
// number as S_OK.
HRESULT FakeCamera::get_ResFrameRate(std::uint32_t index) { return index < 3 ? kFakeRates[index] : E_INVALIDARG; }

HRESULT FakeCamera::put_AutoExpoEnable(int on)
{
    autoExpo = on;
    return S_OK;
}

HRESULT FakeCamera::get_AutoExpoEnable(int* on)
{
    if (!on)
        return E_POINTER;
    *on = autoExpo;
    return S_OK;
}

HRESULT FakeCamera::put_VignetEnable(int on)
{
    vignet = on;
    return S_OK;
}

HRESULT FakeCamera::put_RealTime(std::uint32_t mode)
{
    realTime = static_cast<int>(mode);
    return S_OK;
}

HRESULT FakeCamera::put_HZ(int mode)
{
    hz = mode;
    return S_OK;
}

// The callbacks are ignored, so frames reach the caller only through pullax.
HRESULT FakeCamera::start(FerruxDataCallbackV1, FerruxDataCallbackV2, FerruxDataCallbackV3, FerruxDataCallbackV4,
                          FerruxBufferProvider, void*, FerruxEventCallback, void*, void*, std::uint32_t, std::int32_t)
{
    ++starts;
    running_ = true;
    frames_ = 0;
    return S_OK;
}

void FakeCamera::stop()
{
    ++stops;
    running_ = false;
}

HRESULT FakeCamera::pullax(void* buffer, std::uint32_t length, void* extraHandle, std::uint64_t* timestamp)
{
    // Recorded before the checks, so a pull that fails still shows the length it asked for.
    lastPullLength = length;
    if (unplugged)
        return E_FAIL;
    // Copied once, so that the length test and the fill agree even if another thread changes res_
    // between them.
    const FakeSize s = kFakePreview[res_];
    if (!buffer || length < rgb24Bytes(s.w, s.h))
        return E_FAIL;
    // A frame takes a moment; a pending command of the caller ends the wait without one.
    if (extraHandle && static_cast<os::Event*>(extraHandle)->wait(kFrameWaitMs))
        return S_FALSE;
    // Counted only after the wait, so an interrupted pull uses up no number. The third frame has n
    // = 2: it is filled with byte 2 and stamped 1000000 + 2 * 40000 = 1080000 us.
    const std::uint64_t n = frames_++;
    std::memset(buffer, static_cast<int>(n & 0xFF), rgb24Bytes(s.w, s.h));
    if (timestamp)
        *timestamp = deviceTime ? kFakeFirstStampUs + n * kFakeFrameUs : 0;
    return S_OK;
}

HRESULT FakeCamera::pullaxstill(void* buffer, std::uint32_t length, void*)
{
    if (unplugged)
        return E_FAIL;
    const FakeSize s = kFakeStill[stillRes_];
    if (!buffer || length < rgb24Bytes(s.w, s.h))
        return E_FAIL;
    // Counts only the stills that are delivered; a failed pull returns earlier.
    ++stills;
    std::memset(buffer, 0xAB, rgb24Bytes(s.w, s.h));
    return S_OK;
}

HRESULT FakeCamera::get_StillResSize(int index, int* width, int* height)
{
    if (index < 0 || index >= 2)
        return E_INVALIDARG;
    *width = kFakeStill[index].w;
    *height = kFakeStill[index].h;
    return S_OK;
}

HRESULT FakeCamera::get_StillRes(std::uint32_t* index)
{
    if (!index)
        return E_POINTER;
    *index = stillRes_;
    return S_OK;
}

HRESULT FakeCamera::put_StillRes(std::uint32_t index)
{
    if (index >= 2)
        return E_INVALIDARG;
    stillRes_ = index;
    return S_OK;
}

HRESULT FakeCamera::get_StillSize(int* width, int* height)
{
    *width = kFakeStill[stillRes_].w;
    *height = kFakeStill[stillRes_].h;
    return S_OK;
}

}  // namespace halvec::test
