#include "imaging/demosaic.h"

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

void dispatch(const DemosaicSetup& setup, std::uint8_t order, const std::uint8_t* cfa, std::uint8_t method,
              std::int32_t width, std::int32_t height, const void* raw, void* out, bool wide)
{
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
    // Codes 4 and above have no own method of their own: bilinear.
    const int m = method <= kDemosaicAhd ? method : kDemosaicBilinear;
    kMethods[m][wide ? 1 : 0][setup.colorBGR ? 1 : 0](job);
}

}  // namespace

void Demosaic8(const DemosaicSetup& setup, std::uint8_t order, const std::uint8_t* cfa, std::uint8_t method,
               std::int32_t width, std::int32_t height, const std::uint8_t* raw, std::uint8_t* out)
{
    dispatch(setup, order, cfa, method, width, height, raw, out, false);
}

void Demosaic16(const DemosaicSetup& setup, std::uint8_t order, const std::uint8_t* cfa, std::uint8_t method,
                std::int32_t width, std::int32_t height, const std::uint16_t* raw, std::uint16_t* out)
{
    dispatch(setup, order, cfa, method, width, height, raw, out, true);
}

}  // namespace halvec
