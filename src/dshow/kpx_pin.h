#pragma once
// The body both output pins of the filter share: RGB24 types of the pin's resolution list,
// IAMStreamConfig, the pin category through IKsPropertySet, the resolution page, buffer sizing,
// the capture counting and the loop of the streaming thread, the camera faces (forwarded to the
// filter's, so its checks apply) and the video-capture controls over them. The preview and
// still pins fill the samples.

#include <cstdint>
#include <mutex>

#include "camera_face/ferrux_interfaces.h"
#include "dshow/am_camera_control_impl.h"
#include "dshow/am_video_proc_amp_impl.h"
#include "dshow_base/source_stream.h"
#include "dshow/c_camera.h"
#include "dshow/camera_control_impl.h"
#include "dshow/ferrux_index.h"
#include "dshow/video_proc_amp_impl.h"

namespace halvec {

class CCamera;

class CKpxPin : public CSourceStream,
                public IAMStreamConfig,
                public IKsPropertySet,
                public ISpecifyPropertyPages,
                public IFerrux,
                public IFerruxStillImage,
                public IFerruxInternal,
                public IFerruxSerialNumber,
                public IFerruxVersion,
                public IFerruxST4,
                public IFerruxIndex,
                public IAMVideoProcAmpImpl,
                public IVideoProcAmpImpl,
                public ICameraControlImpl,
                public IAMCameraControlImpl {
public:
    CKpxPin(const wchar_t* objectName, HRESULT* hr, CCamera* filter, const wchar_t* pinName, bool still);

    HALVEC_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

    // IQualityControl: the camera's rate is its own.
    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* sender, Quality q) override;

    // CBasePin / CBaseOutputPin
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

    // IAMStreamConfig
    HRESULT STDMETHODCALLTYPE SetFormat(AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE GetFormat(AM_MEDIA_TYPE** type) override;
    HRESULT STDMETHODCALLTYPE GetNumberOfCapabilities(int* count, int* size) override;
    HRESULT STDMETHODCALLTYPE GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) override;

    // IKsPropertySet
    HRESULT STDMETHODCALLTYPE Set(REFGUID set, DWORD id, LPVOID instanceData, DWORD instanceLength, LPVOID data,
                                  DWORD dataLength) override;
    HRESULT STDMETHODCALLTYPE Get(REFGUID set, DWORD id, LPVOID instanceData, DWORD instanceLength, LPVOID data,
                                  DWORD dataLength, DWORD* returned) override;
    HRESULT STDMETHODCALLTYPE QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

    // ISpecifyPropertyPages
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) override;

    // The camera faces, forwarded to the filter's.
#define HALVEC_FORWARD_TARGET static_cast<IFerrux*>(Owner())
    FERRUX_SLOTS(HALVEC_SLOT_FORWARD)
#undef HALVEC_FORWARD_TARGET
#define HALVEC_FORWARD_TARGET static_cast<IFerruxStillImage*>(Owner())
    FERRUX_STILLIMAGE_SLOTS(HALVEC_SLOT_FORWARD)
#undef HALVEC_FORWARD_TARGET
#define HALVEC_FORWARD_TARGET static_cast<IFerruxInternal*>(Owner())
    FERRUX_INTERNAL_SLOTS(HALVEC_SLOT_FORWARD)
#undef HALVEC_FORWARD_TARGET
#define HALVEC_FORWARD_TARGET static_cast<IFerruxSerialNumber*>(Owner())
    FERRUX_SERIALNUMBER_SLOTS(HALVEC_SLOT_FORWARD)
#undef HALVEC_FORWARD_TARGET
#define HALVEC_FORWARD_TARGET static_cast<IFerruxVersion*>(Owner())
    FERRUX_VERSION_SLOTS(HALVEC_SLOT_FORWARD)
#undef HALVEC_FORWARD_TARGET
#define HALVEC_FORWARD_TARGET static_cast<IFerruxST4*>(Owner())
    FERRUX_ST4_SLOTS(HALVEC_SLOT_FORWARD)
#undef HALVEC_FORWARD_TARGET
    HRESULT HALVEC_COMCALL get_Index(std::uint32_t* index) override;
    HRESULT HALVEC_COMCALL ReservedIndex4() override;

    CCamera* Owner() const { return m_owner; }
    bool IsStillPin() const { return m_still; }

    // Around a change of the camera's format from a host thread: Park asks the streaming thread
    // to pause (ending a wait for a frame) and keeps it out of the camera's pull until Unpark
    // lets it go on. A thread that does not take the pause up at once, because it is blocked
    // delivering to a downstream filter that holds the sample, is not waited for: it is outside
    // the pull, and the pull lock keeps it there. So the change never waits on the downstream.
    void Park();
    void Unpark();

protected:
    HRESULT OnThreadCreate() override;
    HRESULT OnThreadDestroy() override;
    // Streams until a STOP (S_FALSE) or the stream's end: FillBuffer's S_OK delivers, S_FALSE
    // (no frame, or a command came) tries again, a failure aborts the stream.
    HRESULT DoBufferProcessingLoop() override;

    // The pin's resolution list on the camera (preview or still resolutions).
    int ResolutionCount();
    HRESULT FullSize(int index, LONG* width, LONG* height);
    HRESULT CurrentIndex(std::uint32_t* index);
    HRESULT SelectIndex(std::uint32_t index);
    // The size the pin delivers now: the current ROI (preview) or the still size.
    HRESULT CurrentSize(LONG* width, LONG* height);
    // The type of one resolution; with atRoi, the current resolution at the current ROI size.
    HRESULT BuildMediaType(int index, CMediaType* type, bool atRoi);
    // Bytes of one frame of the connected type; 0 without a complete header.
    std::uint32_t FrameBytes();
    bool FormatSet() const;
    // The end of a stream that failed: end of stream downstream, EC_ERRORABORT to the graph.
    HRESULT AbortStream(HRESULT error);
    // One PAUSE, RUN or other command seen by a streaming loop; false for STOP, which is left
    // pending for the base thread procedure.
    bool HandleCommand(Command command);
    // The preview's size follows the camera's: when a setting changed the delivered size while
    // connected (binning, rotation, a preset, another resolution or ROI), the downstream pin is
    // asked whether it takes the new type (QueryAccept), the buffers grow to it, and the next
    // sample carries it. VFW_E_TYPE_NOT_ACCEPTED when the downstream refuses: the stream ends
    // with that error rather than delivering frames its type does not describe.
    HRESULT FollowCameraSize();

    // Held by the streaming thread while it pulls a frame from the camera, and by a host thread
    // between Park and Unpark.
    std::mutex& PullLock() { return m_pullLock; }

    CCamera* m_owner;
    const bool m_still;

private:
    std::mutex m_pullLock;
    bool m_parked = false;       // the thread took the pause up and waits for a RUN
    bool m_typeChanged = false;  // the next sample carries the connection's new type (streaming thread)
};

}  // namespace halvec
