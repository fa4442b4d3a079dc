/*
 * Creates the capture filter, opens its camera and keeps filter, pins and camera consistent while
 * a graph runs. A creation goes from CreateInstance through OpenCamera to FinishOpen, which
 * applies the fixed settings and builds the pins; CreateForCamera enters at FinishOpen with a
 * camera already open. StartCapture and StopCapture keep counts, in the filter and in the shared
 * HWrapper, that decide when the camera starts and stops. put_BitDepth and LoadPreset park the
 * pins around a change, while the ROI and still setters refuse a new size once their pin is
 * connected.
 */
#include "dshow/c_camera.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#include "camera/device_enum.h"
#include "camera/base_impl.h"
#include "dshow/c_push_pin_kpx.h"
#include "dshow/c_still_pin_kpx.h"
#include "dshow/dshow_globals.h"
#include "dshow/camera_face_tables.h"
#include "dshow/page_list.h"
#include "runtime/log.h"

namespace halvec {

namespace {

// Bytes of the buffer the model name is converted in.
constexpr std::size_t kModelNameBuffer = 1024;

// Guards the one filter per process and the shared holder of .NET hosts: a creation and the
// last release of the filter can run on different threads.
std::recursive_mutex g_filterLock;
// Not a counted reference: CreateInstance has to obtain one through TryNonDelegatingAddRef before
// handing the filter out, and the destructor clears the pointer.
CCamera* g_pSoleFilter = nullptr;
// This copy is itself one reference to the holder, so a use count of 1 in the destructor means
// that no filter shares the camera any more.
std::shared_ptr<HWrapper> g_spSharedCam;

std::string narrowName(const char16_t* name)
{
    // The zeroed buffer bounds the name: snprintf cuts a longer one and terminates it, so
    // get_ModelName never copies more than 1024 bytes.
    char buffer[kModelNameBuffer] = {};
    std::snprintf(buffer, sizeof(buffer), "%ls", reinterpret_cast<const wchar_t*>(name ? name : u""));
    return buffer;
}

}  // namespace

// The control implementations are handed interfaces of this same object. ICameraControlImpl is
// built before IAMCameraControlImpl, whose interface it receives, so its constructor may store
// that pointer but must not call through it.
CCamera::CCamera(IUnknown* outer)
    : CSource(L"Halvec", outer, CLSID_HalvecFilter),
      IAMVideoProcAmpImpl(static_cast<IFerrux*>(this)),
      IVideoProcAmpImpl(static_cast<IAMVideoProcAmp*>(this)),
      ICameraControlImpl(static_cast<IAMCameraControl*>(this), static_cast<IFerrux*>(this)),
      IAMCameraControlImpl(static_cast<IFerrux*>(this))
{
}

CCamera* CCamera::CreateInstance(std::uintptr_t arg, HRESULT* hr)
{
    HRESULT local = S_OK;
    // Outside a .NET host, creations with argument 0 share one filter, each taking a reference. In
    // a .NET host every creation gets its own filter, and those of index 0 share the camera
    // instead.
    const bool sole = !g_bDotNetHost && arg == 0;
    std::unique_lock<std::recursive_mutex> lock(g_filterLock, std::defer_lock);
    if (sole) {
        // Held through the open, so two creations cannot both open the camera of index 0.
        lock.lock();
        if (g_pSoleFilter && g_pSoleFilter->TryNonDelegatingAddRef()) {
            if (hr)
                *hr = S_OK;
            return g_pSoleFilter;
        }
    }
    // One argument carries two meanings: 5 is camera index 5 without an outer object, while a
    // value of 128 or more is the address of the aggregating IUnknown and leaves the index at 0.
    IUnknown* outer = arg >= kMaxCameraIndex ? reinterpret_cast<IUnknown*>(arg) : nullptr;
    CCamera* filter = new (std::nothrow) CCamera(outer);
    if (!filter) {
        if (hr)
            *hr = E_OUTOFMEMORY;
        return nullptr;
    }
    // Counted before the camera and the pins are set up, so a reference taken and dropped during
    // the setup cannot be the last one.
    filter->NonDelegatingAddRef();
    filter->OpenCamera(arg, &local);
    // A filter that failed is released by the caller and never handed out again.
    if (sole && SUCCEEDED(local))
        g_pSoleFilter = filter;
    if (hr)
        *hr = local;
    return filter;
}

CUnknown* CCamera::CreateFromFactory(IUnknown* outer, HRESULT* hr)
{
    // A null outer becomes argument 0, so an unaggregated creation lands on camera index 0 and,
    // outside a .NET host, on the sole filter.
    return CreateInstance(reinterpret_cast<std::uintptr_t>(outer), hr);
}

// The camera is handed over with the call: it is closed even when no filter can be allocated. A
// null camera still yields a filter, with kHrNoCamera in hr. OpenCamera is not run, so the index
// stays 0 and the model name empty.
CCamera* CCamera::CreateForCamera(FerruxImplBase* camera, HRESULT* hr)
{
    CCamera* filter = new (std::nothrow) CCamera(nullptr);
    if (!filter) {
        if (hr)
            *hr = E_OUTOFMEMORY;
        if (camera)
            camera->close();
        return nullptr;
    }
    filter->NonDelegatingAddRef();
    HRESULT local = S_OK;
    try {
        filter->m_spCam = std::make_shared<HWrapper>();
        filter->m_spCam->pCam = camera;
        filter->FinishOpen(&local);
    } catch (const std::bad_alloc&) {
        if (camera)
            camera->close();
        local = E_OUTOFMEMORY;
    }
    if (hr)
        *hr = local;
    return filter;
}

void CCamera::OpenCamera(std::uintptr_t arg, HRESULT* hr)
{
    m_nCaptureRefs = 0;
    if (arg < kMaxCameraIndex)
        m_nIndex = static_cast<std::uint32_t>(arg);
    std::unique_lock<std::recursive_mutex> lock(g_filterLock, std::defer_lock);
    try {
        if (g_bDotNetHost && m_nIndex == 0) {
            // Kept until the camera is open, so that a second index-0 filter finds pCam set and
            // does not open the same camera again.
            lock.lock();
            if (!g_spSharedCam)
                g_spSharedCam = std::make_shared<HWrapper>();
            m_spCam = g_spSharedCam;
            m_sharedHolder = true;
        } else {
            m_spCam = std::make_shared<HWrapper>();
        }
    } catch (const std::bad_alloc&) {
        *hr = E_OUTOFMEMORY;
        return;
    }

    // Null in a fresh holder, and in a shared one whose earlier open failed, so the next filter
    // tries again. When the camera is already open, this filter skips the enumeration and the auto
    // exposure write and records no model name.
    if (!m_spCam->pCam) {
        EnumEntry list[kEnumListSize];
        const std::uint32_t count = EnumDevicesNoWheel(list);
        // An index at or past the count, such as 2 with two devices, opens nothing and leaves pCam
        // null, which FinishOpen reports as kHrNoCamera.
        if (count > 0 && m_nIndex < count) {
            const EnumEntry& entry = list[m_nIndex];
            const std::u16string text = u"$" + std::u16string(entry.id) + u";registry=";
            if (logDebugOn())
                log_api("Ferrux_Open", "%ls", reinterpret_cast<const wchar_t*>(text.c_str()));
            BaseImpl* cam = OpenInternal(text);
            m_spCam->pCam = cam;
            if (cam) {
                m_strModelName = narrowName(static_cast<const ModelInfo*>(entry.model)->name);
                if (logDebugOn())
                    log_api("Ferrux_put_AutoExpoEnable", "%p, %d", static_cast<void*>(cam), 0);
                cam->put_AutoExpoEnable(0);
            }
        }
    }
    if (lock.owns_lock())
        lock.unlock();
    FinishOpen(hr);
}

// Writes hr only on failure, so callers must start it at S_OK. Without a camera it returns before
// any pin exists, and both pin pointers stay null.
void CCamera::FinishOpen(HRESULT* hr)
{
    FerruxImplBase* cam = Camera();
    if (!cam) {
        *hr = kHrNoCamera;
        return;
    }
    if (logDebugOn())
        log_api("Ferrux_put_VignetEnable", "%p, %d", static_cast<void*>(cam), 0);
    cam->put_VignetEnable(0);
    if (logDebugOn())
        log_api("Ferrux_put_RealTime", "%p, %d", static_cast<void*>(cam), 1);
    cam->put_RealTime(1);
    if (logDebugOn())
        log_api("Ferrux_put_HZ", "%p, %d", static_cast<void*>(cam), 2);
    cam->put_HZ(2);  // light source DC

    HRESULT pinHr = S_OK;
    m_pPreviewPin = new (std::nothrow) CPushPinKpx(&pinHr, this);
    const bool withStill = get_StillResCount() > 0;
    if (withStill)
        m_pStillPin = new (std::nothrow) CStillPinKpx(&pinHr, this);
    // A pin built before the failure is left in place; the destructor deletes it when the caller
    // releases the failed filter.
    if (!m_pPreviewPin || (withStill && !m_pStillPin)) {
        *hr = E_OUTOFMEMORY;
    } else if (FAILED(pinHr)) {
        *hr = pinHr;
    }
}

CCamera::~CCamera()
{
    // The pins go first, while the camera they reach through Camera() is still open.
    delete m_pPreviewPin;
    m_pPreviewPin = nullptr;
    delete m_pStillPin;
    m_pStillPin = nullptr;

    std::lock_guard<std::recursive_mutex> lock(g_filterLock);
    if (!m_sharedHolder) {
        if (m_spCam && m_spCam->pCam) {
            if (logDebugOn())
                log_api("Ferrux_Close", "%p", static_cast<void*>(m_spCam->pCam));
            m_spCam->pCam->close();
            m_spCam->pCam = nullptr;
        }
        m_spCam.reset();
    } else {
        // This filter's own reference has to go before the count is read. With two index-0 filters
        // the count is 3: the first to go leaves 2 and the camera stays open, the second leaves 1
        // and closes it.
        m_spCam.reset();
        // Only the process-wide reference left: this was the last index-0 filter.
        if (g_spSharedCam && g_spSharedCam.use_count() == 1) {
            if (FerruxImplBase* cam = g_spSharedCam->pCam) {
                if (logDebugOn())
                    log_api("Ferrux_Close", "%p", static_cast<void*>(cam));
                cam->close();
            }
            g_spSharedCam.reset();
        }
    }
    // A newer filter may have taken this place while the old one was being destroyed, so the
    // pointer is cleared only if it still refers to this filter.
    if (g_pSoleFilter == this)
        g_pSoleFilter = nullptr;
}

HRESULT STDMETHODCALLTYPE CCamera::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // The base filter is asked only for an IID that none of the tables holds. Several bases derive
    // from IUnknown, so each entry has to name the interface it converts through.
    static const InterfaceEntry<CCamera> kFilterFaces[] = {
        {IID_IFerruxPreset, FaceOf<IFerruxPreset>},
        {IID_IFerruxIndex, FaceOf<IFerruxIndex>},
        {IID_ISpecifyPropertyPages, FaceOf<ISpecifyPropertyPages>},
        {IID_IAMFilterMiscFlags, FaceOf<IAMFilterMiscFlags>},
        {IID_IAMVideoControl, FaceOf<IAMVideoControl>},
    };
    if (IUnknown* face = FindInterface(*this, iid, kCameraFaces<CCamera>, kFilterFaces, kVideoControlFaces<CCamera>))
        return GetInterface(face, out);
    return CSource::NonDelegatingQueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE CCamera::Stop() { return CSource::Stop(); }

HRESULT STDMETHODCALLTYPE CCamera::GetState(DWORD, FILTER_STATE* state)
{
    if (!state)
        return E_POINTER;
    *state = State();
    // A live source delivers nothing while paused: the graph must not wait for a first sample.
    return *state == State_Paused ? VFW_S_CANT_CUE : S_OK;
}

HRESULT STDMETHODCALLTYPE CCamera::QueryVendorInfo(LPWSTR* info)
{
    if (info)
        *info = nullptr;
    return E_NOTIMPL;
}

ULONG STDMETHODCALLTYPE CCamera::GetMiscFlags() { return AM_FILTER_MISC_FLAGS_IS_SOURCE; }

HRESULT STDMETHODCALLTYPE CCamera::GetPages(CAUUID* pages)
{
    if (!pages)
        return E_POINTER;
    FerruxImplBase* cam = Camera();
    if (!cam)
        return E_UNEXPECTED;
    FilterPageTraits traits;
    traits.color = get_Mono() != S_OK;  // S_OK answers a monochrome model
    int skip = 0;
    traits.skip = get_Skip(&skip) == S_OK;
    traits.highBitDepth = get_MaxBitDepth() > 8;
    // The null arguments only probe for the feature: E_NOTIMPL means absent, and any other result,
    // even a failure, counts as present. Either a fan or a TEC is enough.
    traits.cooling = cam->get_Fan(nullptr) != E_NOTIMPL || cam->get_TEC(nullptr) != E_NOTIMPL;
    return FillCauuid(pages, FilterPages(traits));
}

HRESULT STDMETHODCALLTYPE CCamera::GetCaps(IPin*, LONG* flags)
{
    if (!flags)
        return E_POINTER;
    *flags = get_StillResCount() > 0 ? VideoControlFlag_Trigger : 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CCamera::SetMode(IPin* pin, LONG mode)
{
    // A mode without the trigger bit is accepted and ignored; no mode is stored, which is why
    // GetMode reports 0.
    if (!(mode & VideoControlFlag_Trigger))
        return S_OK;
    return TriggerStill(pin);
}

HRESULT STDMETHODCALLTYPE CCamera::GetMode(IPin*, LONG* mode)
{
    if (!mode)
        return E_POINTER;
    *mode = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CCamera::GetCurrentActualFrameRate(IPin*, LONGLONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CCamera::GetMaxAvailableFrameRate(IPin*, LONG, SIZE, LONGLONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CCamera::GetFrameRateList(IPin*, LONG, SIZE, LONG*, LONGLONG**) { return E_NOTIMPL; }

HRESULT CCamera::TriggerStill(IPin* pin)
{
    if (!Camera())
        return E_UNEXPECTED;
    IPin* still = m_pStillPin ? static_cast<IPin*>(m_pStillPin) : nullptr;
    if (pin != still)
        return E_FAIL;
    // Only raises the event: the still pin's FillBuffer waits on it and pulls the frame on its own
    // thread. S_OK therefore means requested, not delivered.
    m_evStill.set();
    return S_OK;
}

// Two counts of different scope: the first pin of this filter resets its sample clock, and the
// first pin of any filter sharing the holder starts the camera. With preview and still of a lone
// filter running, both counts are 2 and start was called once.
bool CCamera::StartCapture()
{
    FerruxImplBase* cam = Camera();
    if (!cam)
        return true;
    // This lock first and the holder's captureLock second, as in StopCapture; opposite orders
    // could deadlock two pin threads.
    CAutoLock lock(&m_csCapture);
    if (m_nCaptureRefs++ == 0) {
        m_clock.lastEnd = 0;
        m_clock.lastTick = GetTickCount();
    }
    // The camera is started once for all the pins of all the filters that share it.
    std::lock_guard<std::mutex> shared(m_spCam->captureLock);
    if (m_spCam->captureRefs++ > 0)
        return true;
    const HRESULT hr = cam->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                                  0);
    return SUCCEEDED(hr);
}

void CCamera::StopCapture()
{
    FerruxImplBase* cam = Camera();
    if (!cam)
        return;
    CAutoLock lock(&m_csCapture);
    if (m_nCaptureRefs > 0)
        --m_nCaptureRefs;
    std::lock_guard<std::mutex> shared(m_spCam->captureLock);
    // An unmatched stop must not push the count to -1: the next start would bring it to 0, and the
    // stop after that would return here with the camera still running.
    if (m_spCam->captureRefs <= 0)
        return;
    if (--m_spCam->captureRefs == 0) {
        if (logDebugOn())
            log_api("Ferrux_Stop", "%p", static_cast<void*>(cam));
        cam->stop();
    }
}

// IFerrux

namespace {

// The vignetting amount's whole unit is a degree scaled by 0.6; the midpoint's a hundredth of
// its quarter range.
constexpr double kPi = 3.141592653589793;
// About 0.01047 per unit, so an amount of 50 is set as about 0.5236.
constexpr double kAmountPerUnit = kPi / 180.0 * 0.6;
constexpr double kMidPointPerUnit = 0.25 / 100.0;

}  // namespace

// Calls the getter through this object's own IFerrux face and divides by the unit. A quotient of
// 49.9999 has to give 50, where a cast would cut it to 49. On failure out is left untouched; it
// may be null.
HRESULT CCamera::GetInUnits(HRESULT (HALVEC_COMCALL IFerrux::*getter)(double*), double unit, int* out)
{
    double value = 0;
    const HRESULT hr = (static_cast<IFerrux*>(this)->*getter)(&value);
    // To the nearest unit: a value written in whole units reads back as written.
    if (SUCCEEDED(hr) && out)
        *out = static_cast<int>(std::lround(value / unit));
    return hr;
}

HRESULT HALVEC_COMCALL CCamera::put_VignetAmountInt(int amount) { return put_VignetAmount(amount * kAmountPerUnit); }

HRESULT HALVEC_COMCALL CCamera::get_VignetAmountInt(int* amount)
{
    return GetInUnits(&IFerrux::get_VignetAmount, kAmountPerUnit, amount);
}

HRESULT HALVEC_COMCALL CCamera::put_VignetMidPointInt(int midPoint)
{
    return put_VignetMidPoint(midPoint * kMidPointPerUnit);
}

HRESULT HALVEC_COMCALL CCamera::get_VignetMidPointInt(int* midPoint)
{
    return GetInUnits(&IFerrux::get_VignetMidPoint, kMidPointPerUnit, midPoint);
}

HRESULT HALVEC_COMCALL CCamera::put_Roi(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height)
{
    FerruxImplBase* cam = Camera();
    if (!cam)
        return E_UNEXPECTED;
    if (!m_pPreviewPin || !m_pPreviewPin->IsConnected())
        return cam->put_Roi(x, y, width, height);
    // The connected type fixes the frame size: only a move of the ROI keeps to it.
    std::uint32_t currentWidth = 0, currentHeight = 0;
    if (FAILED(cam->get_Roi(nullptr, nullptr, &currentWidth, &currentHeight)))
        return E_UNEXPECTED;
    // Origin 0,0 with width 0 stands for the whole frame, whatever the height. It is resolved here
    // to be comparable: if get_Size reports 1920x1080, the call passes with a current ROI of
    // 1920x1080 and fails with one of 640x480.
    if (x == 0 && y == 0 && width == 0) {
        int fullWidth = 0, fullHeight = 0;
        const HRESULT hr = cam->get_Size(&fullWidth, &fullHeight);
        if (FAILED(hr))
            return hr;
        width = static_cast<std::uint32_t>(fullWidth);
        height = static_cast<std::uint32_t>(fullHeight);
    }
    if (width != currentWidth || height != currentHeight)
        return E_UNEXPECTED;
    return cam->put_Roi(x, y, width, height);
}

// Every park needs its matching unpark, with no return in between, or the pins stay parked. Either
// pin may be null.
void CCamera::SendPinCommand(bool park)
{
    // Always preview then still, and let go in the other order: one order of the pull locks.
    if (park) {
        for (CKpxPin* pin : {static_cast<CKpxPin*>(m_pPreviewPin), static_cast<CKpxPin*>(m_pStillPin)}) {
            if (pin)
                pin->Park();
        }
    } else {
        for (CKpxPin* pin : {static_cast<CKpxPin*>(m_pStillPin), static_cast<CKpxPin*>(m_pPreviewPin)}) {
            if (pin)
                pin->Unpark();
        }
    }
}

HRESULT HALVEC_COMCALL CCamera::put_BitDepth(int on)
{
    FerruxImplBase* cam = Camera();
    if (!cam)
        return E_UNEXPECTED;
    if (cam->get_MaxBitDepth() <= 8)
        return S_OK;
    int current = 0;
    const HRESULT hr = cam->get_BitDepth(&current);
    if (FAILED(hr))
        return hr;
    // Compared as on or off: with a current value of 1, a request for 2 is no change and the
    // streams are not disturbed.
    if ((current != 0) == (on != 0))
        return S_OK;
    // The frame size changes with the depth: no thread may be inside a pull meanwhile.
    SendPinCommand(true);
    const HRESULT changed = cam->put_BitDepth(on);
    SendPinCommand(false);
    // A refusal (a call from one of the camera's own threads, say) is the caller's to know.
    return changed;
}

// IFerruxPreset

HRESULT HALVEC_COMCALL CCamera::LoadPreset(int index)
{
    IFerruxPreset* face = Companion<IFerruxPreset>(IID_IFerruxPreset);
    if (!face)
        return E_UNEXPECTED;
    // A model limited to 8 bits has no depth to change, so its pins keep streaming while the
    // preset loads.
    const bool wide = get_MaxBitDepth() > 8;
    if (wide)
        SendPinCommand(true);
    const HRESULT hr = face->LoadPreset(index);
    if (wide)
        SendPinCommand(false);
    return hr;
}

// IFerruxStillImage

HRESULT HALVEC_COMCALL CCamera::put_StillSize(int width, int height)
{
    IFerruxStillImage* face = Companion<IFerruxStillImage>(IID_IFerruxStillImage);
    if (!face)
        return E_UNEXPECTED;
    // Repeating the size already in force is let through on a connected pin; only a different one
    // is refused.
    if (m_pStillPin && m_pStillPin->IsConnected()) {
        int w = 0, h = 0;
        const HRESULT hr = face->get_StillSize(&w, &h);
        if (FAILED(hr))
            return hr;
        if (w != width || h != height)
            return VFW_E_ALREADY_CONNECTED;
    }
    return face->put_StillSize(width, height);
}

HRESULT HALVEC_COMCALL CCamera::put_StillRes(std::uint32_t index)
{
    IFerruxStillImage* face = Companion<IFerruxStillImage>(IID_IFerruxStillImage);
    if (!face)
        return E_UNEXPECTED;
    if (m_pStillPin && m_pStillPin->IsConnected()) {
        std::uint32_t current = 0;
        const HRESULT hr = face->get_StillRes(&current);
        if (FAILED(hr))
            return hr;
        if (current != index)
            return VFW_E_ALREADY_CONNECTED;
    }
    return face->put_StillRes(index);
}

// IFerruxSerialNumber

HRESULT HALVEC_COMCALL CCamera::get_ModelName(char* name)
{
    if (!name)
        return E_POINTER;
    // Empty unless this filter's own OpenCamera opened the camera, so a filter from
    // CreateForCamera answers E_UNEXPECTED.
    if (m_strModelName.empty())
        return E_UNEXPECTED;
    // The terminator is copied too. No length is passed, so the caller's buffer must have room for
    // the whole name plus one byte.
    std::memcpy(name, m_strModelName.c_str(), m_strModelName.size() + 1);
    return S_OK;
}

// IFerruxIndex

HRESULT HALVEC_COMCALL CCamera::get_Index(std::uint32_t* index)
{
    if (!index)
        return E_POINTER;
    *index = m_nIndex;
    return S_OK;
}

HRESULT HALVEC_COMCALL CCamera::ReservedIndex4() { return E_NOTIMPL; }

}  // namespace halvec
