// A row-wise demosaic handing its rows to bands: each chunk built in the scratch band of the
// participant that runs it and handed on at once gives, copied together, the image the demosaic
// writes without bands, every row exactly once, on any runner, for both row-wise methods, every
// Bayer order, odd and even widths, three and four samples, top-down and bottom-up, at 8, 12 and 16
// bits. The other methods, grey images, a user callback and frames too small to write take no
// bands and write their image as before.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/demosaic_bands.h"
#include "imaging/stripe_runner.h"
#include "mosaic_fixture.h"

namespace halvec::test {
namespace {

// Builds every chunk in its participant's own band and copies it into a whole image.
class CopyingBands final : public DemosaicBands {
public:
    // The image starts as a copy of the shape, so a row that is never handed on keeps the shape's
    // bytes and shows up when the images are compared. The atomics cannot be moved, so both
    // vectors get their final size here.
    CopyingBands(const Image& shape, int participants)
        : image(shape), rowsTaken(static_cast<std::size_t>(shape.h)), busy_(static_cast<std::size_t>(participants))
    {
        // Each band holds one full chunk and starts with the shape's first byte. Whole strides are
        // copied later, so any padding the demosaic skips carries that byte into the image.
        for (int p = 0; p < participants; ++p)
            scratch_.emplace_back(shape.stride() * kDemosaicChunkRows, shape.bytes[0]);
    }

    // Workers may call this at the same time. No lock is needed because each participant touches
    // only its own flag and band.
    void* rowsFor(int first, int count, int participant) override
    {
        EXPECT_TRUE(first >= 0 && count >= 1 && count <= kDemosaicChunkRows && first + count <= image.h)
            << first << " + " << count;
        // A bad index is recorded as a failure and then replaced by 0, so the run goes on without
        // indexing past the vectors.
        if (participant < 0 || participant >= static_cast<int>(busy_.size())) {
            ADD_FAILURE() << "participant " << participant;
            participant = 0;
        }
        // The exchange returns the old flag: true means this participant asked for another band
        // before built() gave back the last one.
        EXPECT_FALSE(busy_[static_cast<std::size_t>(participant)].exchange(true))
            << "participant " << participant << " has two bands at once";
        return scratch_[static_cast<std::size_t>(participant)].data();
    }

    // Ends the hold that rowsFor() began, so both calls for a chunk must name the same
    // participant.
    void built(void* rows, int first, int count, int participant) override
    {
        if (participant < 0 || participant >= static_cast<int>(busy_.size()))
            participant = 0;
        EXPECT_EQ(rows, scratch_[static_cast<std::size_t>(participant)].data());
        // Chunks that share no rows write separate parts of the image, so this copy runs without a
        // lock.
        std::memcpy(image.bytes.data() + image.stride() * first, rows, image.stride() * count);
        // Counted per row, because a row handed on twice with equal bytes would not show in the
        // image.
        for (int r = first; r < first + count; ++r)
            rowsTaken[static_cast<std::size_t>(r)].fetch_add(1);
        // Cleared only after the copy, so a request for the band while it is still being read
        // counts as a second hold.
        busy_[static_cast<std::size_t>(participant)].store(false);
    }

    Image image;
    std::vector<std::atomic<int>> rowsTaken;

private:
    std::vector<std::vector<std::uint8_t>> scratch_;
    std::vector<std::atomic<bool>> busy_;
};

struct Depth {
    bool wide;
    std::uint8_t bits;
};
constexpr Depth kDepths[] = {{false, 8}, {true, 12}, {true, 16}};

TEST(DemosaicBands, RowWiseMethodsHandEveryRowOnceAndGiveTheirImage)
{
    // A runner has one participant more than its workers, as the calling thread takes part too;
    // the null entry runs without a runner.
    StripeRunner zero(0), one(1), three(3), seven(7);
    StripeRunner* const runners[] = {nullptr, &zero, &one, &three, &seven};
    for (const Depth d : kDepths)
        for (std::uint8_t method : {kDemosaicBilinear, kDemosaicVng, kDemosaicCfaToRgb})
            for (std::uint8_t order = 0; order < 4; ++order)
                for (int w : {37, 70}) {
                    // Heights over several chunks, the last one short.
                    const Mosaic m = randomMosaic(w, 3 * kDemosaicChunkRows + 7 + 2 * order, order, (1 << d.bits) - 1,
                                                  70u + order + w);
                    // The two low bits of the order switch two options, so the four orders cover
                    // all four combinations: order 2, for example, is top-down with the other
                    // option off.
                    RunOptions plain{d.wide, d.bits, (order & 1) != 0};
                    plain.topDown = (order & 2) != 0;
                    plain.channels = w == 37 ? 3 : 4;
                    const Image want = demosaicImage(m, method, plain);
                    for (StripeRunner* runner : runners)
                        for (bool simd : {false, true}) {
                            RunOptions o = plain;
                            o.runner = runner;
                            o.useSimd = simd;
                            // Only the size of the reference is kept. Its pixels are overwritten
                            // with the fill, so a missing row cannot pass by showing the expected
                            // image.
                            Image shape = want;
                            std::fill(shape.bytes.begin(), shape.bytes.end(), o.fill);
                            CopyingBands bands(shape, runner ? runner->participants() : 1);
                            o.bands = &bands;
                            const Image direct = demosaicImage(m, method, o);
                            SCOPED_TRACE(testing::Message()
                                         << "method " << int(method) << " bits " << int(d.bits) << " order "
                                         << int(order) << " w " << w << " workers "
                                         << (runner ? runner->participants() - 1 : -1) << " simd " << simd);
                            EXPECT_EQ(bands.image.bytes, want.bytes);
                            // Exactly one: 0 would be a skipped row, 2 a row built by two chunks.
                            for (int r = 0; r < m.h; ++r)
                                ASSERT_EQ(bands.rowsTaken[static_cast<std::size_t>(r)].load(), 1) << "row " << r;
                            // With bands the output buffer is left alone.
                            EXPECT_EQ(direct.bytes, shape.bytes);
                        }
                }
}

TEST(DemosaicBands, OtherCallsTakeNoBands)
{
    struct Case {
        const char* name;
        std::uint8_t method;
        std::uint8_t channels;
        int w, h;
        bool callback;
    };
    // The last two cases are one short of the 4 by 4 frame accepted at the end of this test, one
    // in width and one in height.
    const Case cases[] = {
        {"directional", kDemosaicDirectional, 3, 38, 40, false}, {"ahd", kDemosaicAhd, 3, 38, 40, false},
        {"grey", kDemosaicBilinear, 1, 38, 40, false},           {"callback", kDemosaicBilinear, 3, 38, 40, true},
        {"three columns", kDemosaicBilinear, 3, 3, 40, false},   {"three rows", kDemosaicVng, 3, 38, 3, false},
    };
    StripeRunner three(3);
    for (const Case& c : cases)
        for (const Depth d : kDepths) {
            SCOPED_TRACE(testing::Message() << c.name << " bits " << int(d.bits));
            const Mosaic m = randomMosaic(c.w, c.h, 2, (1 << d.bits) - 1, 9u);
            RunOptions o{d.wide, d.bits};
            o.channels = c.channels;
            o.runner = &three;
            const Image want = demosaicImage(m, c.method, o);
            CopyingBands bands(want, three.participants());
            o.bands = &bands;
            DemosaicSetup setup;
            setup.outChannels = c.channels;
            // An empty body is enough, since the setup is only passed to the predicate and the
            // callback is never run.
            if (c.callback)
                setup.callback = [](std::uint32_t, std::int32_t, std::int32_t, const void*, void*, std::uint8_t,
                                    void*) {};
            EXPECT_FALSE(DemosaicTakesBands(setup, c.method, c.w, c.h));
            // The callback is in the setup and not in the run options, so that case is decided by
            // the predicate alone.
            if (!c.callback) {
                EXPECT_EQ(demosaicImage(m, c.method, o).bytes, want.bytes);
            }
            for (int r = 0; r < c.h; ++r)
                ASSERT_EQ(bands.rowsTaken[static_cast<std::size_t>(r)].load(), 0) << "row " << r;
        }
    DemosaicSetup rowWise;
    EXPECT_TRUE(DemosaicTakesBands(rowWise, kDemosaicBilinear, 4, 4));
    EXPECT_TRUE(DemosaicTakesBands(rowWise, kDemosaicVng, 4, 4));
}

TEST(StripeRunner, ChunksKnowTheirParticipantAndNoneRunsTwoAtOnce)
{
    for (int workers : {0, 1, 3, 7}) {
        StripeRunner runner(workers);
        const int parts = runner.participants();
        std::vector<std::atomic<bool>> busy(static_cast<std::size_t>(parts));
        // The same runner serves all 100 rounds, so state left over from one job would disturb the
        // next.
        for (int round = 0; round < 100; ++round) {
            // Counts go from 1 to 61 and start again: round 60 gives 61, round 61 gives 1. Some
            // jobs thus have fewer chunks than participants and others far more.
            const int count = 1 + round % 61;
            std::vector<std::atomic<int>> hits(static_cast<std::size_t>(count));
            // Workers only count faults; the assertion follows on the test's thread, since ASSERT
            // inside the lambda would leave just the lambda.
            std::atomic<int> faults{0};
            runChunksOn(&runner, count, [&](int c, int participant) {
                // Leaves before the index is used; the chunk's hit count then stays 0.
                if (participant < 0 || participant >= parts) {
                    faults.fetch_add(1);
                    return;
                }
                if (busy[static_cast<std::size_t>(participant)].exchange(true))
                    faults.fetch_add(1);
                hits[static_cast<std::size_t>(c)].fetch_add(1);
                busy[static_cast<std::size_t>(participant)].store(false);
            });
            // The counters are locals captured by reference, so runChunksOn must not return before
            // its last chunk has finished.
            ASSERT_EQ(faults.load(), 0) << workers << " workers, round " << round;
            for (int c = 0; c < count; ++c)
                ASSERT_EQ(hits[static_cast<std::size_t>(c)].load(), 1) << workers << " workers, chunk " << c;
        }
    }
    // Without a runner every chunk runs in order on the caller, participant 0.
    std::vector<int> order;
    // The plain vector needs no guard here because every call comes from this thread.
    runChunksOn(nullptr, 4, [&](int c, int participant) {
        EXPECT_EQ(participant, 0);
        order.push_back(c);
    });
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

}  // namespace
}  // namespace halvec::test
