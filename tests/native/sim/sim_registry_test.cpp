// Attaching simulated cameras, finding them by device path and opening them through the seam's
// back-end registry, as CUsb does.

#include <gtest/gtest.h>

#include <cstdlib>

#include "os/hresult.h"
#include "sim/sim_registry.h"

namespace halvec::sim {
namespace {

TEST(SimRegistry, ParsesTheEnvironmentList)
{
    struct Case {
        const char* text;
        std::vector<std::uint16_t> ids;
    };
    // Each row pairs the raw text with the ids expected in list order. Blanks around an entry and
    // the case of its hex digits make no difference, and a bad entry is dropped without ending the
    // parse: 146f after 12345 still counts.
    const Case cases[] = {
        {"12b7,1302", {0x12B7, 0x1302}},
        {" 12B7 , 0x13da ", {0x12B7, 0x13DA}},
        {"", {}},
        {"12b7,,zz,0,12345,146f", {0x12B7, 0x146F}},  // empty, not hex, zero, too long: skipped
    };
    for (const Case& c : cases)
        EXPECT_EQ(SimRegistry::parseProductIds(c.text), c.ids) << c.text;
}

TEST(SimRegistry, EnvironmentAttachesItsDevicesOnce)
{
    // The registry is shared by the whole process, so cameras left by another test would upset the
    // exact counts below.
    SimRegistry::detachAll();
    ::setenv("HALVEC_SIM", "12b7,1302", 1);
    EXPECT_EQ(SimRegistry::attachFromEnvironment(), 2u);
    // The repeat call reports 2 again although it adds nothing: the device list checked next still
    // holds two.
    EXPECT_EQ(SimRegistry::attachFromEnvironment(), 2u);
    const auto devices = SimRegistry::devices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0]->profile().productId, 0x12B7);
    EXPECT_EQ(devices[1]->profile().productId, 0x1302);
    SimRegistry::detachAll();
}

TEST(SimRegistry, AttachedDevicesOpenThroughTheBackendRegistry)
{
    SimRegistry::setDefaultClock(SimClock::manual());
    auto a = SimRegistry::attach(0x12B7);
    auto b = SimRegistry::attach(0x1302);
    const std::u16string pa = SimRegistry::pathOf(*a);
    // rfind with start position 0 can match only at the front, so a result of 0 means the path
    // begins with this prefix.
    ASSERT_EQ(pa.rfind(u"\\\\?\\usb#vid_35f1&pid_12b7#halvecsim&", 0), 0u);
    const auto paths = SimRegistry::devicePaths();
    ASSERT_GE(paths.size(), 2u);
    EXPECT_EQ(SimRegistry::find(pa), a);
    EXPECT_EQ(SimRegistry::pathOf(*b).substr(0, 26), u"\\\\?\\usb#vid_35f1&pid_1302#");

    // The open path: the id in upper case, '#', the interface class.
    std::u16string upper;
    for (char16_t c : pa)
        upper += (c >= u'a' && c <= u'z') ? char16_t(c - u'a' + u'A') : c;
    const std::u16string openPath = upper + u"#{DCA1222A-3CFA-5DA1-99F0-A3CB2067CD32}";
    UsbOpenRequest req{pa, openPath, UsbPathKind::Interface};
    auto backend = UsbBackendRegistry::find(req);
    ASSERT_NE(backend, nullptr);
    std::unique_ptr<UsbDevice> first, second;
    ASSERT_EQ(backend->open(req, first), 0u);
    UsbDeviceDescriptor d;
    ASSERT_EQ(first->readDeviceDescriptor(d), 0u);
    EXPECT_EQ(d.idProduct, 0x12B7);
    EXPECT_EQ(backend->open(req, second), ERROR_ACCESS_DENIED) << "a second open is busy";
    // Destroying the first handle releases the camera, which is what lets the same request succeed
    // on the next line.
    first.reset();
    EXPECT_EQ(backend->open(req, second), 0u);

    // Detached, it is gone for the host that still holds it, and no longer claimed.
    SimRegistry::detach(a);
    // Starts false so that the check below passes only if the query itself sets it. The query
    // still returns 0 for a detached camera and reports the loss through this flag.
    bool gone = false;
    ASSERT_EQ(second->queryDeviceGone(gone), 0u);
    EXPECT_TRUE(gone);
    EXPECT_EQ(SimRegistry::find(pa), nullptr);
    UsbOpenRequest other{u"\\\\?\\usb#vid_35f1&pid_9999#nothing", u"", UsbPathKind::Interface};
    EXPECT_FALSE(backend->claims(other));
    SimRegistry::detachAll();
    EXPECT_TRUE(SimRegistry::devices().empty());
}

TEST(SimRegistry, ProductIdsWithoutAProfileGetTheGenericBoard)
{
    // Has to come before the add below, which makes has() true for this id.
    EXPECT_FALSE(BoardProfiles::has(0x7777));
    EXPECT_EQ(BoardProfiles::find(0x7777).productId, 0x7777);
    BoardProfile p = genericTestProfile(0x7777);
    p.name = "Special";
    p.readyWord = 0x585C;
    BoardProfiles::add(p);
    EXPECT_TRUE(BoardProfiles::has(0x7777));
    EXPECT_EQ(BoardProfiles::find(0x7777).readyWord, 0x585C);
    // Attached after the add, so the camera takes the registered profile instead of the generic
    // one.
    auto d = SimRegistry::attach(0x7777);
    EXPECT_EQ(d->profile().name, "Special");
    SimRegistry::detach(d);
}

}  // namespace
}  // namespace halvec::sim
