// Device access and identity on a simulated VorkelAC: the EEPROM user area, the guide port on
// both of its faces, the argument rules of the pass-through methods, the vendor request's
// scrambling, the name, the identity texts, the frame statistics and the store dump.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../sim/sim_camera.h"
#include "camera_face/ferrux_interfaces.h"
#include "sim/boards/vorkel_b_boards.h"
#include "os/thread.h"

namespace halvec::test {
namespace {

constexpr std::uint8_t kReqReadReg = 0x0A;

// The same camera opened with a store kept in its EEPROM at user address 0.
struct StoredSim : SimCamera {
    StoredSim()
    {
        if (cam != nullptr) {
            cam->close();
            cam = OpenInternal(id + u";eeprom=0");
        }
    }
};

TEST(SimDevice, EepromAddressesAreRelativeToTheUserArea)
{
    SimCamera c;
    ASSERT_NE(c.cam, nullptr);
    const std::vector<std::uint8_t> nameBlock = c.device->eeprom(0, 192);
    const std::uint8_t data[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    ASSERT_EQ(c->EepromWrite(10, data, sizeof data), 4);
    // The user area starts behind the 192-byte name block.
    EXPECT_EQ(c.device->eeprom(192 + 10, 4), std::vector<std::uint8_t>(data, data + 4));
    std::uint8_t back[4] = {};
    EXPECT_EQ(c->EepromRead(10, back, sizeof back), 4);
    EXPECT_EQ(std::memcmp(back, data, 4), 0);
    // Argument rules; addresses that would reach past the end or wrap are refused.
    EXPECT_EQ(c->EepromRead(0, nullptr, 4), E_POINTER);
    EXPECT_EQ(c->EepromRead(0, back, 0), E_INVALIDARG);
    EXPECT_EQ(c->EepromWrite(0, nullptr, 4), E_POINTER);
    EXPECT_LT(c->EepromWrite(0x10000 - 192 - 2, data, 4), 0);
    EXPECT_LT(c->EepromWrite(-1, data, 4), 0);
    EXPECT_EQ(c.device->eeprom(0, 192), nameBlock);  // the name block untouched
}

TEST(SimDevice, TheNameRoundTripsThroughTheNameBlock)
{
    SimCamera c;
    ASSERT_NE(c.cam, nullptr);
    ASSERT_GE(c->put_Name("Rooftop"), 0);
    char name[64] = {};
    EXPECT_EQ(c->get_Name(name), S_OK);
    EXPECT_STREQ(name, "Rooftop");
}

TEST(SimDevice, GuidePortChecksAndItsTwoFacesAnswerOpposite)
{
    SimCamera c;
    ASSERT_NE(c.cam, nullptr);
    EXPECT_EQ(c->ST4Guide(0, 0), E_INVALIDARG);  // a pulse needs a duration
    EXPECT_EQ(c->ST4Guide(5, 100), E_INVALIDARG);
    EXPECT_EQ(c->ST4Guide(4, 0), S_OK);  // stop needs none
    void* face = nullptr;
    ASSERT_EQ(c->QueryInterface(IID_IFerruxST4, &face), S_OK);
    auto* st4 = static_cast<IFerruxST4*>(face);
    // Idle: IFerrux answers S_OK (0), the companion S_FALSE.
    EXPECT_EQ(c->ST4GuideState(), S_OK);
    EXPECT_EQ(st4->ST4GuideState(), S_FALSE);
    // During a long pulse the answers swap.
    ASSERT_EQ(st4->ST4Guide(1, 5000), S_OK);
    EXPECT_EQ(c->ST4GuideState(), S_FALSE);
    EXPECT_EQ(st4->ST4GuideState(), S_OK);
    ASSERT_EQ(c->ST4Guide(4, 0), S_OK);
    const auto pulses = c.device->guidePulses();
    ASSERT_GE(pulses.size(), 2u);
    EXPECT_EQ(pulses[pulses.size() - 2].direction, 1);
    EXPECT_EQ(pulses.back().direction, 4);
}

TEST(SimDevice, PassThroughArgumentRules)
{
    SimCamera c;
    ASSERT_NE(c.cam, nullptr);
    std::uint8_t buf[16] = {};
    // {type, length, buffer} -> result: types above 6 (low 24 bits) and missing data are refused.
    EXPECT_EQ(c->FlashControl(4, 0, 0, buf), E_INVALIDARG);
    EXPECT_EQ(c->FlashControl(5, 0, 16, nullptr), E_INVALIDARG);
    EXPECT_EQ(c->FlashControl(6, 0, 0, nullptr), E_INVALIDARG);
    EXPECT_EQ(c->FlashControl(7, 0, 16, buf), E_INVALIDARG);
    EXPECT_EQ(c->FlashControl(0x01000001, 0, 0, nullptr), E_NOTIMPL);  // high byte ignored; no flash on USB
    EXPECT_EQ(c->PipeWrite(1, nullptr, 4), E_POINTER);
    EXPECT_EQ(c->PipeWrite(1, buf, 0), E_INVALIDARG);
    EXPECT_EQ(c->AuxDataRead(nullptr, 4), E_POINTER);
    EXPECT_EQ(c->AuxDataRead(buf, 0x10000), E_INVALIDARG);  // not cut to 16 bits
    // No model of the table has I/O lines or focus.
    int out = 0;
    EXPECT_EQ(c->IoControl(0, 4, 1, &out), E_NOTIMPL);
    EXPECT_EQ(c->get_FocusInfo(buf), E_NOTIMPL);
    EXPECT_EQ(c->get_HwUsmSupport(), S_FALSE);
    EXPECT_EQ(c->get_Cap63(), S_FALSE);
    int percent = 0, addend = 0, third = 0;
    EXPECT_EQ(c->get_TriggerTiming(&percent, &addend, &third), S_OK);
    EXPECT_EQ(percent, 102);
    EXPECT_EQ(addend, 4000);
    EXPECT_EQ(third, 8000);
    EXPECT_EQ(c->VendorRequest(0, 0x40, 1, 0, 0, nullptr, 4, nullptr), E_POINTER);
}

TEST(SimDevice, AVendorRequestIsScrambledOnlyWhenAsked)
{
    SimCamera c;
    ASSERT_NE(c.cam, nullptr);
    const std::uint16_t address = c.device->profile().regs.tecTarget;
    std::uint8_t reply[2] = {};
    // A register read whose value and index carry the open's scrambling word: the device
    // decodes the register and sees the word it expects.
    const auto mismatches = c.device->scrambleMismatches();
    c.device->clearRequestLog();
    std::uint32_t got = 0;
    ASSERT_EQ(c->VendorRequest(1, kReqReadReg, 1, address, 0, reply, 2, &got), S_OK);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(c.device->scrambleMismatches(), mismatches);
    auto log = c.device->requestLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().address, address);
    // Unscrambled, value and index go out as given.
    ASSERT_EQ(c->VendorRequest(0, kReqReadReg, 1, 0x1234, 0x5678, reply, 2, nullptr), S_OK);
    log = c.device->requestLog();
    EXPECT_EQ(log.back().index, 0x1234);
    EXPECT_EQ(log.back().value, 0x5678);
    EXPECT_EQ(c.device->scrambleMismatches(), mismatches + 1);
}

TEST(SimDevice, FirmwareBusyIsPendingUnlessTheDeviceAnswersZero)
{
    SimCamera c;
    ASSERT_NE(c.cam, nullptr);
    // The simulated device knows no firmware-maintenance request: the request fails, and a
    // failed request reads as busy.
    EXPECT_EQ(c->FwBusy(), E_PENDING);
    std::uint8_t buf[8] = {};
    EXPECT_EQ(c->FwReadBlock(buf, sizeof buf, 0), 0);
}

TEST(SimIdentity, NamesVersionsAndDates)
{
    SimCamera c;
    ASSERT_NE(c.cam, nullptr);
    char text[64] = {};
    EXPECT_EQ(c->get_ModelName(nullptr), E_POINTER);
    auto* serialFace = static_cast<IFerruxSerialNumber*>(c.cam);
    ASSERT_EQ(serialFace->get_ModelName(text), S_OK);
    EXPECT_STREQ(text, "ZK-710C");
    std::uint16_t vid = 0, pid = 0;
    EXPECT_EQ(c->get_VidPid(&vid, nullptr), E_POINTER);
    ASSERT_EQ(c->get_VidPid(&vid, &pid), S_OK);
    EXPECT_EQ(vid, kCameraVendorId);
    EXPECT_EQ(pid, kPidColor);
    auto* version = static_cast<IFerruxVersion*>(c.cam);
    EXPECT_EQ(version->get_FwVersion(nullptr), E_POINTER);
    EXPECT_GE(version->get_FwVersion(text), 0);
    EXPECT_GT(std::strlen(text), 0u);
    std::uint16_t rev = 0;
    ASSERT_EQ(version->get_Revision(&rev), S_OK);
    EXPECT_EQ(rev, c.device->revision());
    // The production date is "20" and the stamp's yymmdd.
    char serial[32] = {};
    ASSERT_GE(serialFace->get_SerialNumber(serial), 0);
    char date[9] = {};
    ASSERT_GE(version->get_ProductionDate(date), 0);
    EXPECT_EQ(std::string(date), "20" + std::string(serial + 2, 6));
    EXPECT_EQ(version->get_ProductionDate(nullptr), E_POINTER);
}

TEST(SimIdentity, TheFpgaVersionIsTheHighAndLowByteOfItsWord)
{
    BuiltinModels::ensureRegistered();
    const ModelEntry* entry = ModelTable::findByPid(BuiltinModels::findRow("VorkelBCV2")->pid);
    ASSERT_NE(entry, nullptr);
    // {FPGA word of the board, text}
    const struct {
        std::uint16_t word;
        const char* text;
    } cases[] = {{0x0203, "2.3"}, {0x0400, "4.0"}, {0x0A0B, "10.11"}};
    for (const auto& k : cases) {
        auto device = sim::SimRegistry::attach(sim::vorkelBBoardProfile(sim::VorkelBBoard::BCV2, entry->info.pids[0],
                                                                        true, false, k.word),
                                               3);
        const std::u16string path = sim::SimRegistry::pathOf(*device);
        auto store = Implcfg::inMemory(entry->info.name);
        BaseImpl* cam = entry->factory(path.c_str(), store.get(), &entry->info);
        ASSERT_NE(cam, nullptr);
        store.release();
        char text[16] = {};
        EXPECT_EQ(static_cast<IFerruxVersion*>(cam)->get_FpgaVersion(text), S_OK) << k.text;
        EXPECT_STREQ(text, k.text);
        cam->close();
        sim::SimRegistry::detach(device);
    }
}

TEST(SimIdentity, FrameStatisticsAfterStreaming)
{
    SimCamera c;
    ASSERT_NE(c.cam, nullptr);
    EXPECT_EQ(c->get_FrameRate(nullptr, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(c->get_FrameRateEx(nullptr, nullptr, nullptr, nullptr, nullptr), S_OK);
    ASSERT_GE(c.startFilter(), 0);
    std::vector<std::uint8_t> buf(static_cast<std::size_t>((kSmallW * 3 + 3) / 4 * 4) * kSmallH);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(c.pullFilter(buf), S_OK);
    }
    int frames = -1, ms = -1, total = -1, delivered = -1, totalDelivered = -1;
    ASSERT_EQ(c->get_FrameRateEx(&frames, &ms, &total, &delivered, &totalDelivered), S_OK);
    EXPECT_GE(total, 3);
    EXPECT_GE(totalDelivered, 3);
    EXPECT_LE(frames, total);
    EXPECT_LE(delivered, totalDelivered);
    EXPECT_GE(ms, 0);
    int onlyTotal = -1;
    EXPECT_EQ(c->get_FrameRate(nullptr, nullptr, &onlyTotal), S_OK);
    EXPECT_GE(onlyTotal, total);
    c->stop();
}

TEST(SimStore, DumpToAFileOrIntoTheCameraEeprom)
{
    StoredSim c;
    ASSERT_NE(c.cam, nullptr);
    EXPECT_EQ(c->DumpCfg(nullptr), E_POINTER);
    EXPECT_EQ(c->DumpCfg(""), E_INVALIDARG);
    // A name ending in .json in any case gives JSON.
    // One file per process: suites may run side by side.
    const std::string path = testing::TempDir() + "halvec_options_dump_" + std::to_string(os::currentThreadId()) +
                             ".JSON";
    std::remove(path.c_str());
    ASSERT_GE(c->DumpCfg(path.c_str()), 0);
    std::ifstream in(path);
    char first = 0;
    in >> first;
    EXPECT_EQ(first, '{');
    std::remove(path.c_str());
    // "*" packs the store into the EEPROM user area at the configured address; DUMP_CFG -1
    // writes it to its backing, here that same place.
    const std::vector<std::uint8_t> magic = {'C', 'F', 'B', 'Z'};
    ASSERT_GE(c->DumpCfg("*"), 0);
    EXPECT_EQ(c.device->eeprom(192, 4), magic);
    c.device->writeEeprom(192, {0, 0, 0, 0});
    ASSERT_GE(c->put_Option(63, -1), 0);
    EXPECT_EQ(c.device->eeprom(192, 4), magic);
}

TEST(SimStore, WithoutAStoreTheDumpIsNotImplemented)
{
    SimCamera c;  // opened by its id alone: no store
    ASSERT_NE(c.cam, nullptr);
    ASSERT_FALSE(c->pCfg->hasTree());
    int v = 0;
    EXPECT_EQ(c->DumpCfg("x.ini"), E_NOTIMPL);
    EXPECT_EQ(c->put_Option(63, -1), E_NOTIMPL);
    EXPECT_EQ(c->get_Option(63, &v), E_NOTIMPL);
}

}  // namespace
}  // namespace halvec::test
