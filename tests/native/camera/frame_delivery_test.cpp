// The frame path of the started instance on a model with the single-plane raw variant: the
// readout window is cropped to the ROI first and the fixed re-interpolation then runs on the crop,
// the same for RAW output, the processed image and the raw-frame callback, and for the filter's
// pull.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "imaging/demosaic_simple.h"
#include "test_camera.h"

namespace halvec::test {
namespace {

constexpr int kWaitMs = 5000;

// The re-interpolated pattern of the area (left, top) w x h.
std::vector<std::uint8_t> expectedCrop(std::uint32_t left, std::uint32_t top, std::uint32_t w, std::uint32_t h)
{
    std::vector<std::uint8_t> crop(w * h);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            crop[y * w + x] = patternAt(left + x, top + y);
        }
    }
    std::vector<std::uint8_t> out(w * h);
    DemosaicSimple8(crop.data(), out.data(), static_cast<int>(w), static_cast<int>(h));
    return out;
}

void onEvent(std::uint32_t, void*) {}

// Pulls frames until one of the width asked arrives (older ones may still be queued).
bool pullFrame(TestCamera* cam, std::vector<std::uint8_t>& buf, int bits, std::uint32_t width)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (std::chrono::steady_clock::now() < end) {
        FrameInfoV3 info{};
        if (cam->pullimageV3(buf.data(), bits, 0, &info) == S_OK && info.width == width) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

HRESULT startPull(TestCamera* cam)
{
    return cam->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &onEvent, nullptr, nullptr, 0, 0);
}

struct RawSeen {
    std::mutex lock;
    std::vector<std::uint8_t> last;
};

const ModelEntryInfo kSinglePlaneModel = makeModel(MF_ROI | MF_TRIGGER_SOFTWARE | MF_FMT9);

TEST(FrameDelivery, SinglePlaneRawIsReinterpolatedAfterTheCrop)
{
    CameraHolder cam(&kSinglePlaneModel);
    RawSeen seen;
    cam->put_RawFrameCallback(
        [](const void* data, const FerruxRect* roi, std::uint8_t, void* ctx) {
            auto* s = static_cast<RawSeen*>(ctx);
            const std::size_t n = roi != nullptr ? static_cast<std::size_t>(roi->right - roi->left) *
                                                       static_cast<std::size_t>(roi->bottom - roi->top)
                                                 : 64u * 48u;
            const auto* p = static_cast<const std::uint8_t*>(data);
            std::lock_guard g(s->lock);
            s->last.assign(p, p + n);
        },
        &seen);
    // The whole frame, RAW output: the samples re-interpolated in place of the readout.
    cam->pCfg->bRaw = true;
    ASSERT_GE(startPull(cam.cam), 0);
    std::vector<std::uint8_t> full(64 * 48);
    ASSERT_TRUE(pullFrame(cam.cam, full, 8, 64));
    EXPECT_EQ(full, expectedCrop(0, 0, 64, 48));

    // An ROI inside a wider readout window (8, 0)-(32, 24): cropped, then re-interpolated.
    ASSERT_EQ(cam->put_Roi(10, 6, 16, 16), S_OK);
    const std::vector<std::uint8_t> want = expectedCrop(10, 6, 16, 16);
    std::vector<std::uint8_t> raw(16 * 16);
    ASSERT_TRUE(pullFrame(cam.cam, raw, 8, 16));
    EXPECT_EQ(raw, want);
    cam->stop();

    // Processed: the fake pipeline's grey RGB24 of the same samples, and the raw callback saw them.
    cam->pCfg->bRaw = false;
    ASSERT_GE(startPull(cam.cam), 0);
    const std::uint32_t row = (16 * 24 + 31) / 32 * 4;
    std::vector<std::uint8_t> rgb(row * 16);
    ASSERT_TRUE(pullFrame(cam.cam, rgb, 24, 16));
    for (std::uint32_t y = 0; y < 16; ++y) {
        for (std::uint32_t x = 0; x < 16; ++x) {
            ASSERT_EQ(rgb[y * row + x * 3], want[y * 16 + x]) << x << "," << y;
        }
    }
    cam->stop();
    std::lock_guard g(seen.lock);
    EXPECT_EQ(seen.last, want);
}

// The filter's pull (no callback, frames through pullax) gives the image the pull interface gives:
// re-interpolated after the crop, in RAW output and in the processed image, whole frame and ROI.
TEST(FrameDelivery, FilterPullIsReinterpolatedAfterTheCrop)
{
    const std::uint32_t fullRow = (64 * 24 + 31) / 32 * 4;
    const std::uint32_t roiRow = (16 * 24 + 31) / 32 * 4;
    const struct {
        bool raw;
        bool roi;
        std::size_t bytes;  // the buffer: one frame of the geometry asked, so larger ones are refused
    } cases[] = {{true, false, 64 * 48},
                 {true, true, 16 * 16},
                 {false, false, fullRow * 48},
                 {false, true, roiRow * 16}};
    for (const auto& c : cases) {
        CameraHolder cam(&kSinglePlaneModel);
        cam->pCfg->bRaw = c.raw;
        ASSERT_GE(cam->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0), 0);
        if (c.roi) {
            ASSERT_EQ(cam->put_Roi(10, 6, 16, 16), S_OK);
        }
        std::vector<std::uint8_t> buf(c.bytes);
        HRESULT hr = S_FALSE;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (hr != S_OK && std::chrono::steady_clock::now() < end) {
            hr = cam->pullax(buf.data(), static_cast<std::uint32_t>(buf.size()), nullptr, nullptr);
        }
        cam->stop();
        ASSERT_EQ(hr, S_OK) << (c.raw ? "raw" : "processed") << (c.roi ? ", ROI" : "");
        const std::uint32_t w = c.roi ? 16 : 64;
        const std::uint32_t h = c.roi ? 16 : 48;
        const std::vector<std::uint8_t> want = c.roi ? expectedCrop(10, 6, 16, 16) : expectedCrop(0, 0, 64, 48);
        const std::uint32_t row = c.raw ? w : (w * 24 + 31) / 32 * 4;
        const std::uint32_t step = c.raw ? 1 : 3;
        for (std::uint32_t y = 0; y < h; ++y) {
            for (std::uint32_t x = 0; x < w; ++x) {
                ASSERT_EQ(buf[y * row + x * step], want[y * w + x])
                    << (c.raw ? "raw" : "processed") << (c.roi ? ", ROI " : " ") << x << "," << y;
            }
        }
    }
}

}  // namespace
}  // namespace halvec::test
