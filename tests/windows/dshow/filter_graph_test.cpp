// The capture filter in graphs built by the system's filter graph and capture graph builder
// (filter -> sample grabber -> null renderer), streaming from a simulated camera attached in
// this process: frames, time stamps and size, the error path on unplug and the run after
// re-plug, the still trigger on a model that switches its readout for stills, and the paused
// state.

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include <qedit.h>

#include "dshow_base/com_ptr.h"
#include "dshow_base/media_type.h"
#include "dshow/c_camera.h"
#include "sim/sim_registry.h"
#include "sample_recorder.h"

using namespace halvec;
using namespace halvec::test;

namespace {

constexpr std::uint16_t kVorkelAColor = 0x12B7;
// A model that switches its readout for stills, and the still resolution taken (2736 x 1824).
constexpr std::uint16_t kDranixDC = 0x1112;
constexpr int kDranixDCStillIndex = 1;
// The board's smallest preview resolution keeps frames small under the emulator.
constexpr int kSmallIndex = 2;
constexpr LONG kSmallWidth = 2064;
constexpr LONG kSmallHeight = 1386;
constexpr int kFrames = 100;
// Generous: the emulator renders the simulated frames on the CPU.
constexpr DWORD kStreamTimeoutMs = 180000;
constexpr DWORD kEventTimeoutMs = 60000;

class FilterGraph : public ::testing::Test {
protected:
    void SetUp() override
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        device_ = sim::SimRegistry::attach(kVorkelAColor);
        openFilter();
    }
    // The filter of camera index 0 and its preview pin.
    void openFilter()
    {
        HRESULT hr = E_FAIL;
        CCamera* camera = CCamera::CreateInstance(0, &hr);
        ASSERT_NE(camera, nullptr);
        ComPtr<IUnknown> unknown;
        camera->NonDelegatingQueryInterface(IID_IUnknown, unknown.putVoid());
        camera->NonDelegatingRelease();
        ASSERT_EQ(hr, S_OK) << "the simulated camera does not open";
        ASSERT_EQ(unknown.as(filter_, IID_IBaseFilter), S_OK);
        ASSERT_EQ(filter_->FindPin(L"Preview", preview_.put()), S_OK);
    }
    void TearDown() override
    {
        releaseGraphAndFilter();
        sim::SimRegistry::detachAll();
        CoUninitialize();
    }
    void releaseGraphAndFilter()
    {
        if (control_)
            control_->Stop();
        control_.reset();
        events_.reset();
        builder_.reset();
        graph_.reset();
        grabber_.reset();
        preview_.reset();
        filter_.reset();
    }

    void selectSmallResolution()
    {
        ComPtr<IAMStreamConfig> config;
        ASSERT_EQ(preview_->QueryInterface(IID_IAMStreamConfig, config.putVoid()), S_OK);
        AM_MEDIA_TYPE* mt = nullptr;
        ASSERT_EQ(config->GetStreamCaps(kSmallIndex, &mt, nullptr), S_OK);
        ASSERT_EQ(config->SetFormat(mt), S_OK);
        DeleteMediaType(mt);
    }

    // An RGB24 sample grabber recording into `recorder`, and a null renderer, in the graph.
    void addGrabber(Recorder* recorder, const wchar_t* name, const wchar_t* rendererName,
                    ComPtr<IBaseFilter>* grabberFilter, ComPtr<IBaseFilter>* renderer)
    {
        ComPtr<ISampleGrabber> grabber;
        ASSERT_EQ(CoCreateInstance(kClsidSampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   grabberFilter->putVoid()),
                  S_OK);
        ASSERT_EQ(grabberFilter->as(grabber, IID_ISampleGrabber), S_OK);
        AM_MEDIA_TYPE want = {};
        want.majortype = MEDIATYPE_Video;
        want.subtype = MEDIASUBTYPE_RGB24;
        ASSERT_EQ(grabber->SetMediaType(&want), S_OK);
        ASSERT_EQ(grabber->SetCallback(recorder, 0), S_OK);
        ASSERT_EQ(graph_->AddFilter(grabberFilter->get(), name), S_OK);
        ASSERT_EQ(CoCreateInstance(kClsidNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   renderer->putVoid()),
                  S_OK);
        ASSERT_EQ(graph_->AddFilter(renderer->get(), rendererName), S_OK);
    }

    void buildGraph()
    {
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   graph_.putVoid()),
                  S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                                   builder_.putVoid()),
                  S_OK);
        ASSERT_EQ(builder_->SetFiltergraph(graph_.get()), S_OK);
        ASSERT_EQ(graph_->AddFilter(filter_.get(), L"Halvec"), S_OK);
        ComPtr<IBaseFilter> grabberFilter, renderer;
        addGrabber(&recorder_, L"Grabber", L"Renderer", &grabberFilter, &renderer);
        ASSERT_EQ(grabberFilter.as(grabber_, IID_ISampleGrabber), S_OK);
        ASSERT_EQ(builder_->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, filter_.get(), grabberFilter.get(),
                                         renderer.get()),
                  S_OK);
        ComPtr<IMediaFilter> graphFilter;
        ASSERT_EQ(graph_.as(graphFilter, IID_IMediaFilter), S_OK);
        graphFilter->SetSyncSource(nullptr);  // take every frame as it comes
        ASSERT_EQ(graph_.as(control_, IID_IMediaControl), S_OK);
        ASSERT_EQ(graph_.as(events_, IID_IMediaEvent), S_OK);
    }

    std::shared_ptr<sim::SimDevice> device_;
    ComPtr<IBaseFilter> filter_;
    ComPtr<IPin> preview_;
    ComPtr<IGraphBuilder> graph_;
    ComPtr<ICaptureGraphBuilder2> builder_;
    ComPtr<ISampleGrabber> grabber_;
    ComPtr<IMediaControl> control_;
    ComPtr<IMediaEvent> events_;
    Recorder recorder_;
};

}  // namespace

TEST_F(FilterGraph, StreamsChainedFramesOfTheNegotiatedSize)
{
    selectSmallResolution();
    buildGraph();
    AM_MEDIA_TYPE mt = {};
    ASSERT_EQ(grabber_->GetConnectedMediaType(&mt), S_OK);
    const BITMAPINFOHEADER* bih = VideoBitmapHeader(mt);
    ASSERT_NE(bih, nullptr);
    EXPECT_EQ(bih->biWidth, kSmallWidth);
    EXPECT_EQ(bih->biHeight, kSmallHeight);
    FreeMediaType(mt);

    ASSERT_TRUE(SUCCEEDED(control_->Run()));
    ASSERT_TRUE(recorder_.WaitFor(kFrames, events_.get(), kStreamTimeoutMs)) << recorder_.Count() << " frames";
    control_->Stop();

    const std::vector<Sample> samples = recorder_.Samples();
    // 2064 x 3 bytes is a multiple of 4: no row padding.
    const long frame = kSmallWidth * 3 * kSmallHeight;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const Sample& s = samples[i];
        ASSERT_TRUE(s.timed) << i;
        EXPECT_TRUE(s.sync) << i;
        EXPECT_EQ(s.length, frame) << i;
        EXPECT_GE(s.end, s.start) << i;
        if (i > 0) {
            EXPECT_EQ(s.start, samples[i - 1].end) << "sample " << i << " starts where the previous ended";
            EXPECT_GT(s.end, samples[i - 1].end) << i;
        }
    }
}

TEST_F(FilterGraph, EveryPreviewResolutionStreamsAtItsSize)
{
    ComPtr<IAMStreamConfig> config;
    ASSERT_EQ(preview_->QueryInterface(IID_IAMStreamConfig, config.putVoid()), S_OK);
    int count = 0, size = 0;
    ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
    ASSERT_GT(count, 1);
    for (int i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* caps = nullptr;
        ASSERT_EQ(config->GetStreamCaps(i, &caps, nullptr), S_OK);
        const BITMAPINFOHEADER* wanted = VideoBitmapHeader(*caps);
        ASSERT_NE(wanted, nullptr);
        const LONG width = wanted->biWidth, height = wanted->biHeight;
        ASSERT_EQ(config->SetFormat(caps), S_OK) << i;
        DeleteMediaType(caps);

        buildGraph();
        AM_MEDIA_TYPE connected = {};
        ASSERT_EQ(grabber_->GetConnectedMediaType(&connected), S_OK);
        const BITMAPINFOHEADER* bih = VideoBitmapHeader(connected);
        ASSERT_NE(bih, nullptr);
        EXPECT_EQ(bih->biWidth, width) << i;
        EXPECT_EQ(bih->biHeight, height) << i;
        FreeMediaType(connected);
        recorder_.Clear();
        ASSERT_TRUE(SUCCEEDED(control_->Run()));
        ASSERT_TRUE(recorder_.WaitFor(3, events_.get(), kStreamTimeoutMs)) << "resolution " << i;
        control_->Stop();
        // Rows of 24-bit pixels padded to 4 bytes.
        const long frame = (width * 3 + 3) / 4 * 4 * height;
        for (const Sample& s : recorder_.Samples())
            EXPECT_EQ(s.length, frame) << width << "x" << height;
        // A new graph for the next resolution; dropping this one disconnects the pins.
        control_.reset();
        events_.reset();
        builder_.reset();
        grabber_.reset();
        graph_.reset();
    }
}

TEST_F(FilterGraph, PausedFilterCannotCue)
{
    selectSmallResolution();
    buildGraph();
    ASSERT_TRUE(SUCCEEDED(control_->Pause()));
    FILTER_STATE state = State_Stopped;
    EXPECT_EQ(filter_->GetState(0, &state), VFW_S_CANT_CUE);
    EXPECT_EQ(state, State_Paused);
    control_->Stop();
    EXPECT_EQ(filter_->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
}

TEST_F(FilterGraph, FormatCannotChangeWhileConnected)
{
    selectSmallResolution();
    buildGraph();
    ComPtr<IAMStreamConfig> config;
    ASSERT_EQ(preview_->QueryInterface(IID_IAMStreamConfig, config.putVoid()), S_OK);
    AM_MEDIA_TYPE* other = nullptr;
    AM_MEDIA_TYPE* same = nullptr;
    ASSERT_EQ(config->GetStreamCaps(0, &other, nullptr), S_OK);
    ASSERT_EQ(config->GetStreamCaps(kSmallIndex, &same, nullptr), S_OK);
    EXPECT_EQ(config->SetFormat(other), VFW_E_ALREADY_CONNECTED);
    EXPECT_EQ(config->SetFormat(same), S_OK);
    ASSERT_TRUE(SUCCEEDED(control_->Pause()));
    EXPECT_EQ(config->SetFormat(same), VFW_E_WRONG_STATE);
    control_->Stop();
    DeleteMediaType(other);
    DeleteMediaType(same);
}

TEST_F(FilterGraph, UnplugAbortsTheStreamAndReplugRunsAgain)
{
    selectSmallResolution();
    buildGraph();
    ASSERT_TRUE(SUCCEEDED(control_->Run()));
    ASSERT_TRUE(recorder_.WaitFor(3, events_.get(), kStreamTimeoutMs));
    // Pulled out of its port: every request and read fails from now on.
    device_->unplug();
    LONG_PTR error = 0;
    ASSERT_TRUE(waitForEvent(events_.get(), EC_ERRORABORT, &error, kEventTimeoutMs));
    EXPECT_TRUE(FAILED(static_cast<HRESULT>(error)));
    control_->Stop();

    // A lost camera stays lost for its filter: the host drops the graph, and once the camera
    // is back (the old device gone from the list, the camera arriving anew) it builds the
    // graph again on a new filter, which streams. The lost filter left nothing behind: its
    // camera is closed, so the new one opens it again.
    releaseGraphAndFilter();
    sim::SimRegistry::detach(device_);
    device_ = sim::SimRegistry::attach(kVorkelAColor);
    openFilter();
    selectSmallResolution();
    buildGraph();
    recorder_.Clear();
    ASSERT_TRUE(SUCCEEDED(control_->Run()));
    EXPECT_TRUE(recorder_.WaitFor(3, events_.get(), kStreamTimeoutMs)) << "no frames after the camera came back";
    control_->Stop();
}

// A DranixDC switches its readout for a still: the preview streams at its smallest resolution,
// each trigger delivers one untimed still at the middle one, and the preview resumes at its own
// size after every still.
TEST_F(FilterGraph, OneStillPerTrigger)
{
    releaseGraphAndFilter();
    sim::SimRegistry::detach(device_);
    device_ = sim::SimRegistry::attach(kDranixDC);
    openFilter();
    ComPtr<IPin> still;
    ASSERT_EQ(filter_->FindPin(L"~Still", still.put()), S_OK);
    selectSmallResolution();
    ComPtr<IAMStreamConfig> stillConfig;
    ASSERT_EQ(still->QueryInterface(IID_IAMStreamConfig, stillConfig.putVoid()), S_OK);
    AM_MEDIA_TYPE* caps = nullptr;
    ASSERT_EQ(stillConfig->GetStreamCaps(kDranixDCStillIndex, &caps, nullptr), S_OK);
    ASSERT_EQ(stillConfig->SetFormat(caps), S_OK);
    DeleteMediaType(caps);

    buildGraph();
    Recorder stills;
    ComPtr<IBaseFilter> stillGrabber, stillRenderer;
    addGrabber(&stills, L"Still grabber", L"Still renderer", &stillGrabber, &stillRenderer);
    ASSERT_EQ(builder_->RenderStream(&PIN_CATEGORY_STILL, &MEDIATYPE_Video, filter_.get(), stillGrabber.get(),
                                     stillRenderer.get()),
              S_OK);

    ComPtr<IAMVideoControl> video;
    ASSERT_EQ(filter_->QueryInterface(IID_IAMVideoControl, video.putVoid()), S_OK);
    ASSERT_TRUE(SUCCEEDED(control_->Run()));
    ASSERT_TRUE(recorder_.WaitFor(3, events_.get(), kStreamTimeoutMs));
    for (int k = 1; k <= 3; ++k) {
        ASSERT_EQ(video->SetMode(still.get(), VideoControlFlag_Trigger), S_OK);
        ASSERT_TRUE(stills.WaitFor(k, events_.get(), kStreamTimeoutMs)) << "still " << k;
        const int previews = recorder_.Count();
        ASSERT_TRUE(recorder_.WaitFor(previews + 2, events_.get(), kStreamTimeoutMs)) << "preview after still " << k;
        EXPECT_EQ(stills.Count(), k) << "one still per trigger";
    }
    control_->Stop();
    // Rows of 24-bit pixels: 2736 x 3 and 1824 x 3 bytes are multiples of 4.
    for (const Sample& s : stills.Samples()) {
        EXPECT_FALSE(s.timed) << "stills carry no times";
        EXPECT_EQ(s.length, 2736L * 3 * 1824);
    }
    for (const Sample& s : recorder_.Samples())
        EXPECT_EQ(s.length, 1824L * 3 * 1216);
}
