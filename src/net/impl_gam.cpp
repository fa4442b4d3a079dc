#include "net/impl_gam.h"

#include <cstring>

#include "camera/io_lines.h"
#include "net/g_dev.h"
#include "net/g_eng.h"
#include "runtime/implcfg.h"
#include "runtime/log.h"

namespace halvec {
namespace {

// Another instance streams from this camera.
constexpr HRESULT kDuplicated = static_cast<HRESULT>(0x800700AA);
// Grab results that end the delivery: the device is gone, or the stream failed otherwise.
constexpr std::int32_t kGrabDeviceGone = -2;
constexpr std::int32_t kGrabFailed = -1;
// The stored level of IoRestore: line 0, type 14, 0..5, 5 by default.
constexpr std::uint32_t kIoRestoreType = 14;
constexpr std::uint8_t kIoRestoreDefault = 5;
constexpr std::uint8_t kIoRestoreMax = 5;

std::uint32_t resolutionCount(const GDevInfo& info)
{
    const auto n = static_cast<std::uint32_t>(info.modes.size());
    return (info.caps & MF_SKIP) != 0 && n > 0 ? 2 * n - 1 : n;
}

}  // namespace

ImplGam::ImplGam(std::shared_ptr<GDev> dev, Implcfg* store, std::int32_t bufSize)
    : BaseImpl(bufSize, dev->model, store),
      dev_(dev),
      gimpl_(dev, dev->model, store, &pl_.resIndex),  // the byte is not read before the controller exists
      pl_(gimpl_, dev->info, dev->model, store, resolutionCount(dev->info), static_cast<std::uint32_t>(bufSize))
{
    gimpl_.control = &pl_;
    pCam = &gimpl_;
    pUsb = nullptr;
    pPlBase = &pl_;
    pIo = static_cast<IoController*>(&gimpl_);
    FirstOpen();
    if (pCfg->hasTree() && pCam->HrOpen.load() >= 0) {
        gimpl_.IoRestore(pCfg->get_uchar(IoLines::key(0, kIoRestoreType), kIoRestoreDefault, 0, kIoRestoreMax));
    }
}

ImplGam::~ImplGam() = default;

void ImplGam::DeletingDestructor(std::uint32_t flags)
{
    if ((flags & 1) != 0) {
        delete this;
    } else {
        this->~ImplGam();
    }
}

HRESULT ImplGam::StartCamera(std::uint32_t resolution)
{
    pl_.InitPipeLineStep1(resolution);
    if (!gimpl_.dev) {
        return E_UNEXPECTED;
    }
    GDev& dev = *gimpl_.dev;
    const bool installed =
        dev.installCallbacks([this](GPkt* const* packets, std::uint32_t count) { gimpl_.onframe(packets, count); },
                             [this](std::uint32_t code, std::int32_t argument) { onEngineEvent(code, argument); });
    if (!installed) {
        if (logDebugOn()) {
            log_print("%s: duplicated, ip = %s", "start", dev.info.ip.c_str());
        }
        return kDuplicated;
    }
    gimpl_.streamOwner = true;
    // The trigger mode chosen while stopped reaches the camera before its stream starts (the
    // wait makes sure the camera has it before the start record), and the engine waits for
    // older frames as the mode wants.
    const std::uint8_t trigger = gimpl_.triggerMode.load();
    dev.PostCommandArgs(GImpl::kCmdTriggerMode, {trigger, 0, 0, 0}, true);
    const HRESULT hr = gimpl_.SetStreaming(true);
    dev.PostCommand(kParamWaitPercent, trigger != 0 ? GImpl::kWaitPercentTrigger : GImpl::kWaitPercentVideo);
    return hr;
}

HRESULT ImplGam::StopCamera()
{
    if (!gimpl_.dev || !gimpl_.streamOwner) {
        return S_OK;
    }
    gimpl_.dev->StopEngine();
    gimpl_.dev->clearCallbacks();
    gimpl_.streamOwner = false;
    return S_OK;
}

void ImplGam::GrabStillFrame(StillResult* result, void*, void*, std::uint32_t, os::Event*, std::uint32_t, std::uint32_t,
                             std::uint32_t, std::uint32_t, std::uint32_t)
{
    std::memset(result, 0, sizeof(*result));
    result->result = -1;
    result->format = kPixelFormatUnknown;
}

void ImplGam::onEngineEvent(std::uint32_t code, std::int32_t argument)
{
    gimpl_.onevent(code, argument);
    if (code != kEngineFatalRecv && code != kEngineFatalOversize && code != kCameraLost) {
        return;
    }
    // No further frame arrives: the fill thread ends the stream and tells the client.
    std::int32_t running = 1;
    errorState.compare_exchange_strong(running, code == kEngineFatalOversize ? kGrabFailed : kGrabDeviceGone);
    readyEvent.set();
}

}  // namespace halvec
