// The fault matrix: every transport fault the simulated camera injects, in every state of a camera
// instance (idle, streaming, still capture, ROI change). Each case checks that nothing crashes or
// hangs (every wait is bounded), that the fault shows as its documented error or event, and that
// the camera streams again once the fault has cleared or the camera was plugged in again. Leaks
// are the sanitizer build's to find, at the end of the run.

#include <gtest/gtest.h>

#include <string>

#include "../sim/sim_camera.h"
#include "os/hresult.h"
#include "os/tick.h"
#include "transport/transport_clock.h"

namespace halvec::test {
namespace {

using Frame = std::vector<std::uint8_t>;

// Option codes.
constexpr std::uint32_t kNoFrameTimeoutOption = 1;
// The manual no-frame limit the silent cases set: the smallest the option takes.
constexpr int kNoFrameLimitMs = 500;
// The ROI the ROI-change state switches to.
constexpr std::uint32_t kRoiW = 200;
constexpr std::uint32_t kRoiH = 30;
// Win32 errors the device is told to answer with.
constexpr UsbError kTimedOut = ERROR_SEM_TIMEOUT;  // 121
constexpr UsbError kGone = ERROR_GEN_FAILURE;      // 31: also what a refused (stalled) request gives
constexpr UsbError kBadCommand = 22;               // ERROR_BAD_COMMAND, no device-gone meaning
// The register read: the request of a temperature reading the control faults are aimed at.
constexpr int kRegisterRead = 0x0A;
// The transport's answer for a request that timed out or failed as if the device were gone.
constexpr HRESULT kDeviceGone = kHrDeviceGone;

enum class State { Idle, Streaming, Still, RoiChange };

enum class Fault {
    Unplug,
    ControlTimeout,
    ControlRefused,
    ControlFailing,
    ShortFrame,
    OversizeFrame,
    MissingZlp,
    ExtraZlp,
    Silent,
    ReadErrors,
    ReadTimeouts,
    Busy,
    WrongHandshake,
    RefusedKey,
    FailingDescriptor,
};

const char* nameOf(State s)
{
    switch (s) {
    case State::Idle:
        return "idle";
    case State::Streaming:
        return "streaming";
    case State::Still:
        return "still";
    case State::RoiChange:
        return "roi-change";
    }
    return "?";
}

const char* nameOf(Fault f)
{
    switch (f) {
    case Fault::Unplug:
        return "unplug";
    case Fault::ControlTimeout:
        return "control-timeout";
    case Fault::ControlRefused:
        return "control-refused";
    case Fault::ControlFailing:
        return "control-failing";
    case Fault::ShortFrame:
        return "short-frame";
    case Fault::OversizeFrame:
        return "oversize-frame";
    case Fault::MissingZlp:
        return "missing-zlp";
    case Fault::ExtraZlp:
        return "extra-zlp";
    case Fault::Silent:
        return "silent";
    case Fault::ReadErrors:
        return "read-errors";
    case Fault::ReadTimeouts:
        return "read-timeouts";
    case Fault::Busy:
        return "busy";
    case Fault::WrongHandshake:
        return "wrong-handshake";
    case Fault::RefusedKey:
        return "refused-key";
    case Fault::FailingDescriptor:
        return "failing-descriptor";
    }
    return "?";
}

// What a fault shows, whatever the state.
enum class Shows {
    DeviceLost,     // the stream ends with EV_DEVICE_LOST; a re-plug and re-open stream again
    ReadingFails,   // the next camera request fails with `hr`; the stream goes on
    StreamGoesOn,   // frames keep coming, no error event
    NoFrameEvent,   // EV_NOFRAME_TIMEOUT while the camera is silent
    OpenRefused,    // the next open answers `hr`; the session in progress is not touched
    OpensAsLegacy,  // the next open reads no revision, speaks the legacy protocol and answers `hr`
};

struct Case {
    Fault fault;
    Shows shows;
    HRESULT hr;      // ReadingFails and OpenRefused: the answer expected
    HRESULT idleHr;  // ReadingFails before the first start, when no event hook is bound yet
};

// One row per fault; every row runs in every state.
const Case kCases[] = {
    {Fault::Unplug, Shows::DeviceLost, S_OK, S_OK},
    // The temperature read fails (E_FAIL from the model). A request that timed out or was
    // refused reads as a lost device to the transport: once started, the instance is marked lost
    // and the reading answers E_UNEXPECTED, until the camera answers again.
    {Fault::ControlTimeout, Shows::ReadingFails, E_UNEXPECTED, E_FAIL},
    {Fault::ControlRefused, Shows::ReadingFails, E_UNEXPECTED, E_FAIL},
    {Fault::ControlFailing, Shows::ReadingFails, E_FAIL, E_FAIL},
    {Fault::ShortFrame, Shows::StreamGoesOn, S_OK, S_OK},
    {Fault::OversizeFrame, Shows::StreamGoesOn, S_OK, S_OK},
    {Fault::MissingZlp, Shows::StreamGoesOn, S_OK, S_OK},
    {Fault::ExtraZlp, Shows::StreamGoesOn, S_OK, S_OK},
    {Fault::Silent, Shows::NoFrameEvent, S_OK, S_OK},
    {Fault::ReadErrors, Shows::StreamGoesOn, S_OK, S_OK},
    {Fault::ReadTimeouts, Shows::StreamGoesOn, S_OK, S_OK},
    {Fault::Busy, Shows::OpenRefused, static_cast<HRESULT>(0x800700AAL), S_OK},
    {Fault::WrongHandshake, Shows::OpenRefused, static_cast<HRESULT>(0x80070017L), S_OK},
    {Fault::RefusedKey, Shows::OpenRefused, E_ACCESSDENIED, S_OK},
    // Without a descriptor the revision reads 0 and the camera is spoken to as a legacy one;
    // this board never reports ready to the legacy open.
    {Fault::FailingDescriptor, Shows::OpensAsLegacy, kDeviceGone, S_OK},
};

constexpr State kStates[] = {State::Idle, State::Streaming, State::Still, State::RoiChange};

// The key hand-over and the ready poll pause in 200 and 130 ms steps for up to 2 s: on this clock
// the pauses take no time, so a refused key is found at once.
class InstantTransportClock {
public:
    InstantTransportClock()
    {
        os::setTickSource([this] { return now_.load(); });
        transport_clock::setSleeper([this](std::uint32_t ms) { now_ += ms; });
    }
    ~InstantTransportClock()
    {
        transport_clock::setSleeper({});
        os::setTickSource({});
    }

private:
    std::atomic<std::uint32_t> now_{1};
};

class Rig {
public:
    explicit Rig(const Case& c, State s) : case_(c), state_(s) {}

    void run()
    {
        ASSERT_NE(cam_.cam, nullptr);
        ASSERT_EQ(cam_->pCam->HrOpen.load(), S_OK);
        if (case_.shows == Shows::NoFrameEvent) {
            ASSERT_EQ(cam_->put_Option(kNoFrameTimeoutOption, kNoFrameLimitMs), S_OK);
        }
        if (state_ != State::Idle) {
            ASSERT_EQ(cam_.startPull(log_), S_OK);
            ASSERT_TRUE(pulled(2));
        }
        inject();
        enterState();
        observe();
        if (testing::Test::HasFatalFailure()) {
            return;
        }
        clear();
        recover();
    }

private:
    std::uint32_t width() const { return roiSet_ ? kRoiW : kSmallW; }
    std::uint32_t height() const { return roiSet_ ? kRoiH : kSmallH; }
    // Control faults meet the temperature reading; in an ROI change, the window's writes.
    int controlTarget() const { return state_ == State::RoiChange ? sim::kAnyRequest : kRegisterRead; }

    // n frames pulled, of the size the state asks for.
    bool pulled(int n)
    {
        FrameInfoV3 info{};
        for (int i = 0; i < n; ++i) {
            if (!waitFor([&] {
                    return cam_.pullRaw(buf_, info) == S_OK && info.width == width() && info.height == height();
                })) {
                return false;
            }
        }
        return true;
    }

    void inject()
    {
        sim::SimDevice& d = *cam_.device;
        switch (case_.fault) {
        case Fault::Unplug:
            d.unplug();
            break;
        case Fault::ControlTimeout:
            d.failControl({controlTarget(), kTimedOut, 0, 1});
            break;
        case Fault::ControlRefused:
            d.failControl({controlTarget(), kGone, 0, 1});
            break;
        case Fault::ControlFailing:
            d.failControl({controlTarget(), kBadCommand, 0, 1});
            break;
        case Fault::ShortFrame:
            d.queueFrameFault({sim::FrameFaultKind::Short, 1000});
            break;
        case Fault::OversizeFrame:
            d.queueFrameFault({sim::FrameFaultKind::Oversize, 1000});
            break;
        case Fault::MissingZlp:
            d.queueFrameFault({sim::FrameFaultKind::DropZlp, 0});
            break;
        case Fault::ExtraZlp:
            d.queueFrameFault({sim::FrameFaultKind::ExtraZlp, 0});
            break;
        case Fault::Silent:
            d.setSilent(true);
            break;
        case Fault::ReadErrors:
            d.failReads(kBadCommand, 2);
            break;
        case Fault::ReadTimeouts:
            d.failReads(kTimedOut, 2);
            break;
        case Fault::Busy:
            d.setBusy(true);
            break;
        case Fault::WrongHandshake:
            d.setWrongHandshake(true);
            break;
        case Fault::RefusedKey:
            d.setKeyRefused(true);
            break;
        case Fault::FailingDescriptor:
            d.failDescriptor(kGone);
            break;
        }
    }

    void clear()
    {
        sim::SimDevice& d = *cam_.device;
        d.clearControlFaults();
        d.setSilent(false);
        d.setBusy(false);
        d.setWrongHandshake(false);
        d.setKeyRefused(false);
        d.failDescriptor(0);
        d.replug();
    }

    // The state's own step, with the fault in place.
    void enterState()
    {
        switch (state_) {
        case State::Idle:
        case State::Streaming:
            break;
        case State::Still:
            ASSERT_EQ(cam_->snap(kSmallRes, 2, 0, 0), S_OK);
            break;
        case State::RoiChange:
            ASSERT_EQ(cam_->put_Roi(0, 0, kRoiW, kRoiH), S_OK);
            roiSet_ = true;
            break;
        }
    }

    void observe()
    {
        switch (case_.shows) {
        case Shows::DeviceLost:
            observeLoss();
            break;
        case Shows::ReadingFails:
            observeReading();
            break;
        case Shows::StreamGoesOn:
            observeStream();
            break;
        case Shows::NoFrameEvent:
            observeSilence();
            break;
        case Shows::OpenRefused:
            observeOpen();
            break;
        case Shows::OpensAsLegacy:
            observeOpen();
            break;
        }
    }

    void startIfIdle()
    {
        if (!cam_->started) {
            ASSERT_EQ(cam_.startPull(log_), S_OK);
        }
    }

    void observeLoss()
    {
        if (state_ == State::Idle) {
            // A camera that is gone cannot start.
            EXPECT_LT(cam_.startPull(log_), 0);
            EXPECT_FALSE(cam_->started);
            return;
        }
        // An ROI change restarts the stream, which ends in the same way again.
        ASSERT_TRUE(waitFor([&] { return log_.count(EV_DEVICE_LOST) >= 1 && cam_->errorState.load() == -2; }));
        EXPECT_EQ(log_.count(EV_GRAB_ERROR), 0u);
        std::int16_t t = 0;
        EXPECT_LT(cam_->get_Temperature(&t), 0);
    }

    // A reading sends requests to the camera: its register read meets the fault.
    void observeReading()
    {
        std::int16_t t = 0;
        if (state_ != State::RoiChange) {
            EXPECT_EQ(cam_->get_Temperature(&t), state_ == State::Idle ? case_.idleHr : case_.hr);
            // One failure is forgotten: the next reading is the camera's answer.
            EXPECT_EQ(cam_->get_Temperature(&t), S_OK);
            EXPECT_FALSE(cam_->instanceLost);
        }
        startIfIdle();
        // Frames of the new window: a failed window write is made again.
        ASSERT_TRUE(pulled(3));
        EXPECT_EQ(cam_->errorState.load(), 1);
        EXPECT_FALSE(cam_->instanceLost);
        EXPECT_EQ(cam_->get_Temperature(&t), S_OK);
    }

    void observeStream()
    {
        startIfIdle();
        ASSERT_TRUE(pulled(4));
        EXPECT_EQ(cam_->errorState.load(), 1);
    }

    void observeSilence()
    {
        startIfIdle();
        // Bounded: the grab waits no longer than the limit leaves it.
        ASSERT_TRUE(waitFor([&] { return log_.count(EV_NOFRAME_TIMEOUT) >= 1; }));
        EXPECT_EQ(cam_->errorState.load(), 1);
    }

    // The open-time faults leave a running session alone; the next open meets them.
    void observeOpen()
    {
        if (state_ != State::Idle) {
            ASSERT_TRUE(pulled(2));
            if (state_ == State::Still) {
                stillsTaken();
            }
        }
        reopen();
        ASSERT_NE(cam_.cam, nullptr);
        if (case_.shows == Shows::OpensAsLegacy) {
            std::uint16_t revision = 0xFFFF;
            EXPECT_EQ(cam_->get_Revision(&revision), S_OK);
            EXPECT_EQ(revision, 0u);
        }
        EXPECT_EQ(cam_->pCam->HrOpen.load(), case_.hr);
        EXPECT_EQ(cam_.startPull(log_), case_.hr);
    }

    void stillsTaken()
    {
        Frame still(buf_.size());
        int taken = 0;
        EXPECT_TRUE(waitFor([&] {
            FrameInfoV3 s{};
            if (cam_->pullstillimageV3(still.data(), 0, 0, &s) == S_OK) {
                ++taken;
            }
            FrameInfoV3 p{};
            (void)cam_->pullimageV3(buf_.data(), 0, 0, &p);
            return taken == 2;
        }));
    }

    // Closes the instance and opens the listed camera again, as a client does after a re-plug.
    void reopen()
    {
        cam_->close();
        cam_.cam = nullptr;
        log_.codes.clear();
        {
            InstantTransportClock clock;
            cam_.cam = OpenInternal(listedId(*cam_.device));
        }
        if (cam_.cam != nullptr) {
            cam_->pCfg->bRaw = true;
            cam_->previewRes = kSmallRes;
            SimCamera::keepSensorAtAmbient(cam_.cam);
        }
    }

    // Streaming again: for a lost device or a failed open after a re-open, else on the stream
    // in place (a still request or an ROI change made under the fault is made again).
    void recover()
    {
        const bool reopenNeeded = case_.shows == Shows::DeviceLost || case_.shows == Shows::OpenRefused ||
                                  case_.shows == Shows::OpensAsLegacy;
        if (reopenNeeded) {
            reopen();
            ASSERT_NE(cam_.cam, nullptr);
            ASSERT_EQ(cam_->pCam->HrOpen.load(), S_OK);
            ASSERT_EQ(cam_.startPull(log_), S_OK);
            if (roiSet_) {
                ASSERT_EQ(cam_->put_Roi(0, 0, kRoiW, kRoiH), S_OK);
            }
        }
        startIfIdle();
        ASSERT_TRUE(pulled(3));
        if (state_ == State::Still) {
            ASSERT_EQ(cam_->snap(kSmallRes, 2, 0, 0), S_OK);
            stillsTaken();
        }
        EXPECT_EQ(cam_->errorState.load(), 1);
        EXPECT_EQ(log_.count(EV_GRAB_ERROR), 0u);
        if (!reopenNeeded) {
            EXPECT_EQ(log_.count(EV_DEVICE_LOST), 0u);
        }
        cam_->stop();
    }

    const Case& case_;
    const State state_;
    SimCamera cam_;
    EventLog log_;
    bool roiSet_ = false;
    Frame buf_ = Frame(static_cast<std::size_t>(kSmallW) * kSmallH * kRawBytes);
};

class FaultMatrix : public testing::TestWithParam<std::tuple<Case, State>> {};

TEST_P(FaultMatrix, ShowsItsErrorAndStreamsAgain)
{
    const auto& [c, s] = GetParam();
    Rig rig(c, s);
    rig.run();
}

INSTANTIATE_TEST_SUITE_P(EveryFaultInEveryState, FaultMatrix,
                         testing::Combine(testing::ValuesIn(kCases), testing::ValuesIn(kStates)),
                         [](const testing::TestParamInfo<FaultMatrix::ParamType>& info) {
                             std::string n = std::string(nameOf(std::get<0>(info.param).fault)) + "_" +
                                             nameOf(std::get<1>(info.param));
                             for (char& ch : n) {
                                 if (ch == '-') {
                                     ch = '_';
                                 }
                             }
                             return n;
                         });

}  // namespace
}  // namespace halvec::test
