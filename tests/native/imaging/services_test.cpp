// Raw-frame services: Bayer order from an offset, ROI crop, software binning, YUV conversion, the
// single-plane re-interpolation, and the demosaic dispatch.

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "imaging/bayer_order.h"
#include "imaging/copy_roi.h"
#include "imaging/demosaic_simple.h"
#include "imaging/soft_binning.h"
#include "imaging/yuv_tables.h"
#include "mosaic_fixture.h"

namespace halvec::test {
namespace {

// The table pins hand-derived results, and the nested loops then check the general rule for all
// four orders and all four offset parities. Just the parity of an offset matters, because the tile
// repeats every two samples: {2, 2, 4, 2} keeps its order, and {0, 3, 5, 3} gives the same result
// as {0, 1, 1, 3}.
TEST(BayerOrder, OffsetFollowsTheCellGeometry)
{
    // From the tiles: order 1 (R G / G B) seen one column right is G R / B G = order 0, one row
    // down G B / R G = order 3, both B G / G R = order 2.
    struct Case {
        std::uint8_t order;
        int x, y;
        std::uint8_t want;
    } cases[] = {
        {0, 1, 0, 1}, {0, 0, 1, 2}, {0, 1, 1, 3}, {1, 1, 0, 0}, {1, 0, 1, 3}, {1, 1, 1, 2}, {2, 1, 0, 3}, {2, 0, 1, 0},
        {2, 1, 1, 1}, {3, 1, 0, 2}, {3, 0, 1, 1}, {3, 1, 1, 0}, {2, 2, 4, 2}, {3, 6, 0, 3}, {0, 3, 5, 3},
    };
    // The order is streamed as int because a std::uint8_t would print as a character in the
    // failure message.
    for (const Case& c : cases)
        EXPECT_EQ(BayerOrderAtOffset(c.order, c.x, c.y), c.want) << int(c.order) << " " << c.x << "," << c.y;
    // The defining property: the colour at (x + ox, y + oy) of the old tile is the new tile's (x, y).
    for (std::uint8_t o = 0; o < 4; ++o)
        for (int ox = 0; ox < 2; ++ox)
            for (int oy = 0; oy < 2; ++oy)
                for (int x = 0; x < 2; ++x)
                    for (int y = 0; y < 2; ++y)
                        EXPECT_EQ(bayerColorAt(BayerOrderAtOffset(o, ox, oy), x, y), bayerColorAt(o, x + ox, y + oy));
}

// The first letter sits in the lowest byte, so 0x47524247 reads 47 42 52 47 from the low end,
// "GBRG". The letters go down the left column, then down the right: order 0 is G R over B G, which
// gives G, B, R, G.
TEST(BayerOrder, FourCCNamesCellsColumnFirst)
{
    EXPECT_EQ(bayerFourCC(0), 0x47524247u);  // "GBRG"
    EXPECT_EQ(bayerFourCC(1), 0x42474752u);  // "RGGB"
    EXPECT_EQ(bayerFourCC(2), 0x52474742u);  // "BGGR"
    EXPECT_EQ(bayerFourCC(3), 0x47425247u);  // "GRBG"
    // An order beyond 3 gets the code of order 3. It is not masked to two bits: 9 & 3 is 1, which
    // would give "RGGB".
    EXPECT_EQ(bayerFourCC(9), 0x47425247u);
}

// CopyRoi packs the region to the front of the same buffer and moves the trailer up behind it.
// Random geometries cover regions that touch an edge or fill the whole window.
TEST(CopyRoi, InPlaceEqualsANaiveCopy)
{
    std::mt19937 rng(4);
    for (int trial = 0; trial < 40; ++trial) {
        const int winW = 4 + static_cast<int>(rng() % 20), winH = 3 + static_cast<int>(rng() % 12);
        const int bpp = 1 + static_cast<int>(rng() % 3), trailer = static_cast<int>(rng() % 3) * 8;
        const int roiW = 1 + static_cast<int>(rng() % winW), roiH = 1 + static_cast<int>(rng() % winH);
        // The modulus keeps offX + roiW within winW, and offY likewise. A region as wide as the
        // window leaves a modulus of 1 and so an offset of 0.
        const int offX = static_cast<int>(rng() % (winW - roiW + 1)),
                  offY = static_cast<int>(rng() % (winH - roiH + 1));
        std::vector<std::uint8_t> frame(static_cast<std::size_t>(winW) * winH * bpp + trailer);
        for (auto& b : frame)
            b = static_cast<std::uint8_t>(rng());
        // The expected bytes must be collected before CopyRoi runs, because the call overwrites
        // the frame they come from.
        std::vector<std::uint8_t> want;
        for (int k = 0; k < roiH; ++k) {
            const auto* row = frame.data() + ((offY + k) * winW + offX) * bpp;
            want.insert(want.end(), row, row + roiW * bpp);
        }
        // The trailer follows the last packed row directly, with no gap where the cropped pixels
        // were.
        want.insert(want.end(), frame.end() - trailer, frame.end());
        CopyRoi(frame.data(), winW, winH, roiW, roiH, offX, offY, bpp, trailer);
        // The comparison stops at want.size(), so whatever CopyRoi leaves behind the trailer is
        // not checked.
        ASSERT_EQ(std::vector<std::uint8_t>(frame.begin(), frame.begin() + want.size()), want) << trial;
    }
}

// Each case fixes one rule of SoftBinning by hand: output size, truncating average, the two kinds
// of sum, and input too small to bin. The sizes fit the quotient rounded down to even: 6 / 2 = 3
// becomes 2, and 5 / 3 = 1 becomes 0.
TEST(SoftBinning, WorkedCases)
{
    // 6 x 6 mono, factor 2: W = H = 3 - 1 = 2, only the top-left 4 x 4 is used.
    std::vector<std::uint8_t> m(36);
    // Each sample equals row * 6 + column, so the blocks can be read off the indices. The first is
    // 0, 1, 6, 7, whose sum 14 averages to 3.
    std::iota(m.begin(), m.end(), 0);
    SoftBinning(m.data(), 6, 6, 2, kBinAverage, 8, false);
    EXPECT_EQ(m[0], (0 + 1 + 6 + 7) / 4);
    EXPECT_EQ(m[1], (2 + 3 + 8 + 9) / 4);
    // Index 2 already starts the second output row, as the result is packed with its own width of
    // 2 and not the input's 6.
    EXPECT_EQ(m[2], (12 + 13 + 18 + 19) / 4);
    EXPECT_EQ(m[3], (14 + 15 + 20 + 21) / 4);
    EXPECT_EQ(m[4], 4);  // past the result: unchanged
    // Saturating sum at 12 bits; raw sums modulo the sample width.
    std::vector<std::uint16_t> w(16, 4095);
    SoftBinning(w.data(), 4, 4, 2, kBinSum, 12, false);
    EXPECT_EQ(w[0], 4095);
    std::vector<std::uint16_t> w2(16, 4095);
    SoftBinning(w2.data(), 4, 4, 2, kBinRawSum, 12, false);
    // 4 x 4095 = 16380 exceeds the 12-bit maximum but fits the 16-bit sample, so the raw sum keeps
    // it where kBinSum clamps to 4095.
    EXPECT_EQ(w2[0], 16380);
    std::vector<std::uint8_t> b(16, 200);
    SoftBinning(b.data(), 4, 4, 2, kBinRawSum, 8, false);
    // 800 does not fit 8 bits, so the low byte remains: 800 - 3 x 256 = 32.
    EXPECT_EQ(b[0], 800 % 256);
    // 3 x 3 average of eight 1s and a 2 is 1.
    std::vector<std::uint8_t> a(36, 1);
    // Row 2, column 2 is the last sample of the first 3 x 3 block. The sum is 10, and 10 / 9
    // truncates to 1.
    a[2 * 6 + 2] = 2;
    SoftBinning(a.data(), 6, 6, 3, kBinAverage, 8, false);
    EXPECT_EQ(a[0], 1);
    // Narrower than 2f: nothing is written.
    std::vector<std::uint8_t> n(5 * 4, 9);
    SoftBinning(n.data(), 5, 4, 3, kBinSum, 8, false);
    EXPECT_EQ(n, std::vector<std::uint8_t>(20, 9));
    EXPECT_EQ(binnedSize(5, 3), 0);
}

// With a Bayer mosaic a block may not mix colours, so neighbouring outputs take interleaved
// samples: output 0 uses columns 0, 2, 4 and output 1 uses 1, 3, 5. Output 2 starts the next group
// at 6.
TEST(SoftBinning, BayerFactorThreeTakesSameColorSamplesTwoApart)
{
    // Sample value encodes its position: row * 100 + column, in 16-bit words.
    const int w = 12, h = 12;
    std::vector<std::uint16_t> f(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            f[y * w + x] = static_cast<std::uint16_t>(y * 100 + x);
    // Averages the nine listed positions with the same truncating division. Rows and columns 0, 2,
    // 4 sum to 1818, which gives 202.
    auto expect = [&](std::initializer_list<int> rows, std::initializer_list<int> cols) {
        int sum = 0;
        for (int r : rows)
            for (int c : cols)
                sum += r * 100 + c;
        return sum / 9;
    };
    const auto in = f;
    SoftBinning(f.data(), w, h, 3, kBinAverage, 16, true);
    EXPECT_EQ(f[0], expect({0, 2, 4}, {0, 2, 4}));
    // The packed output is 12 / 3 = 4 samples wide, hence the stride of 4 in place of w.
    EXPECT_EQ(f[1 * 4 + 1], expect({1, 3, 5}, {1, 3, 5}));
    EXPECT_EQ(f[2 * 4 + 0], expect({6, 8, 10}, {0, 2, 4}));
    (void)in;
}

// Binning in place is risky because an output could overwrite input that a later block still
// needs. The reference reads an untouched copy, so such an overwrite would show up as a
// difference.
TEST(SoftBinning, InPlaceEqualsASeparateBufferAndKeepsTheBayerOrder)
{
    std::mt19937 rng(8);
    for (int f = 2; f <= 8; ++f)
        for (std::uint8_t mode : {kBinSum, kBinRawSum, kBinAverage})
            for (int bits : {8, 12})
                for (bool color : {false, true}) {
                    // Both sizes are even, and for several factors they leave samples over. At f =
                    // 5 the width is 26, the quotient 5 rounds down to 4 outputs, and 6 columns
                    // stay unused.
                    const int w = 4 * f + 6, h = 4 * f + 2;
                    std::vector<std::uint16_t> src(w * h);
                    for (auto& v : src)
                        v = static_cast<std::uint16_t>(rng() % (1u << bits));
                    // Reference: each output sample from the untouched input, into a separate buffer.
                    const int W = binnedSize(w, f), H = binnedSize(h, f);
                    const int maxv = (1 << bits) - 1;
                    std::vector<int> want(W * H);
                    for (int i = 0; i < H; ++i)
                        for (int j = 0; j < W; ++j) {
                            // An odd output row starts at f * (i - 1) + 1, which is odd for any f,
                            // so the colour parity holds. For f = 3, row 1 reads 1, 3, 5, while
                            // row 2 starts at 6.
                            const int r0 = color ? (i & 1 ? f * i - (f - 1) : f * i) : f * i;
                            const int c0 = color ? (j & 1 ? f * j - (f - 1) : f * j) : f * j;
                            const int st = color ? 2 : 1;
                            int sum = 0;
                            for (int t = 0; t < f; ++t)
                                for (int u = 0; u < f; ++u) {
                                    const int r = r0 + st * t, c = c0 + st * u;
                                    if (color) {
                                        EXPECT_EQ((r & 1) * 2 + (c & 1), (i & 1) * 2 + (j & 1));  // same colour
                                    }
                                    sum += src[r * w + c];
                                }
                            // For 12-bit input the raw sum can pass 16 bits from f = 5 on, since
                            // 25 x 4095 = 102375. The mask then reproduces the wrap of the stored
                            // sample.
                            want[i * W + j] = mode == kBinSum      ? std::min(sum, maxv)
                                              : mode == kBinRawSum ? sum & (bits > 8 ? 0xFFFF : 0xFF)
                                                                   : sum / (f * f);
                        }
                    if (bits > 8) {
                        auto buf = src;
                        SoftBinning(buf.data(), w, h, f, mode, bits, color);
                        for (int k = 0; k < W * H; ++k)
                            ASSERT_EQ(buf[k], want[k]) << "f " << f << " mode " << int(mode);
                    } else {
                        // The 8-bit run needs byte samples. The values were drawn below 256, so
                        // the narrowing copy loses nothing.
                        std::vector<std::uint8_t> buf(src.begin(), src.end());
                        SoftBinning(buf.data(), w, h, f, mode, bits, color);
                        for (int k = 0; k < W * H; ++k)
                            ASSERT_EQ(buf[k], want[k]) << "f " << f << " mode " << int(mode);
                    }
                }
}

// The table entries are signed and can exceed a byte, as -204 and 256 show. Both conversions get
// one two-pixel group with chroma 128, which adds nothing and leaves pure luma.
TEST(Yuv, TablesAndWorkedGroup)
{
    InitYuvTables();
    const YuvTables& t = yuvTables();
    EXPECT_EQ(t.y[16], 0);
    EXPECT_EQ(t.y[235], 254);  // 219 x 1.164 = 254.9, truncated
    EXPECT_EQ(t.r[128], 0);
    EXPECT_EQ(t.r[0], -204);   // -128 x 1.596 = -204.3
    EXPECT_EQ(t.b[255], 256);  // 127 x 2.018 = 256.3
    const std::uint8_t group[4] = {128, 128, 16, 235};
    std::uint8_t rgb[6];
    // The left pixel takes its luma from byte 3 (235, so 254) and the right one from byte 2 (16,
    // so 0). In the UYVY group below, the same two values sit in bytes 1 and 3.
    VuyyToRgb24(group, rgb, 2, 1);
    const std::uint8_t want[6] = {254, 254, 254, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(rgb, want, 6));
    const std::uint8_t uyvy[4] = {128, 235, 128, 16};
    UyvyToRgb24(uyvy, rgb, 2, 1);
    EXPECT_EQ(0, std::memcmp(rgb, want, 6));
}

TEST(DemosaicSimple, FlatFrameAndEdgeCopies)
{
    // On a flat frame e = f = 0 and m = v, so every computed sample is 2v or v or ... by site.
    const int w = 8, h = 8;
    std::vector<std::uint8_t> src(w * h, 40), dst(w * h, 0);
    DemosaicSimple8(src.data(), dst.data(), w, h);
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            // Border samples are copied from two rows or columns further in, which keeps the
            // parity. Row 0 maps to 2, row 7 to 5, column 0 to 2 and column 7 to 5.
            const int ii = i < 2 ? i + 2 : (i >= h - 2 ? i - 2 : i);
            const int jj = j == 0 ? 2 : (j == w - 1 ? w - 3 : j);
            // Sites whose row and column parities differ come out at 2v = 80 and the others at v =
            // 40.
            const int want = (ii & 1) ? ((jj & 1) ? 40 : 80) : ((jj & 1) ? 80 : 40);
            ASSERT_EQ(dst[i * w + j], want) << i << "," << j;
        }
    std::vector<std::uint16_t> s16(w * h, 4000), d16(w * h);
    DemosaicSimple16(s16.data(), d16.data(), w, h);
    // Row 3, column 2 is a doubled site, so 2 x 4000 = 8000 would exceed the 12-bit range.
    EXPECT_EQ(d16[3 * w + 2], 4095);  // 2m clamps at 12 bits
}

// A registered callback takes over from the chosen method. Without one, the method code selects
// the algorithm, and codes that cannot be served fall back to bilinear.
TEST(DemosaicDispatch, CallbackAndMethodCodes)
{
    struct Seen {
        std::uint32_t fourcc = 0;
        int bits = 0, calls = 0;
    } seen;
    DemosaicSetup setup;
    setup.callbackCtx = &seen;
    // The lambda captures nothing and reaches seen through ctx, so callbackCtx must point at an
    // object that outlives the Demosaic8 call.
    setup.callback = [](std::uint32_t fourcc, std::int32_t, std::int32_t, const void*, void*, std::uint8_t bits,
                        void* ctx) {
        auto* s = static_cast<Seen*>(ctx);
        s->fourcc = fourcc;
        s->bits = bits;
        ++s->calls;
    };
    std::uint8_t cfa[16];
    fillCfaChannel(true, cfa);
    std::vector<std::uint8_t> raw(64, 1), out(64 * 3, 0);
    Demosaic8(setup, 3, cfa, kDemosaicAhd, 8, 8, raw.data(), out.data());
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.fourcc, 0x47425247u);
    EXPECT_EQ(seen.bits, 8);
    EXPECT_EQ(out, std::vector<std::uint8_t>(64 * 3, 0));  // the method is not run
    // Without the kit, 4 and unknown codes give bilinear.
    const Mosaic m = randomMosaic(16, 12, 2, 255, 21u);
    const Image bil = demosaicImage(m, kDemosaicBilinear, RunOptions{});
    EXPECT_EQ(demosaicImage(m, kDemosaicCfaToRgb, RunOptions{}).bytes, bil.bytes);
    EXPECT_EQ(demosaicImage(m, 77, RunOptions{}).bytes, bil.bytes);
    // VNG has to differ from bilinear on this mosaic; otherwise the two equalities above would
    // hold for any choice of method.
    EXPECT_NE(demosaicImage(m, kDemosaicVng, RunOptions{}).bytes, bil.bytes);
    // The scalar path (no vector permission) gives the same image.
    RunOptions scalar;
    scalar.useSimd = false;
    EXPECT_EQ(demosaicImage(m, kDemosaicVng, scalar).bytes, demosaicImage(m, kDemosaicVng, RunOptions{}).bytes);
}

}  // namespace
}  // namespace halvec::test
