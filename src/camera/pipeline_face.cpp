#include "camera/pipeline_face.h"

#include <mutex>
#include <shared_mutex>

#include "pipeline/auto_exposure.h"
#include "pipeline/pipeline.h"
#include "pipeline/pl_base.h"
#include "runtime/log.h"

namespace halvec {
namespace {

// fn(pipeline) on the pipeline present, under the pipeline lock; E_UNEXPECTED without one.
template <typename Fn>
HRESULT withPipeline(PlBase& pl, Fn&& fn)
{
    std::shared_lock lock(pl.pipeLock);
    if (pl.pipe8 != nullptr) {
        return fn(*pl.pipe8);
    }
    if (pl.pipe16 != nullptr) {
        return fn(*pl.pipe16);
    }
    return E_UNEXPECTED;
}

}  // namespace

bool PipelineFace::present() const
{
    return withPipeline(pl_, [](PipelineHead&) { return S_OK; }) == S_OK;
}

HRESULT PipelineFace::antiFlickerTime(std::uint32_t* time) const
{
    return withPipeline(pl_, [&](PipelineHead& h) {
        std::uint32_t t = 0;
        {
            std::lock_guard ae(*h.mtxAe);
            t = h.settings.ExposureTime;
        }
        *time = RoundExpoTime(&h, t);
        return S_OK;
    });
}

HRESULT PipelineFace::autoExpoTarget(std::uint8_t* target) const
{
    return withPipeline(pl_, [&](PipelineHead& h) {
        std::lock_guard ae(*h.mtxAe);
        *target = h.settings.AutoExposureTarget;
        return S_OK;
    });
}

HRESULT PipelineFace::putAutoExpoTarget(std::uint8_t target)
{
    return withPipeline(pl_, [&](PipelineHead& h) {
        log_print("%s: %hhu", "PL_SetAutoExpoTarget", target);
        return PL_SetAutoExpoTarget(&h, target);
    });
}

HRESULT PipelineFace::putAeMinimum(std::uint32_t time, std::uint16_t gain)
{
    return withPipeline(pl_, [&](PipelineHead& h) {
        std::uint32_t timeMin = 0;
        std::uint32_t timeMax = 0;
        std::uint16_t gainMin = 0;
        std::uint16_t gainMax = 0;
        {
            std::lock_guard ae(*h.mtxAe);
            timeMin = h.aeTimeMin;
            timeMax = h.aeTimeMax;
            gainMin = h.aeGainMin;
            gainMax = h.aeGainMax;
        }
        if (time > h.exposureRange[0]) {
            timeMin = time;
        }
        if (gain > pl_.model->gainMin) {
            gainMin = gain;
        }
        PL_SetAeTimeRange(&h, timeMin, timeMax);
        PL_SetAeGainRange(&h, gainMin, gainMax);
        return S_OK;
    });
}

HRESULT PipelineFace::lightFrequency(std::uint8_t* hz) const
{
    return withPipeline(pl_, [&](PipelineHead& h) {
        std::lock_guard ae(*h.mtxAe);
        *hz = h.settings.HZ50;
        return S_OK;
    });
}

HRESULT PipelineFace::aeRectShow(std::uint8_t* on) const
{
    return withPipeline(pl_, [&](PipelineHead& h) {
        *on = h.aeRectShow.load();
        return S_OK;
    });
}

}  // namespace halvec
