// The camera instance on the simulated camera: enumeration and open by id, the lifecycle with raw
// pulls, the frame-rate limit, trigger and snap, the ROI against the rendered scene, events,
// unplug and re-plug.

#include <gtest/gtest.h>

#include <cstdlib>

#include "camera/device_source.h"
#include "os/hresult.h"
#include "sim/scene_renderer.h"
#include "sim_camera.h"

namespace halvec::test {
namespace {

using Frame = std::vector<std::uint8_t>;

Frame fullFrame() { return Frame(static_cast<std::size_t>(kSmallW) * kSmallH * kRawBytes); }

// Pixels of a delivered raw frame that differ from what the device rendered: (ox, oy) is the
// frame's first pixel in the device's window.
std::size_t mismatches(const Frame& buf, std::uint32_t w, std::uint32_t h, const sim::SceneSettings& s,
                       std::uint32_t ox, std::uint32_t oy)
{
    // The hot pixels are repaired by the camera's factory defect map on the way: they are not
    // compared (a pixel is hot where the rendering with hot pixels differs from the one without).
    sim::SceneRenderer renderer;
    sim::SceneRenderer cold;
    sim::SceneSettings noHot = s;
    noHot.hotPixels = false;
    std::size_t bad = 0;
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint16_t want = renderer.expected(s, ox + x, oy + y);
            if (want != cold.expected(noHot, ox + x, oy + y)) {
                continue;
            }
            bad += buf[static_cast<std::size_t>(y) * w + x] != want ? 1 : 0;
        }
    }
    return bad;
}

// A kernel-driver device that only the listing sees.
class DriverNames : public DeviceSource {
public:
    explicit DriverNames(std::u16string name) : name_(std::move(name)) {}
    bool driverNameExists(const std::u16string& name) override { return name == name_; }
    std::vector<std::u16string> interfacePaths() override { return {}; }

private:
    std::u16string name_;
};

// ---- enumeration and open ----

TEST(SimEnumeration, BothIdFormsAndNumberedDuplicates)
{
    BuiltinModels::ensureRegistered();
    auto a = sim::SimRegistry::attach(kPidColor, 1);
    auto b = sim::SimRegistry::attach(kPidColor, 2);
    auto v4 = sim::SimRegistry::attach(kPidColorV4, 3);
    auto driver = std::make_shared<DriverNames>(u"ferrux-3-12bf");
    DeviceSources::add(driver);

    EnumEntry list[kEnumListSize];
    const std::uint32_t n = EnumDevices(list);
    EXPECT_EQ(EnumDevices(nullptr), n);
    ASSERT_EQ(n, 4u);
    // Kernel-driver devices first, by index and product id; the monochrome model's name is alone.
    EXPECT_EQ(std::u16string(list[0].id), u"3-12bf");
    EXPECT_EQ(std::u16string(list[0].name), u"ZK-710M");
    // Then the interface paths in attach order, without the class suffix: the three cameras
    // of one display name are numbered in list order, across the two models.
    const struct {
        const sim::SimDevice* device;
        const char16_t* name;
    } cases[] = {{a.get(), u"ZK-710C #1"}, {b.get(), u"ZK-710C #2"}, {v4.get(), u"ZK-710C #3"}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(std::u16string(list[i + 1].id), sim::SimRegistry::pathOf(*cases[i].device)) << i;
        EXPECT_EQ(std::u16string(list[i + 1].name), cases[i].name) << i;
    }
    EXPECT_NE(list[1].model, list[3].model);  // two models behind one name
    EXPECT_EQ(list[1].model, list[2].model);

    DeviceSources::remove(driver.get());
    sim::SimRegistry::detach(a);
    sim::SimRegistry::detach(b);
    sim::SimRegistry::detach(v4);
}

TEST(SimEnumeration, OpenInternalTakesThePrefixAndTailAroundTheId)
{
    BuiltinModels::ensureRegistered();
    auto device = sim::SimRegistry::attach(kPidColorV4, 4);
    const std::u16string id = listedId(*device);
    ASSERT_FALSE(id.empty());
    // Ids that name no camera of the table open nothing.
    for (const char16_t* text : {u"", u"$", u";raw=1", u"0-0001", u"\\\\?\\usb#vid_0001&pid_13da#x"}) {
        EXPECT_EQ(OpenInternal(text), nullptr);
    }
    BaseImpl* cam = OpenInternal(u"$" + id + u";x=1");
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->pCam->HrOpen.load(), S_OK);
    EXPECT_TRUE(device->protocolOpen());
    EXPECT_STREQ(static_cast<const ModelEntryInfo*>(cam->get_ModelInfo())->key, "VorkelACV4");
    cam->close();
    EXPECT_FALSE(device->handleOpen());
    sim::SimRegistry::detach(device);
}

// ---- lifecycle and raw delivery ----

TEST(SimLifecycle, RawPullsStepBySequenceAcrossStopAndRestart)
{
    // A 200 x 30 ROI set while stopped applies at start and keeps frames small, so the device
    // renders each one in its time also under the sanitizers (a late device skips sequence
    // numbers of frames it never sends).
    SimCamera c;
    ASSERT_NE(c.cam, nullptr);
    ASSERT_EQ(c->pCam->HrOpen.load(), S_OK);
    ASSERT_EQ(c->put_Roi(0, 0, 200, 30), S_OK);
    EventLog log;
    Frame buf = fullFrame();
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_EQ(c.startPull(log), S_OK);
        EXPECT_TRUE(c.device->streaming());
        FrameInfoV3 info{};
        // The start sequence flushes the device's frame memory once after the first frame (its
        // sequence numbers go on), so stepping is checked from the second frame.
        ASSERT_EQ(c.pullRaw(buf, info), S_OK);
        ASSERT_EQ(c.pullRaw(buf, info), S_OK);
        // Each frame that follows is the device's next one: outside real-time mode the instance
        // drops nothing while the client keeps up.
        for (int i = 0; i < 8; ++i) {
            const std::uint32_t prev = info.seq;
            const std::uint64_t prevTs = info.timestamp;
            ASSERT_EQ(c.pullRaw(buf, info), S_OK);
            EXPECT_EQ(info.flag & (FRAMEINFO_FLAG_SEQ | FRAMEINFO_FLAG_TIMESTAMP),
                      FRAMEINFO_FLAG_SEQ | FRAMEINFO_FLAG_TIMESTAMP);
            EXPECT_EQ(info.seq, prev + 1);
            EXPECT_GT(info.timestamp, prevTs);
            EXPECT_EQ(info.width, 200u);
            EXPECT_EQ(info.height, 30u);
        }
        // The window follows the rules of the mode started, not of the mode the camera was in
        // when the ROI was set: {0, 1352, 208 x 34}, ending at the frame's last row. The
        // samples are the ROI's rows of it.
        EXPECT_EQ(c.device->reg(0xA200), 208u / 4);
        EXPECT_EQ(c.device->reg(0xA400), 34u);
        EXPECT_EQ(mismatches(buf, 200, 30, c.device->currentFrameSettings().scene, 0, 4), 0u);
        // Each queued frame was announced to the event callback.
        EXPECT_GE(log.count(EV_PULL_IMAGE), static_cast<std::size_t>(10 * (run + 1)));
        c->stop();
        EXPECT_FALSE(c->started);
        EXPECT_FALSE(c.device->streaming());
        EXPECT_EQ(c->pullimageV3(buf.data(), 0, 0, &info), E_PENDING);
    }
    EXPECT_EQ(log.count(EV_DEVICE_LOST) + log.count(EV_GRAB_ERROR), 0u);
}

TEST(SimLifecycle, FilterPullChecksTheLengthAgainstTheFrame)
{
    SimCamera c;
    ASSERT_NE(c.cam, nullptr);
    ASSERT_EQ(c.startFilter(), S_OK);
    Frame buf = fullFrame();
    std::uint64_t ts = 0;
    ASSERT_EQ(c.pullFilter(buf, &ts), S_OK);
    // One byte short of the raw frame: refused, and the stream goes on.
    Frame shortBuf(buf.size() - 1);
    EXPECT_EQ(c.pullFilter(shortBuf), E_FAIL);
    std::uint64_t next = 0;
    ASSERT_EQ(c.pullFilter(buf, &next), S_OK);
    EXPECT_GT(next, ts);
    c->stop();
    EXPECT_EQ(c->pullax(buf.data(), static_cast<std::uint32_t>(buf.size()), nullptr, nullptr), S_FALSE);
}

TEST(SimLifecycle, FilterPullDeliversTheScene)
{
    SimCamera c;
    ASSERT_NE(c.cam, nullptr);
    ASSERT_EQ(c.startFilter(), S_OK);
    Frame buf = fullFrame();
    ASSERT_EQ(c.pullFilter(buf), S_OK);
    EXPECT_EQ(mismatches(buf, kSmallW, kSmallH, c.device->currentFrameSettings().scene, 0, 0), 0u);
    c->stop();
}

// ---- frame-rate limit ----

TEST(SimFrameRate, LimitThinsTheDevicesPace)
{
    // The device sends a frame every ~10 ms; a 200 x 30 ROI keeps them small enough for the
    // host to take each one, also under the sanitizers. A limit of 10 frames per second lets
    // about one in nine through, so delivered frames lie about 90-100 ms apart on the device's
    // own clock.
    constexpr std::uint32_t kLimit = 10;
    constexpr int kFrames = 6;
    SimCamera c;
    ASSERT_NE(c.cam, nullptr);
    EventLog log;
    ASSERT_EQ(c.startPull(log), S_OK);
    ASSERT_EQ(c->put_Roi(0, 0, 200, 30), S_OK);
    Frame buf = fullFrame();
    FrameInfoV3 info{};
    ASSERT_TRUE(waitFor([&] { return c.pullRaw(buf, info) == S_OK && info.width == 200; }));
    c->SetFrameRateLimit(kLimit);
    // Frames queued before the change were let through already, and the first one after it
    // passes at once (the limiter's history starts empty): drop them, then measure.
    while (c.pullRaw(buf, info, std::chrono::milliseconds(0)) == S_OK) {
    }
    ASSERT_EQ(c.pullRaw(buf, info), S_OK);
    const std::uint32_t grabbedBefore = c->grabOk;
    std::vector<FrameInfoV3> got(kFrames);
    for (auto& f : got) {
        ASSERT_EQ(c.pullRaw(buf, f), S_OK);
    }
    const std::uint32_t grabbed = c->grabOk - grabbedBefore;
    c->stop();
    // Averages over the run: single spacings move with the host's scheduling and the limiter's
    // 10-ms ticks.
    const double spanMs = static_cast<double>(got.back().timestamp - got.front().timestamp) / 1000.0;
    EXPECT_GE(spanMs / (kFrames - 1), 0.8 * 1000.0 / kLimit);
    EXPECT_GT(got.back().seq - got.front().seq, static_cast<std::uint32_t>(3 * (kFrames - 1)));
    // The grab thread took the frames the device sent; delivery left most of them out.
    EXPECT_GT(grabbed, static_cast<std::uint32_t>(3 * kFrames));
}

// ---- trigger and snap ----

TEST(SimTrigger, SoftwareTriggerSendsOneFramePerTrigger)
{
    SimCamera c;
    ASSERT_NE(c.cam, nullptr);
    EXPECT_EQ(c->trigger(1), E_UNEXPECTED);  // not started
    c->pCam->triggerMode = 1;
    EventLog log;
    ASSERT_EQ(c.startPull(log), S_OK);
    Frame buf = fullFrame();
    FrameInfoV3 info{};
    // No frame until a trigger asks for one.
    EXPECT_EQ(c.pullRaw(buf, info, std::chrono::milliseconds(200)), E_PENDING);
    EXPECT_EQ(c->trigger(2), E_INVALIDARG);                // the model triggers single frames only
    EXPECT_EQ(c->snap(kSmallRes, 1, 0, 0), E_UNEXPECTED);  // no snap in trigger mode
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::uint64_t sent = c.device->framesSent();
        ASSERT_EQ(c->trigger(1), S_OK);
        ASSERT_EQ(c.pullRaw(buf, info), S_OK);
        EXPECT_EQ(info.width, kSmallW);
        EXPECT_EQ(c.pullRaw(buf, info, std::chrono::milliseconds(100)), E_PENDING);
        EXPECT_EQ(c.device->framesSent(), sent + 1);
    }
    EXPECT_EQ(mismatches(buf, kSmallW, kSmallH, c.device->currentFrameSettings().scene, 0, 0), 0u);
    c->stop();
}

TEST(SimSnap, RawSnapMarksTheNextFramesAsStills)
{
    SimCamera c;
    ASSERT_NE(c.cam, nullptr);
    EventLog log;
    ASSERT_EQ(c.startPull(log), S_OK);
    Frame buf = fullFrame();
    FrameInfoV3 info{};
    ASSERT_EQ(c.pullRaw(buf, info), S_OK);
    EXPECT_EQ(c->snap(0, 1, 0, 0), E_NOTIMPL);  // the model has no still resolutions of its own
    EXPECT_EQ(c->snap(kSmallRes, 0, 0, 0), E_INVALIDARG);
    ASSERT_EQ(c->snap(kSmallRes, 2, 0, 0), S_OK);
    // The stills are the next two frames the camera delivers. Their sequence numbers are the
    // sensor's: under load the device drops frames the host did not fetch in time, so the two
    // may be apart, but no preview frame comes between them.
    Frame still = fullFrame();
    std::vector<std::uint32_t> stillSeq;
    std::vector<std::uint32_t> previewSeq;
    ASSERT_TRUE(waitFor([&] {
        FrameInfoV3 s{};
        if (c->pullstillimageV3(still.data(), 0, 0, &s) == S_OK) {
            EXPECT_NE(s.flag & FRAMEINFO_FLAG_STILL, 0u);
            EXPECT_EQ(s.width, kSmallW);
            stillSeq.push_back(s.seq);
        }
        // Preview frames keep coming beside the stills.
        if (c->pullimageV3(buf.data(), 0, 0, &info) == S_OK) {
            previewSeq.push_back(info.seq);
        }
        return stillSeq.size() == 2;
    }));
    EXPECT_GT(stillSeq[1], stillSeq[0]);
    for (const std::uint32_t seq : previewSeq) {
        EXPECT_TRUE(seq < stillSeq[0] || seq > stillSeq[1]) << seq;
    }
    EXPECT_EQ(log.count(EV_PULL_STILL), 2u);
    EXPECT_EQ(mismatches(still, kSmallW, kSmallH, c.device->currentFrameSettings().scene, 0, 0), 0u);
    // Exactly the two frames asked for.
    FrameInfoV3 more{};
    EXPECT_FALSE(
        waitFor([&] { return c->pullstillimageV3(buf.data(), 0, 0, &more) == S_OK; }, std::chrono::milliseconds(100)));
    c->stop();
}

// ---- region of interest ----

TEST(SimRoi, WindowOnTheDeviceAndFramesCroppedToIt)
{
    SimCamera c;
    ASSERT_NE(c.cam, nullptr);
    EventLog log;
    ASSERT_EQ(c.startPull(log), S_OK);
    Frame buf = fullFrame();
    FrameInfoV3 info{};
    ASSERT_EQ(c.pullRaw(buf, info), S_OK);
    // Image coordinates are bottom-up: the ROI's rows [y, y + h) are sensor rows [H - y - h, H - y).
    // The camera reads a window that holds the ROI: columns in steps of 16, rows in steps of 4,
    // at least 34 rows (worked out from the sensor's window rules). The simulated board renders
    // every window from the frame's corner, so pixels are compared window-relative.
    const struct {
        std::uint32_t x, y, w, h;      // ROI, image coordinates
        std::uint32_t wl, wt, ww, wh;  // window on the sensor
    } cases[] = {
        {100, 200, 400, 300, 96, 884, 416, 304},  // inside the frame: 886 rounds down to 884
        {0, 0, 200, 30, 0, 1352, 208, 34},        // the sensor's last rows, the window ends at the last
        {kSmallW - 160, kSmallH - 64, 160, 64, kSmallW - 160, 0, 160, 64},  // first rows, right edge
    };
    for (const auto& r : cases) {
        SCOPED_TRACE(testing::Message() << r.x << "," << r.y << " " << r.w << "x" << r.h);
        ASSERT_EQ(c->put_Roi(r.x, r.y, r.w, r.h), S_OK);
        std::uint32_t gx = 0, gy = 0, gw = 0, gh = 0;
        ASSERT_EQ(c->get_Roi(&gx, &gy, &gw, &gh), S_OK);
        EXPECT_EQ(gx, r.x);
        EXPECT_EQ(gy, r.y);
        EXPECT_EQ(gw, r.w);
        EXPECT_EQ(gh, r.h);
        ASSERT_TRUE(waitFor([&] { return c.pullRaw(buf, info) == S_OK && info.width == r.w && info.height == r.h; }));
        // The window's size as the device latched it (width in units of four columns).
        EXPECT_EQ(c.device->reg(0xA200), r.ww / 4);
        EXPECT_EQ(c.device->reg(0xA400), r.wh);
        const sim::SceneSettings s = c.device->currentFrameSettings().scene;
        EXPECT_EQ(s.width, r.ww);
        EXPECT_EQ(s.height, r.wh);
        // The delivered frame is the ROI cut from that window, pixel for pixel.
        const std::uint32_t top = kSmallH - r.y - r.h;
        EXPECT_EQ(mismatches(buf, r.w, r.h, s, r.x - r.wl, top - r.wt), 0u);
    }
    // Back to the whole frame.
    ASSERT_EQ(c->put_Roi(0, 0, 0, 0), S_OK);
    ASSERT_TRUE(
        waitFor([&] { return c.pullRaw(buf, info) == S_OK && info.width == kSmallW && info.height == kSmallH; }));
    EXPECT_EQ(c.device->currentFrameSettings().scene.width, kSmallW);
    EXPECT_EQ(mismatches(buf, kSmallW, kSmallH, c.device->currentFrameSettings().scene, 0, 0), 0u);
    c->stop();
}

// ---- device loss ----

TEST(SimDeviceLoss, UnplugEndsInTheErrorStateAndAReplugStartsAgain)
{
    SimCamera c;
    ASSERT_NE(c.cam, nullptr);
    EventLog log;
    ASSERT_EQ(c.startPull(log), S_OK);
    Frame buf = fullFrame();
    FrameInfoV3 info{};
    ASSERT_EQ(c.pullRaw(buf, info), S_OK);
    c.device->unplug();
    ASSERT_TRUE(waitFor([&] { return log.count(EV_DEVICE_LOST) == 1; }));
    EXPECT_LT(c->errorState.load(), 0);
    EXPECT_TRUE(c->started);  // started with an error: only stop recovers
    EXPECT_EQ(log.count(EV_GRAB_ERROR), 0u);
    std::uint64_t ts = 0;
    EXPECT_EQ(c->pullax(buf.data(), static_cast<std::uint32_t>(buf.size()), nullptr, &ts), E_FAIL);
    c->stop();
    EXPECT_FALSE(c->started);

    // A re-plugged camera is a fresh power-up that has forgotten the session: the client opens
    // the listed id again, and the new instance streams.
    c.device->replug();
    c->close();
    c.cam = OpenInternal(listedId(*c.device));
    ASSERT_NE(c.cam, nullptr);
    c->pCfg->bRaw = true;
    c->previewRes = kSmallRes;
    SimCamera::keepSensorAtAmbient(c.cam);
    EventLog after;
    ASSERT_EQ(c.startPull(after), S_OK);
    EXPECT_GT(c->errorState.load(), 0);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(c.pullRaw(buf, info), S_OK);
    }
    EXPECT_EQ(mismatches(buf, kSmallW, kSmallH, c.device->currentFrameSettings().scene, 0, 0), 0u);
    EXPECT_EQ(after.count(EV_DEVICE_LOST), 0u);
    c->stop();
}

TEST(SimDeviceLoss, ATransientControlTimeoutIsForgottenOnceTheCameraAnswers)
{
    // One register read times out while the camera streams: the transport takes it for a lost
    // device and the reading answers E_UNEXPECTED; the next reading is the camera's own answer,
    // and the stream never stopped.
    SimCamera c;
    ASSERT_NE(c.cam, nullptr);
    EventLog log;
    ASSERT_EQ(c.startPull(log), S_OK);
    Frame buf = fullFrame();
    FrameInfoV3 info{};
    ASSERT_EQ(c.pullRaw(buf, info), S_OK);
    c.device->failControl({0x0A, ERROR_SEM_TIMEOUT, 0, 1});
    std::int16_t t = 0;
    EXPECT_EQ(c->get_Temperature(&t), E_UNEXPECTED);
    EXPECT_EQ(c->get_Temperature(&t), S_OK);
    EXPECT_FALSE(c->instanceLost);
    const std::uint32_t seq = info.seq;
    ASSERT_EQ(c.pullRaw(buf, info), S_OK);
    EXPECT_GT(info.seq, seq);
    EXPECT_EQ(c->errorState.load(), 1);
    EXPECT_EQ(log.count(EV_DEVICE_LOST), 0u);
    c->stop();
}

TEST(SimNoFrame, ASilentCameraRaisesTheAutomaticTimeoutInSeconds)
{
    // The model's longest exposure is an hour; at the default 10 ms exposure the automatic limit
    // is 2 x 10 + 2000 ms, and the grab waits no longer than that for the silent camera.
    SimCamera c;
    ASSERT_NE(c.cam, nullptr);
    ASSERT_EQ(c->put_Option(1, 1), S_OK);  // NOFRAME_TIMEOUT automatic
    EventLog log;
    ASSERT_EQ(c.startPull(log), S_OK);
    Frame buf = fullFrame();
    FrameInfoV3 info{};
    ASSERT_EQ(c.pullRaw(buf, info), S_OK);
    EXPECT_EQ(log.count(EV_NOFRAME_TIMEOUT), 0u);
    c.device->setSilent(true);
    ASSERT_TRUE(waitFor([&] { return log.count(EV_NOFRAME_TIMEOUT) >= 1; }));
    c.device->setSilent(false);
    ASSERT_EQ(c.pullRaw(buf, info), S_OK);
    c->stop();
}

}  // namespace
}  // namespace halvec::test
