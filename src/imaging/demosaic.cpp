/*
 * Routes a demosaic call to the caller's callback or to a kernel looked up by method code, sample
 * width and colour order. Both public entry points funnel into one dispatcher, which packs the
 * setup and arguments into a job for the kernel. One-channel output takes a detour through a
 * three-channel scratch image. The band query is the same test the dispatcher applies, so a caller
 * asking beforehand learns what the call will do.
 */
#include "imaging/demosaic.h"

#include <vector>

#include "imaging/bayer_order.h"
#include "imaging/demosaic_ahd.h"
#include "imaging/demosaic_bilinear.h"
#include "imaging/demosaic_directional.h"
#include "imaging/demosaic_vng.h"

namespace halvec {

namespace {

using Method = void (*)(const DemosaicJob&);

// [method][wide][bgr]
constexpr Method kMethods[4][2][2] = {
    {{DemosaicBilinearRgb8, DemosaicBilinearBgr8}, {DemosaicBilinearRgb16, DemosaicBilinearBgr16}},
    {{DemosaicVngRgb8, DemosaicVngBgr8}, {DemosaicVngRgb16, DemosaicVngBgr16}},
    {{DemosaicDirectionalRgb8, DemosaicDirectionalBgr8}, {DemosaicDirectionalRgb16, DemosaicDirectionalBgr16}},
    {{DemosaicAhdRgb8, DemosaicAhdBgr8}, {DemosaicAhdRgb16, DemosaicAhdBgr16}},
};

// Codes 4 and above have no own method of their own: bilinear.
int methodOf(std::uint8_t code) { return code <= kDemosaicAhd ? code : kDemosaicBilinear; }

// Channel 0 of each pixel of a three-sample image into the one-sample rows of grey.
template <typename T>
void takeChannel0(const DemosaicJob& color, const DemosaicJob& grey)
{
    // Strides are in bytes, so row offsets are added to unsigned char pointers before the cast to
    // T.
    const std::size_t from = demosaicOutStride(color, sizeof(T));
    const std::size_t to = demosaicOutStride(grey, sizeof(T));
    for (int r = 0; r < grey.height; ++r) {
        const T* src = reinterpret_cast<const T*>(static_cast<const unsigned char*>(color.out) + from * r);
        T* dst = reinterpret_cast<T*>(static_cast<unsigned char*>(grey.out) + to * r);
        // Channel 0 is blue when the BGR kernel ran and red when the RGB one did; pixel 2 reads
        // src[6].
        for (int x = 0; x < grey.width; ++x)
            dst[x] = src[3 * x];
    }
}

// A grey image is channel 0 of the colour one. The methods run on three-sample pixels and the grey
// is taken after: the directional and AHD rules keep working values in the output's other
// channels, which one-sample pixels would overlap with their neighbours'.
void runGrey(Method run, const DemosaicJob& grey, bool wide)
{
    if (!demosaicWritable(grey))
        return;
    // Each calling thread keeps its own buffer, so concurrent calls do not share it; shrinking
    // keeps the capacity, so later frames of no greater size need no allocation.
    thread_local std::vector<unsigned char> scratch;
    DemosaicJob color = grey;
    color.outChannels = 3;
    scratch.resize(demosaicOutStride(color, wide ? 2 : 1) * static_cast<std::size_t>(grey.height));
    color.out = scratch.data();
    run(color);
    if (wide)
        takeChannel0<std::uint16_t>(color, grey);
    else
        takeChannel0<std::uint8_t>(color, grey);
}

void dispatch(const DemosaicSetup& setup, std::uint8_t order, const std::uint8_t* cfa, std::uint8_t method,
              std::int32_t width, std::int32_t height, const void* raw, void* out, bool wide)
{
    // The callback wins over every method code and runs before the null check, so it must cope
    // with null raw or out itself.
    if (setup.callback) {
        setup.callback(bayerFourCC(order), width, height, raw, out, setup.bitdepth, setup.callbackCtx);
        return;
    }
    if (!raw || !out || !cfa)
        return;
    DemosaicJob job;
    job.raw = raw;
    job.out = out;
    job.width = width;
    job.height = height;
    job.order = order;
    job.cfa = cfa;
    job.bitdepth = setup.bitdepth;
    job.outChannels = setup.outChannels;
    job.topDown = setup.topDown;
    job.form = bestKernelForm(setup.useSimd);
    job.runner = setup.runner;
    job.ahd = setup.ahd;
    // out must be non-null even when bands are set, as the check above has already run.
    if (setup.bands && DemosaicTakesBands(setup, method, width, height))
        job.bands = setup.bands;
    const int m = methodOf(method);
    // Method 1, wide, RGB picks kMethods[1][1][0], DemosaicVngRgb16; methodOf keeps the first
    // index within 0..3.
    const Method run = kMethods[m][wide ? 1 : 0][setup.colorBGR ? 1 : 0];
    if (job.outChannels == 1)
        runGrey(run, job, wide);
    else
        run(job);
}

}  // namespace

bool DemosaicTakesBands(const DemosaicSetup& setup, std::uint8_t method, std::int32_t width, std::int32_t height)
{
    const int m = methodOf(method);
    DemosaicJob size;
    size.width = width;
    size.height = height;
    // Tested on the mapped code, so an unknown code such as 9 counts as bilinear and takes bands.
    // Grey is excluded because its rows pass through the scratch image first.
    return !setup.callback && (m == kDemosaicBilinear || m == kDemosaicVng) &&
           (setup.outChannels == 3 || setup.outChannels == 4) && demosaicWritable(size);
}

void Demosaic8(const DemosaicSetup& setup, std::uint8_t order, const std::uint8_t* cfa, std::uint8_t method,
               std::int32_t width, std::int32_t height, const std::uint8_t* raw, std::uint8_t* out)
{
    dispatch(setup, order, cfa, method, width, height, raw, out, false);
}

void Demosaic16(const DemosaicSetup& setup, std::uint8_t order, const std::uint8_t* cfa, std::uint8_t method,
                std::int32_t width, std::int32_t height, const std::uint16_t* raw, std::uint16_t* out)
{
    // The pointers become void here, so this flag alone tells the dispatcher the sample width.
    dispatch(setup, order, cfa, method, width, height, raw, out, true);
}

}  // namespace halvec
