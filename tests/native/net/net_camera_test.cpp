// A network camera opened by its "~" id on the simulated network camera: the instance streams
// the peer's scene, its settings reach the peer as the camera's commands, a lossy link gives
// whole frames or none, and a camera that falls silent ends the stream as a lost device.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "../camera/sim/sim_camera.h"
#include "camera/base_impl.h"
#include "camera/device_enum.h"
#include "camera_face/ferrux_types.h"
#include "net/g_mgr.h"
#include "controller/pl_base.h"
#include "runtime/implcfg.h"
#include "sim/net/sim_net_registry.h"
#include "transport/icam.h"

namespace halvec {
namespace {

using sim::SimNetCamera;
using sim::SimNetRegistry;

constexpr std::uint32_t kW = 64;  // the largest mode of the test camera
constexpr std::uint32_t kH = 48;

using test::EventLog;
using test::waitFor;

sim::SimNetProfile smallCamera()
{
    sim::SimNetProfile p;
    p.modes = {{kW, kH}, {kW / 2, kH / 2}};
    p.packetSize = 256;  // a frame is 13 datagrams
    return p;
}

class NetCamera : public ::testing::Test {
protected:
    void open(const sim::SimNetProfile& profile = smallCamera())
    {
        peer = SimNetRegistry::attach(profile);
        ASSERT_NE(peer, nullptr);
        // "$": white balance by gains and no auto exposure, so that set exposures stand.
        cam = OpenInternal(u"$~" + std::u16string(profile.key.begin(), profile.key.end()));
        ASSERT_NE(cam, nullptr);
        cam->pCfg->bRaw = true;
    }
    void TearDown() override
    {
        if (cam != nullptr) {
            cam->close();
        }
        SimNetRegistry::detach(peer);
    }
    HRESULT startPull()
    {
        return cam->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &EventLog::onEvent, &events, nullptr, 0,
                          0);
    }
    // The commands of one id the peer received, in order.
    std::vector<sim::SimNetCommand> received(std::uint32_t id)
    {
        std::vector<sim::SimNetCommand> out;
        for (const auto& c : peer->commands()) {
            if (c.id == id) {
                out.push_back(c);
            }
        }
        return out;
    }
    bool receivedCommand(std::uint32_t id, std::uint32_t p0)
    {
        return waitFor([&] {
            for (const auto& c : received(id)) {
                if (c.params[0] == p0) {
                    return true;
                }
            }
            return false;
        });
    }
    // One raw frame and the peer's rendering of the same frame number; false when none came.
    bool pullAndRender(std::vector<std::uint8_t>& got, std::vector<std::uint8_t>& want)
    {
        FrameInfoV3 info{};
        got.assign(kW * kH, 0);
        HRESULT hr = E_PENDING;
        if (!waitFor([&] { return (hr = cam->pullimageV3(got.data(), 0, 0, &info)) != E_PENDING; }) || hr != S_OK) {
            return false;
        }
        EXPECT_NE(info.flag & 0x1, 0u) << "the trailer's frame number is read";
        sim::SceneSettings s;
        if (!peer->frameSettings(info.seq, &s)) {
            return false;
        }
        want.assign(sim::SceneRenderer::frameBytes(s), 0);
        renderer.render(s, info.seq, want.data());
        return true;
    }

    std::shared_ptr<SimNetCamera> peer;
    BaseImpl* cam = nullptr;
    EventLog events;
    sim::SceneRenderer renderer;
};

TEST_F(NetCamera, ListedOnlyOnceRegisteredAndOpenedByItsId)
{
    EnumEntry list[kEnumListSize];
    const std::uint32_t before = EnumDevices(list);
    open();
    EXPECT_EQ(EnumDevices(list), before + 1);
    EXPECT_EQ(std::u16string(list[before].id), u"~simnet0");
    EXPECT_EQ(cam->pCam->HrOpen.load(), S_OK);
    EXPECT_EQ(received(0x10000000).size(), 1u) << "the open command";
    char text[16] = {};
    EXPECT_EQ(cam->get_FwVersion(text), S_OK);
    EXPECT_STREQ(text, "1.2.3");
    std::uint16_t revision = 0;
    EXPECT_EQ(cam->get_Revision(&revision), S_OK);
    EXPECT_EQ(revision, 3);
    EXPECT_EQ(OpenInternal(u"~nosuchcamera"), nullptr);
}

TEST_F(NetCamera, StreamsTheSceneThroughTheInstance)
{
    open();
    ASSERT_GE(startPull(), 0);
    std::vector<std::uint8_t> got;
    std::vector<std::uint8_t> want;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(pullAndRender(got, want));
        ASSERT_EQ(got, want) << "frame " << i;
    }
    // A flat field seen through the vignetting: brighter in the middle than in a corner.
    EXPECT_GT(got[kH / 2 * kW + kW / 2], got[0]);
    cam->stop();
    EXPECT_TRUE(waitFor([&] { return !peer->streaming(); })) << "the stop record reached the camera";
}

// The environment's camera: its full 640 x 480 mode is 220 datagrams a frame.
TEST_F(NetCamera, TheDefaultCameraStreamsItsFullMode)
{
    open(sim::SimNetProfile{});
    ASSERT_GE(startPull(), 0);
    std::vector<std::uint8_t> got(640 * 480);
    FrameInfoV3 info{};
    for (int i = 0; i < 3; ++i) {
        HRESULT hr = E_PENDING;
        ASSERT_TRUE(waitFor([&] { return (hr = cam->pullimageV3(got.data(), 0, 0, &info)) != E_PENDING; }));
        ASSERT_EQ(hr, S_OK);
        sim::SceneSettings s;
        ASSERT_TRUE(peer->frameSettings(info.seq, &s));
        std::vector<std::uint8_t> want(sim::SceneRenderer::frameBytes(s));
        renderer.render(s, info.seq, want.data());
        ASSERT_EQ(got, want);
    }
}

TEST_F(NetCamera, SettingsReachThePeerAsCommands)
{
    open();
    ASSERT_GE(startPull(), 0);  // settings go to the camera once it streams
    // Exposure, gain, trigger and an I/O line.
    EXPECT_GE(cam->put_ExpoTime(20000), 0);
    EXPECT_TRUE(receivedCommand(11, 20000));
    EXPECT_GE(cam->put_ExpoAGain(200), 0);
    EXPECT_TRUE(receivedCommand(12, 200));
    EXPECT_GE(cam->put_Option(OPTION_TRIGGER, 1), 0);
    EXPECT_TRUE(receivedCommand(8232, 1));
    int out = -1;
    EXPECT_EQ(cam->IoControl(0, 4, 1, nullptr), S_OK);  // type 4 writes command 8281 on the line
    EXPECT_TRUE(receivedCommand(8281, 0));
    EXPECT_EQ(cam->IoControl(0, 3, 0, &out), S_OK);  // and type 3 reads it back
    EXPECT_EQ(out, 1);
    // Aux data goes out and comes back.
    const std::uint8_t aux[5] = {9, 8, 7, 6, 5};
    EXPECT_EQ(cam->AuxDataWrite(aux, sizeof(aux)), S_OK);
    std::uint8_t back[3] = {};
    EXPECT_EQ(cam->AuxDataRead(back, sizeof(back)), 3) << "only what the buffer holds is reported";
    EXPECT_EQ(std::vector<std::uint8_t>(back, back + 3), std::vector<std::uint8_t>(aux, aux + 3));
    // EEPROM: 2500 bytes come as chunks of 1024, 1024 and 452 at a, a + 1024, a + 2048 of the
    // camera's EEPROM (a is where the instance places the user's address 100).
    std::vector<std::uint8_t> e(2500);
    EXPECT_EQ(cam->EepromRead(100, e.data(), 2500), 2500);
    const auto reads = received(0x4010);
    ASSERT_EQ(reads.size(), 3u);
    const std::uint32_t a = reads[0].params[1];
    const std::uint32_t chunks[3][2] = {{1024, a}, {1024, a + 1024}, {452, a + 2048}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(reads[i].params[0], chunks[i][0]);
        EXPECT_EQ(reads[i].params[1], chunks[i][1]);
    }
    const auto eeprom = peer->eeprom();
    ASSERT_LE(a + 2500, eeprom.size());
    EXPECT_EQ(e, std::vector<std::uint8_t>(eeprom.begin() + a, eeprom.begin() + a + 2500));
    // Flash bank 0, block at 2048: byte i holds (i x 13) & 0xFF of the bank.
    std::vector<std::uint8_t> block(1024);
    EXPECT_EQ(cam->FlashControl(4, 2048, 1024, block.data()), 1024);
    EXPECT_EQ(block[0], static_cast<std::uint8_t>(2048 * 13));
    EXPECT_EQ(block[1], static_cast<std::uint8_t>(2049 * 13));
    // An erase takes the camera longer than the ordinary wait for an answer, and still succeeds.
    EXPECT_EQ(cam->FlashControl(6, 4096, 4096, nullptr), S_OK);
    EXPECT_EQ(cam->FlashControl(4, 4096, 1024, block.data()), 1024);
    EXPECT_EQ(block[0], 0xFF);
    std::int16_t t = 0;
    EXPECT_EQ(cam->get_Temperature(&t), S_OK);
    EXPECT_EQ(t, 215);
}

// In software-trigger mode the camera sends a frame for each trigger and nothing else.
TEST_F(NetCamera, EachSoftwareTriggerBringsOneFrame)
{
    open();
    ASSERT_GE(cam->put_Option(OPTION_TRIGGER, 1), 0);
    ASSERT_GE(startPull(), 0);
    ASSERT_TRUE(receivedCommand(8232, 1));
    const std::uint32_t before = peer->framesSent();
    EXPECT_GE(cam->trigger(2), 0);
    EXPECT_TRUE(receivedCommand(8233, 2));
    std::vector<std::uint8_t> got;
    std::vector<std::uint8_t> want;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(pullAndRender(got, want));
        EXPECT_EQ(got, want);
    }
    EXPECT_EQ(peer->framesSent(), before + 2);
}

// Each fault at its stated rate: every delivered frame is the camera's whole frame, and frames
// keep coming (lost packets are asked for again).
TEST_F(NetCamera, ALossyLinkGivesWholeFramesOrNone)
{
    struct Case {
        const char* name;
        sim::SimNetFaults faults;
    } cases[] = {
        {"drop 10 %", {10, 0, 0, 0}},   {"reorder 20 %", {0, 20, 0, 0}}, {"duplicate 20 %", {0, 0, 20, 0}},
        {"truncate 5 %", {0, 0, 0, 5}}, {"all at once", {5, 5, 5, 2}},
    };
    open();
    peer->setFaults(cases[0].faults);
    ASSERT_GE(startPull(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peer->setFaults(c.faults);
        std::vector<std::uint8_t> got;
        std::vector<std::uint8_t> want;
        for (int i = 0; i < 8; ++i) {
            ASSERT_TRUE(pullAndRender(got, want));
            ASSERT_EQ(got, want) << "frame " << i;
        }
    }
    EXPECT_GT(peer->resendsServed(), 0u);
}

TEST_F(NetCamera, ASilentCameraEndsTheStreamAsALostDevice)
{
    open();
    GMgr* mgr = g_gmgr.load();
    mgr->refreshMs = 20;
    ASSERT_GE(startPull(), 0);
    std::vector<std::uint8_t> got;
    std::vector<std::uint8_t> want;
    ASSERT_TRUE(pullAndRender(got, want));
    // Short only now: on a loaded machine an answer during the start can take longer than this.
    mgr->lostAfterMs = 300;
    peer->setSilent(true);
    // The client keeps taking what was delivered, so the instance never waits on a full queue.
    FrameInfoV3 info{};
    EXPECT_TRUE(waitFor([&] {
        cam->pullimageV3(got.data(), 0, 0, &info);
        return events.count(EV_DEVICE_LOST) == 1;
    }));
    cam->stop();
    cam->close();
    cam = nullptr;
    mgr->refreshMs = GMgr::kCacheRefreshMs;
    mgr->lostAfterMs = GMgr::kCameraLostMs;
}

TEST_F(NetCamera, ASecondInstanceOnTheSameCameraIsRefused)
{
    open();
    ASSERT_GE(startPull(), 0);
    BaseImpl* second = OpenInternal(u"$~simnet0");
    ASSERT_NE(second, nullptr);
    second->pCfg->bRaw = true;
    EventLog log;
    EXPECT_EQ(second->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &EventLog::onEvent, &log, nullptr, 0,
                            0),
              static_cast<HRESULT>(0x800700AA));
    second->close();
    std::vector<std::uint8_t> got;
    std::vector<std::uint8_t> want;
    ASSERT_TRUE(pullAndRender(got, want)) << "the first stream goes on";
    EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace halvec
