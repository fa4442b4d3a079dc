// The open's ready poll for every board's rule: the register and word it waits for, the first
// pause and the poll interval, the after-ready step and what it does to the open result.

#include <gtest/gtest.h>

#include "models/c_sony_cmos.h"
#include "runtime/implcfg.h"
#include "sim/sim_registry.h"
#include "vorkel_a_rig.h"

namespace halvec::test {
namespace {

struct Rule {
    const char* board;
    ReadyRule rule;
};

const Rule kRules[] = {
    {"VorkelA first", kReadyVorkelAFirst}, {"VorkelC first", kReadyVorkelCFirst}, {"VorkelA V4", kReadyVorkelAV4},
    {"VorkelBC", kReadyVorkelBC},          {"VorkelB V2", kReadyVorkelBV2},       {"VorkelB V4", kReadyVorkelBV4},
    {"VorkelDM", kReadyVorkelDM},          {"VorkelDM V4", kReadyVorkelDMV4},     {"Dranix V2", kReadyDranixV2},
    {"Dranix V3", kReadyDranixV3},         {"DranixDC", kReadyDranixDC},          {"DranixEC", kReadyDranixEC},
    {"DranixEC V4", kReadyDranixECV4},
};

struct Board {
    explicit Board(const ReadyRule& rule)
    {
        sim::BoardProfile p = sim::genericTestProfile(0x5101);
        p.regs.ready = rule.reg;
        p.readyWord = rule.word;
        p.ispVersion = 57;
        p.fixedReads = {{0xFEFF, 0x0104}, {0xFE00, 0x0203}};
        device = sim::SimRegistry::attach(p, 3);
        path = sim::SimRegistry::pathOf(*device);
        store = Implcfg::inMemory(u"Board");
        cam = std::make_unique<CSonyCmos>(&res, &info, store.get(), path.c_str());
    }
    ~Board()
    {
        cam.reset();
        sim::SimRegistry::detach(device);
    }
    std::size_t reads(std::uint16_t address) const
    {
        std::size_t n = 0;
        for (const auto& q : device->requestLog())
            n += q.request == 0x0A && q.address == address;
        return n / 2;  // a register read is sent twice
    }
    VirtualSleeps sleeps;
    std::uint8_t res = 0;
    ModelInfo info;
    std::shared_ptr<sim::SimDevice> device;
    std::u16string path;
    std::unique_ptr<Implcfg> store;
    std::unique_ptr<CSonyCmos> cam;
};

TEST(ReadyPoll, EveryBoardOpensAtItsWordAndRunsItsAfterStep)
{
    for (const Rule& r : kRules) {
        SCOPED_TRACE(r.board);
        Board b(r.rule);
        b.cam->OpenWithReadyPoll(r.rule);
        EXPECT_EQ(b.cam->HrOpen.load(), S_OK);
        EXPECT_EQ(b.reads(r.rule.reg), 1u);
        // The open ends with: the first pause, the register read's 1 ms between its two
        // requests, then the after-ready step's own pause (100 ms after a write, 1 ms in a read).
        std::vector<std::uint32_t> tail;
        if (r.rule.firstPauseMs)
            tail.push_back(r.rule.firstPauseMs);
        tail.push_back(1);
        if (r.rule.after == AfterReady::WriteModeOne || r.rule.after == AfterReady::WriteModeTwo)
            tail.push_back(100);
        else if (r.rule.after != AfterReady::None)
            tail.push_back(1);
        const auto sleeps = b.sleeps.taken();
        ASSERT_GE(sleeps.size(), tail.size());
        EXPECT_EQ(std::vector<std::uint32_t>(sleeps.end() - static_cast<std::ptrdiff_t>(tail.size()), sleeps.end()),
                  tail);
        switch (r.rule.after) {
        case AfterReady::WriteModeOne:
        case AfterReady::WriteModeTwo: {
            const auto w = sim::decodeRegisterWrites(b.device->requestLog());
            ASSERT_EQ(w.size(), 1u);
            EXPECT_EQ(w[0].address, 0x0400);
            EXPECT_EQ(w[0].value, r.rule.after == AfterReady::WriteModeOne ? 1 : 2);
            break;
        }
        case AfterReady::ReadFpga:
            EXPECT_EQ(b.reads(0xFEFF), 1u);
            break;
        case AfterReady::ReadFpgaV4:
            EXPECT_EQ(b.reads(0xFE00), 1u);
            break;
        case AfterReady::IspVersionAndFpga:
            EXPECT_EQ(b.cam->DeviceIspVersion, 57);
            EXPECT_EQ(b.reads(0xFEFF), 1u);
            break;
        case AfterReady::None:
            EXPECT_TRUE(sim::decodeRegisterWrites(b.device->requestLog()).empty());
            break;
        }
    }
}

TEST(ReadyPoll, NeverReadyTakesTheBudgetAtTheBoardsInterval)
{
    for (const Rule& r : kRules) {
        SCOPED_TRACE(r.board);
        Board b(r.rule);
        b.device->setReadyDelayMs(sim::SimDevice::kNever);
        const std::uint32_t begin = b.sleeps.now();
        b.cam->OpenWithReadyPoll(r.rule);
        EXPECT_EQ(b.cam->HrOpen.load(), kHrDeviceGone);
        const std::uint32_t elapsed = b.sleeps.now() - begin;
        EXPECT_GT(elapsed, kReadyBudgetMs);
        EXPECT_LE(elapsed, kReadyBudgetMs + r.rule.pollMs + 1 + 20);
        // Polls come at the board's interval (plus the read's own millisecond).
        const auto sleeps = b.sleeps.taken();
        std::size_t polls = 0;
        for (std::uint32_t s : sleeps)
            polls += s == r.rule.pollMs;
        EXPECT_GE(polls, kReadyBudgetMs / (r.rule.pollMs + 1) - 1);
        EXPECT_TRUE(sim::decodeRegisterWrites(b.device->requestLog()).empty());
    }
}

TEST(ReadyPoll, AfterReadyReadDecidesTheOpenResult)
{
    for (const Rule& r : kRules) {
        if (r.rule.after != AfterReady::ReadFpga && r.rule.after != AfterReady::ReadFpgaV4 &&
            r.rule.after != AfterReady::IspVersionAndFpga)
            continue;
        SCOPED_TRACE(r.board);
        Board b(r.rule);
        // The ready read (two requests) passes; the version read fails.
        b.device->failControl(sim::ControlFault{0x0A, 87, 2, 0});
        b.cam->OpenWithReadyPoll(r.rule);
        EXPECT_TRUE(FAILED(b.cam->HrOpen.load()));
        EXPECT_NE(b.cam->HrOpen.load(), kHrDeviceGone);
    }
}

}  // namespace
}  // namespace halvec::test
