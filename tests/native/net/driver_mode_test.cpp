// The engine with the packet-filter driver: the binding record, the poll results, parameters and
// the fall-back to sockets when the driver refuses the binding.

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <mutex>

#include "net/g_dev.h"
#include "net/g_driver.h"
#include "net/g_eng.h"
#include "net/g_link.h"
#include "net/g_pkt.h"

namespace halvec {
namespace {

TEST(BindRecord, LayoutAndPrebuiltHeader)
{
    BindInputs in;
    in.maxnum = 64;
    in.hdrOffset = 1;
    in.hdrSize = 18;
    in.packetSize = 1400;
    in.maxPayload = 1450;
    in.gsize = 1520;
    in.waitPercent = 1;
    in.pool = 0x1122334455667788ull;
    const std::uint8_t local[6] = {0x02, 0, 0, 0, 0, 0x01};
    const std::uint8_t cam[6] = {0x02, 0, 0, 0, 0, 0x02};
    std::memcpy(in.localMac, local, 6);
    std::memcpy(in.cameraMac, cam, 6);
    in.cameraIp = 0xC0A80114;  // 192.168.1.20
    in.streamIp = 0xC0A8010A;  // 192.168.1.10
    in.cameraPort = 3956;
    in.streamPort = 50000;
    in.event = 0x44;
    std::uint8_t r[kBindRecordBytes];
    buildBindRecord(in, r);
    const std::uint8_t head[32] = {64,   0,    0, 0, 1,    0,    0, 0, 18, 0, 0, 0, 0x78, 0x05, 0, 0,
                                   0xAA, 0x05, 0, 0, 0xF0, 0x05, 0, 0, 1,  0, 0, 0, 0,    0,    0, 0};
    EXPECT_EQ(0, std::memcmp(r, head, 32));
    EXPECT_EQ(r[32], 0x88);
    EXPECT_EQ(r[39], 0x11);
    const std::uint8_t filter[28] = {0x02, 0, 0,   0,   0, 0x01, 0x02, 0,   0, 0,  0,    0x02, 0x08, 0x00,
                                     0,    0, 192, 168, 1, 20,   192,  168, 1, 10, 0x0F, 0x74, 0xC3, 0x50};
    EXPECT_EQ(0, std::memcmp(r + 40, filter, 28));
    // Ethernet, IPv4 and UDP to the camera itself, not to the subnet. The checksum by hand:
    // 4500 + 003A + 4011 + C0A8 + 010A + C0A8 + 0114 = 208B9, folded 08BB, complemented F744.
    const std::uint8_t frame[44] = {0x02, 0,   0,  0,  0,    0x02, 0x02, 0,    0,  0,    0,    0x01, 0x08, 0x00, 0x45,
                                    0,    0,   58, 0,  0,    0,    0,    64,   17, 0xF7, 0x44, 192,  168,  1,    10,
                                    192,  168, 1,  20, 0xC3, 0x50, 0x0F, 0x74, 0,  38,   0,    0,    0,    0};
    EXPECT_EQ(0, std::memcmp(r + 68, frame, 44));
    // A camera without an IPv4 address leaves the header addressed to the subnet.
    in.cameraIp = 0;
    buildBindRecord(in, r);
    EXPECT_EQ(r[68], 0xFF);
    EXPECT_EQ(r[98], 255);
    EXPECT_EQ(ipv4HeaderChecksum(r + 82), 0);  // a header with its checksum sums to zero
    EXPECT_EQ(r[112], 0x44);
}

// A scripted driver: each poll answers the next prepared record; every control is recorded.
struct FakeDriver : GDriver {
    struct Poll {
        std::uint32_t type;
        std::uint32_t value;
        std::vector<GPkt*> packets;
    };
    struct Log {
        std::mutex m;
        std::vector<std::uint32_t> codes;
        std::vector<std::vector<std::uint32_t>> params;
        std::deque<Poll> polls;
        std::uint32_t bindError = 0;
        std::uint32_t pollError = 0;  // every poll fails with it
        int waits = 0;
    };
    explicit FakeDriver(std::shared_ptr<Log> l) : log(std::move(l)) {}
    bool control(std::uint32_t code, const void* in, std::uint32_t inLength, void* out, std::uint32_t outLength,
                 std::uint32_t* error) override
    {
        std::lock_guard<std::mutex> hold(log->m);
        log->codes.push_back(code);
        if (code == kDrvBind && log->bindError != 0) {
            *error = log->bindError;
            return false;
        }
        if (code == kDrvPoll && log->pollError != 0) {
            *error = log->pollError;
            return false;
        }
        if (code == kDrvParam) {
            const auto* p = static_cast<const std::uint32_t*>(in);
            log->params.push_back({p[0], p[1]});
        }
        if (code == kDrvPoll && !log->polls.empty()) {
            Poll p = log->polls.front();
            log->polls.pop_front();
            auto* o = static_cast<std::uint8_t*>(out);
            const std::uint32_t n = static_cast<std::uint32_t>(p.packets.size());
            std::memcpy(o, &p.type, 4);
            std::memcpy(o + 8, &p.value, 4);
            std::memcpy(o + 12, &n, 4);
            const std::size_t room = (outLength - kPollHeaderBytes) / 8;
            if (n != 0) {
                std::memcpy(o + 16, p.packets.data(), std::min<std::size_t>(n, room) * 8);
            }
        }
        return true;
    }
    void waitEvent(std::uint32_t) override
    {
        std::lock_guard<std::mutex> hold(log->m);
        ++log->waits;
    }
    std::uint64_t eventHandle() override { return 7; }
    std::shared_ptr<Log> log;
};

struct NullLink : GLink {
    std::vector<std::vector<std::uint8_t>>* sent;
    explicit NullLink(std::vector<std::vector<std::uint8_t>>* s) : sent(s) {}
    int recvStream(std::uint8_t*, std::uint32_t, std::uint32_t* error) override
    {
        *error = kNetWouldBlock;
        return -1;
    }
    void waitStreamReadable(std::uint32_t) override {}
    int sendStream(const std::uint8_t* b, std::uint32_t n) override
    {
        sent->emplace_back(b, b + n);
        return static_cast<int>(n);
    }
    int sendReply(const std::uint8_t*, std::uint32_t n) override { return static_cast<int>(n); }
};

struct DriverFixture : ::testing::Test {
    DriverFixture()
    {
        dev.hdrSize = 16;
        dev.maxPayload = 100;
        dev.packetSize = 100;
        dev.info.modes.push_back(GMode{40, 10});
        dev.onFrame = [this](GPkt* const* p, std::uint32_t n) { frames.emplace_back(p, p + n); };
        dev.onEvent = [this](std::uint32_t code, std::int32_t) { events.push_back(code); };
        setGLinkFactory([this](const GDev&) { return std::make_unique<NullLink>(&streamSent); });
        setGDriverOpener([this] { return std::make_unique<FakeDriver>(log); });
    }
    ~DriverFixture() override
    {
        setGLinkFactory(nullptr);
        setGDriverOpener(nullptr);
    }
    std::shared_ptr<FakeDriver::Log> log = std::make_shared<FakeDriver::Log>();
    GDev dev;
    std::vector<std::vector<GPkt*>> frames;
    std::vector<std::uint32_t> events;
    std::vector<std::vector<std::uint8_t>> streamSent;
};

TEST_F(DriverFixture, PollResultsDecideWhatTheLoopDoes)
{
    GEng eng(dev, 0, 0, {});
    ASSERT_TRUE(eng.hasDriver());
    std::uint8_t a[64], b[64];
    auto* p0 = reinterpret_cast<GPkt*>(a);
    auto* p1 = reinterpret_cast<GPkt*>(b);
    log->polls = {{1, 9, {p0, p1}}, {0, 0, {}}, {2, 0, {}}, {5, 0, {}}};
    struct Step {
        std::size_t frames;
        int waits;  // only a frame report goes on without waiting
        std::size_t startsResent;
    } steps[] = {{1, 0, 0}, {1, 1, 0}, {1, 2, 1}, {1, 3, 1}};
    for (const Step& s : steps) {
        EXPECT_TRUE(eng.passDriver());
        EXPECT_EQ(frames.size(), s.frames);
        EXPECT_EQ(log->waits, s.waits);
        EXPECT_EQ(streamSent.size(), s.startsResent);
    }
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], (std::vector<GPkt*>{p0, p1}));
    EXPECT_EQ(std::count(log->codes.begin(), log->codes.end(), kDrvRelease), 1);
    EXPECT_TRUE(events.empty());
}

TEST_F(DriverFixture, DriverErrorStatusEndsTheStream)
{
    for (std::uint32_t code : {kErrorDriverDisabled, 31u}) {
        events.clear();
        GEng eng(dev, 0, 0, {});
        log->polls = {{0, code, {}}};
        EXPECT_FALSE(eng.passDriver());
        EXPECT_EQ(events, std::vector<std::uint32_t>{kEngineFatalRecv}) << code;
    }
}

// A driver that fails every poll is logged once and then once per hundred failures, not every
// 10 ms; the loop goes on and waits between polls.
TEST_F(DriverFixture, FailingPollsAreLoggedAtALimitedRate)
{
    GEng eng(dev, 0, 0, {});
    ASSERT_TRUE(eng.hasDriver());
    log->pollError = 31;
    for (int i = 0; i < 250; ++i) {
        EXPECT_TRUE(eng.passDriver());
    }
    EXPECT_EQ(eng.pollFailuresLogged(), 3u);  // failures 1, 101 and 201
    EXPECT_EQ(log->waits, 250);
    EXPECT_TRUE(events.empty());
}

TEST_F(DriverFixture, FrameCountBeyondThePollRecordIsNotHandedOut)
{
    GEng eng(dev, 0, 0, {});
    std::vector<GPkt*> many(eng.maxnum() + 1, nullptr);
    log->polls = {{1, 3, many}};
    EXPECT_TRUE(eng.passDriver());
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(std::count(log->codes.begin(), log->codes.end(), kDrvRelease), 1);  // still given back
}

TEST_F(DriverFixture, ParametersReachTheDriverAndTheFlushGoesFromTheLoop)
{
    ASSERT_EQ(dev.StartEngine(0, 0, {}), S_OK);
    EXPECT_EQ(dev.PostCommand(kParamWaitPercent, 100), S_OK);
    EXPECT_EQ(dev.PostCommand(kParamPause, 1), S_OK);
    {
        std::lock_guard<std::mutex> hold(log->m);
        EXPECT_EQ(log->params, (std::vector<std::vector<std::uint32_t>>{{kParamWaitPercent, 100}, {kParamPause, 1}}));
    }
    EXPECT_EQ(dev.PostCommand(kParamFlush, 0), S_OK);
    bool flushed = false;
    for (int i = 0; i < 30000 && !flushed; ++i) {
        {
            std::lock_guard<std::mutex> hold(log->m);
            flushed = log->params.size() == 3;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    EXPECT_EQ(dev.StopEngine(), S_OK);
    ASSERT_TRUE(flushed);
    EXPECT_EQ(log->params[2], (std::vector<std::uint32_t>{kParamFlush, 0}));
    ASSERT_GE(streamSent.size(), 2u);  // start and stop go by socket in this mode too
    EXPECT_EQ(streamSent.front()[3], 'S');
    EXPECT_EQ(streamSent.back()[3], 'T');
}

TEST_F(DriverFixture, RefusedBindingFallsBackToSockets)
{
    for (std::uint32_t error : {1168u, 5u}) {
        log->bindError = error;
        GEng eng(dev, 0, 0, {});
        EXPECT_FALSE(eng.hasDriver()) << error;
        EXPECT_TRUE(eng.pass());  // the socket loop runs
    }
}

}  // namespace
}  // namespace halvec
