/*
 * Builds the client's capture graph in two steps, so that a format can be set through the stream
 * configuration in between. Open binds the device's filter and puts it into a new graph; Render
 * then adds the grabber and null renderer and connects the three. In both, hr carries the first
 * failure past the remaining steps, and what was acquired until then stays in the members until
 * Release.
 */
#include "stock_graph.h"

#include "device_test_support.h"
#include "dshow_base/media_type.h"

namespace halvec::test {

namespace {

// {C1F400A0-3F08-11D3-9F0B-006008039E37}
constexpr CLSID kClsidSampleGrabber = {0xc1f400a0, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};
// {C1F400A4-3F08-11D3-9F0B-006008039E37}
constexpr CLSID kClsidNullRenderer = {0xc1f400a4, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};

}  // namespace

HRESULT StockGraph::Open(const wchar_t* friendlyName)
{
    HRESULT bound = VFW_E_NOT_FOUND;
    // Two outcomes are kept apart: a failed lookup gives VFW_E_NOT_FOUND, while a failure in bound
    // is returned as it is.
    if (!FindVideoInputDevice(friendlyName, &bound, &filter_))
        return VFW_E_NOT_FOUND;
    if (FAILED(bound))
        return bound;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                  graph_.putVoid());
    if (SUCCEEDED(hr)) {
        hr = CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                              builder_.putVoid());
    }
    // Ties the builder to this graph, so RenderStream connects filters in the same graph that
    // control_ runs.
    if (SUCCEEDED(hr))
        hr = builder_->SetFiltergraph(graph_.get());
    if (SUCCEEDED(hr))
        hr = graph_->AddFilter(filter_.get(), friendlyName);
    if (SUCCEEDED(hr)) {
        hr = builder_->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, filter_.get(), IID_IAMStreamConfig,
                                     config_.putVoid());
    }
    if (SUCCEEDED(hr))
        hr = graph_.as(control_, IID_IMediaControl);
    if (SUCCEEDED(hr))
        hr = graph_.as(events_, IID_IMediaEvent);
    return hr;
}

HRESULT StockGraph::Render(FrameSink* sink)
{
    ComPtr<IBaseFilter> grabberFilter, renderer;
    HRESULT hr = CoCreateInstance(kClsidSampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  grabberFilter.putVoid());
    if (SUCCEEDED(hr))
        hr = grabberFilter.as(grabber_, IID_ISampleGrabber);
    if (FAILED(hr))
        return hr;
    // Only the major type and subtype are set, which pins the samples to RGB24 but leaves the size
    // to the connection.
    AM_MEDIA_TYPE want = {};
    want.majortype = MEDIATYPE_Video;
    want.subtype = MEDIASUBTYPE_RGB24;
    hr = grabber_->SetMediaType(&want);
    // Method 0 selects SampleCB; 1 would select BufferCB, which the sink answers with E_NOTIMPL.
    if (SUCCEEDED(hr))
        hr = grabber_->SetCallback(sink, 0);
    if (SUCCEEDED(hr))
        hr = graph_->AddFilter(grabberFilter.get(), L"Grabber");
    if (SUCCEEDED(hr)) {
        hr = CoCreateInstance(kClsidNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, renderer.putVoid());
    }
    if (SUCCEEDED(hr))
        hr = graph_->AddFilter(renderer.get(), L"Renderer");
    if (SUCCEEDED(hr)) {
        hr = builder_->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, filter_.get(), grabberFilter.get(),
                                    renderer.get());
    }
    return hr;
}

SIZE StockGraph::ConnectedSize()
{
    SIZE size = {0, 0};
    AM_MEDIA_TYPE mt = {};
    if (grabber_ && SUCCEEDED(grabber_->GetConnectedMediaType(&mt))) {
        if (const BITMAPINFOHEADER* bih = VideoBitmapHeader(mt))
            size = {bih->biWidth, bih->biHeight};
        // Frees only what the type holds, as the structure itself is on the stack.
        FreeMediaType(mt);
    }
    return size;
}

void StockGraph::Release()
{
    // Streaming stops before the references go. Every member is empty afterwards, so a second call
    // does nothing.
    if (control_)
        control_->Stop();
    events_.reset();
    control_.reset();
    grabber_.reset();
    config_.reset();
    builder_.reset();
    graph_.reset();
    filter_.reset();
}

}  // namespace halvec::test
