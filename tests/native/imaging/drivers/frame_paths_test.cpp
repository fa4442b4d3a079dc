// Every colour frame path against its scalar rule run alone: for each demosaic method, Bayer order,
// sample width, random and natural mosaics, default and graded colour (with a level range and a
// histogram between the stages), an even and an odd width, and at 16 bits the 8-bit image alone or
// with the wide one beside it, the vector kernels and every split of the rows over 0, 1, 3 and 7
// helper threads give the image and histogram of the scalar code on the calling thread, bit for
// bit.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "driver_fixture.h"
#include "imaging/bayer_order.h"
#include "imaging/demosaic.h"
#include "imaging/frame_driver.h"
#include "imaging/geometry.h"

namespace halvec {
namespace {

using test::DriverRig;
using test::DriverSetup;
using test::Machine;
using test::makeDriverPipeline;

// Several demosaic and colour chunks, and widths that are no multiple of any vector step.
constexpr int kH = 150;

struct Shape {
    int w;
    bool wideBeside;  // 16 bits: the wide image is delivered beside the 8-bit one
};
constexpr Shape kEvenWithWide{98, true};
constexpr Shape kEvenAlone{98, false};
constexpr Shape kOddAlone{97, false};

struct Result {
    std::vector<std::uint8_t> out;
    std::vector<std::uint16_t> wide;
    float histogram[4][256];
};

struct Case {
    std::uint8_t method;
    std::uint8_t order;
    bool natural;
    bool graded;
};

template <typename S>
Result frameOf(const Case& c, const Shape& shape, std::uint32_t helpers, bool vectors)
{
    const int kW = shape.w;
    const Machine machine(helpers + 1, vectors);
    DriverSetup setup;
    setup.wide = sizeof(S) == 2;
    setup.width = kW;
    setup.height = kH;
    setup.bayer = c.order;
    DriverRig rig(setup);
    auto pl = makeDriverPipeline<PipelineT<S>>(rig);
    pl->UseSimd = vectors ? 1 : 0;
    pl->settings.VideoDemosaic = c.method;
    if (c.graded) {
        PL_SetHSB(pl.get(), 20, 170, 5);
        PL_SetContrastGamma(pl.get(), 25, 130);
        const std::uint8_t low[4] = {10, 20, 30, 5}, high[4] = {240, 230, 220, 250};
        PlSetLevelRange(pl.get(), low, high);
        pl->histoRequest = 1;
    }
    if (helpers)
        PlStartWorkers(pl.get(), std::min<std::uint32_t>(helpers, kMaxWorkers));
    const int bits = sizeof(S) == 1 ? 8 : 12;
    std::vector<S> raw = c.natural ? test::naturalMosaic<S>(kW, kH, c.order, bits)
                                   : test::randomMosaic<S>(kW, kH, bits, 5 + c.order);
    Result r;
    r.out.assign(imageBytes(kW, kH, 3, 1), 0);
    if constexpr (sizeof(S) == 1) {
        ProcessRaw8(pl.get(), raw.data(), r.out.data(), nullptr, nullptr, 0, 0);
    } else {
        if (shape.wideBeside)
            r.wide.assign(imageBytes(kW, kH, 3, 2) / 2, 0);
        ProcessRaw16(pl.get(), raw.data(), r.out.data(), shape.wideBeside ? r.wide.data() : nullptr, nullptr, 0, 0);
    }
    std::memcpy(r.histogram, pl->PlHistogram, sizeof r.histogram);
    return r;
}

template <typename S>
void checkWidth(std::initializer_list<Shape> shapes)
{
    for (const Shape& shape : shapes)
        for (std::uint8_t method : {kDemosaicBilinear, kDemosaicVng, kDemosaicDirectional, kDemosaicAhd})
            for (std::uint8_t order = 0; order < 4; ++order)
                for (bool natural : {false, true})
                    for (bool graded : {false, true}) {
                        const Case c{method, order, natural, graded};
                        const Result rule = frameOf<S>(c, shape, 0, false);
                        for (std::uint32_t helpers : {0u, 1u, 3u, 7u})
                            for (bool vectors : {false, true}) {
                                if (!helpers && !vectors)
                                    continue;
                                const Result r = frameOf<S>(c, shape, helpers, vectors);
                                SCOPED_TRACE(testing::Message()
                                             << 8 * sizeof(S) << "-bit width " << shape.w
                                             << (shape.wideBeside ? " wide beside" : "") << " method " << int(method)
                                             << " order " << int(order) << (natural ? " natural" : " random")
                                             << (graded ? " graded" : " default") << " helpers " << helpers
                                             << (vectors ? " vector" : " scalar"));
                                EXPECT_EQ(r.out, rule.out);
                                EXPECT_EQ(r.wide, rule.wide);
                                EXPECT_EQ(std::memcmp(r.histogram, rule.histogram, sizeof r.histogram), 0);
                            }
                    }
}

TEST(FramePaths, EveryFormAndSplitGivesTheScalarImage8) { checkWidth<std::uint8_t>({kEvenAlone, kOddAlone}); }
TEST(FramePaths, EveryFormAndSplitGivesTheScalarImage16)
{
    checkWidth<std::uint16_t>({kEvenWithWide, kEvenAlone, kOddAlone});
}

}  // namespace
}  // namespace halvec
