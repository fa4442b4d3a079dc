// Golden images: every frame driver over a fixed set of mosaics, formats and settings gives the
// image (and histogram) it gave when the table was recorded, bit for bit. Each case runs every
// Bayer order on a seeded random and a natural mosaic, on 0, 1, 3 and 7 helper threads with the
// vector kernels on and off; all of these must hash to the case's one recorded value. A case that
// changes prints its name, the machine it ran on and the hash it got.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "driver_fixture.h"
#include "imaging/demosaic.h"
#include "imaging/frame_driver.h"
#include "imaging/frame_driver_mono.h"
#include "imaging/frame_steps.h"
#include "imaging/geometry.h"
#include "imaging/vignetting.h"

namespace halvec {
namespace {

using test::DriverRig;
using test::DriverSetup;
using test::Machine;
using test::makeDriverPipeline;

// A case's driver settles three things in hashOf: the sample type (the names ending in 16 run on
// 16-bit samples that hold 12 bits), whether a mono pipeline is built, and which Process function
// gets the frame. Both still drivers go through ProcessGrab8 or ProcessGrab16, which take the
// delivered size as arguments.
enum class Driver { Raw8, Raw16, Mono8, Mono16, Rgb8, Still8, Still16 };

// Settings a case turns on, any combination.
enum Look : unsigned {
    // Looks combine with |, and the result is a plain unsigned rather than a Look, which is why
    // Case stores unsigned. A new look needs a free bit and a branch in applyLooks. kTone is the
    // exception: hashOf puts it into the rig's parameters before the pipeline exists.
    kDefaults = 0,
    kGraded = 1u << 0,    // hue, saturation, brightness, contrast, gamma
    kLevels = 1u << 1,    // a level range
    kHisto = 1u << 2,     // a histogram request
    kWb = 1u << 3,        // white balance away from neutral
    kBlack = 1u << 4,     // black offsets
    kLinear = 1u << 5,    // the user linear table
    kFlatDark = 1u << 6,  // flat and dark field
    kVignet = 1u << 7,    // vignetting
    kTurn = 1u << 8,      // a quarter turn
    kFlip = 1u << 9,      // both mirrors, a half turn and the negative
    kChrome = 1u << 10,   // grey delivery of a colour sensor
    kTone = 1u << 11,     // a model with tone mapping (the default curve)
    kSharpen = 1u << 12,  // unsharp mask
    // Colour and RGB cases take this mask whole. The mono cases name kBlack and kLinear one by
    // one, as applyLooks leaves white balance out on a mono pipeline.
    kRawAll = kBlack | kWb | kLinear,
    kColorAll = kGraded | kLevels | kHisto,
};

// The frame: pipeline size, output format and layout, and the crop, binning or resize it goes
// through.
struct Shape {
    // 98 is 96 + 2, so a vector step of 4, 8, 16 or 32 pixels leaves two over at the end of a row,
    // and an RGB24 row of 294 bytes is padded to 296. Changing a default here changes the frame,
    // and so the recorded hash, of every case whose shape does not override it.
    std::int32_t w = 98, h = 150;
    std::uint32_t format = OF_RGB24;
    bool bgr = true, topDown = true;
    // Both sizes go together, since hashOf tests outW alone. For 45 x 161 from 98 x 150 the whole
    // factor across is 98 / 45 = 2, which covers 90 of the 98 columns, and 161 rows are no
    // multiple of 150.
    std::int32_t outW = 0, outH = 0;  // delivered size when it differs (a resize)
    PlRect roi{};                     // used when right > 0
    std::uint8_t bin = 0;
    bool wideOut = false;      // the 16-bit driver also fills a wide buffer
    // Read for Still16 alone, where the bits per pixel passed on are 8 * stillSampleBytes *
    // channels: 2 bytes and 3 channels ask for 48 bits, 1 byte for 24.
    int stillSampleBytes = 1;  // what a still is read into
};

const Shape kPlain{};
// An RGB24 row is 111 bytes padded to 112, and both sides are odd, so the last row and column end
// in the middle of a 2 x 2 Bayer cell.
const Shape kOdd{.w = 37, .h = 29};
// Twelve rows for up to eight threads, so a split of the rows has very little to hand to each one.
const Shape kSmall{.w = 16, .h = 12};
const Shape kRgb32BottomUp{.format = OF_RGB32, .bgr = false, .topDown = false};
const Shape kGrey8{.format = OF_GREY8};
// The crop is 40 x 30 and starts at column 3 and row 5 of a 64 x 48 frame. Flat and dark tables
// still cover the full 64 x 48, so a driver has to read them at the offset of the crop.
const Shape kRoi{.w = 64, .h = 48, .roi = {3, 5, 3 + 40, 5 + 30}};
// Half of 98 x 150 is 49 x 75, odd both ways.
const Shape kBin2{.bin = 2};
// 98 is 3 * 32 + 2, so two columns do not fill a group of three, while 150 divides evenly.
const Shape kBin3{.bin = 3};
// The resize narrows by a whole factor and heightens.
const Shape kResized{.outW = 45, .outH = 161};
const Shape kRgb48{.format = OF_RGB48};
const Shape kRgb64BottomUp{.format = OF_RGB64, .topDown = false};
const Shape kGrey16{.format = OF_GREY16};
// The format stays RGB24, so one call fills the 8-bit image and the wide one, and the hash covers
// both.
const Shape kWideBeside{.wideOut = true};

const Shape kStill48{.format = OF_RGB48, .stillSampleBytes = 2};
// The pipeline is set to RGB48 but the still is read at 24 bits per pixel. Its case records the
// same hash as the RGB24 still with the same looks, so the read depth decides the image here, not
// the pipeline's format.
const Shape kStill48As8{.format = OF_RGB48};
const Shape kStill64{.format = OF_RGB64, .stillSampleBytes = 2};

// The shape is held by reference, so cases share the constants above, and editing one of those
// changes the expected hash of every case that names it.
struct Case {
    const char* name;
    Driver driver;
    const Shape& shape;
    unsigned looks;
    std::uint8_t method;
    std::uint64_t hash;
};

// FNV-1a, 64 bits.
class Hash {
public:
    // The state carries over between calls, so adding data in pieces gives the same value as
    // adding it in one go, and the order of the pieces counts. Zero bytes in an empty buffer add
    // nothing, but a byte of value 0 still multiplies the state, so the length of a run of zeros
    // matters too.
    void add(const void* data, std::size_t bytes)
    {
        const auto* p = static_cast<const std::uint8_t*>(data);
        for (std::size_t i = 0; i < bytes; ++i)
            value_ = (value_ ^ p[i]) * 0x100000001b3ull;
    }
    std::uint64_t value() const { return value_; }

private:
    std::uint64_t value_ = 0xcbf29ce484222325ull;
};

// Decides in hashOfCase whether a case runs with 16-bit or 8-bit samples. The branches of hashOf
// rely on that match, because their default label takes whatever is left to be a still.
bool isWide(Driver d) { return d == Driver::Raw16 || d == Driver::Mono16 || d == Driver::Still16; }
bool isMono(Driver d) { return d == Driver::Mono8 || d == Driver::Mono16; }
bool isStill(Driver d) { return d == Driver::Still8 || d == Driver::Still16; }

// The user linear table: a square-root curve within the sample depth (the pipeline only points
// at it, so it lives as long as the process).
template <typename S>
const S* linearTable(int bits)
{
    // Built once for each sample type, with the bits of the first call, so one type must keep to
    // one depth; hashOf uses 8 bits for bytes and 12 for 16-bit samples. At 12 bits entry 1024 is
    // 4095 * sqrt(1024 / 4095) = 2047.75, rounded to 2048. The 16-bit table has 65536 entries for
    // 4096 sample values, and std::min holds those above 4095 at 4095.
    static std::vector<S> table = [bits] {
        std::vector<S> t(sizeof(S) == 1 ? 256 : 65536);
        const double top = (1 << bits) - 1;
        for (std::size_t i = 0; i < t.size(); ++i)
            t[i] = static_cast<S>(std::lround(top * std::sqrt(std::min<double>(i, top) / top)));
        return t;
    }();
    return table.data();
}

// Runs after the pipeline is built and before helper threads start, so the settings are written
// while no worker can read them. A failed ASSERT returns from this function alone: the looks after
// it stay off and hashOf goes on, so the hash of such a run says nothing about the driver.
template <typename S>
void applyLooks(PipelineT<S>* pl, unsigned looks, int bits)
{
    if (looks & kGraded) {
        PL_SetHSB(pl, 20, 170, 5);
        PL_SetContrastGamma(pl, 25, 130);
    }
    if (looks & kLevels) {
        // The limits differ from channel to channel, so a driver that mixes up channels gives
        // another image.
        const std::uint8_t low[4] = {10, 20, 30, 5}, high[4] = {240, 230, 220, 250};
        ASSERT_EQ(PlSetLevelRange(pl, low, high), S_OK);
    }
    if (looks & kHisto)
        pl->histoRequest = 1;
    // The mono test lets a combined mask such as kRawAll be given to a mono pipeline without
    // tripping the assertion.
    if ((looks & kWb) && !pl->isMono()) {
        ASSERT_EQ(PL_SetWhiteBalanceTempTint(pl, 4300, 1400), S_OK);
    }
    if (looks & kBlack) {
        // The shift keeps the offsets at the same share of the range for either depth: 3, 5 and 9
        // at 8 bits become 48, 80 and 144 at 12. It needs bits to be at least 8.
        const std::uint16_t offsets[3] = {static_cast<std::uint16_t>(3 << (bits - 8)),
                                          static_cast<std::uint16_t>(5 << (bits - 8)),
                                          static_cast<std::uint16_t>(9 << (bits - 8))};
        PL_SetBlackBalance(pl, offsets);
    }
    if (looks & kLinear) {
        pl->linearLut = linearTable<S>(bits);
        PlSetPipelineMode(pl, 1u << 2);
    }
    if (looks & kFlatDark) {
        // Tables are sized by the pipeline's own width and height, not by the cropped or binned
        // frame.
        const std::size_t pixels = static_cast<std::size_t>(pl->width) * pl->height;
        const auto gains = test::randomMosaic<std::uint16_t>(pl->width, pl->height, 9, 10);
        pl->ffcGain.assign(gains.begin(), gains.end());
        // A 9-bit sample ends at 511, so the gains run from 3900 to 4411, on both sides of a gain
        // of one.
        for (auto& g : pl->ffcGain)
            g += 3900;  // about 0.95 to 1.07
        pl->ffcGainR = pl->ffcGainG = pl->ffcGainB = pl->ffcGain;
        // Four bits fewer than the samples keeps the dark level under a sixteenth of the range: up
        // to 15 at 8 bits and up to 255 at 12.
        const auto dark = test::randomMosaic<S>(pl->width, pl->height, bits - 4, 11);
        pl->dfcDark = os::makeAligned<S>(pixels);
        std::copy(dark.begin(), dark.end(), pl->dfcDark.get());
        // One mosaic of three times the height is cut into three planes of equal size, so each
        // channel gets different values from a single seed. At 98 x 150 the planes start at 0,
        // 14700 and 29400.
        const auto darkRgb = test::randomMosaic<std::uint8_t>(pl->width, 3 * pl->height, 4, 12);
        pl->dfcDarkR.assign(darkRgb.begin(), darkRgb.begin() + pixels);
        pl->dfcDarkG.assign(darkRgb.begin() + pixels, darkRgb.begin() + 2 * pixels);
        pl->dfcDarkB.assign(darkRgb.begin() + 2 * pixels, darkRgb.end());
        // Switched on last, when the gain and dark tables are filled to the full frame size.
        pl->ffcOn = pl->ffcValid = pl->dfcOn = pl->dfcValid = 1;
    }
    if (looks & kVignet) {
        // Amount and mid point have to be stored before InitVignetTables, which gets nothing but
        // the pipeline to work from.
        pl->settings.vignetAmount = 0.8;
        pl->settings.vignetMidPoint = 0.1;
        InitVignetTables(*pl);
        pl->settings.vignetEnable = 1;
    }
    if (looks & kTurn)
        PL_SetRotate(pl, 90);
    // A half turn equals both mirrors, so in the picture the two undo each other and leave the
    // negative; if a driver drops one of them, the image comes out turned. This branch and kTurn
    // both call PL_SetRotate, and no case in the table sets both bits.
    if (looks & kFlip) {
        pl->settings.MirrorDirection = kMirrorLeftRight | kMirrorUpsideDown;
        PL_SetRotate(pl, 180);
        PL_SetNegative(pl, true);
    }
    if (looks & kChrome)
        PL_SetChrome(pl, true);
    // Three values packed in one word: 120 in the low 16 bits, 3 in bits 16 to 23 and 4 from bit
    // 24 up.
    if (looks & kSharpen) {
        ASSERT_EQ(PL_SetUSM(pl, 120 | (3u << 16) | (4u << 24)), S_OK);
    }
}

// The input of one frame of processing size w x h: a mosaic, grey samples or dense RGB rows.
template <typename S>
std::vector<S> inputOf(Driver d, std::int32_t w, std::int32_t h, std::uint8_t order, bool natural, int bits)
{
    // An RGB row is three samples per pixel with no padding, so 98 pixels make 294 columns.
    const int cols = d == Driver::Rgb8 ? 3 * w : w;
    // The random seed depends on order and width, so cases of different width do not share a
    // mosaic: order 2 at 98 columns gives 5 + 2 + 686 = 693. Touching this formula changes the
    // recorded hashes.
    return natural ? test::naturalMosaic<S>(cols, h, order, bits)
                   : test::randomMosaic<S>(cols, h, bits, 5u + order + 7u * static_cast<unsigned>(cols));
}

// Runs one frame on a fresh rig and pipeline and hashes all it delivers. Nothing carries over from
// one call to the next except the constant linear table, so helpers and vectors are the only
// differences between the runs of a case.
template <typename S>
std::uint64_t hashOf(const Case& c, std::uint8_t order, bool natural, std::uint32_t helpers, bool vectors)
{
    const Shape& sh = c.shape;
    // Declared ahead of the rig and the pipeline, so it is constructed before them and destroyed
    // after them.
    const Machine machine(helpers + 1, vectors);
    DriverSetup setup;
    setup.mono = isMono(c.driver);
    setup.wide = sizeof(S) == 2;
    setup.width = sh.w;
    setup.height = sh.h;
    setup.outputFormat = sh.format;
    setup.bgr = sh.bgr;
    setup.topDown = sh.topDown;
    setup.bayer = order;
    DriverRig rig(setup);
    // Video drivers learn the delivered size from the rig's parameters, which must be changed
    // before makeDriverPipeline reads the rig. Stills are left out because ProcessGrab8 and
    // ProcessGrab16 are handed the size directly.
    const bool resized = sh.outW > 0 && !isStill(c.driver);
    if (resized) {
        rig.params.finalWidth = sh.outW;
        rig.params.finalHeight = sh.outH;
    }
    rig.params.modelFacts.hasCurve = (c.looks & kTone) ? 1 : 0;
    auto pl = makeDriverPipeline<PipelineT<S>>(rig);
    const int bits = sizeof(S) == 1 ? 8 : 12;
    pl->UseSimd = vectors ? 1 : 0;
    pl->settings.VideoDemosaic = c.method;
    pl->settings.StillDemosaic = c.method;
    applyLooks(pl.get(), c.looks, bits);
    if (helpers)
        PlStartWorkers(pl.get(), std::min<std::uint32_t>(helpers, kMaxWorkers));

    const PlRect* roi = sh.roi.right > 0 ? &sh.roi : nullptr;
    // s.w x s.h is the size the driver works on and thus the size of the input; s.ow x s.oh is
    // what a video driver delivers.
    const FrameSizes s = FrameSizesOf(pl.get(), roi, sh.bin);
    const int n = pl->OutChannels;
    const std::int32_t ow = isStill(c.driver) && sh.outW > 0 ? sh.outW : s.ow;
    const std::int32_t oh = isStill(c.driver) && sh.outW > 0 ? sh.outH : s.oh;
    std::vector<S> in = inputOf<S>(c.driver, s.w, s.h, order, natural, bits);
    // Room for either orientation at two bytes per sample, and for the RGB input that ProcessBmp8
    // works on in place. The second bound matters for grey delivery: 98 x 150 with one channel
    // needs 29400 bytes, while the RGB rows take 44100. The whole buffer is hashed, so a different
    // size here changes the recorded values even if the picture stays the same.
    std::vector<std::uint8_t> out(std::max(turnableBytes(ow, oh, n, 2), imageBytes(s.w, s.h, 3, 1)), 0);
    std::vector<std::uint16_t> wide(sh.wideOut ? turnableBytes(ow, oh, n, 2) / 2 : 0, 0);
    std::uint16_t* wideOut = sh.wideOut ? wide.data() : nullptr;
    const std::uint8_t bin = sh.bin;
    // The branch for the other sample type is discarded at compile time; it has to be, as each
    // Process function takes a pipeline and samples of one type.
    if constexpr (sizeof(S) == 1) {
        switch (c.driver) {
        case Driver::Raw8:
            ProcessRaw8(pl.get(), in.data(), out.data(), nullptr, roi, bin, 0);
            break;
        case Driver::Mono8:
            ProcessMono8(pl.get(), in.data(), out.data(), nullptr, roi, bin);
            break;
        case Driver::Rgb8:
            // ProcessBmp8 has no separate input: the RGB frame goes into the output buffer and is
            // processed there.
            std::copy(in.begin(), in.end(), out.begin());
            ProcessBmp8(pl.get(), out.data(), roi, bin, nullptr);
            break;
        default:
            EXPECT_TRUE(ProcessGrab8(pl.get(), in.data(), out.data(), 8 * n, ow, oh, s.w, s.h));
        }
    } else {
        switch (c.driver) {
        case Driver::Raw16:
            ProcessRaw16(pl.get(), in.data(), out.data(), wideOut, roi, bin, 0);
            break;
        case Driver::Mono16:
            ProcessMono16(pl.get(), in.data(), out.data(), wideOut, roi, bin);
            break;
        default:
            EXPECT_TRUE(ProcessGrab16(pl.get(), in.data(), out.data(), 8 * sh.stillSampleBytes * n, ow, oh, s.w, s.h));
        }
    }
    // A case whose frame is refused or dropped would record nothing of the driver.
    EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](std::uint8_t v) { return v != 0; })) << c.name;
    // Row padding and spare room are hashed along with the pixels, so a write that strays into
    // them shows up as well. The histogram goes in even when none was requested, so its content
    // must be repeatable in those cases too.
    Hash hash;
    hash.add(out.data(), out.size());
    hash.add(wide.data(), wide.size() * 2);
    hash.add(pl->PlHistogram, sizeof pl->PlHistogram);
    return hash.value();
}

// Every order on both mosaics, hashed together; mono and RGB input take the order of the
// pattern only.
std::uint64_t hashOfCase(const Case& c, std::uint32_t helpers, bool vectors)
{
    Hash all;
    const bool bayer = !isMono(c.driver) && c.driver != Driver::Rgb8;
    // A Bayer case adds eight frame hashes and a mono or RGB case two. They are chained, so the
    // nesting and direction of these loops are part of the recorded value.
    for (std::uint8_t order = 0; order < (bayer ? 4 : 1); ++order)
        for (bool natural : {false, true}) {
            const std::uint64_t h = isWide(c.driver) ? hashOf<std::uint16_t>(c, order, natural, helpers, vectors)
                                                     : hashOf<std::uint8_t>(c, order, natural, helpers, vectors);
            all.add(&h, sizeof h);
        }
    return all.value();
}

using D = Driver;
constexpr std::uint8_t kBilinear = kDemosaicBilinear, kVng = kDemosaicVng, kDirectional = kDemosaicDirectional,
                       kAhd = kDemosaicAhd, kCfaToRgb = kDemosaicCfaToRgb;

// Some rows share a hash on purpose of the drivers' behaviour: the CFA-to-RGB code gives the
// bilinear image, and the 8-bit still gives the video image for the defaults and for the quarter
// turn. If one of such a group changes alone, the two paths have parted.
const Case kCases[] = {
    // The colour drivers: each demosaic, then each setting alone and together, then the shapes.
    {"raw8 bilinear defaults", D::Raw8, kPlain, kDefaults, kBilinear, 0x926eb4dc954ebbd3},
    {"raw8 vng defaults", D::Raw8, kPlain, kDefaults, kVng, 0x4517d570b8722075},
    {"raw8 directional defaults", D::Raw8, kPlain, kDefaults, kDirectional, 0xe0482b3d4475e00b},
    {"raw8 ahd defaults", D::Raw8, kPlain, kDefaults, kAhd, 0xccc7e4f3ac813cb5},
    {"raw8 cfa-to-rgb code defaults", D::Raw8, kPlain, kDefaults, kCfaToRgb, 0x926eb4dc954ebbd3},
    {"raw8 bilinear graded", D::Raw8, kPlain, kGraded, kBilinear, 0x1e2f7131b24160dc},
    {"raw8 vng graded", D::Raw8, kPlain, kGraded, kVng, 0x1fe656c111a97e32},
    {"raw8 directional graded", D::Raw8, kPlain, kGraded, kDirectional, 0xaffe6c1be084c66a},
    {"raw8 ahd graded", D::Raw8, kPlain, kGraded, kAhd, 0xe3319430c620ddcc},
    {"raw8 graded levels histogram", D::Raw8, kPlain, kColorAll, kDirectional, 0x519e666c74268543},
    {"raw8 levels", D::Raw8, kPlain, kLevels, kBilinear, 0xb290eec0572b15e0},
    {"raw8 histogram", D::Raw8, kPlain, kHisto, kBilinear, 0xf298a4f74753d075},
    {"raw8 white balance", D::Raw8, kPlain, kWb, kBilinear, 0x21abc9db65e3b578},
    {"raw8 black offsets", D::Raw8, kPlain, kBlack, kBilinear, 0xe1f63c9c7ab097d2},
    {"raw8 linear table", D::Raw8, kPlain, kLinear, kBilinear, 0x68a10653eaccf95b},
    {"raw8 black white-balance linear", D::Raw8, kPlain, kRawAll, kBilinear, 0x8c652b732b445deb},
    {"raw8 black white-balance linear ahd", D::Raw8, kPlain, kRawAll, kAhd, 0x15a19269f53b24b9},
    {"raw8 flat dark", D::Raw8, kPlain, kFlatDark, kBilinear, 0xccf3d3a015d24e1f},
    {"raw8 vignetting", D::Raw8, kPlain, kVignet, kBilinear, 0xeab3bca18e4c4720},
    {"raw8 vignetting graded histogram", D::Raw8, kPlain, kVignet | kColorAll, kVng, 0x72cedcaa76d91062},
    {"raw8 quarter turn", D::Raw8, kPlain, kTurn, kBilinear, 0x323cff1bbbb3aaf9},
    {"raw8 mirrors half turn negative", D::Raw8, kPlain, kFlip, kBilinear, 0xddb4a7f1483bb1d},
    {"raw8 chrome graded histogram", D::Raw8, kPlain, kChrome | kColorAll, kBilinear, 0xbe350c1f0c13536c},
    {"raw8 tone map", D::Raw8, kPlain, kTone, kBilinear, 0x5b5f81685a9907bf},
    {"raw8 tone map graded levels", D::Raw8, kPlain, kTone | kGraded | kLevels, kBilinear, 0xc7b021d347ea0a1c},
    {"raw8 sharpened", D::Raw8, kPlain, kSharpen, kBilinear, 0x46502cbc69c2020c},
    {"raw8 everything", D::Raw8, kPlain, kRawAll | kFlatDark | kVignet | kColorAll | kTone | kSharpen | kTurn, kAhd,
     0xa52a12b876e2c77d},
    {"raw8 odd 37x29 raw and colour", D::Raw8, kOdd, kRawAll | kColorAll, kVng, 0xd9c82d79f162149e},
    {"raw8 small 16x12 raw and colour", D::Raw8, kSmall, kRawAll | kColorAll, kAhd, 0xf2b58f4be1d5cb52},
    {"raw8 rgb32 bottom-up raw and colour", D::Raw8, kRgb32BottomUp, kRawAll | kColorAll, kDirectional,
     0x40383fc0340108a2},
    {"raw8 grey8 raw and colour", D::Raw8, kGrey8, kRawAll | kColorAll, kBilinear, 0x2010a97fb748982f},
    {"raw8 grey8 directional", D::Raw8, kGrey8, kRawAll, kDirectional, 0xc68b1a7fb6838de8},
    {"raw8 grey8 ahd", D::Raw8, kGrey8, kRawAll, kAhd, 0xd098e252333a2d01},
    {"raw8 roi at odd offset raw and colour", D::Raw8, kRoi, kRawAll | kColorAll | kFlatDark, kBilinear,
     0x3ee40adec68fd89c},
    {"raw8 binned by 2 raw and colour", D::Raw8, kBin2, kRawAll | kColorAll | kVignet, kBilinear, 0x753d0484a8306db1},
    {"raw8 binned by 3 raw and colour", D::Raw8, kBin3, kRawAll | kColorAll, kVng, 0xbe4f1e182236bc90},
    {"raw8 resized raw and colour", D::Raw8, kResized, kRawAll | kColorAll | kTurn, kBilinear, 0xedef7b0e5f215bf7},

    {"raw16 bilinear defaults", D::Raw16, kPlain, kDefaults, kBilinear, 0x7fa13fdfdc9e04da},
    {"raw16 vng defaults", D::Raw16, kPlain, kDefaults, kVng, 0xedb3bdf7e126bafc},
    {"raw16 directional defaults", D::Raw16, kPlain, kDefaults, kDirectional, 0x65cd9390dee32a18},
    {"raw16 ahd defaults", D::Raw16, kPlain, kDefaults, kAhd, 0xa9ee873664bd7c00},
    {"raw16 bilinear graded", D::Raw16, kPlain, kGraded, kBilinear, 0xffc52339949f858f},
    {"raw16 vng graded", D::Raw16, kPlain, kGraded, kVng, 0xb1207a1efcf64f0b},
    {"raw16 directional graded", D::Raw16, kPlain, kGraded, kDirectional, 0x42f8bac7fe4db6d},
    {"raw16 ahd graded", D::Raw16, kPlain, kGraded, kAhd, 0xb4df9fc3195ab67},
    {"raw16 graded levels histogram", D::Raw16, kPlain, kColorAll, kDirectional, 0x8817070595c5b91b},
    {"raw16 white balance", D::Raw16, kPlain, kWb, kBilinear, 0x80f191a421d0c6de},
    {"raw16 black offsets", D::Raw16, kPlain, kBlack, kBilinear, 0xdb35768e57f062df},
    {"raw16 linear table", D::Raw16, kPlain, kLinear, kBilinear, 0x3a9e844b0e03bd7a},
    {"raw16 black white-balance linear", D::Raw16, kPlain, kRawAll, kBilinear, 0x338d5d1ee661151e},
    {"raw16 black white-balance linear ahd", D::Raw16, kPlain, kRawAll, kAhd, 0x71521a3a325c0d1e},
    {"raw16 flat dark", D::Raw16, kPlain, kFlatDark, kBilinear, 0xbc15dc245d881066},
    {"raw16 vignetting graded histogram", D::Raw16, kPlain, kVignet | kColorAll, kVng, 0x65adfa1bbb88ceb3},
    {"raw16 quarter turn", D::Raw16, kPlain, kTurn, kBilinear, 0x58f0a1a8a2baa7f3},
    {"raw16 mirrors half turn negative", D::Raw16, kPlain, kFlip, kBilinear, 0xbde76ae4e74f9c0c},
    {"raw16 chrome graded histogram", D::Raw16, kPlain, kChrome | kColorAll, kBilinear, 0x74a5cd1392b291d0},
    {"raw16 tone map graded levels", D::Raw16, kPlain, kTone | kGraded | kLevels, kBilinear, 0xf635c36fff1ba2b7},
    {"raw16 sharpened", D::Raw16, kPlain, kSharpen, kBilinear, 0x10bf7fe30dabee89},
    {"raw16 everything", D::Raw16, kPlain, kRawAll | kFlatDark | kVignet | kColorAll | kTone | kSharpen | kTurn, kAhd,
     0x362e2f87850f55ae},
    {"raw16 odd 37x29 raw and colour", D::Raw16, kOdd, kRawAll | kColorAll, kVng, 0x2d9f6f5bb466abd9},
    {"raw16 rgb48 raw and colour", D::Raw16, kRgb48, kRawAll | kColorAll, kBilinear, 0xe2ea7884beacc8ad},
    {"raw16 grey16 raw graded levels", D::Raw16, kGrey16, kRawAll | kGraded | kLevels, kBilinear, 0x7b28a278849db8d8},
    {"raw16 grey16 raw graded levels histogram", D::Raw16, kGrey16, kRawAll | kGraded | kLevels | kHisto, kBilinear,
     0x7d851545c43e1a23},
    {"raw16 grey16 directional", D::Raw16, kGrey16, kRawAll, kDirectional, 0xf9389ed22672d5c4},
    {"raw16 grey16 ahd", D::Raw16, kGrey16, kRawAll, kAhd, 0x6c8521b9f4d727eb},
    {"raw16 rgb48 quarter turn", D::Raw16, kRgb48, kTurn | kGraded, kBilinear, 0x7ab63250c864e402},
    {"raw16 rgb64 bottom-up raw and colour", D::Raw16, kRgb64BottomUp, kRawAll | kColorAll, kDirectional,
     0xef3da7fcda1794a6},
    {"raw16 rgb24 with a wide buffer beside", D::Raw16, kWideBeside, kRawAll | kColorAll | kFlip, kBilinear,
     0xc9c5991b9152f90c},
    {"raw16 roi at odd offset raw and colour", D::Raw16, kRoi, kRawAll | kColorAll | kFlatDark, kBilinear,
     0x90f31813b0c4f705},
    {"raw16 binned by 2 raw and colour", D::Raw16, kBin2, kRawAll | kColorAll | kVignet, kBilinear, 0x7c82d1786d71ca74},
    {"raw16 binned by 3 raw and colour", D::Raw16, kBin3, kRawAll | kColorAll, kVng, 0xfc0881f1f2c9285f},
    {"raw16 resized raw and colour", D::Raw16, kResized, kRawAll | kColorAll | kTurn, kBilinear, 0x25a958fb741b24fd},

    // Monochrome sensors.
    {"mono8 defaults", D::Mono8, kPlain, kDefaults, kBilinear, 0x14bfe098aaad563b},
    {"mono8 graded levels histogram", D::Mono8, kPlain, kColorAll, kBilinear, 0x5f234b1411118bec},
    {"mono8 black linear", D::Mono8, kPlain, kBlack | kLinear, kBilinear, 0x62b6bf42098a6654},
    {"mono8 flat dark", D::Mono8, kPlain, kFlatDark, kBilinear, 0x898c3b3475d57e14},
    {"mono8 vignetting tone sharpened", D::Mono8, kPlain, kVignet | kTone | kSharpen, kBilinear, 0xfcf89ec0b4884f65},
    {"mono8 quarter turn", D::Mono8, kPlain, kTurn | kGraded, kBilinear, 0x5803710b9a96de4d},
    {"mono8 mirrors half turn negative", D::Mono8, kPlain, kFlip, kBilinear, 0xb7f23e0762d525b6},
    {"mono8 grey8 everything", D::Mono8, kGrey8, kBlack | kLinear | kFlatDark | kVignet | kColorAll, kBilinear,
     0xf30057826d0831dc},
    {"mono8 rgb32 bottom-up graded", D::Mono8, kRgb32BottomUp, kColorAll | kBlack, kBilinear, 0x8d9a3a68e7109b15},
    {"mono8 odd 37x29 graded", D::Mono8, kOdd, kColorAll | kBlack, kBilinear, 0x6ad0913a9a3193a0},
    {"mono8 roi graded", D::Mono8, kRoi, kColorAll | kBlack | kFlatDark, kBilinear, 0x65c8cf9ab5ac2be1},
    {"mono8 binned by 3 graded", D::Mono8, kBin3, kColorAll | kBlack | kVignet, kBilinear, 0xdccde4387476cd83},
    {"mono8 resized graded", D::Mono8, kResized, kColorAll | kTurn, kBilinear, 0x4b4d6f2f916e272b},
    {"mono16 defaults", D::Mono16, kPlain, kDefaults, kBilinear, 0x15c18f6349e4050f},
    {"mono16 grey16 defaults", D::Mono16, kGrey16, kDefaults, kBilinear, 0xd1a2c46c83aee54e},
    {"mono16 grey16 everything", D::Mono16, kGrey16, kBlack | kLinear | kFlatDark | kVignet | kColorAll | kTone,
     kBilinear, 0x8335cee0e5b26a69},
    {"mono16 rgb24 graded wide beside", D::Mono16, kWideBeside, kColorAll | kBlack | kFlip, kBilinear,
     0x6c9d5ad9acac8ebd},
    {"mono16 binned by 2 graded", D::Mono16, kBin2, kColorAll | kLinear, kBilinear, 0x9bb980412d53308e},
    {"mono16 resized graded", D::Mono16, kResized, kColorAll, kBilinear, 0x5a1e76500a69cbf6},

    // RGB frames converted from YUV.
    {"rgb defaults", D::Rgb8, kPlain, kDefaults, kBilinear, 0xb36284a2b67b3660},
    {"rgb graded levels histogram", D::Rgb8, kPlain, kColorAll, kBilinear, 0xf94aad61ff2c2dec},
    {"rgb black white-balance linear", D::Rgb8, kPlain, kRawAll, kBilinear, 0xa1d1e06eb620b292},
    {"rgb flat dark", D::Rgb8, kPlain, kFlatDark, kBilinear, 0x774201b5e7b39761},
    {"rgb vignetting tone sharpened", D::Rgb8, kPlain, kVignet | kTone | kSharpen, kBilinear, 0x27c45675208e165f},
    {"rgb chrome graded", D::Rgb8, kPlain, kChrome | kColorAll, kBilinear, 0x50df53e6ae4fe7e3},
    {"rgb quarter turn", D::Rgb8, kPlain, kTurn | kGraded, kBilinear, 0x989add917484057f},
    {"rgb mirrors half turn negative", D::Rgb8, kPlain, kFlip | kRawAll, kBilinear, 0x2934aa6b673d06ef},
    {"rgb rgb32 bottom-up graded", D::Rgb8, kRgb32BottomUp, kColorAll | kRawAll, kBilinear, 0x57701d1cf807e902},
    {"rgb grey8 graded", D::Rgb8, kGrey8, kColorAll | kRawAll, kBilinear, 0x3d65e600bae45c13},
    {"rgb odd 37x29 graded", D::Rgb8, kOdd, kColorAll | kRawAll, kBilinear, 0xa63146a1c5f33106},
    {"rgb resized graded", D::Rgb8, kResized, kColorAll, kBilinear, 0x2d684f514070c8ef},

    // Stills.
    {"still8 defaults", D::Still8, kPlain, kDefaults, kBilinear, 0x926eb4dc954ebbd3},
    {"still8 ahd raw and colour", D::Still8, kPlain, kRawAll | kColorAll, kAhd, 0x44362c5ebfe4254a},
    {"still8 vignetting tone sharpened", D::Still8, kPlain, kVignet | kTone | kSharpen | kGraded, kVng,
     0xdfddb293cd9a2ba7},
    {"still8 mirrors half turn negative", D::Still8, kPlain, kFlip | kGraded, kBilinear, 0x1158e805ec5e685c},
    {"still8 quarter turn", D::Still8, kPlain, kTurn, kBilinear, 0x323cff1bbbb3aaf9},
    {"still8 resized", D::Still8, kResized, kRawAll | kGraded | kLevels, kDirectional, 0xf8581e1549aad5e5},
    {"still8 rgb32 bottom-up", D::Still8, kRgb32BottomUp, kRawAll | kGraded, kBilinear, 0x28023ffd85e49326},
    {"still16 rgb24", D::Still16, kPlain, kRawAll | kGraded, kBilinear, 0x59c247da41593261},
    {"still16 rgb48", D::Still16, kStill48, kRawAll | kGraded | kLevels | kVignet, kAhd, 0xb1253b4287c3097f},
    {"still16 rgb48 read as 8-bit", D::Still16, kStill48As8, kRawAll | kGraded, kBilinear, 0x59c247da41593261},
    {"still16 rgb64 mirrors", D::Still16, kStill64, kFlip | kGraded, kVng, 0xa9185eabd510bc50},
    {"still16 rgb48 quarter turn tone", D::Still16, kStill48, kTurn | kTone, kBilinear, 0x97218be78ced57ff},
    {"still16 resized", D::Still16, kResized, kRawAll | kGraded | kTurn, kBilinear, 0x9e7b2c9e016b910e},
};

// Each case runs eight times, four thread counts with the vector kernels off and on, against one
// value. If all eight report the same new hash, the image itself changed; if only some fail, the
// result depends on the row split or on the kernels.
TEST(GoldenImages, EveryDriverGivesItsRecordedImage)
{
    for (const Case& c : kCases)
        for (std::uint32_t helpers : {0u, 1u, 3u, 7u})
            for (bool vectors : {false, true}) {
                const std::uint64_t h = hashOfCase(c, helpers, vectors);
                // EXPECT lets the remaining runs and cases go on, so one pass lists every
                // mismatch. The hash is printed without leading zeros, as in the table, where some
                // values have 15 digits.
                EXPECT_EQ(h, c.hash) << c.name << " (" << helpers << " helpers, vectors " << (vectors ? "on" : "off")
                                     << "): got 0x" << std::hex << h;
            }
}

}  // namespace
}  // namespace halvec
