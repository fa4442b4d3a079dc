// Stills at another resolution than the preview's, through the camera instance on the simulated
// boards: DranixDC switches its readout for the still and back, so each still is read at its own
// size and the preview streams on at its own; the models with still resolutions but no switch
// read a still at the preview's size and refuse any other before anything is paused or sent.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "camera/base_impl.h"
#include "models/builtin_models.h"
#include "runtime/implcfg.h"
#include "sim/sim_registry.h"
#include "transport/cusb.h"

namespace halvec {
namespace {

constexpr auto kPullBudget = std::chrono::seconds(20);

// A camera of one model built by its factory on the board HALVEC_SIM would attach, streaming
// raw frames (the image pipeline is not bound here).
struct Camera {
    explicit Camera(const char* key)
    {
        BuiltinModels::ensureRegistered();
        row = BuiltinModels::findRow(key);
        const ModelEntry* entry = ModelTable::findByPid(row->pid);
        device = sim::SimRegistry::attach(sim::BoardProfiles::find(row->pid), 5);
        device->setNoise(false);
        const std::u16string path = sim::SimRegistry::pathOf(*device);
        auto store = Implcfg::inMemory(entry->info.name);
        store->bRaw = true;
        cam = entry->factory(path.c_str(), store.get(), &entry->info);
        store.release();  // the camera owns it now
    }
    ~Camera()
    {
        if (cam) {
            cam->stop();
            cam->close();
        }
        sim::SimRegistry::detach(device);
    }
    HRESULT start(std::uint32_t preview)
    {
        // A fixed exposure: the auto exposure would write to the camera while a test watches
        // what the still sends.
        cam->put_AutoExpoEnable(0);
        cam->previewRes = preview;
        return cam->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
    }
    std::size_t bytesOf(std::uint32_t res) const
    {
        return std::size_t(row->resTable[res].width) * row->resTable[res].height;
    }
    HRESULT pullPreview()
    {
        std::vector<std::uint8_t> buf(bytesOf(cam->previewRes));
        HRESULT hr = S_FALSE;
        const auto end = std::chrono::steady_clock::now() + kPullBudget;
        while (hr == S_FALSE && std::chrono::steady_clock::now() < end)
            hr = cam->pullax(buf.data(), static_cast<std::uint32_t>(buf.size()), nullptr, nullptr);
        return hr;
    }
    HRESULT still(std::uint32_t res, std::vector<std::uint8_t>& buf)
    {
        cam->stillRes = res;
        buf.assign(bytesOf(res), 0);
        return cam->pullaxstill(buf.data(), static_cast<std::uint32_t>(buf.size()), nullptr);
    }
    // The mode register's writes since the log was cleared.
    std::vector<std::uint16_t> modeWrites() const
    {
        std::vector<std::uint16_t> out;
        for (const auto& r : device->requestLog())
            if (r.request == 0x0B && r.address == 0x2000)
                out.push_back(r.data);
        return out;
    }

    const ModelRow* row = nullptr;
    std::shared_ptr<sim::SimDevice> device;
    BaseImpl* cam = nullptr;
};

// Preview at the smallest resolution; a still at each resolution. A switch goes to the still's
// mode and back; a still at the preview's resolution switches nothing. A still read in frames of
// the wrong size would count bad packets and end empty (S_FALSE).
TEST(StillSwitch, DranixDCReadsEachStillAtItsOwnSizeAndResumesThePreview)
{
    Camera c("DranixDC");
    ASSERT_NE(c.cam, nullptr);
    ASSERT_EQ(c.start(2), S_OK);
    ASSERT_EQ(c.pullPreview(), S_OK);
    for (std::uint32_t res : {0u, 1u, 2u}) {
        SCOPED_TRACE(res);
        c.device->clearRequestLog();
        std::vector<std::uint8_t> still;
        const std::uint32_t bad = c.cam->pUsb->badPacketCount.load();
        ASSERT_EQ(c.still(res, still), S_OK);
        // The switch drops the preview's frames: the still's blocks are all of its own frame.
        // (Without a switch the still may begin in the frame the paused preview grab left.)
        if (res != 2) {
            EXPECT_EQ(c.cam->pUsb->badPacketCount.load(), bad);
        }
        EXPECT_TRUE(std::any_of(still.begin(), still.end(), [](std::uint8_t v) { return v != 0; }));
        const std::vector<std::uint16_t> switched = {std::uint16_t(res), 2};
        EXPECT_EQ(c.modeWrites(), res == 2 ? std::vector<std::uint16_t>{} : switched);
        EXPECT_EQ(c.device->currentFrameSettings().pixelBytes, c.bytesOf(2));
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(c.pullPreview(), S_OK);
    }
}

// Models with still resolutions and no readout switch: the still at the preview's resolution is
// read; another is refused at once, with nothing sent to the camera, and the preview goes on.
TEST(StillSwitch, ModelsWithoutASwitchRefuseAnotherSizeBeforeAnythingIsArmed)
{
    for (const char* key : {"DranixDMV2", "DranixDCV2", "DranixDCV3", "VorkelBC"}) {
        SCOPED_TRACE(key);
        Camera c(key);
        ASSERT_NE(c.cam, nullptr);
        const std::uint32_t preview = c.row->previewCount - 1;
        ASSERT_EQ(c.start(preview), S_OK);
        ASSERT_EQ(c.pullPreview(), S_OK);
        std::vector<std::uint8_t> still;
        c.device->clearRequestLog();
        EXPECT_EQ(c.still(0, still), E_NOTIMPL);
        EXPECT_EQ(c.cam->snap(0, 1, 0, 0), E_NOTIMPL);
        EXPECT_TRUE(c.device->requestLog().empty());
        EXPECT_EQ(c.pullPreview(), S_OK);
        EXPECT_EQ(c.still(preview, still), S_OK);
        EXPECT_EQ(c.pullPreview(), S_OK);
    }
}

}  // namespace
}  // namespace halvec
