// Histograms and the auto-exposure overlay on hand-made images: the luminance rule's truncation,
// bins of wide samples, the counts record, the blink phase and the rectangle's rows in both row
// orders and on grey pixels.

#include "imaging/histogram.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "driver_fixture.h"
#include "imaging/geometry.h"

namespace halvec {
namespace {

using test::DriverRig;
using test::DriverSetup;
using test::makeDriverPipeline;

template <typename S>
std::vector<S> uniformImage(int w, int h, int n, S r, S g, S b, bool bgr)
{
    const std::size_t stride = sizeof(S) == 1 ? rowBytes8(w, n) : rowSamples16(w, n);
    std::vector<S> img(stride * h, 0);
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            S* p = img.data() + stride * i + static_cast<std::size_t>(j) * n;
            p[bgr ? 2 : 0] = r;
            p[1] = g;
            p[bgr ? 0 : 2] = b;
        }
    return img;
}

// Pure red: luminance 0.299 x 255 = 76.245 -> bin 76; grey 128: 0.299 x 128 + 0.587 x 128 +
// 0.114 x 128 sums to 127.99999999999999 in double -> bin 127; grey 255 stays 255.
TEST(Histogram, LuminanceAndColorBins)
{
    struct Case {
        std::uint8_t r, g, b;
        int lum;
    } cases[] = {{255, 0, 0, 76}, {128, 128, 128, 127}, {255, 255, 255, 255}, {0, 0, 255, 29}};
    for (bool bgr : {true, false}) {
        DriverSetup setup;
        setup.bgr = bgr;
        DriverRig rig(setup);
        auto pl = makeDriverPipeline<Pipeline8>(rig);
        for (const Case& c : cases) {
            auto img = uniformImage<std::uint8_t>(2, 2, 3, c.r, c.g, c.b, bgr);
            HistoCounts counts;
            CountHistogram8(pl.get(), false, img.data(), 2, 2, true, counts);
            EXPECT_EQ(counts[0][c.lum], 4u) << int(c.r) << "," << int(c.g) << "," << int(c.b);
            EXPECT_EQ(counts[1][c.r], 4u);
            EXPECT_EQ(counts[2][c.g], 4u);
            EXPECT_EQ(counts[3][c.b], 4u);
            EXPECT_FLOAT_EQ(pl->PlHistogram[0][c.lum], 1.0f);
            EXPECT_FLOAT_EQ(pl->PlHistogram[1][c.r], 1.0f);
        }
    }
}

// A 12-bit frame: bins are value >> 4; the counts record has 4096 bins per channel and the word
// 12, or 0x800C for a grey image.
TEST(Histogram, WideSamplesAndCountsRecord)
{
    DriverSetup setup;
    setup.wide = true;
    DriverRig rig(setup);
    auto pl = makeDriverPipeline<Pipeline16>(rig);
    ASSERT_EQ(pl->bitdepth, 12);
    auto img = uniformImage<std::uint16_t>(3, 2, 3, 4095, 16, 15, true);
    HistoCounts counts;
    CountHistogram16(pl.get(), false, img.data(), 3, 2, true, counts);
    EXPECT_EQ(counts[1][255], 6u);
    EXPECT_EQ(counts[2][1], 6u);
    EXPECT_EQ(counts[3][0], 6u);

    struct Seen {
        std::uint32_t word = 0;
        std::vector<std::uint32_t> counts;
    } seen;
    auto cb = [](const PlHistoCounts* rec, void* ctx) {
        auto* s = static_cast<Seen*>(ctx);
        s->word = rec->word;
        const std::size_t bins = std::size_t{1} << (rec->word & 0xFF);
        s->counts.assign(rec->counts, rec->counts + ((rec->word & 0x8000) ? bins : 3 * bins));
    };
    CountsCallback16(pl.get(), img.data(), 3, 2, false, cb, &seen);
    EXPECT_EQ(seen.word, 12u);
    ASSERT_EQ(seen.counts.size(), 3u * 4096);
    EXPECT_EQ(seen.counts[4095], 6u);           // red third
    EXPECT_EQ(seen.counts[4096 + 16], 6u);      // green third
    EXPECT_EQ(seen.counts[2 * 4096 + 15], 6u);  // blue third
    CountsCallback16(pl.get(), img.data(), 3, 2, true, cb, &seen);
    EXPECT_EQ(seen.word, 0x800Cu);
    ASSERT_EQ(seen.counts.size(), 4096u);
    EXPECT_EQ(seen.counts[15], 6u);  // first sample of a BGR pixel is blue
}

// On any image, every channel's counts sum to the pixels and the normalised bins to one.
TEST(Histogram, CountsSumToThePixels)
{
    DriverRig rig;
    auto pl = makeDriverPipeline<Pipeline8>(rig);
    auto raw = test::randomMosaic<std::uint8_t>(static_cast<int>(rowBytes8(13, 3)), 7, 8, 5);
    for (bool grey : {false, true}) {
        HistoCounts counts;
        CountHistogram8(pl.get(), grey, raw.data(), 13, 7, true, counts);
        for (int k = 0; k < (grey ? 1 : 4); ++k)
            EXPECT_EQ(std::accumulate(counts[k], counts[k] + 256, 0u), 13u * 7);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(std::accumulate(pl->PlHistogram[k], pl->PlHistogram[k] + 256, 0.0), 1.0, 1e-5);
    }
}

// A grey image of a colour camera (one sample a pixel, no row padding at 98 x 2 bytes) with the
// colour histogram asked for: each channel counts the one sample, nothing read past the image
// (the buffer is exactly the image, so a read past it is a sanitizer's error).
TEST(Histogram, OneSamplePixelsCountAsGrey)
{
    DriverSetup setup;
    setup.wide = true;
    setup.outputFormat = OF_GREY16;
    DriverRig rig(setup);
    auto pl = makeDriverPipeline<Pipeline16>(rig);
    ASSERT_EQ(pl->OutChannels, 1);
    constexpr int w = 98, h = 3;
    ASSERT_EQ(rowSamples16(w, 1), std::size_t{w});
    std::vector<std::uint16_t> img(std::size_t{w} * h);
    for (std::size_t i = 0; i < img.size(); ++i)
        img[i] = static_cast<std::uint16_t>(i < std::size_t{w} ? 16 : 4095);  // 12 bits: bins 1 and 255
    HistoCounts counts;
    CountHistogram16(pl.get(), false, img.data(), w, h, true, counts);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(counts[k][1], std::uint32_t{w}) << "channel " << k;
        EXPECT_EQ(counts[k][255], 2u * w) << "channel " << k;
    }
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(pl->PlHistogram[k][255], 2.0f / 3.0f) << "channel " << k;

    std::uint32_t word = 0;
    auto cb = [](const PlHistoCounts* rec, void* ctx) { *static_cast<std::uint32_t*>(ctx) = rec->word; };
    CountsCallback16(pl.get(), img.data(), w, h, false, cb, &word);
    EXPECT_EQ(word, 0x800Cu) << "a grey record";
}

// The camera's block: 64 bytes after the pixels, 256 little-endian counts, valid bit at 2064.
TEST(Histogram, CameraBlockCopiedOnlyWhenValid)
{
    DriverSetup setup;
    setup.mono = true;
    DriverRig rig(setup);
    auto pl = makeDriverPipeline<Pipeline8>(rig);
    std::vector<std::uint8_t> block(kCameraHistoValidOffset + 1, 0);
    block[7 * 8] = 0x00;
    block[7 * 8 + 1] = 0x01;  // 256 pixels in bin 7
    pl->PlHistogram[0][7] = 0.25f;
    EXPECT_FALSE(CopyCameraHistogram(pl.get(), block.data(), 16, 32));
    EXPECT_FLOAT_EQ(pl->PlHistogram[0][7], 0.25f);
    block[kCameraHistoValidOffset] = 1;
    EXPECT_TRUE(CopyCameraHistogram(pl.get(), block.data(), 16, 32));
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(pl->PlHistogram[k][7], 0.5f);
}

// Frames 1..8 after creation: drawn on 2, 3, 4, 6, 7, 8.
TEST(AeOverlay, BlinksOneFrameInFour)
{
    DriverRig rig;
    auto pl = makeDriverPipeline<Pipeline8>(rig);
    pl->aeRectPx = {0, 0, 1, 1};
    std::vector<std::uint8_t> img(rowBytes8(2, 3) * 2, 0);
    std::vector<int> drawn;
    for (int frame = 1; frame <= 8; ++frame) {
        std::fill(img.begin(), img.end(), 0);
        DrawAeRect8(pl.get(), img.data(), 2, 2);
        if (std::any_of(img.begin(), img.end(), [](std::uint8_t v) { return v != 0; }))
            drawn.push_back(frame);
    }
    EXPECT_EQ(drawn, (std::vector<int>{2, 3, 4, 6, 7, 8}));
}

// Rectangle 0, 0, 10, 10 of a 100-row picture: stored rows 90..99 bottom-up, 0..9 top-down; a
// grey image inverts its one sample per pixel and nothing beside it, 16-bit samples within the
// depth.
TEST(AeOverlay, InvertsThePictureAreaInEitherRowOrder)
{
    struct Case {
        bool topDown;
        std::uint32_t format;
        int firstRow;
    } cases[] = {{false, OF_RGB24, 90}, {true, OF_RGB24, 0}, {false, OF_GREY8, 90}, {true, OF_GREY8, 0}};
    for (const Case& c : cases) {
        DriverSetup setup;
        setup.topDown = c.topDown;
        setup.outputFormat = c.format;
        setup.width = 20;
        setup.height = 100;
        DriverRig rig(setup);
        auto pl = makeDriverPipeline<Pipeline8>(rig);
        const int n = pl->OutChannels;
        pl->aeRectPx = {0, 0, 10, 10};
        pl->overlayCounter = 1;  // the next call draws
        const std::size_t stride = rowBytes8(20, n);
        std::vector<std::uint8_t> img(stride * 100, 7);
        DrawAeRect8(pl.get(), img.data(), 20, 100);
        for (int row = 0; row < 100; ++row)
            for (std::size_t b = 0; b < stride; ++b) {
                const bool inside = row >= c.firstRow && row < c.firstRow + 10 && b < 10u * n;
                ASSERT_EQ(img[stride * row + b], inside ? 248 : 7) << "row " << row << " byte " << b;
            }
    }
    DriverSetup setup;
    setup.wide = true;
    setup.outputFormat = OF_RGB48;
    DriverRig rig(setup);
    auto pl = makeDriverPipeline<Pipeline16>(rig);
    pl->aeRectPx = {0, 0, 1, 1};
    pl->overlayCounter = 1;
    std::vector<std::uint16_t> img(rowSamples16(1, 3), 100);
    DrawAeRect16(pl.get(), img.data(), 1, 1);
    EXPECT_EQ(img[0], 4095 - 100);
}

}  // namespace
}  // namespace halvec
