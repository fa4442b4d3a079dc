// The filter's shared-camera mode (a .NET host): every index-0 filter holds the one camera
// instance of the process. The camera is opened once, started by the first pin thread of any
// of the filters and stopped by the last, and closed with the last filter.

#include <gtest/gtest.h>

#include <qedit.h>

#include "dshow_base/com_ptr.h"
#include "dshow/c_camera.h"
#include "dshow/dshow_globals.h"
#include "sample_recorder.h"
#include "sim/sim_registry.h"

using namespace halvec;
using namespace halvec::test;

namespace {

constexpr std::uint16_t kVorkelAColor = 0x12B7;
constexpr int kSmallIndex = 2;  // the board's smallest preview resolution: quick frames
constexpr DWORD kStreamTimeoutMs = 180000;

// One client: a filter of index 0 in a graph of its own (filter -> grabber -> null renderer).
struct Client {
    HRESULT Open()
    {
        HRESULT hr = E_FAIL;
        camera = CCamera::CreateInstance(0, &hr);
        if (!camera)
            return E_OUTOFMEMORY;
        ComPtr<IUnknown> unknown;
        camera->NonDelegatingQueryInterface(IID_IUnknown, unknown.putVoid());
        camera->NonDelegatingRelease();
        if (FAILED(hr))
            return hr;
        return unknown.as(filter, IID_IBaseFilter);
    }
    HRESULT Build()
    {
        ComPtr<IPin> preview;
        HRESULT hr = filter->FindPin(L"Preview", preview.put());
        ComPtr<IAMStreamConfig> config;
        if (SUCCEEDED(hr))
            hr = preview->QueryInterface(IID_IAMStreamConfig, config.putVoid());
        AM_MEDIA_TYPE* mt = nullptr;
        if (SUCCEEDED(hr))
            hr = config->GetStreamCaps(kSmallIndex, &mt, nullptr);
        if (SUCCEEDED(hr)) {
            hr = config->SetFormat(mt);
            DeleteMediaType(mt);
        }
        if (SUCCEEDED(hr)) {
            hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.putVoid());
        }
        ComPtr<ICaptureGraphBuilder2> builder;
        if (SUCCEEDED(hr)) {
            hr = CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                                  builder.putVoid());
        }
        if (SUCCEEDED(hr))
            hr = builder->SetFiltergraph(graph.get());
        if (SUCCEEDED(hr))
            hr = graph->AddFilter(filter.get(), L"Halvec");
        ComPtr<IBaseFilter> grabberFilter, renderer;
        ComPtr<ISampleGrabber> grabber;
        if (SUCCEEDED(hr)) {
            hr = CoCreateInstance(kClsidSampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  grabberFilter.putVoid());
        }
        if (SUCCEEDED(hr))
            hr = grabberFilter.as(grabber, IID_ISampleGrabber);
        if (SUCCEEDED(hr))
            hr = grabber->SetCallback(&recorder, 0);
        if (SUCCEEDED(hr))
            hr = graph->AddFilter(grabberFilter.get(), L"Grabber");
        if (SUCCEEDED(hr)) {
            hr = CoCreateInstance(kClsidNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  renderer.putVoid());
        }
        if (SUCCEEDED(hr))
            hr = graph->AddFilter(renderer.get(), L"Renderer");
        if (SUCCEEDED(hr)) {
            hr = builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, filter.get(), grabberFilter.get(),
                                       renderer.get());
        }
        ComPtr<IMediaFilter> graphFilter;
        if (SUCCEEDED(hr))
            hr = graph.as(graphFilter, IID_IMediaFilter);
        if (SUCCEEDED(hr))
            graphFilter->SetSyncSource(nullptr);
        if (SUCCEEDED(hr))
            hr = graph.as(control, IID_IMediaControl);
        if (SUCCEEDED(hr))
            hr = graph.as(events, IID_IMediaEvent);
        return hr;
    }
    bool Streams(int frames)
    {
        const int seen = recorder.Count();
        return recorder.WaitFor(seen + frames, events.get(), kStreamTimeoutMs);
    }
    void Release()
    {
        if (control)
            control->Stop();
        control.reset();
        events.reset();
        graph.reset();
        filter.reset();
        camera = nullptr;
    }

    CCamera* camera = nullptr;  // valid while filter holds it
    ComPtr<IBaseFilter> filter;
    ComPtr<IGraphBuilder> graph;
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    Recorder recorder;
};

class SharedCamera : public ::testing::Test {
protected:
    void SetUp() override
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        device_ = sim::SimRegistry::attach(kVorkelAColor);
        g_bDotNetHost = true;
    }
    void TearDown() override
    {
        a_.Release();
        b_.Release();
        g_bDotNetHost = false;
        sim::SimRegistry::detachAll();
        CoUninitialize();
    }
    std::shared_ptr<sim::SimDevice> device_;
    Client a_, b_;
};

}  // namespace

TEST_F(SharedCamera, TwoClientsOneCameraStartedAndStoppedByCount)
{
    ASSERT_EQ(a_.Open(), S_OK);
    ASSERT_EQ(b_.Open(), S_OK);
    ASSERT_NE(a_.camera, b_.camera) << "a filter of its own for each creation";
    ASSERT_NE(a_.camera->Camera(), nullptr);
    EXPECT_EQ(a_.camera->Camera(), b_.camera->Camera()) << "one camera instance";
    char name[64] = {};
    EXPECT_EQ(a_.camera->get_ModelName(name), S_OK);
    EXPECT_EQ(b_.camera->get_ModelName(name), E_UNEXPECTED) << "the second filter did not open the camera";
    ASSERT_EQ(a_.Build(), S_OK);
    ASSERT_EQ(b_.Build(), S_OK);
    EXPECT_FALSE(device_->streaming());

    // The first client starts the camera, the second joins it: both get frames.
    ASSERT_TRUE(SUCCEEDED(a_.control->Run()));
    ASSERT_TRUE(a_.Streams(3));
    ASSERT_TRUE(SUCCEEDED(b_.control->Run()));
    ASSERT_TRUE(b_.Streams(3));
    EXPECT_TRUE(a_.Streams(3));

    // The first one stopping leaves the camera running for the second.
    a_.control->Stop();
    EXPECT_TRUE(device_->streaming());
    EXPECT_TRUE(b_.Streams(3)) << "the other client's stop stopped the camera";

    // The last one stopping stops the camera; a client running again starts it anew.
    b_.control->Stop();
    EXPECT_FALSE(device_->streaming());
    ASSERT_TRUE(SUCCEEDED(a_.control->Run()));
    EXPECT_TRUE(a_.Streams(3));
    a_.control->Stop();

    // Released, the first filter leaves the camera open for the second, which streams again;
    // the last one closes it.
    a_.Release();
    EXPECT_TRUE(device_->protocolOpen());
    ASSERT_TRUE(SUCCEEDED(b_.control->Run()));
    EXPECT_TRUE(b_.Streams(3));
    b_.Release();
    EXPECT_FALSE(device_->protocolOpen());
}
