// BaseImpl: sensor temperature, cooler and fan.

#include "camera/base_impl.h"
#include "camera/pl_base_face.h"
#include "os/tick.h"
#include "runtime/implcfg.h"
#include "transport/cusb.h"
#include "transport/icam.h"

namespace halvec {
namespace {

// A reading in tenths of a degree is believed within -100.0..+100.0 degrees.
constexpr std::int16_t kPlausibleMax = 1000;
// A failed or implausible reading is answered with the last good one while it is this young.
constexpr std::uint32_t kCachedReadingMs = 1000;

bool plausible(std::int16_t t) { return t >= -kPlausibleMax && t <= kPlausibleMax; }

}  // namespace

HRESULT BaseImpl::get_Temperature(std::int16_t* tenths)
{
    if (!hasFlag(MF_GETTEMPERATURE)) {
        return E_NOTIMPL;
    }
    if (tenths == nullptr) {
        return E_POINTER;
    }
    const HRESULT open = LazyOpen();
    if (open < 0) {
        return open;
    }
    // The controller serialises the read with a cooler switch on models that switch the cooler.
    std::int16_t reading = kPlausibleMax + 1;
    const HRESULT hr = pPlBase->PlbGetTemperature(&reading);
    if (hr == S_FALSE) {
        return S_FALSE;  // nothing was read: the caller's value stays, nothing is remembered
    }
    // A device taken for gone is not hidden behind the last reading.
    const HRESULT lost = LostAware(hr);
    if (lost != hr) {
        return lost;
    }
    const std::uint32_t now = os::tickCount();
    if (hr < 0 || !plausible(reading)) {
        const std::int16_t last = lastTemp;
        if (plausible(last) && now - lastTempTick <= kCachedReadingMs) {
            *tenths = last;
            return S_OK;
        }
        return hr < 0 ? hr : E_FAIL;
    }
    lastTemp = reading;
    lastTempTick = now;
    *tenths = reading;
    return hr;
}

HRESULT BaseImpl::put_Temperature(std::int16_t tenths) { return put_TECTarget(tenths); }

HRESULT BaseImpl::get_TEC(int* on)
{
    if (!hasFlag(MF_TEC)) {
        return E_NOTIMPL;
    }
    if (on == nullptr) {
        return E_POINTER;
    }
    *on = hasFlag(MF_TEC_ONOFF) && pPlBase->tec != 0 ? 1 : 0;
    return S_OK;
}

HRESULT BaseImpl::put_TEC(int on)
{
    if (!hasFlag(MF_TEC)) {
        return E_NOTIMPL;
    }
    const std::uint32_t wanted = on != 0 ? 1 : 0;
    int state = 0;
    (void)get_TEC(&state);
    if (started && static_cast<std::uint32_t>(state) == wanted) {
        return S_FALSE;
    }
    const HRESULT open = LazyOpen();
    if (open < 0) {
        return open;
    }
    return pPlBase->PlbPutTec(wanted);
}

HRESULT BaseImpl::get_TECTarget(int* tenths)
{
    if (!hasFlag(MF_TEC)) {
        return E_NOTIMPL;
    }
    if (tenths == nullptr) {
        return E_POINTER;
    }
    if (pUsb != nullptr) {
        std::int16_t fromCamera = 0;
        const HRESULT hr = pUsb->GetTecTarget(&fromCamera);
        if (hr != E_NOTIMPL) {
            if (hr >= 0) {
                *tenths = fromCamera;
            }
            return hr;
        }
    }
    *tenths = pPlBase->tecTarget;
    return S_OK;
}

HRESULT BaseImpl::put_TECTarget(int tenths)
{
    if (!hasFlag(MF_TEC)) {
        return E_NOTIMPL;
    }
    if (started && tenths == pPlBase->tecTarget) {
        return S_FALSE;
    }
    const HRESULT open = LazyOpen();
    if (open < 0) {
        return open;
    }
    const HRESULT hr = pPlBase->PlbPutTecTarget(tenths);
    if (hr >= 0) {
        // Written at once, as exposure and gain are: the flush at stop never runs for a target
        // set while the camera was not streaming.
        pCfg->put_int("TECTarget", pPlBase->tecTarget.load());
    }
    return hr;
}

HRESULT BaseImpl::get_Fan(std::uint16_t* level)
{
    if (!hasFlag(MF_FAN)) {
        return E_NOTIMPL;
    }
    if (level == nullptr) {
        return E_POINTER;
    }
    *level = (pPlBase->model->flags & MF_FAN) != 0 ? pPlBase->fan.load() : 0;
    return S_OK;
}

HRESULT BaseImpl::put_Fan(int level)
{
    if (!hasFlag(MF_FAN)) {
        return E_NOTIMPL;
    }
    // Checked before the level is narrowed to 16 bits: 65536 must not become 0, which would
    // switch the fan and the cooler off.
    if (level < 0 || static_cast<std::uint32_t>(level) > pModelInfo->maxFanSpeed) {
        return E_INVALIDARG;
    }
    const auto wanted = static_cast<std::uint16_t>(level);
    if (started && wanted == pPlBase->fan) {
        return S_FALSE;
    }
    const HRESULT open = LazyOpen();
    if (open < 0) {
        return open;
    }
    return pPlBase->PlbPutFan(wanted);
}

HRESULT BaseImpl::get_FanMaxSpeed()
{
    return hasFlag(MF_FAN) ? static_cast<HRESULT>(pModelInfo->maxFanSpeed) : E_NOTIMPL;
}

HRESULT BaseImpl::get_RetryFactor() { return static_cast<HRESULT>(pCam->GetRetryFactor()); }

}  // namespace halvec
