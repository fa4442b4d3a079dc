#pragma once
// The capture filter of one camera: a source filter with a "Preview" pin and, for models with
// still resolutions, a "~Still" pin. It opens its camera at creation, starts it while its pins
// stream, closes it at destruction (a shared camera with the last filter holding it), and
// carries the camera faces, forwarded to the camera instance.

#include <cstdint>
#include <memory>
#include <string>

#include "camera_face/ferrux_interfaces.h"
#include "dshow/am_camera_control_impl.h"
#include "dshow/am_video_proc_amp_impl.h"
#include "dshow_base/source.h"
#include "dshow/camera_control_impl.h"
#include "dshow/ferrux_faces.h"
#include "dshow/ferrux_index.h"
#include "dshow/video_proc_amp_impl.h"
#include "dshow/h_wrapper.h"
#include "dshow/rgb24_format.h"
#include "os/event.h"

namespace halvec {

class CPushPinKpx;
class CStillPinKpx;
class CKpxPin;

// {8CAC3883-D6E8-5AE8-B5AE-BCE701F43B71}
inline constexpr CLSID CLSID_HalvecFilter = {0x8CAC3883,
                                             0xD6E8,
                                             0x5AE8,
                                             {0xB5, 0xAE, 0xBC, 0xE7, 0x01, 0xF4, 0x3B, 0x71}};
inline constexpr const wchar_t* kFilterName = L"Halvec";
// Creation arguments below this are camera indexes; others are an outer IUnknown.
inline constexpr std::uintptr_t kMaxCameraIndex = 128;

class CCamera : public CSource,
                public CFerruxFaces,
                public ISpecifyPropertyPages,
                public IAMFilterMiscFlags,
                public IAMVideoControl,
                public IAMVideoProcAmpImpl,
                public IVideoProcAmpImpl,
                public ICameraControlImpl,
                public IAMCameraControlImpl,
                public IFerruxIndex {
public:
    // The filter for a creation argument, with one reference taken for the caller (also when
    // hr reports a failure: the caller releases it then). Null only when out of memory.
    static CCamera* CreateInstance(std::uintptr_t arg, HRESULT* hr);
    // The class factory's creator.
    static CUnknown* CreateFromFactory(IUnknown* outer, HRESULT* hr);
    // A filter around a camera instance its caller opened (hosts of an instance, tests); the
    // filter closes it when it goes. One reference taken, as CreateInstance.
    static CCamera* CreateForCamera(FerruxImplBase* camera, HRESULT* hr);

    HALVEC_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

    // IBaseFilter
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE GetState(DWORD timeoutMs, FILTER_STATE* state) override;
    HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* info) override;
    // IAMFilterMiscFlags
    ULONG STDMETHODCALLTYPE GetMiscFlags() override;
    // ISpecifyPropertyPages
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) override;
    // IAMVideoControl
    HRESULT STDMETHODCALLTYPE GetCaps(IPin* pin, LONG* flags) override;
    HRESULT STDMETHODCALLTYPE SetMode(IPin* pin, LONG mode) override;
    HRESULT STDMETHODCALLTYPE GetMode(IPin* pin, LONG* mode) override;
    HRESULT STDMETHODCALLTYPE GetCurrentActualFrameRate(IPin* pin, LONGLONG* rate) override;
    HRESULT STDMETHODCALLTYPE GetMaxAvailableFrameRate(IPin* pin, LONG index, SIZE dimensions, LONGLONG* rate) override;
    HRESULT STDMETHODCALLTYPE GetFrameRateList(IPin* pin, LONG index, SIZE dimensions, LONG* count,
                                               LONGLONG** rates) override;
    virtual HRESULT TriggerStill(IPin* pin);

    // IFerrux slots that do more than forward.
    HRESULT HALVEC_COMCALL put_VignetAmountInt(int amount) override;
    HRESULT HALVEC_COMCALL get_VignetAmountInt(int* amount) override;
    HRESULT HALVEC_COMCALL put_VignetMidPointInt(int midPoint) override;
    HRESULT HALVEC_COMCALL get_VignetMidPointInt(int* midPoint) override;
    // While the preview pin is connected the ROI may move but not change its size.
    HRESULT HALVEC_COMCALL put_Roi(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                   std::uint32_t height) override;
    // A change of the bit depth parks both pins' streaming threads around it.
    HRESULT HALVEC_COMCALL put_BitDepth(int on) override;
    // IFerruxPreset: a preset may change the bit depth, so the pins are parked around it too.
    HRESULT HALVEC_COMCALL LoadPreset(int index) override;
    // IFerruxStillImage: a still resolution change while the still pin is connected would make
    // the next still larger than the buffers negotiated for it, so it is refused then.
    HRESULT HALVEC_COMCALL put_StillSize(int width, int height) override;
    HRESULT HALVEC_COMCALL put_StillRes(std::uint32_t index) override;
    // IFerruxSerialNumber: the name the filter read at its open.
    HRESULT HALVEC_COMCALL get_ModelName(char* name) override;
    // IFerruxIndex
    HRESULT HALVEC_COMCALL get_Index(std::uint32_t* index) override;
    HRESULT HALVEC_COMCALL ReservedIndex4() override;

    // Capture counting by the pins' streaming threads.
    bool StartCapture();
    void StopCapture();

    // For the pins.
    FerruxImplBase* Camera() const { return m_spCam ? m_spCam->pCam : nullptr; }
    HWrapper* Holder() const { return m_spCam.get(); }
    CPushPinKpx* PreviewPin() const { return m_pPreviewPin; }
    CStillPinKpx* StillPin() const { return m_pStillPin; }
    os::Event& StillEvent() { return m_evStill; }
    SampleClock& PreviewClock() { return m_clock; }
    CCritSec* StateLock() { return &m_cStateLock; }
    std::uint32_t Index() const { return m_nIndex; }

protected:
    FerruxImplBase* ForwardTarget() const override { return Camera(); }

private:
    CCamera(IUnknown* outer);
    ~CCamera() override;

    void OpenCamera(std::uintptr_t arg, HRESULT* hr);
    // The fixed settings and the pins, for a filter that holds a camera.
    void FinishOpen(HRESULT* hr);
    // Parks the pins' streaming threads and keeps them out of the camera's pull (a thread
    // blocked delivering downstream is not waited for), then lets them go on; a pin without a
    // running thread has nothing to park.
    void SendPinCommand(bool park);
    // A double setting of this face read in whole units of the given size.
    HRESULT GetInUnits(HRESULT (HALVEC_COMCALL IFerrux::*getter)(double*), double unit, int* out);

    CPushPinKpx* m_pPreviewPin = nullptr;
    CStillPinKpx* m_pStillPin = nullptr;
    std::uint32_t m_nIndex = 0;
    int m_nCaptureRefs = 0;  // this filter's pin threads that asked to capture
    CCritSec m_csCapture;
    SampleClock m_clock;  // m_tLastEnd and m_dwLastTick of the preview samples
    os::Event m_evStill{false, false};
    std::string m_strModelName;
    std::shared_ptr<HWrapper> m_spCam;
    bool m_sharedHolder = false;
};

}  // namespace halvec
