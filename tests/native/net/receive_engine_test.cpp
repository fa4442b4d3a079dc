// The stream receiver of a network camera, fed datagram by datagram through a fake link: frame
// reassembly, resend requests, acknowledgements, the camera's notices and what it refuses.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "net/g_dev.h"
#include "net/g_eng.h"
#include "net/g_link.h"
#include "net/g_pkt.h"

namespace halvec {
namespace {

using Bytes = std::vector<std::uint8_t>;

// What the camera sent and what the host sent back, shared between the test and the link the
// engine owns.
struct Wire {
    std::mutex m;
    std::deque<Bytes> incoming;
    std::vector<Bytes> streamSent;  // start and stop records
    std::vector<Bytes> replySent;   // acknowledgements and resend requests

    void push(Bytes b)
    {
        std::lock_guard<std::mutex> hold(m);
        incoming.push_back(std::move(b));
    }
    bool drained()
    {
        std::lock_guard<std::mutex> hold(m);
        return incoming.empty();
    }
    std::vector<Bytes> replies()
    {
        std::lock_guard<std::mutex> hold(m);
        return replySent;
    }
    std::vector<Bytes> starts()
    {
        std::lock_guard<std::mutex> hold(m);
        return streamSent;
    }
};

class FakeLink : public GLink {
public:
    explicit FakeLink(std::shared_ptr<Wire> wire) : wire_(std::move(wire)) {}
    int recvStream(std::uint8_t* buffer, std::uint32_t capacity, std::uint32_t* error) override
    {
        std::lock_guard<std::mutex> hold(wire_->m);
        if (wire_->incoming.empty()) {
            *error = kNetWouldBlock;
            return -1;
        }
        Bytes d = std::move(wire_->incoming.front());
        wire_->incoming.pop_front();
        // A datagram too big for the buffer is cut and reported, as a datagram socket does.
        std::memcpy(buffer, d.data(), std::min<std::size_t>(d.size(), capacity));
        if (d.size() > capacity) {
            *error = kNetMsgSize;
            return -1;
        }
        return static_cast<int>(d.size());
    }
    void waitStreamReadable(std::uint32_t timeoutMs) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int sendStream(const std::uint8_t* bytes, std::uint32_t length) override
    {
        std::lock_guard<std::mutex> hold(wire_->m);
        wire_->streamSent.emplace_back(bytes, bytes + length);
        return static_cast<int>(length);
    }
    int sendReply(const std::uint8_t* bytes, std::uint32_t length) override
    {
        std::lock_guard<std::mutex> hold(wire_->m);
        wire_->replySent.emplace_back(bytes, bytes + length);
        return static_cast<int>(length);
    }

private:
    std::shared_ptr<Wire> wire_;
};

void put32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

std::uint32_t get32(const Bytes& b, std::size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// A camera with 16-byte stream headers and 100-byte packets; its 40 x 10 mode is 4 packets of
// 8-bit samples, so a frame holds at most 32 packets (the granule).
struct EngineFixture : ::testing::Test {
    EngineFixture()
    {
        dev.hdrSize = 16;
        dev.maxPayload = 100;
        dev.packetSize = 100;
        dev.info.modes.push_back(GMode{40, 10});
        dev.onFrame = [this](GPkt* const* pkts, std::uint32_t n) {
            Bytes frame;
            for (std::uint32_t i = 0; i < n; ++i) {
                EXPECT_NE(pkts[i], nullptr);
                frame.insert(frame.end(), pkts[i]->payload, pkts[i]->payload + pkts[i]->length);
            }
            frames.push_back(frame);
        };
        dev.onEvent = [this](std::uint32_t code, std::int32_t) { events.push_back(code); };
        dev.clock = [this] { return clock; };
        setGLinkFactory([w = wire](const GDev&) { return std::make_unique<FakeLink>(w); });
    }
    ~EngineFixture() override { setGLinkFactory(nullptr); }

    std::unique_ptr<GEng> makeEngine()
    {
        auto eng = std::make_unique<GEng>(dev, 0, 0, CamRect{});
        EXPECT_TRUE(eng->hasPool());
        return eng;
    }

    // A stream datagram; its payload bytes all carry the packet number plus 1.
    static Bytes packet(std::uint32_t fno, std::uint32_t pno, std::uint32_t total, std::size_t payload = 100)
    {
        Bytes b(16 + payload, static_cast<std::uint8_t>(pno + 1));
        b[0] = 'X';
        b[1] = 'W';
        b[2] = 0;
        b[3] = 0;
        put32(b, 4, fno);
        put32(b, 8, pno);
        put32(b, 12, total);
        return b;
    }
    static Bytes control(char type, std::uint32_t n)
    {
        Bytes b(8, 0);
        b[0] = 'X';
        b[1] = 'W';
        b[3] = static_cast<std::uint8_t>(type);
        put32(b, 4, n);
        return b;
    }
    void feed(GEng& eng, std::initializer_list<Bytes> datagrams)
    {
        for (const Bytes& d : datagrams) {
            wire->push(d);
            eng.pass();
        }
    }
    // The resend requests sent so far, as {fno, first, last}.
    std::vector<std::array<std::uint32_t, 3>> resends()
    {
        std::vector<std::array<std::uint32_t, 3>> out;
        for (const Bytes& r : wire->replies()) {
            EXPECT_EQ(r.size(), 30u);  // every host record is a full 30-byte record
            if (r[3] == 'L') {
                out.push_back({get32(r, 4), get32(r, 8), get32(r, 12)});
            }
        }
        return out;
    }
    std::vector<std::uint32_t> acksSent()
    {
        std::vector<std::uint32_t> out;
        for (const Bytes& r : wire->replies()) {
            if (r[3] == 'A') {
                out.push_back(get32(r, 4));
            }
        }
        return out;
    }
    static Bytes frameOf(std::uint32_t packets)
    {
        Bytes f;
        for (std::uint32_t p = 0; p < packets; ++p) {
            f.insert(f.end(), 100, static_cast<std::uint8_t>(p + 1));
        }
        return f;
    }

    std::shared_ptr<Wire> wire = std::make_shared<Wire>();
    std::uint32_t clock = 5000;  // the engine's milliseconds, moved by the test
    GDev dev;
    std::vector<Bytes> frames;
    std::vector<std::uint32_t> events;
};

TEST_F(EngineFixture, GeometryFromTheModeAndPacketSize)
{
    auto eng = makeEngine();
    EXPECT_EQ(eng->maxnum(), 32u);  // 400 bytes / 100 = 4 packets, rounded up to 32
    EXPECT_EQ(eng->gsize(), 164u);  // payload + 64
    dev.info.modes[0] = GMode{1000, 1000};
    dev.packetSize = 1400;  // 1,000,000 / 1400 = 714.3 -> 715 -> 736
    EXPECT_EQ(GEng(dev, 0, 0, {}).maxnum(), 736u);
    EXPECT_EQ(GEng(dev, 0, 1, {}).maxnum(), 1440u);  // two-byte samples: 1429 -> 1440
}

TEST_F(EngineFixture, InOrderFrameIsDeliveredAndAcknowledged)
{
    auto eng = makeEngine();
    feed(*eng, {packet(5, 0, 4), packet(5, 1, 4), packet(5, 2, 4), packet(5, 3, 4, 60)});
    ASSERT_EQ(frames.size(), 1u);
    Bytes want = frameOf(3);
    want.insert(want.end(), 60, 4);
    EXPECT_EQ(frames[0], want);
    EXPECT_EQ(acksSent(), std::vector<std::uint32_t>{5});
    EXPECT_TRUE(resends().empty());
    EXPECT_EQ(eng->lastFno(), 5u);
    EXPECT_EQ(eng->totalFrames.load(), 1u);
    EXPECT_EQ(eng->recvPackets.load(), 4u);
}

TEST_F(EngineFixture, ReorderedPacketsAreDeliveredInPacketOrder)
{
    auto eng = makeEngine();
    // 3 first, then 0; 2 lands behind the empty slot 1, which is asked for again.
    feed(*eng, {packet(1, 3, 4), packet(1, 0, 4), packet(1, 2, 4)});
    EXPECT_TRUE(frames.empty());
    using R = std::array<std::uint32_t, 3>;
    EXPECT_EQ(resends(), (std::vector<R>{{1, 1, 1}}));
    feed(*eng, {packet(1, 1, 4)});
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], frameOf(4));
    EXPECT_EQ(eng->lostPackets.load(), 1u);
}

TEST_F(EngineFixture, LostPacketsAreRequestedAgainUntilTheFrameCompletes)
{
    auto eng = makeEngine();
    using R = std::array<std::uint32_t, 3>;
    // A gap right behind the newest packet: one request covers the whole run below it.
    feed(*eng, {packet(2, 0, 6), packet(2, 4, 6)});
    EXPECT_EQ(resends(), (std::vector<R>{{2, 1, 3}}));
    // The camera announces frame 2 as sent: the runs still missing (1-3 again, and 5) are asked
    // for; the older incomplete frame 1 is covered too, a newer frame 3 is not.
    feed(*eng, {packet(1, 1, 3), packet(3, 0, 2), control('A', 2)});
    EXPECT_EQ(resends(), (std::vector<R>{{2, 1, 3}, {2, 1, 3}, {2, 5, 5}, {1, 0, 0}, {1, 2, 2}}));
    EXPECT_EQ(eng->lostPackets.load(), 3u + 3 + 1 + 1 + 1);
    EXPECT_EQ(acksSent(), std::vector<std::uint32_t>{0});  // every notice is answered
    feed(*eng, {packet(2, 1, 6), packet(2, 2, 6), packet(2, 3, 6), packet(2, 5, 6)});
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], frameOf(6));
    // Frame 1 is older than the frame delivered: it can no longer be handed over.
    EXPECT_EQ(eng->basket(0).fno + eng->basket(1).fno + eng->basket(2).fno + eng->basket(3).fno, 3u);
}

TEST_F(EngineFixture, DuplicatePacketChangesNothing)
{
    auto eng = makeEngine();
    feed(*eng, {packet(1, 0, 2), packet(1, 0, 2)});
    EXPECT_EQ(eng->basket(0).num, 1u);
    feed(*eng, {packet(1, 1, 2)});
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], frameOf(2));
}

TEST_F(EngineFixture, BadDatagramsAreNeitherStoredNorDelivered)
{
    auto eng = makeEngine();
    feed(*eng, {packet(3, 0, 1)});  // frame 3 delivered: older numbers are stale from now on
    ASSERT_EQ(frames.size(), 1u);
    struct Case {
        const char* what;
        Bytes datagram;
        bool acked;  // control datagrams of 8 bytes or more are answered
    };
    Bytes badMagic = packet(4, 0, 1);
    badMagic[0] = 'Y';
    const Case cases[] = {
        {"shorter than 8 bytes", Bytes{'X', 'W', 0, 'A', 9, 0, 0}, false},
        {"header only, no payload", packet(4, 0, 1, 0), true},
        {"wrong magic", badMagic, true},
        {"frame not newer than the last delivered", packet(3, 0, 1), true},
        {"more packets than a frame can have", packet(4, 0, 33), true},
        {"packet number beyond the frame's count", packet(4, 2, 2), true},
    };
    for (const Case& c : cases) {
        const auto acksBefore = acksSent().size();
        feed(*eng, {c.datagram});
        EXPECT_EQ(acksSent().size() - acksBefore, c.acked ? 1u : 0u) << c.what;
        for (std::uint32_t i = 0; i < kBasketCount; ++i) {
            EXPECT_EQ(eng->basket(i).fno, 0u) << c.what;
        }
    }
    EXPECT_EQ(frames.size(), 1u);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(eng->state.load(), 3);
}

TEST_F(EngineFixture, PacketWithAnotherCountNeverLeavesAHoleInADeliveredFrame)
{
    auto eng = makeEngine();
    // Packet 2 claims a count of 3 for a frame whose first packet said 2: it is dropped.
    feed(*eng, {packet(1, 0, 2), packet(1, 2, 3), packet(1, 1, 2)});
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], frameOf(2));
    EXPECT_EQ(eng->discarded.load(), 1u);
}

TEST_F(EngineFixture, OversizeDatagramEndsTheStreamWithoutOverrun)
{
    // Up to 1408-byte packets an oversize datagram is a receive error like any other.
    auto eng = makeEngine();
    feed(*eng, {packet(1, 0, 1, 400)});
    EXPECT_EQ(events, std::vector<std::uint32_t>{kEngineFatalRecv});
    EXPECT_EQ(eng->state.load(), 0);
    EXPECT_TRUE(frames.empty());
}

TEST_F(EngineFixture, ManyOversizeDatagramsSuggestJumboFramesAndEndTheStream)
{
    dev.maxPayload = 1500;
    dev.packetSize = 1500;
    auto eng = makeEngine();
    // Fatal once more than 100 datagrams were seen and more than 10 % were oversize; the 1st and
    // the 101st are only logged, so all oversize datagrams end it at the 102nd.
    for (int i = 0; i < 101; ++i) {
        feed(*eng, {packet(1, 0, 1, 2000)});
    }
    EXPECT_TRUE(events.empty());
    feed(*eng, {packet(1, 0, 1, 2000)});
    EXPECT_EQ(events, std::vector<std::uint32_t>{kEngineFatalOversize});
    EXPECT_EQ(eng->oversizeErrors.load(), 102u);
}

TEST_F(EngineFixture, FifthFrameIsDiscardedWhileFourAreIncomplete)
{
    auto eng = makeEngine();
    feed(*eng, {packet(1, 0, 2), packet(2, 0, 2), packet(3, 0, 2), packet(4, 0, 2)});
    feed(*eng, {packet(5, 0, 2), packet(5, 1, 2)});
    EXPECT_EQ(eng->discarded.load(), 2u);
    EXPECT_TRUE(frames.empty());
}

TEST_F(EngineFixture, WaitPercentDecidesWhetherACompleteFrameWaitsForAnOlderOne)
{
    struct Case {
        std::uint32_t waitPercent;
        bool deliveredAtOnce;
    } cases[] = {
        {0, true},     // real time: never waits
        {1, true},     // older frame lacks 1 of 4 (25 %): more than 1 %
        {25, false},   // lacks no more than 25 %: may still complete
        {100, false},  // trigger mode: waits for every older frame
    };
    for (const Case& c : cases) {
        frames.clear();
        auto eng = makeEngine();
        eng->waitPercent = c.waitPercent;
        feed(*eng, {packet(1, 0, 4), packet(1, 1, 4), packet(1, 2, 4), packet(2, 0, 1)});
        EXPECT_EQ(frames.size(), c.deliveredAtOnce ? 1u : 0u) << c.waitPercent;
        if (!c.deliveredAtOnce) {
            // The older frame completes: both go out, oldest first.
            feed(*eng, {packet(1, 3, 4)});
            ASSERT_EQ(frames.size(), 2u);
            EXPECT_EQ(frames[0], frameOf(4));
            EXPECT_EQ(frames[1], frameOf(1));
        }
    }
}

// Without the camera's notices a frame whose packets never come is given up after its time:
// its packets return to the pool and the complete frame held behind it goes out.
TEST_F(EngineFixture, StalledFrameIsGivenUpAfterItsTimeAndItsPacketsReturn)
{
    auto eng = makeEngine();
    const std::size_t pool = eng->freePackets();
    eng->waitPercent = 100;
    feed(*eng, {packet(1, 0, 3), packet(1, 1, 3), packet(2, 0, 1)});
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(eng->freePackets(), pool - 3);
    clock += kFrameStallMs - 1;
    eng->pass();
    EXPECT_TRUE(frames.empty()) << "not before its time";
    clock += 1;
    eng->pass();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], frameOf(1));
    EXPECT_EQ(eng->lastFno(), 2u);
    EXPECT_EQ(eng->freePackets(), pool);
    for (std::uint32_t i = 0; i < kBasketCount; ++i) {
        EXPECT_EQ(eng->basket(i).fno, 0u);
    }
}

// One corrupt datagram far ahead must not become the next frame: every true frame after it
// would look old. A camera whose numbering really jumped is followed once nothing was delivered
// for the stall time.
TEST_F(EngineFixture, FarAheadFrameNumberIsNotTakenAsNext)
{
    auto eng = makeEngine();
    feed(*eng, {packet(1, 0, 1)});
    feed(*eng, {packet(1 + kFnoAheadMax + 1, 0, 1)});
    EXPECT_EQ(eng->lastFno(), 1u);
    feed(*eng, {packet(2, 0, 1), packet(2 + kFnoAheadMax, 0, 1)});
    ASSERT_EQ(frames.size(), 3u) << "the next frame, and one at the edge of the window";
    EXPECT_EQ(eng->lastFno(), 2 + kFnoAheadMax);
    clock += kFrameStallMs;
    feed(*eng, {packet(0xFFFFFFF0u, 0, 1)});
    EXPECT_EQ(frames.size(), 4u);
    EXPECT_EQ(eng->lastFno(), 0xFFFFFFF0u);
}

TEST_F(EngineFixture, DiscardNoticeReleasesAWaitingFrame)
{
    auto eng = makeEngine();
    eng->waitPercent = 100;
    feed(*eng, {packet(1, 0, 2), packet(2, 0, 1)});
    EXPECT_TRUE(frames.empty());
    feed(*eng, {control('D', 1)});  // the camera gives frame 1 up
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(eng->lastFno(), 2u);
}

TEST_F(EngineFixture, FlushEmptiesTheBasketsAndAcknowledgesFrameZero)
{
    auto eng = makeEngine();
    feed(*eng, {packet(1, 0, 2), packet(4, 0, 1)});
    ASSERT_EQ(frames.size(), 1u);
    feed(*eng, {packet(5, 0, 2)});
    eng->flushRequest = 1;
    eng->pass();
    EXPECT_EQ(acksSent(), (std::vector<std::uint32_t>{4, 0}));
    for (std::uint32_t i = 0; i < kBasketCount; ++i) {
        EXPECT_EQ(eng->basket(i).fno, 0u);
    }
    EXPECT_EQ(eng->flushRequest.load(), 0);
}

TEST_F(EngineFixture, StartRecordCarriesResolutionWindowAndPacketClass)
{
    struct Case {
        std::uint32_t packetSize;
        std::uint8_t sizeClass;
    } cases[] = {{1400, 1}, {3999, 1}, {4000, 2}, {7999, 2}, {8000, 0}};
    for (const Case& c : cases) {
        dev.packetSize = c.packetSize;
        dev.maxPayload = c.packetSize;
        dev.info.modes.push_back(GMode{640, 480});
        GEng eng(dev, 1, 1, CamRect{8, 4, 328, 244});
        std::uint8_t r[30];
        eng.buildStreamCmd('S', r);
        const std::uint8_t want[16] = {'X', 'W', 0, 'S', 1, 1, c.sizeClass, 0, 8, 0, 4, 0, 64, 1, 240, 0};
        EXPECT_EQ(0, std::memcmp(r, want, 16)) << c.packetSize;
        for (int i = 16; i < 30; ++i) {
            EXPECT_EQ(r[i], 0);
        }
    }
}

TEST_F(EngineFixture, StreamsOnItsThreadFromStartToStop)
{
    ASSERT_EQ(dev.StartEngine(0, 0, {}), S_OK);
    // The start is repeated until the camera's first datagram arrives.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (wire->starts().size() < 3 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(wire->starts().size(), 3u);
    wire->push(packet(1, 0, 2));
    wire->push(packet(1, 1, 2));
    while (acksSent().empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(dev.StopEngine(), S_OK);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], frameOf(2));
    const auto sent = wire->starts();
    EXPECT_EQ(sent.front()[3], 'S');
    EXPECT_EQ(sent.back()[3], 'T');
}

TEST_F(EngineFixture, WithoutSocketsTheStreamEndsWithAFatalEvent)
{
    setGLinkFactory(nullptr);  // as in this system: nothing provides sockets
    ASSERT_EQ(dev.StartEngine(0, 0, {}), S_OK);
    const auto eng = dev.engine();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (eng->state.load() != 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(dev.StopEngine(), S_OK);
    EXPECT_EQ(events, std::vector<std::uint32_t>{kEngineFatalRecv});
}

TEST_F(EngineFixture, DescriptionThatWouldOverrunABufferGetsNoStream)
{
    struct Case {
        const char* what;
        std::int32_t hdrSize;
        std::uint8_t hdrOffset;
        std::uint32_t packetSize;
        std::uint8_t resIndex;
    } cases[] = {
        {"header beyond the headroom", 24, 0, 100, 0},
        {"header too short to hold the frame and packet numbers", 12, 0, 100, 0},
        {"offset header runs past its size", 16, 1, 100, 0},
        {"no packet size", 16, 0, 0, 0},
        {"resolution not in the list", 16, 0, 100, 3},
    };
    for (const Case& c : cases) {
        dev.hdrSize = c.hdrSize;
        dev.info.hdrOffset = c.hdrOffset;
        dev.packetSize = c.packetSize;
        events.clear();
        GEng eng(dev, c.resIndex, 0, {});
        wire->push(packet(1, 0, 1));
        eng.pass();
        EXPECT_EQ(events, std::vector<std::uint32_t>{kEngineFatalRecv}) << c.what;
        EXPECT_TRUE(frames.empty()) << c.what;
        std::lock_guard<std::mutex> hold(wire->m);
        wire->incoming.clear();
    }
}

}  // namespace
}  // namespace halvec
