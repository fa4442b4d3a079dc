// Every model class bound into the model table, built by its factory on the simulated board that
// HALVEC_SIM would attach for its product id: one object that opens, streams raw frames of its
// smallest mode through the instance's grab thread, stops and closes, on both of its entries.

#include <gtest/gtest.h>

#include <chrono>
#include <string_view>
#include <vector>

#include "camera/base_impl.h"
#include "controller/pl_base.h"
#include "models/builtin_models.h"
#include "runtime/implcfg.h"
#include "sim/sim_registry.h"

namespace halvec {
namespace {

constexpr auto kPullBudget = std::chrono::seconds(20);

// Limits the controller takes from the model: the Dranix DM/DC sensors expose no shorter than
// 264 us; a model without a cooler has no TEC voltage range (61..61 on the cooled ones).
struct Limits {
    const char* key;
    std::uint32_t expoMin;
    std::uint32_t tecVoltRange;
};
constexpr Limits kLimits[] = {
    {"VorkelAC", 100, 0x003D003D}, {"VorkelBC", 100, 0x003D003D}, {"VorkelDM", 100, 0x003D003D}, {"DranixDMV2", 264, 0},
    {"DranixDC", 264, 0},          {"DranixDCV3", 264, 0},        {"DranixEC", 100, 0},          {"DranixECV4", 100, 0},
};

HRESULT pull(BaseImpl* cam, std::vector<std::uint8_t>& buf)
{
    HRESULT hr = S_FALSE;
    const auto end = std::chrono::steady_clock::now() + kPullBudget;
    while (hr == S_FALSE && std::chrono::steady_clock::now() < end)
        hr = cam->pullax(buf.data(), static_cast<std::uint32_t>(buf.size()), nullptr, nullptr);
    return hr;
}

TEST(BoundModels, EveryBoundEntryOpensStreamsAndCloses)
{
    BuiltinModels::ensureRegistered();
    for (const ModelRow& row : BuiltinModels::rows()) {
        if (!row.factory)
            continue;
        for (bool usb2 : {false, true}) {
            SCOPED_TRACE(::testing::Message() << row.key << (usb2 ? " (USB2.0)" : ""));
            const auto pid = static_cast<std::uint16_t>(row.pid + (usb2 ? 1 : 0));
            const ModelEntry* entry = ModelTable::findByPid(pid);
            ASSERT_NE(entry, nullptr);
            sim::BoardProfile profile = sim::BoardProfiles::find(pid);
            EXPECT_NE(profile.name, sim::genericTestProfile(pid).name);  // the board of its own
            auto device = sim::SimRegistry::attach(std::move(profile), 9);
            device->setNoise(false);
            const std::u16string path = sim::SimRegistry::pathOf(*device);
            auto store = Implcfg::inMemory(entry->info.name);
            store->bRaw = true;  // the raw frame: the image pipeline is not bound here
            BaseImpl* cam = entry->factory(path.c_str(), store.get(), &entry->info);
            ASSERT_NE(cam, nullptr);
            store.release();  // the camera owns it now
            EXPECT_EQ(cam->pCam->HrOpen.load(), S_OK);
            for (const Limits& l : kLimits) {
                if (std::string_view(l.key) != row.key)
                    continue;
                std::uint32_t lo = 0, hi = 0, def = 0;
                ASSERT_EQ(cam->get_ExpoTimeRange(&lo, &hi, &def), S_OK);
                EXPECT_EQ(lo, l.expoMin);
                EXPECT_EQ(cam->pPlBase->PlbGetTecVoltRange(), l.tecVoltRange);
            }
            const std::uint32_t last = row.previewCount - 1;
            cam->previewRes = last;
            ASSERT_EQ(cam->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0),
                      S_OK);
            std::vector<std::uint8_t> buf(std::size_t(row.resTable[last].width) * row.resTable[last].height * 2);
            for (int i = 0; i < 2; ++i)
                EXPECT_EQ(pull(cam, buf), S_OK);
            cam->stop();
            EXPECT_FALSE(device->streaming());
            cam->close();
            sim::SimRegistry::detach(device);
        }
    }
}

}  // namespace
}  // namespace halvec
