// The filter's pins in graphs built by the system's filter graph and capture graph builder,
// over a fake camera instance: media types and stream capabilities, chained time stamps,
// capture counting, the still trigger, the error path and the run after it, and the faults
// the pins guard against (zero biSizeImage downstream, a refused resolution change, a still
// resolution change while connected).

#include <gtest/gtest.h>

#include <vector>

#include "dshow_base/com_ptr.h"
#include "dshow_base/media_type.h"
#include "dshow/c_camera.h"
#include "dshow/page_list.h"
#include "dshow/page_templates.h"
#include "dshow/rgb24_format.h"
#include "fake_camera.h"
#include "sample_recorder.h"

using namespace halvec;
using namespace halvec::test;

namespace {

// Runs a filter's preview and still pins against a fake camera and checks what arrives downstream.
// SetUp wraps the filter around the fixture's fake and takes both pins with their stream
// configuration; a test then builds a graph, runs it, waits on a recorder and compares the samples
// with the fake's counters. The test body, the filter and its streaming share that fake, so a test
// steers faults by setting its fields. TearDown must stop the graph and drop the filter before it
// reads the close, start and stop counts. The sample clock and the page table are tested without
// the fixture.
constexpr int kFrames = 100;
constexpr DWORD kTimeoutMs = 30000;

// Rounds the row up to a multiple of 4 bytes before multiplying by the height. A 64 x 48 frame has
// rows of 192 bytes, already a multiple of 4, and so takes 9216 bytes.
std::uint32_t rgb24(int w, int h) { return static_cast<std::uint32_t>(((w * 3 + 3) / 4 * 4) * h); }

class FilterStream : public ::testing::Test {
protected:
    void SetUp() override
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        HRESULT hr = E_FAIL;
        // The filter works on the address of cam_, so the fake has to outlive it.
        CCamera* camera = CCamera::CreateForCamera(&cam_, &hr);
        ASSERT_NE(camera, nullptr);
        ComPtr<IUnknown> unknown;
        // Take a reference through IUnknown first and only then drop the creation reference; in
        // the other order the object could be destroyed before anyone holds it.
        camera->NonDelegatingQueryInterface(IID_IUnknown, unknown.putVoid());
        camera->NonDelegatingRelease();
        // Checked only once `unknown` owns the object: a failed creation returns here and the
        // ComPtr still releases the filter.
        ASSERT_EQ(hr, S_OK);
        ASSERT_EQ(unknown.as(filter_, IID_IBaseFilter), S_OK);
        ASSERT_EQ(filter_->FindPin(L"Preview", preview_.put()), S_OK);
        ASSERT_EQ(filter_->FindPin(L"~Still", still_.put()), S_OK);
        ASSERT_EQ(preview_->QueryInterface(IID_IAMStreamConfig, config_.putVoid()), S_OK);
        ASSERT_EQ(still_->QueryInterface(IID_IAMStreamConfig, stillConfig_.putVoid()), S_OK);
    }
    void TearDown() override
    {
        // Null in tests that build no graph. Streaming has to end before the interfaces go,
        // because the grabbers call into the recorders.
        if (control_)
            control_->Stop();
        control_.reset();
        events_.reset();
        builder_.reset();
        graph_.reset();
        config_.reset();
        stillConfig_.reset();
        preview_.reset();
        still_.reset();
        // Drops the fixture's last hold on the filter, after its pins and the graph. A reference
        // leaked by a test would keep the filter alive and show up as a missing close in the next
        // check.
        filter_.reset();
        EXPECT_EQ(cam_.closes, 1) << "the filter closes its camera once, when it goes";
        // Holds after error paths too: a run that aborted must still have stopped the camera it
        // started.
        EXPECT_EQ(cam_.starts, cam_.stops);
        CoUninitialize();
    }

    // A grabber and a null renderer in the graph; the grabber's filter in *grabberFilter.
    void addGrabber(Recorder* recorder, const wchar_t* tag, ComPtr<IBaseFilter>* grabberFilter,
                    ComPtr<IBaseFilter>* renderer)
    {
        ComPtr<ISampleGrabber> grabber;
        ASSERT_EQ(CoCreateInstance(kClsidSampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   grabberFilter->putVoid()),
                  S_OK);
        ASSERT_EQ(grabberFilter->as(grabber, IID_ISampleGrabber), S_OK);
        // Only major type and subtype are set, so the grabber takes RGB24 video of whatever size
        // the pin offers and the tests see the filter's own choice.
        AM_MEDIA_TYPE want = {};
        want.majortype = MEDIATYPE_Video;
        want.subtype = MEDIASUBTYPE_RGB24;
        ASSERT_EQ(grabber->SetMediaType(&want), S_OK);
        // Method 0 is SampleCB, which hands over the media sample itself; the recorder needs it
        // for times and the sync flag, which the buffer callback does not fully give.
        ASSERT_EQ(grabber->SetCallback(recorder, 0), S_OK);
        // The tag keeps the names apart when both branches are in one graph: a duplicate name
        // makes AddFilter return a success code other than S_OK, which would fail this check.
        ASSERT_EQ(graph_->AddFilter(grabberFilter->get(), (std::wstring(tag) + L" grabber").c_str()), S_OK);
        ASSERT_EQ(CoCreateInstance(kClsidNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   renderer->putVoid()),
                  S_OK);
        ASSERT_EQ(graph_->AddFilter(renderer->get(), (std::wstring(tag) + L" renderer").c_str()), S_OK);
    }

    void newGraph()
    {
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   graph_.putVoid()),
                  S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                                   builder_.putVoid()),
                  S_OK);
        // The builder must be given this graph before RenderStream, or it would create one of its
        // own that the test does not control.
        ASSERT_EQ(builder_->SetFiltergraph(graph_.get()), S_OK);
        ASSERT_EQ(graph_->AddFilter(filter_.get(), L"Halvec"), S_OK);
        ComPtr<IMediaFilter> graphFilter;
        ASSERT_EQ(graph_.as(graphFilter, IID_IMediaFilter), S_OK);
        // Without a reference clock nothing downstream waits for a sample's time. Device stamps
        // start far from zero, so a clock could hold frames back or count them as late.
        graphFilter->SetSyncSource(nullptr);
        // Control and events are further interfaces of the same graph object, each with its own
        // reference, so TearDown has to reset them along with graph_.
        ASSERT_EQ(graph_.as(control_, IID_IMediaControl), S_OK);
        ASSERT_EQ(graph_.as(events_, IID_IMediaEvent), S_OK);
    }

    // Both pins rendered by the capture graph builder, found by their categories.
    void buildGraph(bool withStill)
    {
        newGraph();
        ComPtr<IBaseFilter> grabber, renderer;
        addGrabber(&preview, L"Preview", &grabber, &renderer);
        ASSERT_EQ(builder_->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, filter_.get(), grabber.get(),
                                         renderer.get()),
                  S_OK);
        // The still pin then stays unconnected and only the preview streams.
        if (!withStill)
            return;
        ComPtr<IBaseFilter> stillGrabber, stillRenderer;
        addGrabber(&stills, L"Still", &stillGrabber, &stillRenderer);
        ASSERT_EQ(builder_->RenderStream(&PIN_CATEGORY_STILL, &MEDIATYPE_Video, filter_.get(), stillGrabber.get(),
                                         stillRenderer.get()),
                  S_OK);
    }

    // Declared before the interface pointers and so destroyed after them, even if one of them
    // still holds the filter.
    FakeCamera cam_;
    ComPtr<IBaseFilter> filter_;
    ComPtr<IPin> preview_;
    ComPtr<IPin> still_;
    ComPtr<IAMStreamConfig> config_;
    ComPtr<IAMStreamConfig> stillConfig_;
    ComPtr<IGraphBuilder> graph_;
    ComPtr<ICaptureGraphBuilder2> builder_;
    ComPtr<IMediaControl> control_;
    ComPtr<IMediaEvent> events_;
    // The grabbers keep the addresses of both recorders. These members are destroyed before the
    // ComPtrs above, so the graph must already be gone by then, which TearDown sees to.
    Recorder preview;
    Recorder stills;
};

}  // namespace

TEST(SampleClock, ChainsSamplesAndLimitsGaps)
{
    // Expected times are in 100-ns units. The steps of a list depend on their order, since each
    // start is the end left by the step before.
    struct Step {
        std::uint64_t deviceUs;
        std::uint32_t nowMs;
        std::int64_t start;
        std::int64_t end;
    };
    // Device times: end = stamp x 10; the first sample starts where it ends.
    {
        // A nonzero device time decides alone and the tick is ignored: 5040000 us gives an end of
        // 50400000, and the start is the previous end, 50000000.
        SampleClock clock;
        const Step steps[] = {{5000000, 0, 50000000, 50000000},
                              {5040000, 0, 50000000, 50400000},
                              {5080000, 0, 50400000, 50800000}};
        for (const Step& s : steps) {
            std::int64_t start = -1, end = -1;
            clock.Stamp(s.deviceUs, s.nowMs, &start, &end);
            EXPECT_EQ(start, s.start);
            EXPECT_EQ(end, s.end);
        }
    }
    // Tick counts: 40 ms is 400000 units; a 20 s stall counts as 15 s; the counter may wrap.
    {
        SampleClock clock;
        // Gives the first step a known distance: 1040 - 1000 is 40 ms, and the chain starts at 0
        // because no device time has set it.
        clock.lastTick = 1000;
        // The third step repeats tick 21040 and must give an empty sample. This shows that the
        // limited stall still moves lastTick all the way: the 5 s cut off are dropped, not carried
        // into the next sample.
        const Step steps[] = {{0, 1040, 0, 400000},
                              {0, 21040, 400000, 400000 + 150000000},
                              {0, 21040, 150400000, 150400000}};
        for (const Step& s : steps) {
            std::int64_t start = -1, end = -1;
            clock.Stamp(s.deviceUs, s.nowMs, &start, &end);
            EXPECT_EQ(start, s.start);
            EXPECT_EQ(end, s.end);
        }
        // The unsigned difference wraps correctly: 0x100 - 0xFFFFFF00 is 0x200, or 512 ms, which
        // makes 5120000 units. Only the length is compared, as the start continues from the steps
        // above.
        clock.lastTick = 0xFFFFFF00u;
        std::int64_t start = 0, end = 0;
        clock.Stamp(0, 0x100, &start, &end);
        EXPECT_EQ(end - start, 0x200 * 10000);
    }
}

TEST(PageTemplates, TwentyPagesInTableOrderWithTheirClassIds)
{
    struct Expected {
        const wchar_t* name;
        const wchar_t* clsid;
    };
    const Expected expected[] = {
        {L"HalvecSize10Page", L"{2D484949-8948-516D-98F0-D91982C6CE3C}"},
        {L"HalvecSize20Page", L"{D68966E4-3710-583B-A6D5-FA739699DF35}"},
        {L"HalvecSize30Page", L"{52028CF6-F820-51AF-BC36-B60AB8C08FA1}"},
        {L"HalvecSize40Page", L"{999D22FA-C8D8-57D4-9830-8D614BB84629}"},
        {L"HalvecSize22Page", L"{639A539C-01A3-506F-8024-6FAAF48056A4}"},
        {L"HalvecSize33Page", L"{33ABDE47-32B6-5FAA-A9E0-C65F3A0DF1EF}"},
        {L"HalvecSize88Page", L"{5CDBC9D2-9496-5625-A839-1111C2E9A9D5}"},
        {L"HalvecHistogramPage", L"{2285BB74-97BD-59C7-B4F9-D1B8B0ACB461}"},
        {L"HalvecExposurePage", L"{F4B47635-68CE-5C51-8727-608BE1A21B02}"},
        {L"HalvecMisc2Page", L"{9B7803D2-ACBE-56C1-AFF4-7A370DE3994F}"},
        {L"HalvecMisc2BitDepthPage", L"{3A347805-6311-5283-A2D2-B4DFB3F6C9FA}"},
        {L"HalvecColorRgbPage", L"{9B605446-6B7B-508A-B643-ABC6E02C1BDA}"},
        {L"HalvecMisc4AscomPage", L"{338F59EC-237B-5C55-A96A-7E78EBE3D492}"},
        {L"HalvecMisc4BitDepthAscomPage", L"{B9CD20BE-D56B-5D72-B46C-14E97248F6B7}"},
        {L"HalvecMisc5BitDepthAscomPage", L"{DFC6473A-11E3-5B9F-918F-70B3D64319C1}"},
        {L"HalvecMisc5AscomPage", L"{F85A2AA2-CAA3-5590-B113-87BFFEDCCAFF}"},
        {L"HalvecAdvancedPage", L"{9276548A-FF72-5CCD-A4D6-84C282C5E0EA}"},
        {L"HalvecROIPage", L"{546ED41D-9856-50CD-9A7E-13C6BCD0E6D3}"},
        {L"HalvecCoolingPage", L"{B8E6FB3E-FD68-5E19-BCC8-A332F8A176EA}"},
        {L"HalvecPresetPage", L"{71FC73D6-316A-5586-B75B-49820AA2638C}"},
    };
    // The sizes must match before the loop, which indexes `expected` by the table's length.
    ASSERT_EQ(g_pageTemplates.size(), std::size(expected));
    for (std::size_t i = 0; i < g_pageTemplates.size(); ++i) {
        const PageTemplate& page = g_pageTemplates[i];
        // Each page's enum value is its position in the table, so inserting or moving an entry
        // must change both together.
        EXPECT_EQ(static_cast<std::size_t>(page.page), i);
        EXPECT_STREQ(page.factoryName, expected[i].name);
        wchar_t text[40] = {};
        // A GUID in text form takes 38 characters and a terminator, which fits the 40.
        StringFromGUID2(page.clsid, text, 40);
        EXPECT_STREQ(text, expected[i].clsid) << expected[i].name;
    }
    // The lists name pages of this table: a colour 12-bit model with skip and cooling.
    const std::vector<CLSID> pages = FilterPages({true, true, true, true});
    // The order counts as well as the set: the loop below compares position by position.
    const Page order[] = {Page::kExposure, Page::kRoi,      Page::kColorRgb,           Page::kHistogram,
                          Page::kCooling,  Page::kAdvanced, Page::kMisc5BitDepthAscom, Page::kPreset};
    ASSERT_EQ(pages.size(), std::size(order));
    for (std::size_t i = 0; i < pages.size(); ++i)
        EXPECT_TRUE(IsEqualCLSID(pages[i], PageClsid(order[i]))) << i;
}

TEST_F(FilterStream, TypesAndCapsFollowTheResolutionLists)
{
    // Preview: rate from the camera, 30 when it does not know; rows padded to 4 bytes.
    for (int i = 0; i < 3; ++i) {
        AM_MEDIA_TYPE* mt = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps = {};
        ASSERT_EQ(config_->GetStreamCaps(i, &mt, reinterpret_cast<BYTE*>(&caps)), S_OK);
        const VIDEOINFOHEADER* vih = VideoInfo(*mt);
        ASSERT_NE(vih, nullptr);
        const std::uint32_t image = rgb24(kFakePreview[i].w, kFakePreview[i].h);
        // A rate of 0 stands for a camera that does not know its rate. With 30 the frame interval
        // is 10000000 / 30 = 333333, cut to a whole number.
        const std::uint32_t rate = kFakeRates[i] ? static_cast<std::uint32_t>(kFakeRates[i]) : 30;
        EXPECT_EQ(vih->bmiHeader.biSizeImage, image) << i;
        EXPECT_EQ(vih->AvgTimePerFrame, 10000000 / rate) << i;
        EXPECT_EQ(vih->dwBitRate, image * rate * 8) << i;
        EXPECT_EQ(caps.MinFrameInterval, 10000000 / rate) << i;
        EXPECT_EQ(caps.MaxFrameInterval, 10000000) << i;
        // Matches the longest interval above: 10000000 units are one second, so the lowest rate is
        // the bits of a single frame per second.
        EXPECT_EQ(caps.MinBitsPerSecond, static_cast<LONG>(image * 8)) << i;
        EXPECT_EQ(caps.MaxBitsPerSecond, static_cast<LONG>(image * 200)) << i;
        DeleteMediaType(mt);
    }
    // Checks the helper where padding matters: 30 pixels are 90 bytes, padded to 92, and 92 x 20
    // is 1840 rather than 1800.
    EXPECT_EQ(rgb24(30, 20), 1840u);
    // Still: its own list, count and sizes.
    int count = 0;
    ASSERT_EQ(stillConfig_->GetNumberOfCapabilities(&count, nullptr), S_OK);
    EXPECT_EQ(count, 2);
    for (int i = 0; i < 2; ++i) {
        AM_MEDIA_TYPE* mt = nullptr;
        ASSERT_EQ(stillConfig_->GetStreamCaps(i, &mt, nullptr), S_OK);
        const BITMAPINFOHEADER* bih = VideoBitmapHeader(*mt);
        ASSERT_NE(bih, nullptr);
        EXPECT_EQ(bih->biWidth, kFakeStill[i].w);
        EXPECT_EQ(bih->biHeight, kFakeStill[i].h);
        EXPECT_EQ(stillConfig_->SetFormat(mt), S_OK) << "every advertised still format is accepted";
        DeleteMediaType(mt);
    }
    AM_MEDIA_TYPE* mt = nullptr;
    // One past the last index. S_FALSE is a success code, so a caller that tests only for failure
    // would take it for a valid entry.
    EXPECT_EQ(stillConfig_->GetStreamCaps(2, &mt, nullptr), S_FALSE);
    // A large frame at a high rate passes 2^32 bits per second: saturated, not wrapped.
    EXPECT_EQ(BitRate(rgb24(6224, 4168), 25), 0xFFFFFFFFu);
}

TEST_F(FilterStream, FilterStartsItsCameraWithFixedSettingsAndNamesItsPages)
{
    // SetUp hands the filter a camera that already exists, so this filter did not open it and must
    // leave its auto exposure untouched.
    EXPECT_EQ(cam_.autoExpo, -1) << "auto exposure is switched off only by the filter that opened the camera";
    EXPECT_EQ(cam_.vignet, 0);
    EXPECT_EQ(cam_.realTime, 1);
    EXPECT_EQ(cam_.hz, 2);
    // Monochrome, 12 bits, no fan or cooler: Exposure, ROI, Histogram, Advanced, misc, Preset.
    ComPtr<ISpecifyPropertyPages> pages;
    ASSERT_EQ(filter_->QueryInterface(IID_ISpecifyPropertyPages, pages.putVoid()), S_OK);
    CAUUID list = {};
    ASSERT_EQ(pages->GetPages(&list), S_OK);
    // Asserted before elements 4 and 5 are read below.
    ASSERT_EQ(list.cElems, 6u);
    // Both ids are spelled out rather than looked up through PageClsid, so a wrong id in the table
    // would fail here as well.
    const CLSID kMisc2BitDepth = {0x3A347805, 0x6311, 0x5283, {0xA2, 0xD2, 0xB4, 0xDF, 0xB3, 0xF6, 0xC9, 0xFA}};
    const CLSID kPreset = {0x71FC73D6, 0x316A, 0x5586, {0xB7, 0x5B, 0x49, 0x82, 0x0A, 0xA2, 0x63, 0x8C}};
    EXPECT_TRUE(IsEqualCLSID(list.pElems[4], kMisc2BitDepth));
    EXPECT_TRUE(IsEqualCLSID(list.pElems[5], kPreset));
    // The array was allocated by GetPages with the COM task allocator and belongs to the caller.
    CoTaskMemFree(list.pElems);
}

TEST_F(FilterStream, PreviewStreamsChainedDeviceTimedFramesAndBothPinsStartTheCameraOnce)
{
    buildGraph(true);
    // Run may return S_FALSE while the graph is still changing state, so success is tested instead
    // of S_OK.
    ASSERT_TRUE(SUCCEEDED(control_->Run()));
    ASSERT_TRUE(preview.WaitFor(kFrames, events_.get(), kTimeoutMs)) << preview.Count();
    EXPECT_EQ(cam_.starts, 1) << "two streaming threads, one camera start";
    control_->Stop();
    // Both pins have stopped by now, yet only the last one to stop may stop the camera.
    EXPECT_EQ(cam_.stops, 1);

    const std::vector<Sample> s = preview.Samples();
    const long frame = static_cast<long>(rgb24(64, 48));
    ASSERT_GE(s.size(), static_cast<std::size_t>(kFrames));
    // First device-timed sample: start equals end, both the stamp in 100-ns units.
    EXPECT_EQ(s[0].start, static_cast<REFERENCE_TIME>(kFakeFirstStampUs * 10));
    EXPECT_EQ(s[0].end, s[0].start);
    for (std::size_t i = 0; i < s.size(); ++i) {
        EXPECT_TRUE(s[i].timed && s[i].sync) << i;
        EXPECT_EQ(s[i].length, frame) << i;
        // The fake numbers its frames in the first byte, modulo 256. One lost or repeated frame
        // would shift every later sample and fail from there on.
        EXPECT_EQ(s[i].first, static_cast<BYTE>(i & 0xFF)) << "frames in order, none lost or repeated";
        if (i > 0) {
            EXPECT_EQ(s[i].start, s[i - 1].end) << i;
            EXPECT_EQ(s[i].end - s[i].start, static_cast<REFERENCE_TIME>(kFakeFrameUs * 10)) << i;
        }
    }
    EXPECT_EQ(stills.Count(), 0) << "no still without a trigger";
}

TEST_F(FilterStream, ClockTimedFramesChainFromZeroOnEveryRun)
{
    // Without device times the stamps come from the tick counter, the second path of the sample
    // clock.
    cam_.deviceTime = false;
    buildGraph(false);
    for (int run = 0; run < 2; ++run) {
        // Removes the earlier run's samples, so that s[0] is the first sample of this run.
        preview.Clear();
        ASSERT_TRUE(SUCCEEDED(control_->Run()));
        ASSERT_TRUE(preview.WaitFor(20, events_.get(), kTimeoutMs));
        control_->Stop();
        const std::vector<Sample> s = preview.Samples();
        EXPECT_EQ(s[0].start, 0) << "the chain restarts with each run";
        for (std::size_t i = 1; i < s.size(); ++i) {
            EXPECT_EQ(s[i].start, s[i - 1].end) << i;
            // Two frames can fall on the same tick and give an empty sample, so equality is
            // allowed here, unlike the exact interval of the device-timed test.
            EXPECT_GE(s[i].end, s[i].start) << i;
        }
    }
    EXPECT_EQ(cam_.starts, 2);
}

TEST_F(FilterStream, OneStillPerTriggerAtTheStillResolution)
{
    ComPtr<IAMVideoControl> video;
    ASSERT_EQ(filter_->QueryInterface(IID_IAMVideoControl, video.putVoid()), S_OK);
    LONG caps = 0;
    ASSERT_EQ(video->GetCaps(still_.get(), &caps), S_OK);
    EXPECT_EQ(caps, VideoControlFlag_Trigger);
    // Only the still pin takes a trigger.
    EXPECT_EQ(video->SetMode(preview_.get(), VideoControlFlag_Trigger), E_FAIL);
    // A trigger before the run is kept once and released by the run.
    EXPECT_EQ(video->SetMode(still_.get(), VideoControlFlag_Trigger), S_OK);
    EXPECT_EQ(video->SetMode(still_.get(), VideoControlFlag_Trigger), S_OK);
    buildGraph(true);
    ASSERT_TRUE(SUCCEEDED(control_->Run()));
    ASSERT_TRUE(stills.WaitFor(1, events_.get(), kTimeoutMs));
    // Twenty more preview frames give a wrongly queued second still time to arrive before the
    // count is checked.
    ASSERT_TRUE(preview.WaitFor(20, events_.get(), kTimeoutMs));
    EXPECT_EQ(stills.Count(), 1) << "two triggers before the run are one still";
    // Without the trigger flag nothing is taken; with it, exactly one still each time.
    EXPECT_EQ(video->SetMode(still_.get(), 0), S_OK);
    // Starts at 2 because the still triggered before the run is already in the recorder.
    for (int k = 2; k <= 4; ++k) {
        EXPECT_EQ(video->SetMode(still_.get(), VideoControlFlag_Trigger), S_OK);
        ASSERT_TRUE(stills.WaitFor(k, events_.get(), kTimeoutMs));
        // WaitFor returns as soon as the k-th still is there; the pause lets a surplus one show
        // up.
        Sleep(20);
        EXPECT_EQ(stills.Count(), k);
    }
    control_->Stop();
    for (const Sample& s : stills.Samples()) {
        EXPECT_FALSE(s.timed) << "stills carry no times";
        EXPECT_TRUE(s.sync);
        // 384 x 96 = 36864 bytes, against 9216 for a preview frame, so a still taken at the
        // preview size would fail.
        EXPECT_EQ(s.length, static_cast<long>(rgb24(128, 96)));
        EXPECT_EQ(s.first, 0xAB);
    }
    // One still from before the run and three from the loop: the camera took no more than were
    // delivered.
    EXPECT_EQ(cam_.stills, 4);
}

TEST_F(FilterStream, StillResolutionStaysWhileTheStillPinIsConnected)
{
    ComPtr<IFerruxStillImage> face;
    ASSERT_EQ(filter_->QueryInterface(IID_IFerruxStillImage, face.putVoid()), S_OK);
    buildGraph(true);
    // The buffers were sized for the 128 x 96 still: a 256 x 192 still would not fit them.
    EXPECT_EQ(face->put_StillRes(1), VFW_E_ALREADY_CONNECTED);
    EXPECT_EQ(face->put_StillSize(256, 192), VFW_E_ALREADY_CONNECTED);
    // Setting the resolution already in use changes no buffer size and is accepted even while
    // connected.
    EXPECT_EQ(face->put_StillRes(0), S_OK);
    // Starts at a value that is not expected back, so a getter that writes nothing is noticed.
    std::uint32_t index = 9;
    EXPECT_EQ(face->get_StillRes(&index), S_OK);
    EXPECT_EQ(index, 0u);
    // Even a camera changed behind the filter's back cannot make a still overrun its sample.
    ComPtr<IAMVideoControl> video;
    ASSERT_EQ(filter_->QueryInterface(IID_IAMVideoControl, video.putVoid()), S_OK);
    ASSERT_TRUE(SUCCEEDED(control_->Run()));
    ASSERT_TRUE(preview.WaitFor(5, events_.get(), kTimeoutMs));
    // Goes straight to the fake, past the filter's own check. The still now needs 768 x 192 =
    // 147456 bytes while the connected buffers were sized for 36864.
    cam_.put_StillRes(1);
    // The trigger is only a request and succeeds; the refusal comes later from streaming, as an
    // abort event carrying the error code.
    EXPECT_EQ(video->SetMode(still_.get(), VideoControlFlag_Trigger), S_OK);
    LONG_PTR error = 0;
    EXPECT_TRUE(waitForEvent(events_.get(), EC_ERRORABORT, &error, kTimeoutMs));
    EXPECT_EQ(static_cast<HRESULT>(error), E_FAIL);
    EXPECT_EQ(cam_.stills, 0) << "the still was refused before the camera wrote it";
    control_->Stop();
    cam_.put_StillRes(0);
}

TEST_F(FilterStream, UnplugAbortsTheStreamAndTheNextRunStartsAgain)
{
    buildGraph(false);
    ASSERT_TRUE(SUCCEEDED(control_->Run()));
    ASSERT_TRUE(preview.WaitFor(5, events_.get(), kTimeoutMs));
    cam_.unplugged = true;
    LONG_PTR error = 0;
    ASSERT_TRUE(waitForEvent(events_.get(), EC_ERRORABORT, &error, kTimeoutMs));
    EXPECT_EQ(static_cast<HRESULT>(error), E_FAIL);
    control_->Stop();
    // The abort and the Stop that follows it must together stop the camera exactly once.
    EXPECT_EQ(cam_.stops, 1);
    cam_.unplugged = false;
    // Only frames of the second run may satisfy the wait below.
    preview.Clear();
    ASSERT_TRUE(SUCCEEDED(control_->Run()));
    EXPECT_TRUE(preview.WaitFor(5, events_.get(), kTimeoutMs));
    control_->Stop();
    EXPECT_EQ(cam_.starts, 2);
}

TEST_F(FilterStream, ZeroImageSizeDownstreamIsComputedFromTheHeader)
{
    // Connects by hand instead of through buildGraph, since RenderStream would negotiate the type
    // itself and the altered header could not be passed in.
    newGraph();
    ComPtr<IBaseFilter> grabber, renderer;
    addGrabber(&preview, L"Preview", &grabber, &renderer);
    AM_MEDIA_TYPE* mt = nullptr;
    ASSERT_EQ(config_->GetFormat(&mt), S_OK);
    // GetFormat returned an allocated copy, so this edit reaches the filter only through the
    // connection below.
    reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat)->bmiHeader.biSizeImage = 0;  // legal for BI_RGB
    ComPtr<IPin> grabberIn, grabberOut, rendererIn;
    ASSERT_EQ(grabber->FindPin(L"In", grabberIn.put()), S_OK);
    ASSERT_EQ(graph_->ConnectDirect(preview_.get(), grabberIn.get(), mt), S_OK);
    DeleteMediaType(mt);
    // The grabber's output is connected after its input, because the type it offers downstream is
    // the one its input agreed on.
    ASSERT_EQ(grabber->FindPin(L"Out", grabberOut.put()), S_OK);
    ASSERT_EQ(renderer->FindPin(L"In", rendererIn.put()), S_OK);
    ASSERT_EQ(graph_->ConnectDirect(grabberOut.get(), rendererIn.get(), nullptr), S_OK);
    ASSERT_TRUE(SUCCEEDED(control_->Run()));
    ASSERT_TRUE(preview.WaitFor(5, events_.get(), kTimeoutMs)) << "stream aborted: buffers too small";
    control_->Stop();
    // The pull must have room for a whole frame, 192 x 48 = 9216 bytes, although the header gave
    // 0.
    EXPECT_GE(cam_.lastPullLength, rgb24(64, 48));
    EXPECT_EQ(preview.Samples()[0].length, static_cast<long>(rgb24(64, 48)));
}

TEST_F(FilterStream, FormatAndTypeChangesReportARefusedResolution)
{
    cam_.refuseSetRes = true;
    AM_MEDIA_TYPE* other = nullptr;
    // Index 2 differs from the current 64-pixel-wide format, so SetFormat really has to ask the
    // camera for a change.
    ASSERT_EQ(config_->GetStreamCaps(2, &other, nullptr), S_OK);
    EXPECT_EQ(config_->SetFormat(other), E_UNEXPECTED) << "the camera kept its resolution";
    AM_MEDIA_TYPE* current = nullptr;
    ASSERT_EQ(config_->GetFormat(&current), S_OK);
    // The pin must not have taken the new type before the camera refused, or it would advertise a
    // size the camera does not deliver.
    EXPECT_EQ(VideoBitmapHeader(*current)->biWidth, 64);
    DeleteMediaType(current);
    DeleteMediaType(other);
    cam_.refuseSetRes = false;
}

TEST_F(FilterStream, PausedFilterCannotCue)
{
    buildGraph(false);
    ASSERT_TRUE(SUCCEEDED(control_->Pause()));
    FILTER_STATE state = State_Stopped;
    // A success code by which a live source says it delivers no data while paused; without it the
    // graph would wait for a first sample that does not come. The state is filled in all the same.
    EXPECT_EQ(filter_->GetState(0, &state), VFW_S_CANT_CUE);
    EXPECT_EQ(state, State_Paused);
    control_->Stop();
    EXPECT_EQ(filter_->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
    EXPECT_EQ(filter_->GetState(0, nullptr), E_POINTER);
}
