// Properties every demosaic method must have whatever its arithmetic: flat stays flat, pure colours
// keep their colour, the channel-order twins are a swap, TopDown is a mirror, and stripes on any
// number of workers give the sequential image.

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "imaging/ahd_work.h"
#include "imaging/stripe_runner.h"
#include "mosaic_fixture.h"

namespace halvec::test {
namespace {

// Runs synthetic mosaics through demosaicImage for these methods and compares whole images, border
// pixels included, either with values known beforehand or with a second run that differs in one
// respect. RunOptions carries what varies: depth, channel order, row direction, runner, scratch
// work, vector use and the byte the output is filled with beforehand. Expected images thus come
// from the input or from a plainer run, so no method's arithmetic is repeated here. The
// StripeRunner test stands apart and counts chunks and participants directly, without any image.
constexpr std::uint8_t kMethodsUnderTest[] = {kDemosaicBilinear, kDemosaicVng, kDemosaicDirectional, kDemosaicAhd};

// wide selects 16-bit samples and bits gives the largest value, (1 << bits) - 1, so 12-bit data
// travels in 16-bit samples.
struct Depth {
    bool wide;
    std::uint8_t bits;
};
// The last two share a sample size but not the headroom: two 12-bit samples add up to at most
// 8190, while two of 65535 make 131070 and no longer fit 16 bits.
constexpr Depth kDepths[] = {{false, 8}, {true, 12}, {true, 16}};

TEST(DemosaicInvariants, FlatMosaicStaysFlatBorderIncluded)
{
    // Values of every residue mod 4: per-term rounding of a sum breaks flatness at 1 and 2 mod 4.
    for (const Depth d : kDepths)
        for (std::uint8_t method : kMethodsUnderTest)
            for (std::uint8_t order = 0; order < 4; ++order)
                for (int v : {0, 5, 6, 7, 128, 129, 130, 255}) {
                    // Scaling to max - 3 leaves room for the residue added next: 255 at 12 bits
                    // gives 4092, and 4092 + 3 = 4095 is still in range.
                    const int scaled = v * ((1 << d.bits) - 4) / 255;
                    // Clears the low two bits, then puts v's own back. For v = 5 at 12 bits, 5 *
                    // 4092 / 255 = 80, so the value is 80 - 0 + 1 = 81, again 1 mod 4. Plain
                    // scaling would have given 80 and lost the case.
                    const int value = d.wide ? scaled - (scaled & 3) + (v & 3) : v;  // keeps v's residue
                    RunOptions o{d.wide, d.bits};
                    const Image img = demosaicImage(flatMosaic(14, 12, order, static_cast<std::uint16_t>(value)),
                                                    method, o);
                    for (int y = 0; y < img.h; ++y)
                        for (int x = 0; x < img.w; ++x)
                            for (int c = 0; c < 3; ++c)
                                ASSERT_EQ(img.at(x, y, c), value)
                                    << "method " << int(method) << " order " << int(order) << " bits " << int(d.bits)
                                    << " at " << x << "," << y << " c" << c;
                }
}

// Sites of the other two colours hold 0, so a method must rebuild the full value at sites that
// never measured the colour, and exactly 0 in the other two channels everywhere.
TEST(DemosaicInvariants, PureColorFieldsKeepTheirColor)
{
    for (const Depth d : kDepths)
        for (std::uint8_t method : kMethodsUnderTest)
            for (std::uint8_t order = 0; order < 4; ++order)
                for (int color : {kRed, kGreen, kBlue})
                    for (bool bgr : {true, false}) {
                        const int v = d.wide ? (1 << d.bits) - 1 - 3 : 200;
                        RunOptions o{d.wide, d.bits, bgr};
                        const Image img = demosaicImage(pureMosaic(16, 10, order, color, static_cast<std::uint16_t>(v)),
                                                        method, o);
                        // The channel index of red and blue depends on the requested order; green
                        // is channel 1 in both.
                        const int rc = bgr ? 2 : 0, bc = bgr ? 0 : 2;
                        for (int y = 0; y < img.h; ++y)
                            for (int x = 0; x < img.w; ++x) {
                                const int want[3] = {color == kRed ? v : 0, color == kGreen ? v : 0,
                                                     color == kBlue ? v : 0};
                                ASSERT_EQ(img.at(x, y, rc), want[0])
                                    << "method " << int(method) << " order " << int(order) << " at " << x << "," << y;
                                ASSERT_EQ(img.at(x, y, 1), want[1])
                                    << "method " << int(method) << " at " << x << "," << y;
                                ASSERT_EQ(img.at(x, y, bc), want[2])
                                    << "method " << int(method) << " at " << x << "," << y;
                            }
                    }
}

TEST(DemosaicInvariants, ChannelOrderTwinsDifferOnlyBySwapAndTopDownMirrors)
{
    for (const Depth d : kDepths)
        for (std::uint8_t method : kMethodsUnderTest)
            for (std::uint8_t order = 0; order < 4; ++order) {
                // Noise gives the three channels different values, so a missed swap shows up; a
                // grey picture would pass unnoticed.
                const Mosaic m = randomMosaic(18, 14, order, (1 << d.bits) - 1, 17u + order);
                const Image bgr = demosaicImage(m, method, RunOptions{d.wide, d.bits, true});
                const Image rgb = demosaicImage(m, method, RunOptions{d.wide, d.bits, false});
                RunOptions flip{d.wide, d.bits, true};
                flip.topDown = false;
                // at() takes image coordinates whatever the storage direction, so this image must
                // match the top-down one pixel by pixel. The memcmp after the loops looks at the
                // stored bytes instead, which proves that the rows really are mirrored in memory.
                const Image up = demosaicImage(m, method, flip);
                for (int y = 0; y < m.h; ++y)
                    for (int x = 0; x < m.w; ++x) {
                        ASSERT_EQ(bgr.at(x, y, 0), rgb.at(x, y, 2)) << int(method);
                        ASSERT_EQ(bgr.at(x, y, 1), rgb.at(x, y, 1)) << int(method);
                        ASSERT_EQ(bgr.at(x, y, 2), rgb.at(x, y, 0)) << int(method);
                        for (int c = 0; c < 3; ++c)
                            ASSERT_EQ(up.at(x, y, c), bgr.at(x, y, c)) << int(method);
                    }
                // Bottom-up: image row 0 is the last stored row.
                EXPECT_EQ(0, std::memcmp(up.bytes.data() + up.stride() * (m.h - 1), bgr.bytes.data(), bgr.stride()));
            }
}

TEST(DemosaicInvariants, StripesOnZeroOneAndThreeWorkersGiveOneImage)
{
    StripeRunner one(1), three(3);
    // One work object serves every run that follows, across depths, methods and both heights, so
    // results left by a 74-row frame must not show in the 18-row frame after it.
    AhdWork work;
    for (const Depth d : {kDepths[0], kDepths[1]})
        for (std::uint8_t method : kMethodsUnderTest)
            for (int h : {37 * 2, 9 * 2}) {
                const Mosaic m = randomMosaic(46, h, 2, (1 << d.bits) - 1, 5u + h);
                RunOptions o{d.wide, d.bits};
                o.topDown = false;
                // The reference is taken before the runner and the work object are set; the two
                // later runs change only those.
                const Image seq = demosaicImage(m, method, o);
                o.runner = &one;
                o.ahd = &work;
                const Image a = demosaicImage(m, method, o);
                o.runner = &three;
                const Image b = demosaicImage(m, method, o);
                // Comparing the byte vectors also covers row padding, which at() would never look
                // at.
                EXPECT_EQ(seq.bytes, a.bytes) << "method " << int(method) << " h " << h;
                EXPECT_EQ(seq.bytes, b.bytes) << "method " << int(method) << " h " << h;
            }
}

TEST(DemosaicInvariants, GreyIsChannelZeroOnAnyWorkersAndFormsAndStaysInItsRows)
{
    // Odd widths leave padding after each row (one sample at 16 bits); heights over two chunks of
    // rows, so the workers share the frame.
    StripeRunner zero(0), one(1), three(3), seven(7);
    // A null runner and a runner without workers are separate cases; the failure message prints -1
    // for the first and 0 for the second.
    StripeRunner* const runners[] = {nullptr, &zero, &one, &three, &seven};
    AhdWork work;
    constexpr std::uint8_t kFill = 0x6B;
    for (const Depth d : {kDepths[0], kDepths[2]})
        for (std::uint8_t method : kMethodsUnderTest)
            for (std::uint8_t order = 0; order < 4; ++order)
                for (int w : {37, 71}) {
                    const Mosaic m = randomMosaic(w, 70 + order, order, (1 << d.bits) - 1, 40u + order + w);
                    // Odd orders ask for BGR and even ones for RGB, so channel 0, and with it the
                    // expected grey, is blue in some runs and red in others. Width 71 is stored
                    // top-down and 37 bottom-up.
                    RunOptions colorRun{d.wide, d.bits, (order & 1) != 0};
                    colorRun.topDown = (w & 2) != 0;
                    const Image color = demosaicImage(m, method, colorRun);
                    for (StripeRunner* runner : runners)
                        for (bool simd : {false, true}) {
                            // Copying the colour run's options keeps depth, channel order and row
                            // direction equal; with another channel order, channel 0 would be a
                            // different colour.
                            RunOptions o = colorRun;
                            o.channels = 1;
                            o.fill = kFill;
                            o.runner = runner;
                            o.ahd = &work;
                            o.useSimd = simd;
                            const Image grey = demosaicImage(m, method, o);
                            const std::size_t rowBytes = static_cast<std::size_t>(w) * grey.sampleBytes;
                            for (int y = 0; y < m.h; ++y) {
                                for (int x = 0; x < m.w; ++x)
                                    ASSERT_EQ(grey.at(x, y, 0), color.at(x, y, 0))
                                        << "method " << int(method) << " bits " << int(d.bits) << " order "
                                        << int(order) << " w " << w << " at " << x << "," << y << " workers "
                                        << (runner ? runner->participants() - 1 : -1) << " simd " << simd;
                                // A vector store that runs over the end of a row would land here.
                                // At 16 bits and width 37 a row uses 74 bytes, and the sample
                                // after them must keep the fill.
                                for (std::size_t b = rowBytes; b < grey.stride(); ++b)
                                    ASSERT_EQ(grey.bytes[grey.stride() * y + b], kFill) << "padding of row " << y;
                            }
                            // The last row has no following row to absorb an overlong store, so
                            // whatever the buffer holds beyond the image is checked too.
                            for (std::size_t b = grey.stride() * m.h; b < grey.bytes.size(); ++b)
                                ASSERT_EQ(grey.bytes[b], kFill) << "past the image, method " << int(method);
                        }
                }
}

TEST(StripeRunner, EveryChunkRunsOnceAndRunsFollowEachOther)
{
    // Chunked runs and participants' runs alternate on the same runner, so that workers which come
    // late to one run meet the next; each chunk must run exactly once per run.
    for (int workers : {0, 1, 3}) {
        // One runner lives through all 200 rounds, which makes 400 runs back to back.
        StripeRunner runner(workers);
        for (int round = 0; round < 200; ++round) {
            // Counts range from 1 to 97, so some runs have fewer chunks than participants and
            // others many more. Every seventh round has a single chunk: round 7 gives 1, round 8
            // gives 9.
            const int count = round % 7 == 0 ? 1 : 1 + round % 97;
            std::vector<std::atomic<int>> hits(static_cast<std::size_t>(count));
            // hits is captured by reference and dies with the round, so runChunks may return only
            // when no chunk is still running. The counters are atomic because chunks can run on
            // several threads.
            runChunks(&runner, count, [&](int c) { hits[static_cast<std::size_t>(c)].fetch_add(1); });
            for (int c = 0; c < count; ++c)
                ASSERT_EQ(hits[static_cast<std::size_t>(c)].load(), 1) << workers << " workers, chunk " << c;
            std::atomic<int> seen{0};
            // Unlike chunks, this form calls the function once per participant, the calling thread
            // counting as one beside the workers. Each sets the bit of its index: with 3 workers,
            // indices 0 to 3 give 1 + 2 + 4 + 8 = 15.
            runner.run([&](int index, int parts) {
                EXPECT_EQ(parts, workers + 1);
                seen.fetch_or(1 << index);
            });
            ASSERT_EQ(seen.load(), (1 << (workers + 1)) - 1);
        }
        // An empty run must return without calling the function, even on a runner just used.
        runChunks(&runner, 0, [](int) { FAIL() << "no chunk to run"; });
    }
}

TEST(DemosaicInvariants, FourthChannelAndPaddingAreNeverWritten)
{
    for (std::uint8_t method : kMethodsUnderTest) {
        RunOptions o;
        o.channels = 4;
        o.fill = 0x5A;
        const Image img = demosaicImage(randomMosaic(13 + 1, 10, 1, 255, 3u), method, o);
        // The fourth byte of each pixel must still hold the fill, at the border as well as inside,
        // so pixel writes must leave it out.
        for (int y = 0; y < img.h; ++y)
            for (int x = 0; x < img.w; ++x)
                ASSERT_EQ(img.at(x, y, 3), 0x5A) << int(method);
        RunOptions three;
        three.fill = 0x5A;
        const Image padded = demosaicImage(randomMosaic(6, 6, 1, 255, 4u), method, three);  // 18 bytes, stride 20
        for (int y = 0; y < 6; ++y) {
            EXPECT_EQ(padded.bytes[y * 20 + 18], 0x5A);
            EXPECT_EQ(padded.bytes[y * 20 + 19], 0x5A);
        }
    }
}

}  // namespace
}  // namespace halvec::test
