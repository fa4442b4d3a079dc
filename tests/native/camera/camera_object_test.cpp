// The instance's faces, its small accessors, OpenId, enumeration and open by id.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "camera/device_enum.h"
#include "camera/device_source.h"
#include "camera_face/model_table_face.h"
#include "camera/open_id.h"
#include "runtime/globals.h"
#include "sim/sim_registry.h"
#include "test_camera.h"

namespace halvec::test {
namespace {

// Checks COM identity: every face is compared as a raw address, so a query must return exactly the
// base subobject that the cast names.
TEST(CameraFaces, QueryInterfaceAnswersEachFaceAndRefusesTheFilterIndex)
{
    const ModelEntryInfo model = makeModel(MF_ROI | MF_TRIGGER_SOFTWARE);
    CameraHolder cam(&model);
    void* unk = nullptr;
    void* ferrux = nullptr;
    ASSERT_EQ(cam->QueryInterface(kIidIUnknown, &unk), S_OK);
    ASSERT_EQ(cam->QueryInterface(IID_IFerrux, &ferrux), S_OK);
    EXPECT_EQ(unk, ferrux);
    // The two-step cast fixes which base path leads to IFerrux before the address is compared.
    EXPECT_EQ(ferrux, static_cast<void*>(static_cast<IFerrux*>(static_cast<FerruxImplDefaults*>(cam.cam))));

    // Each companion IID gives the face of that interface.
    const struct {
        // Converting to the interface type first adjusts the pointer to that base; the void
        // pointer then keeps the adjusted address.
        const IID& iid;
        void* face;
    } faces[] = {
        {IID_IFerruxStillImage, static_cast<IFerruxStillImage*>(cam.cam)},
        {IID_IFerruxSerialNumber, static_cast<IFerruxSerialNumber*>(cam.cam)},
        {IID_IFerruxInternal, static_cast<IFerruxInternal*>(cam.cam)},
        {IID_IFerruxPreset, static_cast<IFerruxPreset*>(cam.cam)},
        {IID_IFerruxVersion, static_cast<IFerruxVersion*>(cam.cam)},
    };
    for (const auto& f : faces) {
        void* out = nullptr;
        EXPECT_EQ(cam->QueryInterface(f.iid, &out), S_OK);
        EXPECT_EQ(out, f.face);
    }
    // The guide-port companion is a face of its own (its slots are named like IFerrux's), and
    // its IUnknown leads back to the instance.
    void* st4 = nullptr;
    ASSERT_EQ(cam->QueryInterface(IID_IFerruxST4, &st4), S_OK);
    void* viaSt4 = nullptr;
    EXPECT_EQ(static_cast<IFerruxST4*>(st4)->QueryInterface(IID_IFerrux, &viaSt4), S_OK);
    EXPECT_EQ(viaSt4, ferrux);
    // Starts as a non-null value, so the null check below proves that a refused query clears the
    // output.
    void* out = &out;
    EXPECT_EQ(cam->QueryInterface(IID_IFerruxIndex, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(cam->QueryInterface(IID_IFerrux, nullptr), E_POINTER);

    // A companion's IUnknown leads to the same object; references are never counted.
    auto* still = static_cast<IFerruxStillImage*>(cam.cam);
    void* viaStill = nullptr;
    EXPECT_EQ(still->QueryInterface(IID_IFerrux, &viaStill), S_OK);
    EXPECT_EQ(viaStill, ferrux);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(cam->AddRef(), 2u);
        EXPECT_EQ(still->Release(), 2u);
    }
}

// Reads back values put into the model record. The record is declared before the holder and so
// outlives it, which matters because the camera hands out the address of this very record.
TEST(CameraFaces, AccessorsAnswerFromTheModelRecord)
{
    ModelEntryInfo model = makeModel(MF_ROI | MF_TRIGGER_SOFTWARE);
    model.previewCount = 3;
    model.res[2] = {16, 16};
    model.factoryWBGain[0] = 256;
    model.factoryMatrix[4] = 1.0;
    CameraHolder cam(&model);
    EXPECT_EQ(cam->get_ResCount(), 3);
    EXPECT_EQ(cam->get_StillResCount(), 2);
    EXPECT_EQ(cam->get_MaxFrameRateLevel(), 2);
    EXPECT_EQ(cam->get_ModelInfo(), &model);
    std::int32_t gains[3] = {};
    cam->get_FactoryWBGain(gains);
    EXPECT_EQ(gains[0], 256);
    double m[9] = {};
    cam->get_FactoryColorMatrix(m);
    EXPECT_EQ(m[4], 1.0);
    EXPECT_EQ(cam->get_RealTime(nullptr), E_POINTER);
    // 2 is the highest value tried that is accepted and 3 is refused; the read-back below confirms
    // that the stored value is 2.
    EXPECT_EQ(cam->put_RealTime(3), E_INVALIDARG);
    EXPECT_EQ(cam->put_RealTime(2), S_OK);
    // Starts at a value that the setter was never given, so a getter that wrote nothing would be
    // noticed.
    std::int32_t rt = -1;
    EXPECT_EQ(cam->get_RealTime(&rt), S_OK);
    EXPECT_EQ(rt, 2);
    // A slot whose feature is absent answers E_NOTIMPL.
    EXPECT_EQ(cam->put_Skip(1), E_NOTIMPL);
}

struct CallbackRecord {
    std::vector<std::uint32_t> events;
    int expoCalls = 0;
};

// The context is the pointer given to start() next to the callback, here the test's own record.
void recordEvent(std::uint32_t code, void* ctx) { static_cast<CallbackRecord*>(ctx)->events.push_back(code); }

TEST(CameraFaces, NotificationSlotsRaiseTheirEventFirst)
{
    const ModelEntryInfo model = makeModel(MF_ROI | MF_TRIGGER_SOFTWARE);
    CameraHolder cam(&model);
    CallbackRecord rec;
    ASSERT_GE(cam->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &recordEvent, &rec, nullptr, 0, 1), 0);
    cam->OnFfcDone();
    cam->OnDfcDone();
    cam->OnExpoChanged();
    // Marks the instance as lost but must not reach the callback, so the expected list below holds
    // three events and not four.
    cam->EvtCallback(EV_PRIVATE_DEVICE_GONE);
    cam->stop();
    // Events raised from the fill thread (none while paused) may not interleave: only ours.
    const std::vector<std::uint32_t> expected = {EV_FFC_DONE, EV_DFC_DONE, EV_EXPO_CHANGED};
    // Compares the whole list, so an extra, missing or reordered event fails the test.
    EXPECT_EQ(rec.events, expected);
    EXPECT_TRUE(cam->instanceLost);
}

TEST(CameraOpen, VersionsAreReadOnlyForTheDebugLog)
{
    const ModelEntryInfo model = makeModel(MF_ROI | MF_TRIGGER_SOFTWARE);
    // The flags are global to the process and are put back at the end, so that later tests see
    // them unchanged.
    const std::uint32_t saved = g_sdkFlags;
    // Has to be set before the holder is made, because the count is checked straight after
    // construction. Each holder leaves its scope before the flags change again.
    g_sdkFlags = 0;
    {
        CameraHolder quiet(&model);
        EXPECT_EQ(quiet->revisionReads, 0);
    }
    g_sdkFlags = LOG_DEBUG;
    {
        CameraHolder chatty(&model);
        EXPECT_EQ(chatty->revisionReads, 1);
    }
    g_sdkFlags = saved;
}

TEST(CameraOpen, IoLinesAreRestoredPerLineFromTheStore)
{
    ModelEntryInfo model = makeModel(MF_ROI | MF_TRIGGER_SOFTWARE);
    model.ioCtrlCount = 2;
    auto store = Implcfg::inMemory();
    store->put_uint("Io0x6", 3);
    store->put_uint("Io1x6", 9);  // above the row's highest (5): clamped
    // The camera receives the store as a raw pointer released by its owner, and is ended with
    // close(). Its log is complete once the constructor returns, so the restore happens while the
    // camera is built.
    auto* cam = new TestCamera(&model, store.release());
    std::vector<std::uint32_t> line0;
    std::vector<std::uint32_t> line1;
    // -1 marks a row that never appeared in the log.
    int value0x6 = -1;
    int value1x6 = -1;
    int value0x18 = -1;
    // One pass splits the log by line, keeping the order of the writes, and picks out the three
    // values checked below.
    for (const auto& c : cam->ioLog) {
        (c.line == 0 ? line0 : line1).push_back(c.code);
        if (c.code == 6) {
            (c.line == 0 ? value0x6 : value1x6) = c.value;
        }
        if (c.line == 0 && c.code == 18) {
            value0x18 = c.value;
        }
    }
    // Line 0: every enabled row in table order; line 1: without the whole-camera types.
    const std::vector<std::uint32_t> all = {4, 6, 8, 10, 12, 16, 18, 20, 22, 30, 32, 34, 36, 38, 40, 48, 54, 50, 52};
    const std::vector<std::uint32_t> perLine = {4, 6, 8, 12, 16, 32, 34, 36, 38, 50};
    EXPECT_EQ(line0, all);
    EXPECT_EQ(line1, perLine);
    EXPECT_EQ(value0x6, 3);
    EXPECT_EQ(value1x6, 5);
    EXPECT_EQ(value0x18, 1);  // the row's default is its lowest value
    cam->close();

    // A failing row ends its line; the next line goes on.
    auto* failing = new TestCamera(&model, Implcfg::inMemory().release(), 8);
    std::vector<std::uint32_t> seen;
    for (const auto& c : failing->ioLog) {
        seen.push_back(c.line * 100 + c.code);
    }
    // The failing write is logged too, so each line ends with its 8 and nothing after it is tried.
    const std::vector<std::uint32_t> expected = {4, 6, 8, 104, 106, 108};
    EXPECT_EQ(seen, expected);
    failing->close();
}

TEST(CameraOpen, StopStoresTheResolutionsOnlyWhenThereIsAChoice)
{
    // Runs all four combinations. The expected values depend on the number of preview sizes alone,
    // so dumpOnStop must make no difference to them.
    for (std::uint32_t previews : {2u, 1u}) {
        for (bool dump : {true, false}) {
            ModelEntryInfo model = makeModel(MF_ROI | MF_TRIGGER_SOFTWARE);
            model.previewCount = previews;
            CameraHolder cam(&model);
            cam->dumpOnStop = dump;
            ASSERT_GE(cam->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0),
                      0);
            cam->stop();
            // The fallback of -1 shows that the key is absent. With two sizes the stored value is
            // 0; with one, nothing may be written.
            EXPECT_EQ(cam->pCfg->read_int("PreviewSize", -1), previews > 1 ? 0 : -1);
            EXPECT_EQ(cam->pCfg->read_int("StillSize", -1), previews > 1 ? 0 : -1);
        }
    }
}

// The percentage is applied with rounding and the addend is added afterwards: 10000 * 102 + 50 is
// 1020050, divided by 100 gives 10200, and 4000 more makes 14200. When the scaled part does not
// fit in 32 bits, the addend alone is left.
TEST(CameraTriggerSync, DefaultTimeout)
{
    const struct {
        std::uint32_t expo;
        int percent;
        int addend;
        std::uint32_t ms;
    } cases[] = {
        {10000, 102, 4000, 14200},                             // the exposure's microseconds count as milliseconds
        {0, 102, 4000, 4000},           {1, 102, 4000, 4001},  // (102 + 50) / 100 rounds to 1
        {0xFFFFFFFFu, 102, 4000, 4000},                        // 4,380,866,650 passes 32 bits: taken as 0
        {3000, 100, 0, 3000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BaseImpl::TriggerSyncTimeout(c.expo, c.percent, c.addend), c.ms) << c.expo;
    }
}

// ---- OpenId ----

TEST(OpenIdText, PrefixIdAndTail)
{
    // The leading character selects the default parameters, and whatever follows the first
    // semicolon is appended to them. An empty id is refused even when parameters follow, as in the
    // last row. The refused rows leave id and params empty because those are not compared.
    const struct {
        std::u16string text;
        bool ok;
        std::u16string id;
        std::u16string params;
    } cases[] = {
        {u"$0-12b7;registry=", true, u"0-12b7", u"wb=rgb;ae=false;registry="},
        {u"@\\\\?\\usb#vid_35f1&pid_12b7#7&1", true, u"\\\\?\\usb#vid_35f1&pid_12b7#7&1", u"wb=rgb;ae=true"},
        {u"3-1302", true, u"3-1302", u"wb=temptint;ae=true"},
        {u"1-12b7;ini=a.ini;x=1", true, u"1-12b7", u"wb=temptint;ae=true;ini=a.ini;x=1"},
        {u"$", false, u"", u""},
        {u"", false, u"", u""},
        {u"@;registry=", false, u"", u""},
    };
    for (const auto& c : cases) {
        const auto r = OpenId::parse(c.text);
        // Stops the test on a mismatch, so the result is not dereferenced below when it holds
        // nothing.
        ASSERT_EQ(r.has_value(), c.ok);
        if (c.ok) {
            EXPECT_EQ(r->id, c.id);
            EXPECT_EQ(r->params, c.params);
        }
    }
}

// ---- enumeration and open ----

class FakeSource : public DeviceSource {
public:
    // Compares exactly, so the names in the tests must spell the product number in lower-case hex,
    // as the enumeration asks for it.
    bool driverNameExists(const std::u16string& name) override
    {
        for (const auto& n : names) {
            if (n == name) {
                return true;
            }
        }
        return false;
    }
    std::vector<std::u16string> interfacePaths() override { return paths; }
    std::vector<std::u16string> names;
    std::vector<std::u16string> paths;
};

// An interface path ends in the device class in braces. The id expected from it is the part before
// the last '#'.
const char16_t kPathA[] = u"\\\\?\\usb#vid_35f1&pid_12b7#5&abc&0&1#{DCA1222A-3CFA-5DA1-99F0-A3CB2067CD32}";

struct OpenRecord {
    std::u16string id;
    std::u16string params;
    const ModelEntryInfo* info = nullptr;
};
// The factory is a plain function without a context, so it leaves its arguments here for the test
// to check. Each open overwrites the record.
OpenRecord g_lastOpen;

// Hands back a camera that the test must close.
BaseImpl* recordingFactory(const char16_t* id, Implcfg* store, const ModelEntryInfo* info)
{
    g_lastOpen.id = id;
    g_lastOpen.info = info;
    g_lastOpen.params = store->value.empty() ? u"" : u"registry";
    return new TestCamera(info, store);
}

// The model table and the source list are shared by the whole process, so both are set up for each
// test and undone after it.
class Enumeration : public ::testing::Test {
protected:
    void SetUp() override
    {
        ModelTable::clear();
        ModelEntry usb3;
        usb3.factory = &recordingFactory;
        usb3.info = makeModel(MF_ROI | MF_TRIGGER_SOFTWARE, u"ZK-710C");
        usb3.info.pids[0] = 0x12B7;
        // Copies factory and flags from the first entry; only the name and product number are
        // changed.
        ModelEntry usb2 = usb3;
        usb2.info.name = u"ZK-710C(USB2.0)";
        usb2.info.pids[0] = 0x12B8;
        ModelEntry wheel = usb3;
        wheel.info.name = u"Wheel";
        wheel.info.flags = MF_FILTERWHEEL;
        wheel.info.pids[0] = 0x1400;
        // The order of adding matters: the tests expect the first entry at index 0 and the USB 2.0
        // one at index 1.
        ASSERT_TRUE(ModelTable::add(usb3));
        ASSERT_TRUE(ModelTable::add(usb2));
        ASSERT_TRUE(ModelTable::add(wheel));
        source = std::make_shared<FakeSource>();
        // The tests keep the same object and fill its lists after this, so it is registered while
        // still empty.
        DeviceSources::add(source);
    }
    void TearDown() override
    {
        DeviceSources::remove(source.get());
        ModelTable::clear();
    }
    std::shared_ptr<FakeSource> source;
};

TEST_F(Enumeration, DuplicateNamesAreNumberedInListOrder)
{
    // The id is the part of the driver name after "ferrux-", so the first name gives 0-12b7.
    source->names = {u"ferrux-0-12b7", u"ferrux-0-12b8", u"ferrux-2-1400"};
    source->paths = {kPathA};
    EnumEntry list[kEnumListSize];
    // Three driver names and one path give four entries. Only "ZK-710C" occurs twice and gets
    // numbers; the USB 2.0 model has a different name and stays as it is.
    ASSERT_EQ(EnumDevices(list), 4u);
    // The kernel-driver camera first, then the WinUSB one of the same model: #1, #2.
    EXPECT_EQ(std::u16string(list[0].name), u"ZK-710C #1");
    EXPECT_EQ(std::u16string(list[0].id), u"0-12b7");
    EXPECT_EQ(std::u16string(list[1].name), u"ZK-710C(USB2.0)");
    EXPECT_EQ(std::u16string(list[2].name), u"Wheel");
    EXPECT_EQ(std::u16string(list[2].id), u"2-1400");
    EXPECT_EQ(std::u16string(list[3].name), u"ZK-710C #2");
    EXPECT_EQ(std::u16string(list[3].id), u"\\\\?\\usb#vid_35f1&pid_12b7#5&abc&0&1");
    EXPECT_EQ(list[3].model, &ModelTable::at(0)->info);

    // The filter wheel is left out of this count.
    EXPECT_EQ(EnumDevicesNoWheel(list), 3u);
    // Without a list the devices are only counted.
    EXPECT_EQ(EnumDevices(nullptr), 4u);

    EnumEntry exported[kEnumListSize];
    ASSERT_EQ(EnumForExports(exported), 4u);
    // The export list points to the entry's separate exported record and not to the info used
    // above.
    EXPECT_EQ(exported[0].model, &ModelTable::at(0)->exported);
}

TEST_F(Enumeration, SingleCameraKeepsItsNameAndForeignPathsAreSkipped)
{
    source->names = {u"ferrux-5-12b7"};
    // Each path breaks one condition only, so each rejection is tested by itself. The last would
    // give an id of 26 + 60 = 86 characters.
    source->paths = {
        u"\\\\?\\usb#vid_1234&pid_12b7#5&abc#{DCA1222A-3CFA-5DA1-99F0-A3CB2067CD32}",  // foreign vendor
        u"\\\\?\\usb#vid_35f1&pid_9999#5&abc#{DCA1222A-3CFA-5DA1-99F0-A3CB2067CD32}",  // no model
        u"\\\\?\\usb#vid_35f1&pid_12b7#5&abc#{00000000-3CFA-5DA1-99F0-A3CB2067CD32}",  // other class
        std::u16string(u"\\\\?\\usb#vid_35f1&pid_12b7#") + std::u16string(60, u'x') +
            u"#{DCA1222A-3CFA-5DA1-99F0-A3CB2067CD32}",  // too long for the id: left out, not cut
    };
    EnumEntry list[kEnumListSize];
    ASSERT_EQ(EnumDevices(list), 1u);
    // No number is added, so the rejected paths do not count as cameras of the same name.
    EXPECT_EQ(std::u16string(list[0].name), u"ZK-710C");
    EXPECT_EQ(std::u16string(list[0].id), u"5-12b7");
}

TEST_F(Enumeration, SimulatedDevicesAreListedAsInterfacePaths)
{
    source->names = {u"ferrux-0-12b7"};
    auto device = sim::SimRegistry::attach(0x12B7);
    EnumEntry list[kEnumListSize];
    const std::uint32_t n = EnumDevices(list);
    // Detached before the first assertion, because a failing ASSERT returns at once and would
    // leave the device attached for later tests.
    sim::SimRegistry::detach(device);
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(std::u16string(list[0].name), u"ZK-710C #1");
    EXPECT_EQ(std::u16string(list[1].name), u"ZK-710C #2");
    const std::u16string id(list[1].id);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(id.rfind(u"\\\\?\\usb#vid_35f1&pid_12b7#", 0), 0u);
    EXPECT_EQ(EnumDevices(nullptr), 1u);  // unplugged
}

TEST_F(Enumeration, OpenInternalFindsTheModelOfBothIdForms)
{
    // The source lists nothing yet, so the model is found from the product number in the id and
    // not from an enumeration.
    BaseImpl* cam = OpenInternal(u"$0-12b7;registry=");
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(g_lastOpen.id, u"0-12b7");
    EXPECT_EQ(g_lastOpen.info, &ModelTable::at(0)->info);
    cam->close();

    // The other id form: the product number comes from the interface path, and 12b8 leads to the
    // second model.
    cam = OpenInternal(std::u16string(u"@") + u"\\\\?\\usb#vid_35f1&pid_12b8#5&abc");
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(g_lastOpen.info, &ModelTable::at(1)->info);
    cam->close();

    // Every refusal is a null result: no id, an unknown product number, a form that is not handled
    // here, a foreign vendor, and text in neither form.
    EXPECT_EQ(OpenInternal(u"$"), nullptr);
    EXPECT_EQ(OpenInternal(u"0-9999"), nullptr);
    EXPECT_EQ(OpenInternal(u"~net"), nullptr);
    EXPECT_EQ(OpenInternal(u"\\\\?\\usb#vid_1111&pid_12b7#x"), nullptr);
    EXPECT_EQ(OpenInternal(u"garbage"), nullptr);

    // Now there is a device to list, and the next call must find it without being given an id.
    source->names = {u"ferrux-1-12b8"};
    cam = OpenFirst(u'$');
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(g_lastOpen.id, u"1-12b8");
    cam->close();
}

}  // namespace
}  // namespace halvec::test
