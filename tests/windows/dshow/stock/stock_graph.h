#pragma once
// A capture graph built the way a stock DirectShow client builds one: the device found through
// the system device enumerator, the capture graph builder rendering its capture pin into a
// sample grabber for RGB24 video and a null renderer, the graph's own clock left in place, and
// IAMStreamConfig found through the builder.

#include "dshow_base/com_ptr.h"
#include "dshow_base/dshow_platform.h"
#include "frame_sink.h"

namespace halvec::test {

class StockGraph {
public:
    StockGraph() = default;
    ~StockGraph() { Release(); }

    // Binds the registered device of that friendly name; S_OK or the bind's failure.
    HRESULT Open(const wchar_t* friendlyName);
    // The capture pin's IAMStreamConfig, through the capture graph builder (before Render).
    IAMStreamConfig* Config() const { return config_.get(); }
    // The capture pin into the sink; the first failing step's result.
    HRESULT Render(FrameSink* sink);
    // Width and height of the type the grabber connected with.
    SIZE ConnectedSize();
    HRESULT Run() { return control_->Run(); }
    HRESULT Pause() { return control_->Pause(); }
    HRESULT Stop() { return control_ ? control_->Stop() : S_OK; }
    // Everything dropped: the filter goes with its graph.
    void Release();

    IBaseFilter* Filter() const { return filter_.get(); }
    IMediaEvent* Events() const { return events_.get(); }
    // A camera face of the filter (IFerrux, IAMCameraControl, ...).
    template <class T>
    ComPtr<T> Face(REFIID iid) const
    {
        ComPtr<T> face;
        filter_->QueryInterface(iid, face.putVoid());
        return face;
    }

private:
    ComPtr<IBaseFilter> filter_;
    ComPtr<IGraphBuilder> graph_;
    ComPtr<ICaptureGraphBuilder2> builder_;
    ComPtr<IAMStreamConfig> config_;
    ComPtr<ISampleGrabber> grabber_;
    ComPtr<IMediaControl> control_;
    ComPtr<IMediaEvent> events_;
};

}  // namespace halvec::test
