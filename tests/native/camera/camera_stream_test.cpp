// The started camera instance on the test camera: lifecycle, the grab thread, delivery in its
// three forms, events, triggers, snaps and stills, the ROI, device loss and a bounded stress run.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "os/window_message.h"
#include "os/tick.h"
#include "test_camera.h"

namespace halvec::test {
namespace {

// Upper bound for anything the tests wait for; the frames come every 2 ms.
constexpr int kWaitMs = 5000;

bool waitFor(const std::function<bool()>& pred, int ms = kWaitMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::uint32_t dib24(std::uint32_t w, std::uint32_t h) { return (w * 24 + 31) / 32 * 4 * h; }

// Events and frames seen by the callbacks, from whatever thread.
struct Recorder {
    std::mutex lock;
    std::vector<std::uint32_t> events;
    std::vector<FrameInfoV3> frames;
    std::vector<int> stills;
    std::vector<bool> nullFrames;
    std::vector<std::uint32_t> eventThreads;
    std::function<void(const FrameInfoV3*)> onFrame;

    std::size_t count(std::uint32_t code)
    {
        std::lock_guard g(lock);
        std::size_t n = 0;
        for (auto e : events) {
            n += e == code ? 1 : 0;
        }
        return n;
    }
    std::size_t frameCount()
    {
        std::lock_guard g(lock);
        return frames.size();
    }
};

void onEvent(std::uint32_t code, void* ctx)
{
    auto* r = static_cast<Recorder*>(ctx);
    std::lock_guard g(r->lock);
    r->events.push_back(code);
    r->eventThreads.push_back(os::currentThreadId());
}

void onFrameV3(const void* data, const FrameInfoV3* info, int still, void* ctx)
{
    auto* r = static_cast<Recorder*>(ctx);
    std::function<void(const FrameInfoV3*)> hook;
    {
        std::lock_guard g(r->lock);
        r->nullFrames.push_back(data == nullptr);
        if (info != nullptr) {
            r->frames.push_back(*info);
            r->stills.push_back(still);
        }
        hook = r->onFrame;
    }
    if (hook && info != nullptr) {
        hook(info);
    }
}

int g_v1Calls = 0;
void onFrameV1(const void*, const BitmapInfoHeader*, int, void*) { ++g_v1Calls; }

const ModelEntryInfo kVideoModel = makeModel(MF_ROI | MF_TRIGGER_SOFTWARE | MF_TRIGGER_SINGLE);
// A model without trigger flags: the instance counts software triggers itself.
const ModelEntryInfo kOwnTriggerModel = makeModel(MF_ROI);

HRESULT startFilterWay(TestCamera* cam)
{
    return cam->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
}

HRESULT startPull(TestCamera* cam, Recorder& rec)
{
    return cam->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &onEvent, &rec, nullptr, 0, 0);
}

HRESULT startPushV3(TestCamera* cam, Recorder& rec, bool withEvents = false)
{
    return cam->start(nullptr, nullptr, &onFrameV3, nullptr, nullptr, &rec, withEvents ? &onEvent : nullptr,
                      withEvents ? &rec : nullptr, nullptr, 0, 0);
}

// Pulls one frame the filter's way; S_FALSE answers are retried.
HRESULT pullOne(TestCamera* cam, std::vector<std::uint8_t>& buf, std::uint64_t* ts = nullptr)
{
    std::uint64_t t = 0;
    HRESULT hr = S_FALSE;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (hr == S_FALSE && std::chrono::steady_clock::now() < end) {
        hr = cam->pullax(buf.data(), static_cast<std::uint32_t>(buf.size()), nullptr, &t);
    }
    if (ts != nullptr) {
        *ts = t;
    }
    return hr;
}

// ---- lifecycle ----

TEST(CameraLifecycle, FilterPullsStepwiseFramesAcrossStopAndRestart)
{
    CameraHolder cam(&kVideoModel);
    std::vector<std::uint8_t> buf(dib24(64, 48));
    for (int run = 0; run < 2; ++run) {
        ASSERT_GE(startFilterWay(cam.cam), 0);
        EXPECT_EQ(startFilterWay(cam.cam), E_UNEXPECTED);  // already started
        std::uint64_t prev = 0;
        for (int i = 0; i < 6; ++i) {
            std::uint64_t ts = 0;
            ASSERT_EQ(pullOne(cam.cam, buf, &ts), S_OK);
            // The frame's time stamp comes from its sequence number (x1000): no frame is lost
            // outside real-time mode, so they step by one.
            if (i > 0) {
                EXPECT_EQ(ts - prev, 1000u);
            }
            prev = ts;
        }
        // Pixel (x, y) of the grey RGB24 image carries the pattern of the raw frame.
        const std::uint32_t row = (64 * 24 + 31) / 32 * 4;
        EXPECT_EQ(buf[5 * row + 9 * 3], patternAt(9, 5));
        // Delivered frames are counted on the filter's path too.
        EXPECT_GE(cam->ReadFrameRate(os::tickCount()).totalDelivered, 6u);
        cam->stop();
        EXPECT_FALSE(cam->started);
        EXPECT_EQ(cam->pullax(buf.data(), static_cast<std::uint32_t>(buf.size()), nullptr, nullptr), S_FALSE);
    }
    EXPECT_EQ(cam->startCameraCalls, 2);
    EXPECT_EQ(cam->stopCameraCalls, 2);
}

TEST(CameraLifecycle, FailedOpenAndFailedStartLeaveTheInstanceStopped)
{
    CameraHolder cam(&kVideoModel);
    cam->HrOpen = kHrDeviceBusy;  // as a failed open leaves it
    EXPECT_EQ(startFilterWay(cam.cam), kHrDeviceBusy);
    EXPECT_FALSE(cam->started);

    cam->HrOpen = E_UNEXPECTED;  // closed: the start reopens it
    cam->startCameraResult = E_FAIL;
    EXPECT_EQ(startFilterWay(cam.cam), E_FAIL);
    EXPECT_FALSE(cam->started);
    EXPECT_EQ(cam->HrOpen, S_OK);

    cam->startCameraResult = S_OK;
    ASSERT_GE(startFilterWay(cam.cam), 0);
    std::vector<std::uint8_t> buf(dib24(64, 48));
    EXPECT_EQ(pullOne(cam.cam, buf), S_OK);
    // One byte short of the 24-bit image: refused, and the frame goes back to the pool.
    std::vector<std::uint8_t> shortBuf(dib24(64, 48) - 1);
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(waitFor([&] { return cam->ReadyCount() > 0; }));
        EXPECT_EQ(cam->pullax(shortBuf.data(), static_cast<std::uint32_t>(shortBuf.size()), nullptr, nullptr), E_FAIL);
    }
    EXPECT_EQ(pullOne(cam.cam, buf), S_OK);
}

TEST(CameraLifecycle, PauseResumesOnlyWhatItPaused)
{
    CameraHolder cam(&kVideoModel);
    EXPECT_EQ(cam->pause(1, 0), E_UNEXPECTED);
    ASSERT_GE(startFilterWay(cam.cam), 0);
    EXPECT_EQ(cam->pause(1, 0), S_OK);
    EXPECT_EQ(cam->pause(0, 0), S_OK);
    EXPECT_EQ(cam->cameraPauses, 0);
    std::vector<std::uint8_t> buf(dib24(64, 48));
    EXPECT_EQ(pullOne(cam.cam, buf), S_OK);

    // A still holds the grab paused: pause and resume around it must leave it paused.
    ASSERT_TRUE(cam->interrupt_grab(true));
    EXPECT_EQ(cam->pause(1, 1), S_OK);
    EXPECT_EQ(cam->pause(0, 1), S_OK);
    EXPECT_EQ(cam->grabState, kStatePaused);
    EXPECT_EQ(cam->cameraPauses, 2);
    EXPECT_TRUE(cam->interrupt_grab(false));
    EXPECT_EQ(pullOne(cam.cam, buf), S_OK);
}

TEST(CameraLifecycle, PauseIsNotHeldUpByAFullPool)
{
    // Nobody consumes: every buffer ends on the ready list and the grab waits for a free one.
    CameraHolder cam(&kVideoModel);
    ASSERT_GE(startFilterWay(cam.cam), 0);
    ASSERT_TRUE(waitFor([&] { return static_cast<std::int32_t>(cam->ReadyCount()) == cam->count; }));
    EXPECT_EQ(cam->pause(1, 0), S_OK);
    EXPECT_EQ(cam->pause(0, 0), S_OK);
}

// ---- pull mode ----

TEST(CameraPull, EventsAnnounceFramesThatThePullInterfaceConverts)
{
    CameraHolder cam(&kVideoModel);
    Recorder rec;
    ASSERT_GE(startPull(cam.cam, rec), 0);
    ASSERT_TRUE(waitFor([&] { return rec.count(EV_PULL_IMAGE) >= 2; }));

    FrameInfoV3 peek{};
    EXPECT_EQ(cam->pullimageV3(nullptr, 24, 0, &peek), S_OK);  // peek leaves the frame queued
    EXPECT_EQ(peek.width, 64u);
    // 48 bits on RGB24 output: refused before a frame is taken.
    std::vector<std::uint8_t> out(64 * 48 * 8);
    EXPECT_EQ(cam->pullimageV3(out.data(), 48, 0, nullptr), E_INVALIDARG);
    FrameInfoV3 again{};
    EXPECT_EQ(cam->pullimageV3(nullptr, 24, 0, &again), S_OK);
    EXPECT_EQ(again.seq, peek.seq);

    // 32 bits from RGB24: four bytes per pixel, the fourth 0.
    std::memset(out.data(), 0xEE, out.size());
    FrameInfoV3 info{};
    ASSERT_EQ(cam->pullimageV3(out.data(), 32, 0, &info), S_OK);
    EXPECT_EQ(info.seq, peek.seq);
    EXPECT_EQ(out[(3 * 64 + 2) * 4 + 0], patternAt(2, 3));
    EXPECT_EQ(out[(3 * 64 + 2) * 4 + 3], 0);
    // A row pitch below the packed row: E_OUTOFMEMORY.
    ASSERT_TRUE(waitFor([&] { return cam->pullimageV3(nullptr, 24, 0, nullptr) == S_OK; }));
    EXPECT_EQ(cam->pullimageV3(out.data(), 24, 64 * 3 - 1, nullptr), E_OUTOFMEMORY);
    // Negative pitches other than -1 (packed) are refused, not taken as huge.
    ASSERT_TRUE(waitFor([&] { return cam->pullimageV3(nullptr, 24, 0, nullptr) == S_OK; }));
    EXPECT_EQ(cam->pullimageV3(out.data(), 24, -5, nullptr), E_INVALIDARG);

    // popbuffer hands the buffer over; returnbuffer gives it back.
    PullRecord r{};
    ASSERT_TRUE(waitFor([&] {
        cam->popbuffer(&r);
        return r.data != nullptr;
    }));
    EXPECT_EQ(r.info.width, 64u);
    EXPECT_EQ(cam->returnbuffer(&r), S_OK);
    EXPECT_EQ(r.data, nullptr);
    cam->stop();
    EXPECT_EQ(cam->flush(), 0);  // stopped
    PullRecord empty{};
    EXPECT_EQ(cam->popbuffer(&empty), S_OK);
    EXPECT_EQ(empty.data, nullptr);
}

TEST(CameraPull, ABufferReturnedTwiceOrAfterARestartIsNeverReusedWrongly)
{
    CameraHolder cam(&kVideoModel);
    Recorder rec;
    ASSERT_GE(startPull(cam.cam, rec), 0);
    PullRecord r{};
    ASSERT_TRUE(waitFor([&] {
        cam->popbuffer(&r);
        return r.data != nullptr;
    }));
    PullRecord copy = r;
    EXPECT_EQ(cam->returnbuffer(&r), S_OK);
    EXPECT_EQ(cam->returnbuffer(&copy), S_OK);  // the second return is ignored
    EXPECT_EQ(cam->freebuffer(&copy), S_OK);    // and so is freeing a buffer the instance holds

    // A buffer kept over a stop and returned at the next start is freed, not queued.
    PullRecord kept{};
    ASSERT_TRUE(waitFor([&] {
        cam->popbuffer(&kept);
        return kept.data != nullptr;
    }));
    cam->stop();
    ASSERT_GE(startPull(cam.cam, rec), 0);
    EXPECT_EQ(cam->returnbuffer(&kept), S_OK);
    EXPECT_EQ(kept.data, nullptr);
    std::vector<std::uint8_t> out(dib24(64, 48));
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(waitFor([&] { return cam->pullimageV3(out.data(), 24, 0, nullptr) == S_OK; }));
    }
    cam->stop();  // under the address sanitizer: nothing freed twice, nothing leaked
}

TEST(CameraPull, FlushCountsTheQueuedFrames)
{
    CameraHolder cam(&kVideoModel);
    Recorder rec;
    ASSERT_GE(startPull(cam.cam, rec), 0);
    // Nobody pulls: the three pull buffers fill up, then front buffers wait.
    ASSERT_TRUE(waitFor([&] { return rec.count(EV_PULL_IMAGE) >= 3 && cam->ReadyCount() >= 1; }));
    const HRESULT n = cam->flush();
    EXPECT_GE(n, 4);  // three processed frames and at least one ready front buffer
    cam->stop();
}

TEST(CameraPull, RawOutputOnGreyEightFitsTheWideSamples)
{
    // A 12-bit model delivering raw 16-bit samples while the output format is grey 8: the pull
    // buffers must hold width x height x 2 bytes.
    ModelEntryInfo wide = makeModel(MF_ROI | MF_TRIGGER_SOFTWARE | MF_RAW12 | MF_MONO);
    CameraHolder cam(&wide);
    cam->outputFormat = kOutputGrey8;
    cam->pixelFormat = 2;
    cam->pCfg->bRaw = true;
    Recorder rec;
    ASSERT_GE(startPull(cam.cam, rec), 0);
    ASSERT_TRUE(waitFor([&] { return rec.count(EV_PULL_IMAGE) >= 1; }));
    std::vector<std::uint8_t> out(64 * 48 * 2);
    FrameInfoV3 info{};
    ASSERT_EQ(cam->pullimageV3(out.data(), 8, 0, &info), S_OK);
    EXPECT_EQ(info.width, 64u);
    cam->stop();
}

// ---- push mode and errors ----

TEST(CameraPush, OnlyTheNewestCallbackAndTheEndOfStreamAfterAnError)
{
    CameraHolder cam(&kVideoModel);
    Recorder rec;
    g_v1Calls = 0;
    ASSERT_GE(cam->start(&onFrameV1, nullptr, &onFrameV3, nullptr, nullptr, &rec, &onEvent, &rec, nullptr, 0, 0), 0);
    ASSERT_TRUE(waitFor([&] { return rec.frameCount() >= 3; }));
    EXPECT_EQ(g_v1Calls, 0);
    cam->grabResult = -1;
    ASSERT_TRUE(waitFor([&] { return rec.count(EV_GRAB_ERROR) == 1; }));
    EXPECT_EQ(cam->errorState, -1);
    EXPECT_EQ(rec.count(EV_DEVICE_LOST), 0u);
    {
        std::lock_guard g(rec.lock);
        EXPECT_TRUE(rec.nullFrames.back());  // the end of stream: null data
    }
    std::vector<std::uint8_t> buf(dib24(64, 48));
    EXPECT_EQ(cam->pullax(buf.data(), static_cast<std::uint32_t>(buf.size()), nullptr, nullptr), E_FAIL);
    cam->stop();
}

TEST(CameraPush, UnplugEndsInDeviceLostAndAReplugStartsAgain)
{
    CameraHolder cam(&kVideoModel);
    Recorder rec;
    ASSERT_GE(startPushV3(cam.cam, rec, true), 0);
    ASSERT_TRUE(waitFor([&] { return rec.frameCount() >= 2; }));
    cam->grabResult = -2;  // the device is gone
    ASSERT_TRUE(waitFor([&] { return rec.count(EV_DEVICE_LOST) == 1; }));
    EXPECT_EQ(cam->errorState, -2);
    EXPECT_TRUE(cam->started);  // started with error: only stop recovers
    cam->stop();
    cam->grabResult = 1;  // plugged in again
    const std::size_t before = rec.frameCount();
    ASSERT_GE(startPushV3(cam.cam, rec, true), 0);
    EXPECT_EQ(cam->errorState, 1);
    ASSERT_TRUE(waitFor([&] { return rec.frameCount() >= before + 3; }));
    cam->stop();
}

TEST(CameraPush, StopAndRestartsAreRefusedFromTheInstancesOwnThreads)
{
    CameraHolder cam(&kVideoModel);
    Recorder rec;
    std::atomic<HRESULT> roiResult{S_OK};
    std::atomic<HRESULT> restartResult{S_OK};
    std::atomic<bool> done{false};
    rec.onFrame = [&](const FrameInfoV3*) {
        if (!done.exchange(true)) {
            roiResult = cam->put_Roi(0, 0, 16, 16);
            restartResult = cam->Restart([] { return S_OK; });
            cam->stop();  // must return without waiting for itself
            cam->close();
        }
    };
    ASSERT_GE(startPushV3(cam.cam, rec), 0);
    ASSERT_TRUE(waitFor([&] { return done.load(); }));
    ASSERT_TRUE(waitFor([&] { return rec.frameCount() >= 3; }));
    EXPECT_EQ(roiResult, RPC_E_WRONG_THREAD);
    EXPECT_EQ(restartResult, RPC_E_WRONG_THREAD);
    EXPECT_TRUE(cam->started);
    {
        std::lock_guard g(rec.lock);
        rec.onFrame = nullptr;
    }
    cam->stop();
}

// ---- events ----

TEST(CameraEvents, WindowMessagesCallbackThreadAndDeviceEvents)
{
    // A window without an event callback: events become messages, private ones set the lost mark.
    std::mutex lock;
    std::vector<std::tuple<void*, std::uint32_t, std::uintptr_t, std::intptr_t>> posted;
    setWindowMessageSink([&](void* h, std::uint32_t m, std::uintptr_t w, std::intptr_t l) {
        std::lock_guard g(lock);
        posted.emplace_back(h, m, w, l);
    });
    {
        CameraHolder cam(&kVideoModel);
        int window = 0;
        ASSERT_GE(cam->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &window, 0x8001,
                             1),
                  0);
        cam->OnExpoChanged();
        cam->EvtCallback(EV_PRIVATE_DEVICE_GONE);
        cam->stop();
        std::lock_guard g(lock);
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(std::get<0>(posted[0]), &window);
        EXPECT_EQ(std::get<1>(posted[0]), 0x8001u);
        EXPECT_EQ(std::get<2>(posted[0]), EV_EXPO_CHANGED);
        EXPECT_EQ(std::get<3>(posted[0]), 0);
        EXPECT_TRUE(cam->instanceLost);
    }
    setWindowMessageSink(nullptr);

    // The callback thread delivers events from several threads in queue order, on itself.
    {
        CameraHolder cam(&kVideoModel);
        cam->callbackThreadOn = true;
        Recorder rec;
        ASSERT_GE(cam->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &onEvent, &rec, nullptr, 0, 1), 0);
        cam->EvtCallback(EV_AE_STABLE);
        std::thread other([&] { cam->EvtCallback(EV_ROI_APPLIED); });
        other.join();
        ASSERT_TRUE(waitFor([&] { return rec.count(EV_ROI_APPLIED) == 1; }));
        {
            std::lock_guard g(rec.lock);
            ASSERT_EQ(rec.events.size(), 2u);
            EXPECT_EQ(rec.events[0], EV_AE_STABLE);
            EXPECT_NE(rec.eventThreads[0], os::currentThreadId());
            EXPECT_EQ(rec.eventThreads[0], rec.eventThreads[1]);
        }
        cam->stop();
    }

    // Device events: codes 1 and 3 are reported; 0xFF, unknown codes and a record too short for
    // its value are not.
    {
        const ModelEntryInfo eventModel = makeModel(MF_ROI | MF_TRIGGER_SOFTWARE | MF_EVENT);
        CameraHolder cam(&eventModel);
        cam->hwEventOn = true;
        {
            std::lock_guard g(cam->logLock);
            cam->deviceEvents = {{1}, {0xFF}, {5}, {1, 0x10, 0, 0, 0}, {3}, {0xEE}};
        }
        Recorder rec;
        ASSERT_GE(cam->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &onEvent, &rec, nullptr, 0, 1), 0);
        ASSERT_TRUE(waitFor([&] { return rec.count(EV_HEARTBEAT) == 1; }));
        {
            std::lock_guard g(rec.lock);
            const std::vector<std::uint32_t> expected = {EV_EXPO_START, EV_TRIGGER_ALLOW, EV_HEARTBEAT};
            EXPECT_EQ(rec.events, expected);
        }
        // A device that fails as if gone does not end the event loop while the camera runs:
        // it is asked again, and its events come through once it answers.
        cam->pipeGone = true;
        ASSERT_TRUE(waitFor([&] { return cam->pipeReads >= 3; }));
        cam->pipeGone = false;
        {
            std::lock_guard g(cam->logLock);
            cam->deviceEvents = {{4}};
        }
        ASSERT_TRUE(waitFor([&] { return rec.count(EV_TRIGGER_IN) == 1; }));
        // The stop ends the loop, also while it pauses between failed reads.
        cam->pipeGone = true;
        cam->stop();
        EXPECT_FALSE(cam->started);
    }
}

// ---- no-frame time-out ----

class TickClock {
public:
    TickClock()
    {
        os::setTickSource([this] { return now.load(); });
    }
    ~TickClock() { os::setTickSource({}); }
    std::atomic<std::uint32_t> now{1000};
};

TEST(CameraNoFrame, TimeoutEventRepeatsUntilAFrameArrives)
{
    TickClock clock;
    CameraHolder cam(&kVideoModel);
    cam->noFrameTimeout = 500;
    cam->grabResult = 0;
    Recorder rec;
    ASSERT_GE(startPull(cam.cam, rec), 0);
    ASSERT_TRUE(waitFor([&] { return cam->grabRetries >= 3; }));
    clock.now = 1500;  // exactly the limit: not yet
    const std::uint32_t r0 = cam->grabRetries;
    ASSERT_TRUE(waitFor([&] { return cam->grabRetries >= r0 + 3; }));
    EXPECT_EQ(rec.count(EV_NOFRAME_TIMEOUT), 0u);
    clock.now = 1501;
    ASSERT_TRUE(waitFor([&] { return rec.count(EV_NOFRAME_TIMEOUT) >= 2; }));  // every attempt again
    cam->grabResult = 1;
    ASSERT_TRUE(waitFor([&] { return rec.count(EV_PULL_IMAGE) >= 1; }));
    cam->grabResult = 0;
    const std::size_t n = rec.count(EV_NOFRAME_TIMEOUT);
    const std::uint32_t r1 = cam->grabRetries;
    ASSERT_TRUE(waitFor([&] { return cam->grabRetries >= r1 + 3; }));
    EXPECT_EQ(rec.count(EV_NOFRAME_TIMEOUT), n);  // the frame reset the clock

    // No packet: the event, counted as a retry, never a grab error.
    cam->grabResult = -3;
    ASSERT_TRUE(waitFor([&] { return rec.count(EV_NOPACKET_TIMEOUT) >= 2; }));
    EXPECT_EQ(cam->errorState, 1);
    EXPECT_EQ(cam->grabErrors, 0u);
    cam->stop();

    cam->noFrameTimeout = 0;
}

// Automatic: twice the exposure in force plus 2000 ms, whatever the model's longest exposure
// (here an hour, as on the VorkelA models). Each grab is told to wait no longer than the limit
// leaves it, so a silent camera raises the event when the limit has passed, not after the
// grab's own time-out.
TEST(CameraNoFrame, AutomaticLimitFollowsTheExposureAndBoundsTheGrabsWait)
{
    TickClock clock;
    CameraHolder cam(&kVideoModel);
    cam->noFrameTimeout = 1;
    cam->maxExpo = 3600000000u;
    const struct {
        std::uint32_t expoUs;
        std::uint32_t limitMs;  // 2 x exposure + 2000
    } cases[] = {
        {10000, 2020},       // the default exposure: a silent camera shows in about two seconds
        {60000000, 122000},  // a minute's exposure still waits for its frame
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expoUs);
        cam->expoTime = c.expoUs;
        cam->grabResult = 1;
        clock.now = 1000;
        Recorder rec;
        ASSERT_GE(startPull(cam.cam, rec), 0);
        ASSERT_TRUE(waitFor([&] { return rec.count(EV_PULL_IMAGE) >= 1; }));
        cam->grabResult = 0;  // silent from here; the last frame came at tick 1000
        const auto attempts = [&](std::uint32_t n) {
            const std::uint32_t r = cam->grabRetries;
            return waitFor([&] { return cam->grabRetries >= r + n; });
        };
        // 500 ms after the frame the grab may wait what is left of the limit, and just past it.
        clock.now = 1500;
        ASSERT_TRUE(attempts(2));
        EXPECT_EQ(cam->waitBound.load(), c.limitMs - 500 + 1);
        clock.now = 1000 + c.limitMs;  // exactly the limit: not yet
        ASSERT_TRUE(attempts(2));
        EXPECT_EQ(rec.count(EV_NOFRAME_TIMEOUT), 0u);
        clock.now = 1000 + c.limitMs + 1;
        ASSERT_TRUE(waitFor([&] { return rec.count(EV_NOFRAME_TIMEOUT) >= 1; }));
        // Past the limit each attempt waits one limit, and raises the event again.
        ASSERT_TRUE(attempts(2));
        EXPECT_EQ(cam->waitBound.load(), c.limitMs);
        cam->stop();
    }
    // A short limit still leaves a transfer in progress time to complete.
    cam->noFrameTimeout = 500;
    cam->grabResult = 1;
    clock.now = 1000;
    Recorder rec;
    ASSERT_GE(startPull(cam.cam, rec), 0);
    ASSERT_TRUE(waitFor([&] { return rec.count(EV_PULL_IMAGE) >= 1; }));
    cam->grabResult = 0;
    clock.now = 1000 + 480;
    const std::uint32_t r = cam->grabRetries;
    ASSERT_TRUE(waitFor([&] { return cam->grabRetries >= r + 2; }));
    EXPECT_EQ(cam->waitBound.load(), 100u);
    // Without a limit, or in trigger mode, the grab keeps its own time-out.
    cam->noFrameTimeout = 0;
    const std::uint32_t r2 = cam->grabRetries;
    ASSERT_TRUE(waitFor([&] { return cam->grabRetries >= r2 + 2; }));
    EXPECT_EQ(cam->waitBound.load(), 0u);
    cam->stop();
}

TEST(CameraFrameRate, LimitThinsDeliveryOnTheFrameClock)
{
    // Each frame advances the clock by 10 ms; with FRAMERATE 10 one frame in nine is delivered
    // (a delivery 9 ticks after the previous one, which is alone in the last 17 ticks).
    // The limiter reads the clock on the delivery thread: the grab thread advances it only once
    // every earlier frame has been judged (the raw callback sees thinned and delivered frames
    // alike), else under load frames queue up and are judged against a later tick.
    TickClock clock;
    CameraHolder cam(&kVideoModel);
    std::atomic<int> judged{0};
    std::atomic<bool> stopping{false};
    cam->put_RawFrameCallback([](const void*, const FerruxRect*, std::uint8_t,
                                 void* ctx) { ++*static_cast<std::atomic<int>*>(ctx); },
                              &judged);
    cam->onFrame = [&] {
        while (judged < cam->framesGrabbed && !stopping) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        clock.now += 10;
    };
    cam->SetFrameRateLimit(10);
    Recorder rec;
    ASSERT_GE(startPushV3(cam.cam, rec), 0);
    ASSERT_TRUE(waitFor([&] { return rec.frameCount() >= 5; }));
    stopping = true;
    cam->stop();
    std::lock_guard g(rec.lock);
    for (std::size_t i = 2; i < rec.frames.size(); ++i) {
        EXPECT_EQ(rec.frames[i].seq - rec.frames[i - 1].seq, 9u) << i;
    }
}

// ---- trigger, snap and still ----

TEST(CameraTrigger, OwnSoftwareTriggerGrabsExactlyTheFramesAsked)
{
    CameraHolder cam(&kOwnTriggerModel);
    EXPECT_EQ(cam->trigger(1), E_UNEXPECTED);  // not started
    cam->triggerMode = 1;
    ASSERT_GE(startFilterWay(cam.cam), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(cam->framesGrabbed, 0);
    EXPECT_EQ(cam->trigger(2), S_OK);
    ASSERT_TRUE(waitFor([&] { return cam->framesGrabbed == 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(cam->framesGrabbed, 2);
    EXPECT_EQ(cam->trigger(0xFFFF), S_OK);
    EXPECT_EQ(cam->swTriggerCount > 0x7FFF0000, true);
    cam->stop();

    // Models that trigger in the camera: the count goes to the transport; video mode refuses.
    CameraHolder single(&kVideoModel);
    EXPECT_EQ(single->trigger(2), E_INVALIDARG);  // MF_TRIGGER_SINGLE, before the state check
    ASSERT_GE(startFilterWay(single.cam), 0);
    EXPECT_EQ(single->trigger(1), E_UNEXPECTED);  // video mode
    single->triggerMode = 1;
    EXPECT_EQ(single->trigger(1), S_OK);
    EXPECT_EQ(single->cameraTriggers, 1);
}

TEST(CameraTrigger, TriggersyncReturnsTheFrameOrTimesOut)
{
    CameraHolder cam(&kOwnTriggerModel);
    cam->triggerMode = 1;
    Recorder rec;
    ASSERT_GE(startPull(cam.cam, rec), 0);
    std::vector<std::uint8_t> out(dib24(64, 48));
    FrameInfoV3 info{};
    ASSERT_EQ(cam->triggersync(kWaitMs, out.data(), 24, 0, &info), S_OK);
    EXPECT_EQ(info.width, 64u);
    EXPECT_EQ(rec.count(EV_PULL_IMAGE), 0u);  // the waited frame raises no event
    cam->grabResult = 0;
    EXPECT_EQ(cam->triggersync(30, out.data(), 24, 0, &info), kHrTimeout);
    cam->grabResult = 1;
    // After a time-out the armed trigger still yields its frame, announced as usual.
    ASSERT_TRUE(waitFor([&] { return rec.count(EV_PULL_IMAGE) == 1; }));
    EXPECT_EQ(cam->triggersync(0, nullptr, 24, 0, nullptr), E_POINTER);
    cam->stop();
}

TEST(CameraSnap, PreviewSnapMarksTheNextFramesAsStills)
{
    CameraHolder cam(&kVideoModel);
    Recorder rec;
    EXPECT_EQ(cam->snap(0xFFFFFFFF, 3, 0, 0), E_UNEXPECTED);
    ASSERT_GE(startPushV3(cam.cam, rec), 0);
    EXPECT_EQ(cam->snap(0xFFFFFFFF, 0, 0, 0), E_INVALIDARG);
    ASSERT_TRUE(waitFor([&] { return rec.frameCount() >= 2; }));
    std::size_t start = 0;
    {
        std::lock_guard g(rec.lock);
        start = rec.frames.size();
    }
    ASSERT_EQ(cam->snap(0xFFFFFFFF, 3, 0, 0), S_OK);
    ASSERT_TRUE(waitFor([&] { return rec.frameCount() >= start + 8; }));
    cam->stop();
    std::lock_guard g(rec.lock);
    int stills = 0;
    for (std::size_t i = start; i < rec.frames.size(); ++i) {
        const bool still = rec.stills[i] != 0;
        EXPECT_EQ(still, (rec.frames[i].flag & FRAMEINFO_FLAG_STILL) != 0);
        stills += still ? 1 : 0;
    }
    EXPECT_EQ(stills, 3);
}

TEST(CameraSnap, StillAtAnotherResolutionThroughThePullInterface)
{
    CameraHolder cam(&kVideoModel);
    Recorder rec;
    ASSERT_GE(startPull(cam.cam, rec), 0);
    EXPECT_EQ(cam->snap(2, 1, 0, 0), E_INVALIDARG);  // past the still count
    // A failed still gives its buffer back (nothing leaks) and delivers nothing.
    cam->stillResult = 0;
    ASSERT_EQ(cam->snap(1, 1, 0, 0), S_OK);
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard g(cam->logLock);
        return cam->stillCaptureLog.size() >= 2;
    }));
    cam->stillResult = 1;
    ASSERT_EQ(cam->snap(1, 1, 0, 42), S_OK);
    ASSERT_TRUE(waitFor([&] { return rec.count(EV_PULL_STILL) == 1; }));
    std::vector<std::uint8_t> out(dib24(32, 24));
    FrameInfoV3 info{};
    ASSERT_EQ(cam->pullstillimageV3(out.data(), 24, 0, &info), S_OK);
    EXPECT_EQ(info.width, 32u);
    EXPECT_EQ(info.height, 24u);
    EXPECT_EQ(out[0], 0x5A);
    {
        std::lock_guard g(cam->logLock);
        // Switched to the still resolution and back to the preview one, twice.
        const std::vector<std::pair<std::uint32_t, bool>> expected = {{1, true}, {0, false}, {1, true}, {0, false}};
        EXPECT_EQ(cam->stillCaptureLog, expected);
    }
    // The stream continues after the still.
    const std::size_t n = rec.count(EV_PULL_IMAGE);
    ASSERT_TRUE(waitFor([&] { return rec.count(EV_PULL_IMAGE) > n; }));
    cam->stop();
}

TEST(CameraSnap, FilterStillChecksItsBufferAndResumesThePreview)
{
    CameraHolder cam(&kVideoModel);
    std::vector<std::uint8_t> still(dib24(64, 48));
    EXPECT_EQ(cam->pullaxstill(still.data(), static_cast<std::uint32_t>(still.size()), nullptr), E_FAIL);  // no grab
    ASSERT_GE(startFilterWay(cam.cam), 0);
    EXPECT_EQ(cam->pullaxstill(still.data(), static_cast<std::uint32_t>(still.size()), nullptr), S_OK);
    EXPECT_EQ(still[0], 0x5A);
    {
        std::lock_guard g(cam->logLock);
        // The still resolution is the preview one: only the switch back.
        const std::vector<std::pair<std::uint32_t, bool>> expected = {{0, false}};
        EXPECT_EQ(cam->stillCaptureLog, expected);
    }
    EXPECT_EQ(cam->pullaxstill(still.data(), static_cast<std::uint32_t>(still.size() - 1), nullptr), E_FAIL);
    std::vector<std::uint8_t> buf(dib24(64, 48));
    EXPECT_EQ(pullOne(cam.cam, buf), S_OK);  // the preview runs on
    cam->stillResult = -1;
    EXPECT_EQ(cam->pullaxstill(still.data(), static_cast<std::uint32_t>(still.size()), nullptr), E_FAIL);
    EXPECT_EQ(cam->errorState, -1);
    cam->stop();
}

// ---- ROI ----

TEST(CameraRoi, ChecksOfTheRectangle)
{
    CameraHolder cam(&kVideoModel);  // 64 x 48
    const struct {
        std::uint32_t x, y, w, h;
        HRESULT hr;
    } cases[] = {
        {1, 0, 16, 16, E_INVALIDARG},                                          // odd offset
        {0, 0, 14, 16, E_INVALIDARG},                                          // below 16
        {0, 0, 16, 0, E_INVALIDARG},                                           // one side zero
        {0, 0, 0, 2, E_INVALIDARG},   {50, 0, 16, 16, E_INVALIDARG},           // passes the right edge
        {0, 0, 66, 48, E_INVALIDARG}, {0xFFFFFFF0u, 0, 16, 16, E_INVALIDARG},  // x + w wraps
        {48, 32, 16, 16, S_OK},                                                // the bottom-right corner fits
        {48, 32, 16, 16, S_FALSE},                                             // unchanged
        {0, 0, 64, 48, S_OK},                                                  // full frame
        {0, 0, 0, 0, S_FALSE},                                                 // full frame again
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cam->put_Roi(c.x, c.y, c.w, c.h), c.hr) << c.x << "," << c.y << "," << c.w << "," << c.h;
    }
    EXPECT_EQ(cam->pCfg->read_int("roi0", 0), -1);
    std::uint32_t x = 1, y = 1, w = 0, h = 0;
    EXPECT_EQ(cam->get_Roi(&x, &y, &w, &h), S_OK);
    EXPECT_EQ(x, 0u);
    EXPECT_EQ(w, 64u);
    EXPECT_EQ(h, 48u);
    EXPECT_EQ(cam->get_Roi(nullptr, nullptr, nullptr, nullptr), S_OK);
    // A USB model has no multi-rectangle ROI: refused after the checks.
    const std::uint32_t xs[] = {0}, ys[] = {0}, ws[] = {16}, hs[] = {16};
    EXPECT_EQ(cam->put_RoiN(xs, ys, ws, hs, 1), E_NOTIMPL);
    EXPECT_EQ(cam->put_RoiN(nullptr, ys, ws, hs, 1), E_POINTER);
}

TEST(CameraRoi, UpsideDownMirrorsWhatTheTransportGets)
{
    CameraHolder cam(&kVideoModel);
    cam->topDown = 1;
    ASSERT_EQ(cam->put_Roi(0, 0, 16, 16), S_OK);
    EXPECT_EQ(cam->roi, (CamRect{0, 32, 16, 48}));
    std::uint32_t x = 9, y = 9, w = 0, h = 0;
    ASSERT_EQ(cam->get_Roi(&x, &y, &w, &h), S_OK);
    EXPECT_EQ(x, 0u);
    EXPECT_EQ(y, 0u);
    EXPECT_EQ(w, 16u);
    EXPECT_EQ(h, 16u);
    EXPECT_EQ(cam->pCfg->read_int("yOffset0", -1), 0);  // the store keeps the client's values
}

TEST(CameraRoi, WhileStartedTheWindowIsWrittenAndFramesAreCropped)
{
    CameraHolder cam(&kVideoModel);
    ASSERT_GE(startFilterWay(cam.cam), 0);
    ASSERT_EQ(cam->put_Roi(10, 6, 16, 16), S_OK);  // restarts the stream
    EXPECT_EQ(cam->fieldResets, 2);                // flat and dark field discarded
    {
        std::lock_guard g(cam->logLock);
        // The camera's window is the ROI widened to multiples of 8.
        EXPECT_EQ(cam->lastWrittenWindow, (CamRect{8, 0, 32, 24}));
    }
    // Processed: the 16 x 16 image of the pattern at the ROI's offset.
    std::vector<std::uint8_t> buf(dib24(16, 16));
    ASSERT_EQ(pullOne(cam.cam, buf), S_OK);
    const std::uint32_t row = dib24(16, 1);
    for (std::uint32_t yy : {0u, 7u, 15u}) {
        for (std::uint32_t xx : {0u, 5u, 15u}) {
            EXPECT_EQ(buf[yy * row + xx * 3], patternAt(10 + xx, 6 + yy)) << xx << "," << yy;
        }
    }
    EXPECT_EQ(cam->put_Roi(10, 6, 16, 16), S_FALSE);  // unchanged: no restart
    EXPECT_EQ(cam->fieldResets, 2);

    // RAW output: the crop itself, 16 x 16 bytes.
    cam->pCfg->bRaw = true;
    std::vector<std::uint8_t> raw(16 * 16);
    ASSERT_EQ(pullOne(cam.cam, raw), S_OK);
    for (std::uint32_t yy = 0; yy < 16; ++yy) {
        for (std::uint32_t xx = 0; xx < 16; ++xx) {
            ASSERT_EQ(raw[yy * 16 + xx], patternAt(10 + xx, 6 + yy)) << xx << "," << yy;
        }
    }
    cam->stop();
}

TEST(CameraRoi, RotatedFramesNeedTheRowPaddingOfTheOtherSide)
{
    // A 16 x 18 ROI: upright 18 rows of 48 bytes (864); turned by 90 degrees 16 rows of
    // 54 bytes padded to 56 (896).
    CameraHolder cam(&kVideoModel);
    ASSERT_GE(startFilterWay(cam.cam), 0);
    ASSERT_EQ(cam->put_Roi(0, 0, 16, 18), S_OK);
    cam->rotated90 = true;
    std::vector<std::uint8_t> upright(dib24(16, 18));
    ASSERT_EQ(upright.size(), 864u);
    ASSERT_TRUE(waitFor([&] { return cam->ReadyCount() > 0; }));
    EXPECT_EQ(cam->pullax(upright.data(), static_cast<std::uint32_t>(upright.size()), nullptr, nullptr), E_FAIL);
    std::vector<std::uint8_t> turned(dib24(18, 16));
    ASSERT_EQ(turned.size(), 896u);
    EXPECT_EQ(pullOne(cam.cam, turned), S_OK);
    cam->stop();
}

TEST(CameraRoi, RestoredAtOpenOnlyForItsResolution)
{
    for (std::uint32_t defaultRes : {1u, 0u}) {
        ModelEntryInfo model = makeModel(MF_ROI | MF_TRIGGER_SOFTWARE);
        model.defaultRes = defaultRes;
        auto store = Implcfg::inMemory();
        store->put_int("roi1", 1);
        store->put_uint("xOffset1", 2);
        store->put_uint("xWidth1", 16);
        store->put_uint("yOffset1", 4);
        store->put_uint("yHeight1", 16);
        auto* cam = new TestCamera(&model, store.release());
        if (defaultRes == 1) {
            EXPECT_EQ(cam->roi, (CamRect{2, 4, 18, 20}));
        } else {
            EXPECT_TRUE(cam->roi.isEmpty());
        }
        cam->close();
    }
}

// ---- stress ----

TEST(CameraStress, RoiRestartsAndPullsFromSeveralThreads)
{
    CameraHolder cam(&kVideoModel);
    cam->count = 6;
    ASSERT_GE(startFilterWay(cam.cam), 0);
    std::atomic<bool> stop{false};
    std::atomic<int> pulled{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&] {
            std::vector<std::uint8_t> buf(dib24(64, 48));
            while (!stop) {
                const HRESULT hr = cam->pullax(buf.data(), static_cast<std::uint32_t>(buf.size()), nullptr, nullptr);
                if (hr == S_OK) {
                    ++pulled;
                } else if (hr != S_FALSE) {
                    ++failures;
                }
            }
        });
    }
    threads.emplace_back([&] {
        std::uint32_t i = 0;
        while (!stop) {
            const std::uint32_t x = (i % 4) * 8;
            const HRESULT hr = (i % 5 == 4) ? cam->put_Roi(0, 0, 0, 0) : cam->put_Roi(x, x / 2, 16 + x, 16);
            if (hr < 0) {
                ++failures;
            }
            ++i;
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    });
    threads.emplace_back([&] {
        std::uint32_t i = 0;
        while (!stop) {
            const HRESULT hr = cam->Restart([&] { return cam->put_RealTime(i++ % 2); });
            if (hr < 0) {
                ++failures;
            }
            cam->flush();
            cam->pause(i % 2, 0);
            cam->pause(0, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    // At least 1.5 s of stress, longer on a loaded machine until the pullers got their frames.
    const auto begin = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - begin < std::chrono::milliseconds(1500) ||
           (pulled <= 10 && std::chrono::steady_clock::now() - begin < std::chrono::seconds(30))) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stop = true;
    // Pullers waiting for a frame are released by the stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    cam->stop();
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GT(pulled, 10);
}

}  // namespace
}  // namespace halvec::test
