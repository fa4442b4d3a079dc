// The register protocol, open and close against the simulated camera: both protocol generations,
// the key hand-over and handshake, scrambled register round trips, and request failures.

#include <gtest/gtest.h>

#include <random>

#include "os/tick.h"
#include "runtime/globals.h"
#include "sim_fixture.h"
#include "transport/scramble.h"

namespace halvec::test {
namespace {

sim::BoardProfile profileWithRevision(std::uint16_t revision)
{
    sim::BoardProfile p = sim::genericTestProfile();
    p.revision = revision;
    return p;
}

// The handshake is a property of the protocol, not of this code: every challenge has one answer
// and answers of different challenges differ.
TEST(Scramble, WordAndHandshakeAreDeterministicAndSpread)
{
    EXPECT_EQ(scrambleWord(0x1234), scrambleWord(0x1234));
    EXPECT_NE(scrambleWord(0x1234), scrambleWord(0x1235));
    HandshakeBlock a{}, b{};
    b[15] = 1;
    EXPECT_NE(handshakeAnswer(a), handshakeAnswer(b));
    EXPECT_NE(handshakeAnswer(a), a);
}

TEST(Open, BothProtocolGenerationsSendTheirOpenAndClose)
{
    FastClock clock;
    struct Case {
        std::uint16_t revision;
        std::vector<std::uint16_t> openValues;  // wValue of the 0x01 requests at open (legacy)
        bool finiIn;                            // the legacy close request as IN with 2 bytes
    } cases[] = {
        {0x0004, {1, 0, 1}, true},
        {0x0005, {1, 0, 1}, false},
        {0x0100, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.revision);
        SimCamera cam(profileWithRevision(c.revision));
        ASSERT_EQ(cam.open(), S_OK);
        EXPECT_EQ(cam.usb->GetRevision(), c.revision);
        EXPECT_TRUE(cam.device->keyReceived());
        EXPECT_TRUE(cam.device->protocolOpen());
        std::vector<std::uint16_t> values;
        for (const auto& r : cam.requests(0x01))
            values.push_back(r.value);
        EXPECT_EQ(values, c.openValues);
        EXPECT_EQ(cam.requests(0x87).size(), c.openValues.empty() ? 1u : 0u);

        cam.device->clearRequestLog();
        cam.usb->CloseUSB();
        EXPECT_EQ(cam.usb->HrOpen.load(), E_UNEXPECTED);
        if (c.revision < 0x100) {
            ASSERT_EQ(cam.requests(0x01).size(), 1u);
            EXPECT_EQ(cam.requests(0x01)[0].value, 0);
            ASSERT_EQ(cam.requests(0x17).size(), 1u);
            EXPECT_EQ(cam.requests(0x17)[0].in, c.finiIn);
            EXPECT_EQ(cam.requests(0x17)[0].length, c.finiIn ? 2u : 0u);
        } else {
            EXPECT_EQ(cam.requests(0x88).size(), 1u);
        }
        EXPECT_EQ(cam.device->protocolViolations(), 0u);
        // A second close sends nothing.
        cam.device->clearRequestLog();
        cam.usb->CloseUSB();
        EXPECT_TRUE(cam.device->requestLog().empty());
    }
}

// The close of a current camera with cooler and fan: cooler off, fan off, then 0x88.
TEST(Open, CloseSwitchesCoolingOffBeforeTheCloseRequest)
{
    FastClock clock;
    SimCamera cam(MF_ROI | MF_TEC | MF_FAN);
    ASSERT_EQ(cam.open(), S_OK);
    cam.usb->CloseUSB();
    EXPECT_EQ(cam.usb->calls, (std::vector<std::string>{"tec0", "fan0"}));
    EXPECT_EQ(cam.requests(0x88).size(), 1u);
}

TEST(Open, FailuresOfTheOpenSequence)
{
    FastClock clock;
    {
        SimCamera cam;
        cam.device->setWrongHandshake(true);
        EXPECT_EQ(cam.open(), static_cast<HRESULT>(0x80070017));
    }
    {
        SimCamera cam;
        cam.device->setKeyRefused(true);
        const std::uint32_t before = os::tickCount();
        EXPECT_EQ(cam.open(), E_ACCESSDENIED);
        // About ten tries 200 ms apart within the 2000 ms budget.
        const std::size_t tries = cam.requests(0x16).size();
        EXPECT_GE(tries, 9u);
        EXPECT_LE(tries, 11u);
        EXPECT_GE(os::tickCount() - before, 2000u);
    }
    {
        SimCamera cam;
        cam.device->setBusy(true);
        EXPECT_EQ(cam.open(), kHrDeviceBusy);
    }
    {
        // A failed descriptor read fails the open (no guess at the legacy protocol) and closes
        // the handle.
        SimCamera cam;
        cam.device->failDescriptor(31);
        EXPECT_EQ(cam.open(), HRESULT_FROM_WIN32(31));
        EXPECT_FALSE(cam.device->handleOpen());
        EXPECT_FALSE(cam.device->keyReceived());
    }
}

TEST(Open, SecondTransportOnAHeldDeviceIsBusy)
{
    FastClock clock;
    SimCamera cam;
    ASSERT_EQ(cam.open(), S_OK);
    CUsb other(nullptr, kGrabBlockSize, 1, &cam.info, nullptr, cam.path.c_str());
    EXPECT_EQ(other.OpenInternalHandle(), kHrDeviceBusy);
}

// The destructor releases the device: a later transport can open it.
TEST(Open, DestructionClosesTheHandle)
{
    FastClock clock;
    SimCamera cam;
    ASSERT_EQ(cam.open(), S_OK);
    cam.usb.reset();
    EXPECT_FALSE(cam.device->handleOpen());
    CUsb again(nullptr, kGrabBlockSize, 1, &cam.info, nullptr, cam.path.c_str());
    EXPECT_EQ(again.OpenInternalHandle(), S_OK);
}

TEST(Key, FreshKeyAtEveryOpenAndNoneWhileTraced)
{
    FastClock clock;
    SimCamera cam;
    std::uint32_t seed = 7;
    transport_clock::setSeedSource([&] { return seed; });
    for (std::uint32_t s : {7u, 8u, 9u}) {
        seed = s;
        ASSERT_EQ(cam.open(), S_OK);
        std::mt19937 expected(s);
        const auto key = static_cast<std::uint16_t>(expected() & 0xFFFF);
        EXPECT_EQ(cam.usb->scrambleKey, key);
        EXPECT_EQ(cam.device->key(), key);
        cam.usb->CloseUSB();
    }
    transport_clock::setSeedSource({});

    // With the request trace on, a new transport keeps its key 0.
    SimCamera traced;
    const std::uint32_t flags = g_sdkFlags;
    g_sdkFlags |= LOG_TRACE;
    EXPECT_EQ(traced.open(), S_OK);
    g_sdkFlags = flags;
    EXPECT_EQ(traced.usb->scrambleKey, 0);
    EXPECT_EQ(traced.device->key(), 0);
}

// Registers written through the scrambled requests arrive unscrambled and read back, across
// opens with different keys.
TEST(Registers, ScrambledRoundTrips)
{
    FastClock clock;
    SimCamera cam;
    const RegPair cases[] = {{0x0000, 0x0000}, {0x2000, 0x0001}, {0x5400, 0x1234}, {0x7FFE, 0xFFFF}, {0xB400, 0x8001}};
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(cam.open(), S_OK);
        for (const RegPair& c : cases) {
            SCOPED_TRACE(c.address);
            ASSERT_EQ(cam.usb->WriteReg(c.address, c.value), S_OK);
            EXPECT_EQ(cam.device->reg(c.address), c.value);
            std::uint16_t back = 0;
            ASSERT_EQ(cam.usb->ReadReg(c.address, &back), S_OK);
            EXPECT_EQ(back, c.value);
        }
        ASSERT_EQ(cam.usb->WriteSensorReg(0x3012, 0x00AB), S_OK);
        EXPECT_EQ(cam.device->sensorReg(0x3012), 0x00AB);
        ASSERT_EQ(cam.usb->SetHwEvent(3, 1), S_OK);
        EXPECT_TRUE(cam.device->hardwareEvent(3));
        EXPECT_EQ(cam.usb->GetHwEvent(3), 1);
        cam.usb->CloseUSB();
    }
    EXPECT_EQ(cam.device->scrambleMismatches(), 0u);
}

TEST(Registers, ListsPauseAndRefuseOddCounts)
{
    FastClock clock;
    SimCamera cam;
    ASSERT_EQ(cam.open(), S_OK);
    const RegPair list[] = {{0x5400, 7}, {kRegPause, 5}, {0x5600, 9}};
    cam.device->clearRequestLog();
    ASSERT_EQ(cam.usb->WriteRegList(list, 6), S_OK);
    EXPECT_EQ(cam.device->reg(0x5400), 7);
    EXPECT_EQ(cam.device->reg(0x5600), 9);
    EXPECT_EQ(cam.requests(0x0B).size(), 2u);  // the pause sends nothing
    EXPECT_EQ(cam.usb->WriteRegList(list, 5), E_INVALIDARG);
    EXPECT_EQ(cam.requests(0x0B).size(), 2u);
}

TEST(Registers, LegacyWritesGoAsInRequestsWithOneByte)
{
    FastClock clock;
    for (std::uint16_t revision : {0x00FF, 0x0100}) {
        SimCamera cam(profileWithRevision(revision));
        ASSERT_EQ(cam.open(), S_OK);
        cam.device->clearRequestLog();
        ASSERT_EQ(cam.usb->WriteReg(0x5400, 3), S_OK);
        const auto writes = cam.requests(0x0B);
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].in, revision < 0x100);
        EXPECT_EQ(writes[0].length, revision < 0x100 ? 1u : 0u);
        EXPECT_EQ(cam.device->reg(0x5400), 3);
    }
}

// Request failures: 121 and 31 are a lost device (raised through the hook, except for EEPROM
// requests); 998 is retried once through an aligned copy; a closed transport sends nothing.
TEST(Requests, FailuresMapToResults)
{
    FastClock clock;
    SimCamera cam;
    ASSERT_EQ(cam.open(), S_OK);
    std::vector<std::int32_t> events;
    cam.usb->SetEventHook([&](std::int32_t code) {
        events.push_back(code);
        return 0;
    });
    struct Case {
        UsbError error;
        bool eeprom;
        HRESULT expected;
        bool raised;
    } cases[] = {
        {121, false, kHrDeviceGone, true},
        {31, false, kHrDeviceGone, true},
        {121, true, kHrDeviceGone, false},
        {87, false, HRESULT_FROM_WIN32(87), false},
    };
    for (const Case& c : cases) {
        events.clear();
        cam.device->failControl(sim::ControlFault{c.eeprom ? 0xEF : 0x0B, c.error});
        std::uint8_t buffer[4];
        const HRESULT hr = c.eeprom ? cam.usb->ReadEEPROM(200, buffer, 4) : cam.usb->WriteReg(0x5400, 1);
        EXPECT_EQ(hr, c.expected) << c.error;
        EXPECT_EQ(events.size(), c.raised ? 1u : 0u) << c.error;
        if (c.raised) {
            EXPECT_EQ(events[0], kHrDeviceGone);
        }
    }
    cam.device->clearControlFaults();

    // ERROR_NOACCESS once: the aligned retry delivers the bytes.
    cam.device->writeEeprom(300, {1, 2, 3, 4});
    cam.device->failControl(sim::ControlFault{0xEF, 998});
    std::uint8_t got[4] = {};
    EXPECT_EQ(cam.usb->ReadEEPROM(300, got, 4), 4);
    EXPECT_EQ(got[3], 4);

    cam.usb->CloseInternalHandle();
    EXPECT_EQ(cam.usb->WriteReg(0x5400, 1), E_UNEXPECTED);
}

}  // namespace
}  // namespace halvec::test
