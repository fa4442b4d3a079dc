// The source-stream pin connected straight to a recording sink (no graph): connection and
// allocator negotiation, streaming with chained time stamps, and how a stream ends.

#include <gtest/gtest.h>

#include "dshow_base/com_ptr.h"
#include "fake_input_pin.h"
#include "fake_sink_filter.h"
#include "test_source_filter.h"
#include "test_source_pin.h"
#include "test_still_pin.h"

using namespace halvec;
using namespace halvec::test;

namespace {

// Generous: the tests wait for a handful of 1 ms frames, but Wine on a loaded machine is slow.
constexpr DWORD kWaitMs = 10000;

// 64x48 RGB24: 192 bytes per row, no padding.
constexpr long kFirstSizeBytes = 64 * 3 * 48;

class StreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        HRESULT hr = S_OK;
        source_ = new TestSourceFilter(nullptr, true, &hr);
        ASSERT_EQ(hr, S_OK);
        ASSERT_EQ(source_->NonDelegatingQueryInterface(IID_IBaseFilter, sourceFilter_.putVoid()), S_OK);
        sink_ = new FakeSinkFilter();
        ASSERT_EQ(sink_->NonDelegatingQueryInterface(IID_IBaseFilter, sinkFilter_.putVoid()), S_OK);
    }
    void TearDown() override
    {
        if (sourceFilter_)
            sourceFilter_->Stop();
        if (sinkFilter_)
            sinkFilter_->Stop();
        capture()->Disconnect();
        input()->Disconnect();
        sourceFilter_.reset();
        sinkFilter_.reset();
        CoUninitialize();
    }

    TestSourcePin* capture() { return source_->CapturePin(); }
    FakeInputPin* input() { return sink_->Input(); }
    HRESULT connect() { return capture()->Connect(input(), nullptr); }

    TestSourceFilter* source_ = nullptr;
    FakeSinkFilter* sink_ = nullptr;
    ComPtr<IBaseFilter> sourceFilter_;
    ComPtr<IBaseFilter> sinkFilter_;
};

// Expected pattern byte of the first row of frame `frame` (see FillTestPattern).
void expectPatternHead(const ReceivedSample& s, unsigned frame)
{
    ASSERT_GE(s.head.size(), 12u);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(s.head[x * 3 + 0], x) << "blue = column";
        EXPECT_EQ(s.head[x * 3 + 1], 0) << "green = row 0";
        EXPECT_EQ(s.head[x * 3 + 2], static_cast<BYTE>(frame)) << "red = frame";
    }
}

}  // namespace

TEST_F(StreamTest, TakesTheReceiversTypeAndSizesTheSystemAllocator)
{
    // The receiver prefers 64x48 and states no image size (legal for BI_RGB): the buffers
    // must still hold a whole frame.
    BuildRgb24Type(64, 48, 10000, &input()->offered);
    reinterpret_cast<VIDEOINFOHEADER*>(input()->offered.pbFormat)->bmiHeader.biSizeImage = 0;
    input()->offered.lSampleSize = 0;
    input()->requirements.cBuffers = 4;
    input()->requirements.cbAlign = 16;

    ASSERT_EQ(connect(), S_OK);
    EXPECT_TRUE(capture()->IsConnected());
    AM_MEDIA_TYPE mt = {};
    ASSERT_EQ(capture()->ConnectionMediaType(&mt), S_OK);
    EXPECT_EQ(VideoBitmapHeader(mt)->biSizeImage, 0u);  // the receiver's type, as offered
    FreeMediaType(mt);

    // The sink gives no allocator, so the pin brought the system's and told the sink.
    ASSERT_TRUE(input()->notified);
    EXPECT_EQ(input()->notified.get(), capture()->Allocator());
    ALLOCATOR_PROPERTIES props = {};
    ASSERT_EQ(capture()->Allocator()->GetProperties(&props), S_OK);
    EXPECT_EQ(props.cbBuffer, kFirstSizeBytes);
    EXPECT_GE(props.cBuffers, 4);
    EXPECT_EQ(props.cbAlign, 16);

    IPin* peer = nullptr;
    ASSERT_EQ(capture()->ConnectedTo(&peer), S_OK);
    EXPECT_EQ(peer, static_cast<IPin*>(input()));
    peer->Release();
}

TEST_F(StreamTest, ConnectionRules)
{
    // Output pins never receive connections.
    CMediaType mt;
    BuildRgb24Type(64, 48, 0, &mt);
    EXPECT_EQ(capture()->ReceiveConnection(input(), &mt), VFW_E_INVALID_DIRECTION);
    IPin* peer = reinterpret_cast<IPin*>(1);
    EXPECT_EQ(capture()->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(peer, nullptr);
    EXPECT_EQ(capture()->Disconnect(), S_FALSE);

    // Two output pins cannot connect.
    EXPECT_EQ(capture()->Connect(source_->StillPin(), nullptr), VFW_E_INVALID_DIRECTION);
    EXPECT_FALSE(capture()->IsConnected());

    ASSERT_EQ(connect(), S_OK);
    EXPECT_EQ(connect(), VFW_E_ALREADY_CONNECTED);
    ASSERT_EQ(sourceFilter_->Pause(), S_OK);
    EXPECT_EQ(capture()->Disconnect(), VFW_E_NOT_STOPPED);
    ASSERT_EQ(sourceFilter_->Stop(), S_OK);
    EXPECT_EQ(capture()->Disconnect(), S_OK);
    EXPECT_EQ(input()->Disconnect(), S_OK);
    EXPECT_FALSE(capture()->IsConnected());
    EXPECT_EQ(capture()->Allocator(), nullptr);
}

TEST_F(StreamTest, StreamsChainedTimeStampsAndRestartsAfterStop)
{
    ASSERT_EQ(connect(), S_OK);
    for (int run = 0; run < 2; ++run) {
        const int before = input()->SampleCount();
        ASSERT_EQ(sourceFilter_->Run(0), S_OK);
        ASSERT_TRUE(input()->WaitFor(before + 20, kWaitMs));
        ASSERT_EQ(sourceFilter_->Stop(), S_OK);
        EXPECT_FALSE(capture()->ThreadExists());
        EXPECT_EQ(capture()->threadCreates.load(), run + 1);
        EXPECT_EQ(capture()->threadDestroys.load(), run + 1);

        const std::vector<ReceivedSample> all = input()->Samples();
        // Each run starts a new thread, and its stream starts at time 0 and frame 0.
        for (std::size_t i = before; i < all.size(); ++i) {
            const ReceivedSample& s = all[i];
            const unsigned frame = static_cast<unsigned>(i - before);
            EXPECT_TRUE(s.timed);
            EXPECT_TRUE(s.syncPoint);
            EXPECT_EQ(s.length, kFirstSizeBytes);
            EXPECT_EQ(s.start, frame == 0 ? 0 : all[i - 1].end) << "sample " << i;
            EXPECT_EQ(s.end - s.start, 10000);
            expectPatternHead(s, frame);
        }
    }
    EXPECT_EQ(input()->endOfStreams.load(), 0);
}

TEST_F(StreamTest, FailureEndsTheStreamOnceEvenIfPausedAgain)
{
    ASSERT_EQ(connect(), S_OK);
    source_->Config().failAtFrame = 3;
    ASSERT_EQ(sourceFilter_->Run(0), S_OK);
    ASSERT_TRUE(input()->WaitFor(0, kWaitMs, true));
    Sleep(20);
    EXPECT_EQ(input()->SampleCount(), 3);
    EXPECT_EQ(capture()->fillCalls.load(), 4);
    EXPECT_EQ(input()->endOfStreams.load(), 1);

    // A PAUSE to the ended thread is answered, but the stream does not start again.
    EXPECT_EQ(capture()->Pause(), S_OK);
    EXPECT_EQ(capture()->Run(), S_OK);
    Sleep(50);
    EXPECT_EQ(capture()->fillCalls.load(), 4);
    EXPECT_EQ(input()->endOfStreams.load(), 1);

    // The next run streams again.
    ASSERT_EQ(sourceFilter_->Stop(), S_OK);
    source_->Config().failAtFrame = -1;
    ASSERT_EQ(sourceFilter_->Run(0), S_OK);
    EXPECT_TRUE(input()->WaitFor(10, kWaitMs));
    ASSERT_EQ(sourceFilter_->Stop(), S_OK);
    EXPECT_EQ(capture()->threadDestroys.load(), 2);
}

TEST_F(StreamTest, RefusedDeliveryEndsQuietly)
{
    ASSERT_EQ(connect(), S_OK);
    input()->acceptSamples = 5;
    input()->refusal = S_FALSE;
    ASSERT_EQ(sourceFilter_->Run(0), S_OK);
    ASSERT_TRUE(input()->WaitFor(6, kWaitMs));
    Sleep(50);
    EXPECT_EQ(input()->SampleCount(), 6);
    EXPECT_EQ(input()->endOfStreams.load(), 0);
    ASSERT_EQ(sourceFilter_->Stop(), S_OK);
}

TEST_F(StreamTest, FailedThreadStartLeavesNothingRunning)
{
    ASSERT_EQ(connect(), S_OK);

    // The only pin fails to start: its thread is gone, and a later pause starts a new one.
    source_->Config().failCaptureThreadCreate = true;
    EXPECT_EQ(sourceFilter_->Pause(), E_FAIL);
    EXPECT_FALSE(capture()->ThreadExists());
    EXPECT_EQ(capture()->threadDestroys.load(), 1);  // a failed start is balanced at once
    FILTER_STATE state;
    EXPECT_EQ(sourceFilter_->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
    source_->Config().failCaptureThreadCreate = false;
    ASSERT_EQ(sourceFilter_->Pause(), S_OK);
    EXPECT_TRUE(capture()->ThreadExists());
    ASSERT_EQ(sourceFilter_->Stop(), S_OK);
    EXPECT_EQ(capture()->threadCreates.load(), 2);
    EXPECT_EQ(capture()->threadDestroys.load(), 2);

    // The second pin fails after the first started: the first is taken down again, since a
    // filter that stays stopped would never stop it.
    FakeSinkFilter* stillSink = new FakeSinkFilter();
    ComPtr<IBaseFilter> stillSinkFilter;
    ASSERT_EQ(stillSink->NonDelegatingQueryInterface(IID_IBaseFilter, stillSinkFilter.putVoid()), S_OK);
    ASSERT_EQ(source_->StillPin()->Connect(stillSink->Input(), nullptr), S_OK);
    source_->Config().failStillThreadCreate = true;
    EXPECT_EQ(sourceFilter_->Pause(), E_FAIL);
    EXPECT_FALSE(capture()->ThreadExists());
    EXPECT_FALSE(source_->StillPin()->ThreadExists());
    EXPECT_EQ(capture()->threadCreates.load(), 3);
    EXPECT_EQ(capture()->threadDestroys.load(), 3);
    source_->StillPin()->Disconnect();
    stillSink->Input()->Disconnect();
}

TEST_F(StreamTest, StillPinDeliversOneUntimedSamplePerTrigger)
{
    // Without its own type test the pin accepts exactly what it offers.
    CMediaType offered, other;
    ASSERT_EQ(source_->StillPin()->GetMediaType(0, &offered), S_OK);
    BuildRgb24Type(64, 48, 0, &other);
    EXPECT_EQ(source_->StillPin()->QueryAccept(&offered), S_OK);
    EXPECT_EQ(source_->StillPin()->QueryAccept(&other), S_FALSE);

    FakeSinkFilter* stillSink = new FakeSinkFilter();
    ComPtr<IBaseFilter> stillSinkFilter;
    ASSERT_EQ(stillSink->NonDelegatingQueryInterface(IID_IBaseFilter, stillSinkFilter.putVoid()), S_OK);
    ASSERT_EQ(source_->StillPin()->Connect(stillSink->Input(), nullptr), S_OK);
    ComPtr<IAMVideoControl> control;
    ASSERT_EQ(sourceFilter_->QueryInterface(IID_IAMVideoControl, control.putVoid()), S_OK);

    ASSERT_EQ(sourceFilter_->Run(0), S_OK);
    Sleep(30);
    EXPECT_EQ(stillSink->Input()->SampleCount(), 0);
    ASSERT_EQ(control->SetMode(source_->StillPin(), VideoControlFlag_Trigger), S_OK);
    ASSERT_TRUE(stillSink->Input()->WaitFor(1, kWaitMs));
    ASSERT_EQ(control->SetMode(source_->StillPin(), VideoControlFlag_Trigger), S_OK);
    ASSERT_TRUE(stillSink->Input()->WaitFor(2, kWaitMs));
    Sleep(30);
    // The still thread waits on the command event too, so Stop does not hang on it.
    ASSERT_EQ(sourceFilter_->Stop(), S_OK);
    const std::vector<ReceivedSample> stills = stillSink->Input()->Samples();
    ASSERT_EQ(stills.size(), 2u);
    EXPECT_FALSE(stills[0].timed);
    EXPECT_EQ(stills[0].length, 128 * 3 * 96);
    expectPatternHead(stills[1], 1);
    source_->StillPin()->Disconnect();
    stillSink->Input()->Disconnect();
}
