// The test source in a graph built by the system's filter graph and capture graph builder:
// source -> sample grabber -> null renderer.

#include <gtest/gtest.h>

#include "dshow_base/com_ptr.h"
#include "grab_recorder.h"
#include "test_source_filter.h"
#include "test_source_pin.h"

using namespace halvec;
using namespace halvec::test;

namespace {

constexpr DWORD kWaitMs = 15000;
// Frames a run must stream before the test looks at them.
constexpr int kFrames = 100;

class GraphTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   graph_.putVoid()),
                  S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                                   builder_.putVoid()),
                  S_OK);
        ASSERT_EQ(builder_->SetFiltergraph(graph_.get()), S_OK);
        HRESULT hr = S_OK;
        source_ = new TestSourceFilter(nullptr, false, &hr);
        ASSERT_EQ(hr, S_OK);
        ASSERT_EQ(source_->NonDelegatingQueryInterface(IID_IBaseFilter, sourceFilter_.putVoid()), S_OK);
        ASSERT_EQ(graph_->AddFilter(sourceFilter_.get(), L"Source"), S_OK);

        ASSERT_EQ(CoCreateInstance(CLSID_SampleGrabberFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   grabberFilter_.putVoid()),
                  S_OK);
        ASSERT_EQ(grabberFilter_->QueryInterface(IID_ISampleGrabber, grabber_.putVoid()), S_OK);
        AM_MEDIA_TYPE want = {};
        want.majortype = MEDIATYPE_Video;
        want.subtype = MEDIASUBTYPE_RGB24;
        ASSERT_EQ(grabber_->SetMediaType(&want), S_OK);
        ASSERT_EQ(grabber_->SetCallback(&recorder_, 0), S_OK);
        ASSERT_EQ(graph_->AddFilter(grabberFilter_.get(), L"Grabber"), S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_NullRendererFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   renderer_.putVoid()),
                  S_OK);
        ASSERT_EQ(graph_->AddFilter(renderer_.get(), L"Renderer"), S_OK);
        ASSERT_EQ(graph_.as(control_, IID_IMediaControl), S_OK);
        ASSERT_EQ(graph_.as(events_, IID_IMediaEvent), S_OK);
    }

    void TearDown() override
    {
        if (control_)
            control_->Stop();
        if (grabber_)
            grabber_->SetCallback(nullptr, 0);
        control_.reset();
        events_.reset();
        grabber_.reset();
        grabberFilter_.reset();
        renderer_.reset();
        builder_.reset();
        graph_.reset();
        sourceFilter_.reset();
        CoUninitialize();
    }

    HRESULT renderCapture()
    {
        return builder_->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, sourceFilter_.get(),
                                      grabberFilter_.get(), renderer_.get());
    }

    // Waits for an event of the code; its first parameter goes to param1.
    bool waitForEvent(long code, LONG_PTR* param1, DWORD timeoutMs)
    {
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < timeoutMs) {
            long c = 0;
            LONG_PTR p1 = 0, p2 = 0;
            if (events_->GetEvent(&c, &p1, &p2, 50) == S_OK) {
                events_->FreeEventParams(c, p1, p2);
                if (c == code) {
                    if (param1)
                        *param1 = p1;
                    return true;
                }
            }
        }
        return false;
    }

    IPin* grabberInput()
    {
        ComPtr<IEnumPins> pins;
        grabberFilter_->EnumPins(pins.put());
        IPin* pin = nullptr;
        while (pins->Next(1, &pin, nullptr) == S_OK) {
            PIN_DIRECTION dir;
            pin->QueryDirection(&dir);
            if (dir == PINDIR_INPUT) {
                pin->Release();  // the grabber keeps it alive
                return pin;
            }
            pin->Release();
        }
        return nullptr;
    }

    ComPtr<IGraphBuilder> graph_;
    ComPtr<ICaptureGraphBuilder2> builder_;
    ComPtr<IMediaControl> control_;
    ComPtr<IMediaEvent> events_;
    TestSourceFilter* source_ = nullptr;
    ComPtr<IBaseFilter> sourceFilter_;
    ComPtr<IBaseFilter> grabberFilter_;
    ComPtr<ISampleGrabber> grabber_;
    ComPtr<IBaseFilter> renderer_;
    GrabRecorder recorder_;
};

// Every sample of one run: chained times from 0, the negotiated size, the pattern.
void expectRun(const std::vector<ReceivedSample>& samples, long imageBytes)
{
    ASSERT_GE(samples.size(), static_cast<std::size_t>(kFrames));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const ReceivedSample& s = samples[i];
        ASSERT_TRUE(s.timed) << i;
        EXPECT_EQ(s.start, i == 0 ? 0 : samples[i - 1].end) << "sample " << i;
        EXPECT_GT(s.end, s.start) << i;
        EXPECT_TRUE(s.syncPoint) << i;
        EXPECT_EQ(s.length, imageBytes) << i;
        ASSERT_GE(s.head.size(), 9u);
        EXPECT_EQ(s.head[3], 1) << "blue of column 1";
        EXPECT_EQ(s.head[5], static_cast<BYTE>(i)) << "red = frame " << i;
    }
}

}  // namespace

TEST_F(GraphTest, CaptureGraphStreamsRunsAgainAndReportsErrors)
{
    ASSERT_EQ(renderCapture(), S_OK);
    AM_MEDIA_TYPE mt = {};
    ASSERT_EQ(source_->CapturePin()->ConnectionMediaType(&mt), S_OK);
    const BITMAPINFOHEADER* bih = VideoBitmapHeader(mt);
    ASSERT_NE(bih, nullptr);
    const long imageBytes = static_cast<long>(DibImageSize(bih->biWidth, bih->biHeight, 24));
    EXPECT_EQ(bih->biWidth, kTestSizes[0].width);  // our first offer: the grabber has no format
    FreeMediaType(mt);

    for (int run = 0; run < 2; ++run) {
        recorder_.Clear();
        ASSERT_TRUE(SUCCEEDED(control_->Run())) << "run " << run;
        ASSERT_TRUE(recorder_.WaitFor(kFrames, kWaitMs)) << "run " << run;
        ASSERT_EQ(control_->Stop(), S_OK);
        expectRun(recorder_.Samples(), imageBytes);
        EXPECT_FALSE(source_->CapturePin()->ThreadExists());
    }

    // A failing frame: end of stream downstream, EC_ERRORABORT with the failure to the graph.
    const HRESULT failure = static_cast<HRESULT>(0x80040FA1);
    source_->Config().failWith = failure;
    source_->Config().failAtFrame = 10;
    recorder_.Clear();
    ASSERT_TRUE(SUCCEEDED(control_->Run()));
    LONG_PTR param = 0;
    ASSERT_TRUE(waitForEvent(EC_ERRORABORT, &param, kWaitMs));
    EXPECT_EQ(static_cast<HRESULT>(param), failure);
    EXPECT_EQ(recorder_.Count(), 10);
    ASSERT_EQ(control_->Stop(), S_OK);

    // And the graph runs again.
    source_->Config().failAtFrame = -1;
    recorder_.Clear();
    ASSERT_TRUE(SUCCEEDED(control_->Run()));
    ASSERT_TRUE(recorder_.WaitFor(kFrames, kWaitMs));
    ASSERT_EQ(control_->Stop(), S_OK);
    expectRun(recorder_.Samples(), imageBytes);
}

TEST_F(GraphTest, NegotiationAcceptsEachOfferedTypeAndRefusesOthers)
{
    IPin* out = source_->CapturePin();
    IPin* in = grabberInput();
    ASSERT_NE(in, nullptr);

    // Every type the pin enumerates connects as given.
    for (int i = 0; i < kTestSizeCount; ++i) {
        CMediaType offered;
        ASSERT_EQ(source_->CapturePin()->GetMediaType(i, &offered), S_OK);
        ASSERT_EQ(graph_->ConnectDirect(out, in, &offered), S_OK) << "type " << i;
        AM_MEDIA_TYPE got = {};
        ASSERT_EQ(out->ConnectionMediaType(&got), S_OK);
        EXPECT_EQ(VideoBitmapHeader(got)->biWidth, kTestSizes[i].width);
        EXPECT_EQ(VideoBitmapHeader(got)->biHeight, kTestSizes[i].height);
        FreeMediaType(got);
        ASSERT_EQ(graph_->Disconnect(out), S_OK);
        ASSERT_EQ(graph_->Disconnect(in), S_OK);
    }

    // Types it does not offer are refused and leave both pins free.
    struct Case {
        const char* what;
        void (*spoil)(CMediaType&);
    };
    const Case cases[] = {
        {"other subtype", [](CMediaType& t) { t.subtype = MEDIASUBTYPE_RGB32; }},
        {"size not offered",
         [](CMediaType& t) { reinterpret_cast<VIDEOINFOHEADER*>(t.pbFormat)->bmiHeader.biWidth = 33; }},
        {"16 bits per pixel",
         [](CMediaType& t) { reinterpret_cast<VIDEOINFOHEADER*>(t.pbFormat)->bmiHeader.biBitCount = 16; }},
        {"format block too short", [](CMediaType& t) { t.cbFormat = sizeof(BITMAPINFOHEADER); }},
        {"format block missing",
         [](CMediaType& t) {
             CoTaskMemFree(t.pbFormat);
             t.pbFormat = nullptr;
         }},
        {"not video", [](CMediaType& t) { t.majortype = MEDIATYPE_Audio; }},
    };
    for (const Case& c : cases) {
        CMediaType wrong;
        BuildRgb24Type(64, 48, 10000, &wrong);
        c.spoil(wrong);
        EXPECT_FALSE(SUCCEEDED(graph_->ConnectDirect(out, in, &wrong))) << c.what;
        EXPECT_FALSE(source_->CapturePin()->IsConnected()) << c.what;
        IPin* peer = nullptr;
        EXPECT_EQ(in->ConnectedTo(&peer), VFW_E_NOT_CONNECTED) << c.what;
        if (peer)
            peer->Release();
        if (!wrong.pbFormat)
            wrong.cbFormat = 0;
    }

    // A partial type is completed from the offers.
    AM_MEDIA_TYPE partial = {};
    partial.majortype = MEDIATYPE_Video;
    ASSERT_EQ(graph_->ConnectDirect(out, in, &partial), S_OK);
    EXPECT_TRUE(source_->CapturePin()->IsConnected());
}
