// Device ids and the exact requests of the smaller operations, checked on the scripted device's
// control log against values worked out by hand.

#include <gtest/gtest.h>

#include <set>

#include "os/debug_output.h"
#include "runtime/globals.h"
#include "transport/transport_clock.h"
#include "transport_fixture.h"

namespace halvec::test {
namespace {

// Claims every id, records what it was asked to open and refuses with a chosen error.
class RecordingBackend : public UsbBackend {
public:
    bool claims(const UsbOpenRequest&) const override { return true; }
    // Leaves the device pointer untouched and only reports the error, so a test sees which path
    // the transport formed without any link being set up. The default 2 comes back as
    // HRESULT_FROM_WIN32(2), which tells an attempted open from an id refused with E_FAIL.
    UsbError open(const UsbOpenRequest& r, std::unique_ptr<UsbDevice>&) override
    {
        path = std::u16string(r.path);
        kind = r.kind;
        ++opens;
        return error;
    }
    // An owned copy of the path from the last request; empty means no open arrived since the test
    // cleared it.
    std::u16string path;
    UsbPathKind kind = UsbPathKind::Interface;
    int opens = 0;
    UsbError error = 2;
};

TEST(DeviceIds, FormsThePathOrRefusesTheId)
{
    auto backend = std::make_shared<RecordingBackend>();
    // The backend claims every id, so it has to leave the registry again at the end of the test or
    // it could answer the opens of later tests. The checks in between are EXPECTs, which do not
    // return early, so the removal is reached even after a failure.
    UsbBackendRegistry::add(backend, -1);
    struct Case {
        std::u16string id;
        HRESULT expected;
        std::u16string path;  // empty: no open attempted
        std::uint16_t pid;
    } cases[] = {
        {u"\\\\?\\usb#vid_35f1&pid_12b7#abc", HRESULT_FROM_WIN32(2),
         u"\\\\?\\usb#vid_35f1&pid_12b7#abc#{DCA1222A-3CFA-5DA1-99F0-A3CB2067CD32}", 0x12B7},
        {u"\\\\?\\USB#VID_35F1&PID_1302#abc", HRESULT_FROM_WIN32(2),
         u"\\\\?\\USB#VID_35F1&PID_1302#abc#{DCA1222A-3CFA-5DA1-99F0-A3CB2067CD32}", 0x1302},
        {u"0-12b7", HRESULT_FROM_WIN32(2), u"\\\\.\\ferrux-0-12b7", 0x12B7},
        {u"\\\\?\\usb#vid_0000&pid_12b7#abc", E_FAIL, u"", 0},  // vendor id 0
        {u"\\\\?\\usb#vid_35f1&pid_0000#abc", E_FAIL, u"", 0},  // product id 0
        {u"", E_FAIL, u"", 0},
        {u"abc", E_FAIL, u"", 0},
        {u"3-12b7x", E_FAIL, u"", 0},  // trailing text is no driver name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id.begin(), c.id.end()));
        // Without this, a refused id would be compared with the path left by the case before it.
        backend->path.clear();
        CUsb usb(nullptr, 0, 0, nullptr, nullptr, c.id.c_str());
        EXPECT_EQ(usb.OpenInternalHandle(), c.expected);
        EXPECT_EQ(backend->path, c.path);
        if (!c.path.empty()) {
            // The product id is read as hexadecimal from either form: "pid_12b7" and the tail of
            // "0-12b7" both give 0x12B7.
            EXPECT_EQ(usb.pid, c.pid);
        }
    }
    // Busy for both kinds.
    backend->error = ERROR_ACCESS_DENIED;
    for (const char16_t* id : {u"\\\\?\\usb#vid_35f1&pid_12b7#abc", u"0-12b7"}) {
        CUsb usb(nullptr, 0, 0, nullptr, nullptr, id);
        EXPECT_EQ(usb.OpenInternalHandle(), kHrDeviceBusy);
    }
    // An id longer than the field is refused, not cut.
    const std::u16string longId = u"\\\\?\\usb#vid_35f1&pid_12b7#" + std::u16string(300, u'x');
    // The backend still answers ERROR_ACCESS_DENIED here, so E_FAIL also shows that the
    // 326-character id was turned down before any open; an attempt would have come back as busy.
    CUsb tooLong(nullptr, 0, 0, nullptr, nullptr, longId.c_str());
    EXPECT_EQ(tooLong.OpenInternalHandle(), E_FAIL);
    UsbBackendRegistry::remove(backend.get());
}

// Runs each test on a freshly opened transport with an empty control log, so call counts and
// positions in the log refer to the test's own requests only.
class RequestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        transport_clock::setSleeper([](std::uint32_t) {});
        ASSERT_EQ(t.open(), S_OK);
        // Drops whatever the open itself sent.
        t.state->calls.clear();
    }
    void TearDown() override { transport_clock::setSleeper({}); }

    // The register writes of the log, unscrambled with the transport's word.
    std::vector<RegPair> writes() const
    {
        // XOR with the same word undoes itself: with a word of 0x00FF, address 0x6000 travels as
        // 0x60FF, and 0x60FF ^ 0x00FF is 0x6000 again. This holds only while the transport keeps
        // the key the writes were sent with.
        const std::uint16_t w = t.usb->ScrambleWord();
        std::vector<RegPair> out;
        for (const ControlCall& c : t.state->calls)
            if (c.setup.request == 0x0B)
                out.push_back(
                    {static_cast<std::uint16_t>(c.setup.index ^ w), static_cast<std::uint16_t>(c.setup.value ^ w)});
        return out;
    }

    OpenTransport t;
};

TEST_F(RequestTest, IspMatrixIsFixedPointTruncated)
{
    const double m[9] = {1, 0, 0, 0, 1, 0, -0.5, 0.9995, 1};
    ASSERT_EQ(t.usb->IspSetMatrix(m), S_OK);
    const auto w = writes();
    ASSERT_EQ(w.size(), 9u);
    // The scale is 1023 for 1.0, and negative values go out in two's complement: -511 is 0x10000 -
    // 0x1FF = 0xFE01. Rounding down instead of toward zero would give 0xFE00.
    const std::uint16_t expected[9] = {1023,   0, 0, 0, 1023, 0,
                                       0xFE01,  // -511.5 truncates to -511
                                       1022,    // 1022.49 truncates to 1022
                                       1023};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(w[i].address, 0x6000 + 0x200 * i);
        EXPECT_EQ(w[i].value, expected[i]) << i;
    }
}

TEST_F(RequestTest, GammaGoesInBlocksOf1024Entries)
{
    // Large enough for the deepest accepted table, 2^16 entries.
    std::vector<std::uint16_t> table(65536, 7);
    struct Case {
        std::uint32_t bits;
        std::vector<std::uint16_t> indices;
    } cases[] = {{8, {0x2200}}, {10, {0x2200}}, {12, {0x2200, 0x2400, 0x2600, 0x2800}}};
    // An entry takes 2 bytes, so a block is 2048 bytes, and wIndex moves on by 0x200 a block. 12
    // bits make 4096 / 1024 = 4 blocks; 8 bits need only 256 entries but still send one whole
    // block.
    for (const Case& c : cases) {
        t.state->calls.clear();
        ASSERT_EQ(t.usb->IspSetGamma(table.data(), c.bits), S_OK);
        std::vector<std::uint16_t> indices;
        for (const ControlCall& call : t.state->calls) {
            EXPECT_EQ(call.setup.request, 0xD9);
            EXPECT_EQ(call.length, 2048u);
            indices.push_back(call.setup.index);
        }
        EXPECT_EQ(indices, c.indices) << c.bits;
    }
    t.state->calls.clear();
    ASSERT_EQ(t.usb->IspSetGamma(table.data(), 16), S_OK);
    // 65536 / 1024 blocks.
    EXPECT_EQ(t.state->calls.size(), 64u);
    EXPECT_EQ(t.usb->IspSetGamma(table.data(), 17), E_INVALIDARG);
}

TEST_F(RequestTest, IspRectanglesInFourPixelUnitsAsListOrBulk)
{
    // The arguments pair x with width and y with height, while the registers take x, y, width,
    // height. Only the horizontal values are divided by 4.
    ASSERT_EQ(t.usb->IspSetAWBRect(40, 400, 10, 300), S_OK);
    const auto w = writes();
    ASSERT_EQ(w.size(), 4u);
    EXPECT_EQ(w[0].address, 0x3200);
    EXPECT_EQ(w[0].value, 10);   // 40 / 4
    EXPECT_EQ(w[1].value, 10);   // y
    EXPECT_EQ(w[2].value, 100);  // 400 / 4
    EXPECT_EQ(w[3].value, 300);
    t.state->calls.clear();
    // With this version the four writes travel as one bulk request instead of four single ones.
    t.usb->DeviceIspVersion = 51;
    ASSERT_EQ(t.usb->IspSetAERect(40, 400, 10, 300), S_OK);
    ASSERT_EQ(t.state->calls.size(), 1u);
    EXPECT_EQ(t.state->calls[0].setup.request, 0xDA);
    // Each pair is address then value, low byte first: 0x00, 0x72 is register 0x7200, and the
    // height 300 = 0x012C ends the list as 0x2C, 0x01.
    const std::vector<std::uint8_t> expected = {0x00, 0x72, 10,  0, 0x00, 0x74, 10,   0,
                                                0x00, 0x76, 100, 0, 0x00, 0x78, 0x2C, 0x01};
    EXPECT_EQ(t.state->calls[0].out, expected);
    EXPECT_TRUE(t.usb->HasIspBB() == false);
}

TEST_F(RequestTest, TemperatureBytes)
{
    // The two bytes form a signed big-endian number in 1/256 degree: 0x1900 = 6400 gives 25, and
    // 0xFFE0 = -32 gives -0.125.
    struct Case {
        std::uint8_t b0, b1;
        float celsius;
    } cases[] = {{0x19, 0x00, 25.0f}, {0xFF, 0xE0, -0.125f}, {0x80, 0x00, -128.0f}, {0x00, 0x20, 0.125f}};
    for (const Case& c : cases) {
        t.state->control = [&](const UsbControlSetup& s, std::uint8_t* d, std::uint32_t l, std::uint32_t* n) {
            if (s.request == 0x28 && l >= 2) {
                d[0] = c.b0;
                d[1] = c.b1;
                *n = 2;
            }
            return UsbError{0};
        };
        EXPECT_FLOAT_EQ(t.usb->ReadTemperature(), c.celsius);
    }
    t.state->control = [](const UsbControlSetup&, std::uint8_t*, std::uint32_t, std::uint32_t*) {
        return UsbError{87};
    };
    // A failed request is reported through the return value itself, as a number the two-byte
    // format, which spans -128 to just under 128, cannot produce.
    EXPECT_FLOAT_EQ(t.usb->ReadTemperature(), -2732.0f);
}

// A data stage longer than wLength can count is refused, never sent cut.
TEST_F(RequestTest, OverlongDataStageIsRefused)
{
    // A pair is 4 bytes and wLength has 16 bits, so 0x4000 pairs are one too many; 0x3FFF pairs
    // make 0xFFFC bytes and still fit.
    std::vector<RegPair> pairs(0x4000, RegPair{0x1000, 1});  // 0x10000 bytes
    EXPECT_EQ(t.usb->bWriteRegBulk(pairs.data(), static_cast<std::uint32_t>(pairs.size())), E_INVALIDARG);
    EXPECT_TRUE(t.state->calls.empty());
    EXPECT_EQ(t.usb->bWriteRegBulk(pairs.data(), 0x3FFF), S_OK);
}

TEST_F(RequestTest, SequencerResizesKeepingEntries)
{
    ASSERT_EQ(t.usb->SetSequencerNumber(4), S_OK);
    // A sequence of n keeps n - 1 entries, and n - 1 is also what the register receives: 4 gives 3
    // entries, 6 gives 5. Growing keeps the 500 at its index and fills the new places with 0.
    ASSERT_EQ(t.usb->seqExpoTimes.size(), 3u);
    t.usb->seqExpoTimes[1] = 500;
    ASSERT_EQ(t.usb->SetSequencerNumber(6), S_OK);
    EXPECT_EQ(t.usb->seqExpoTimes, (std::vector<std::uint32_t>{0, 500, 0, 0, 0}));
    EXPECT_EQ(t.usb->seqGains.size(), 5u);
    EXPECT_EQ(writes().back().address, 0xEC51);
    EXPECT_EQ(writes().back().value, 5);
}

// The request trace prints wIndex before wValue; each bulk pair is traced before it goes.
TEST_F(RequestTest, TraceLinesPrintIndexBeforeValue)
{
    std::vector<std::string> lines;
    // The sink writes into a local vector, so it must be taken out before the test returns.
    os::setDebugOutputSink([&](std::string_view line) { lines.emplace_back(line); });
    const std::uint32_t flags = g_sdkFlags;
    g_sdkFlags = LOG_DEBUG | LOG_TRACE;
    t.usb->ST4PlusGuide(1, 95);
    const RegPair pair{0x4000, 1};
    t.usb->bWriteRegBulk(&pair, 1);
    g_sdkFlags = flags;
    os::setDebugOutputSink({});
    const auto has = [&](const std::string& text) {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(has("VenReq(OUT): 0x83, 0x0005, 0x0003"));
    EXPECT_TRUE(has("VenReq: 0x83, errno = 0"));
    // The pair is printed with its plain address and value, not the scrambled ones.
    EXPECT_TRUE(has("bWriteRegBulk: 0x4000, 0x0001"));
}

// Without resources for the transfer records the open fails with E_OUTOFMEMORY and closes the
// device again.
TEST(OpenResources, OutOfMemoryClosesTheHandle)
{
    transport_clock::setSleeper([](std::uint32_t) {});
    OpenTransport t;
    t.state->noTransfers = true;
    EXPECT_EQ(t.usb->bOpenUSB(), E_OUTOFMEMORY);
    EXPECT_EQ(t.state->openDevices, 0);
    t.state->noTransfers = false;
    // The same transport object opens normally afterwards, so the failed attempt left no state
    // that blocks a retry.
    EXPECT_EQ(t.usb->bOpenUSB(), S_OK);
    EXPECT_EQ(t.state->openDevices, 1);
    // An open handle is kept as it is.
    EXPECT_EQ(t.usb->OpenInternalHandle(), S_OK);
    EXPECT_EQ(t.state->openDevices, 1);
    transport_clock::setSleeper({});
}

// The handshake's request codes are drawn from their ranges, never 0x77; with the verbose level
// they are the fixed bases.
TEST(Handshake, RequestCodesStayInTheirRanges)
{
    transport_clock::setSleeper([](std::uint32_t) {});
    OpenTransport t;
    ASSERT_EQ(t.open(), S_OK);
    std::uint32_t seed = 0;
    // The source reads the loop variable by reference, so each pass draws from a different seed,
    // and the fixed seeds 1 to 400 make the outcome repeatable.
    transport_clock::setSeedSource([&] { return seed; });
    std::set<int> challenges, answers;
    for (seed = 1; seed <= 400; ++seed) {
        t.state->calls.clear();
        ASSERT_EQ(t.usb->bCheckCRC(), S_OK);
        // One handshake is exactly two requests, the challenge first and then the answer.
        ASSERT_EQ(t.state->calls.size(), 2u);
        challenges.insert(t.state->calls[0].setup.request);
        answers.insert(t.state->calls[1].setup.request);
    }
    // The sets are ordered, so their first and last elements are the lowest and highest codes
    // drawn.
    EXPECT_GE(*challenges.begin(), 0x41);
    EXPECT_LE(*challenges.rbegin(), 0x60);
    EXPECT_GE(*answers.begin(), 0x61);
    EXPECT_LE(*answers.rbegin(), 0x80);
    EXPECT_EQ(answers.count(0x77), 0u);
    // 0x61 to 0x80 holds 32 codes, less 0x77.
    EXPECT_EQ(answers.size(), 31u);  // every other code of the range is used

    const std::uint32_t flags = g_sdkFlags;
    g_sdkFlags |= LOG_VERBOSE;
    t.state->calls.clear();
    EXPECT_EQ(t.usb->bCheckCRC(), S_OK);
    g_sdkFlags = flags;
    ASSERT_EQ(t.state->calls.size(), 2u);
    EXPECT_EQ(t.state->calls[0].setup.request, 0x41);
    EXPECT_EQ(t.state->calls[1].setup.request, 0x61);
    transport_clock::setSeedSource({});
    transport_clock::setSleeper({});
}

TEST(AdjustRoi, WithoutHardwareRoiTheFullFrame)
{
    CUsb usb(nullptr, 0, 0, nullptr, nullptr, nullptr);
    // Starts non-zero so that the all-zero result, which stands for the full frame, shows that the
    // call wrote it. The transport is never opened, so this needs no device.
    CamRect out{1, 1, 1, 1};
    const CamRect in{1, 3, 101, 201};
    usb.AdjustRoi(&out, &in);
    EXPECT_EQ(out, CamRect{});
}

}  // namespace
}  // namespace halvec::test
