#include "camera/pipeline_face.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "camera/pipeline_lock.h"
#include "imaging/vignetting.h"
#include "pipeline/auto_exposure.h"
#include "pipeline/pipeline.h"
#include "controller/pl_base.h"
#include "runtime/log.h"

namespace halvec {
namespace {

// Host threads read settings that frame threads and other host threads write.
template <typename T>
int loadSetting(const T& field)
{
    return static_cast<int>(std::atomic_ref<T>(const_cast<T&>(field)).load());
}

// The vignetting amount's and mid point's ranges.
constexpr double kVignetAmountLimit = 100.0;
constexpr double kVignetMidPointMax = 0.25;

constexpr std::uint8_t kMirrorBit[2] = {1u << 0, 1u << 1};  // HFlip, VFlip

std::uint8_t mirrorBit(PipelineFace::Setting which)
{
    return kMirrorBit[which == PipelineFace::Setting::VFlip ? 1 : 0];
}

}  // namespace

bool PipelineFace::present() const
{
    return withPipeline(pl_, [](PipelineHead&) { return S_OK; }) == S_OK;
}

HRESULT PipelineFace::get(Setting setting, int& value) const
{
    return withPipeline(pl_, [&](PipelineHead& h) {
        const PlSettings& s = h.settings;
        switch (setting) {
        case Setting::AeTarget: {
            std::lock_guard ae(*h.mtxAe);
            value = s.AutoExposureTarget;
            break;
        }
        case Setting::LightFrequency:
            value = loadSetting(s.HZ50);
            break;
        case Setting::AeRectShow:
            value = h.aeRectShow.load();
            break;
        case Setting::Hue:
            value = loadSetting(s.Hue);
            break;
        case Setting::Saturation:
            value = loadSetting(s.Saturation);
            break;
        case Setting::Brightness:
            value = loadSetting(s.Brightness);
            break;
        case Setting::Contrast:
            value = loadSetting(s.Contrast);
            break;
        case Setting::Gamma:
            value = loadSetting(s.Gamma);
            break;
        case Setting::Chrome:
            value = loadSetting(s.MonochromeEnable);
            break;
        case Setting::HFlip:
        case Setting::VFlip:
            value = (loadSetting(s.MirrorDirection) & mirrorBit(setting)) != 0 ? 1 : 0;
            break;
        case Setting::Negative:
            value = (PlLoadFlags(&h) & pl_flags::kNegative) != 0 ? 1 : 0;
            break;
        case Setting::Temperature:
            value = loadSetting(s.WhiteBalanceTemp);
            break;
        case Setting::Tint:
            value = loadSetting(s.WhiteBalanceTint);
            break;
        case Setting::PipelineMode:
            value = loadSetting(s.pipelineMode);
            break;
        case Setting::VignetEnable:
            value = loadSetting(s.vignetEnable);
            break;
        }
        return S_OK;
    });
}

HRESULT PipelineFace::rect(Rect which, CamRect& out) const
{
    return withPipeline(pl_, [&](PipelineHead& h) {
        const PlRect& px = which == Rect::Ae ? h.aeRectPx : which == Rect::Awb ? h.awbRectPx : h.abbRectPx;
        // Held in pixels of the delivered size; handed out in pixels of the raw frame.
        const auto sx = [&](std::int32_t v) {
            return h.finalWidth > 0 ? static_cast<std::int32_t>(std::int64_t(v) * h.width / h.finalWidth) : v;
        };
        const auto sy = [&](std::int32_t v) {
            return h.finalHeight > 0 ? static_cast<std::int32_t>(std::int64_t(v) * h.height / h.finalHeight) : v;
        };
        out = CamRect{sx(px.left), sy(px.top), sx(px.right), sy(px.bottom)};
        return S_OK;
    });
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

HRESULT PipelineFace::putHsb(Setting which, int value)
{
    return withPipeline(pl_, [&](auto& p) {
        int v[3] = {loadSetting(p.settings.Hue), loadSetting(p.settings.Saturation),
                    loadSetting(p.settings.Brightness)};
        const int i = which == Setting::Hue ? 0 : which == Setting::Saturation ? 1 : 2;
        if (v[i] == value) {
            return S_OK;
        }
        v[i] = value;
        log_print("%s: %d, %d, %d", "PL_SetHSB", v[0], v[1], v[2]);
        return PL_SetHSB(&p, v[0], v[1], v[2]);
    });
}

HRESULT PipelineFace::putContrastGamma(Setting which, int value)
{
    return withPipeline(pl_, [&](auto& p) {
        int contrast = loadSetting(p.settings.Contrast);
        int gamma = loadSetting(p.settings.Gamma);
        (which == Setting::Contrast ? contrast : gamma) = value;
        log_print("%s: %d, %d", "PL_SetContrastGamma", contrast, gamma);
        return PL_SetContrastGamma(&p, contrast, gamma);
    });
}

HRESULT PipelineFace::putChrome(bool grey)
{
    return withPipeline(pl_, [&](PipelineHead& h) {
        log_print("%s: %d", "PL_SetChrome", grey ? 1 : 0);
        return PL_SetChrome(&h, grey);
    });
}

HRESULT PipelineFace::putMirror(Setting which, bool on)
{
    return withPipeline(pl_, [&](PipelineHead& h) {
        std::atomic_ref<std::uint8_t> mirror(h.settings.MirrorDirection);
        if (on) {
            mirror.fetch_or(mirrorBit(which));
        } else {
            mirror.fetch_and(static_cast<std::uint8_t>(~mirrorBit(which)));
        }
        return S_OK;
    });
}

HRESULT PipelineFace::putNegative(bool on)
{
    return withPipeline(pl_, [&](PipelineHead& h) {
        log_print("%s: %d", "PL_SetNegative", on ? 1 : 0);
        return PL_SetNegative(&h, on);
    });
}

HRESULT PipelineFace::putTempTint(int temperature, int tint)
{
    return withPipeline(pl_, [&](auto& p) {
        log_print("%s: %d, %d", "PL_SetWhiteBalanceTempTint", temperature, tint);
        return PL_SetWhiteBalanceTempTint(&p, temperature, tint);
    });
}

HRESULT PipelineFace::putPipelineMode(std::uint8_t mode)
{
    return withPipeline(pl_, [&](auto& p) { return PlSetPipelineMode(&p, mode); });
}

HRESULT PipelineFace::whiteBalanceGains(int gains[3]) const
{
    return withPipelineAlone(pl_, [&](PipelineHead& h) {
        // Held as gain + 128.
        for (int c = 0; c < 3; ++c) {
            gains[c] = h.wbGain[c] - 128;
        }
        return S_OK;
    });
}

HRESULT PipelineFace::levelRange(std::uint8_t low[4], std::uint8_t high[4]) const
{
    return withPipeline(pl_, [&](PipelineHead& h) {
        for (int c = 0; c < 4; ++c) {
            low[c] = static_cast<std::uint8_t>(loadSetting(h.settings.LevelRangeLow[c]));
            high[c] = static_cast<std::uint8_t>(loadSetting(h.settings.LevelRangeHigh[c]));
        }
        return S_OK;
    });
}

HRESULT PipelineFace::checkColorMatrix(const double matrix[9]) { return PlCheckColorMatrix(matrix); }

HRESULT PipelineFace::vignet(bool amount, double& value) const
{
    return withPipeline(pl_, [&](PipelineHead& h) {
        value = amount ? h.settings.vignetAmount : h.settings.vignetMidPoint;
        return S_OK;
    });
}

HRESULT PipelineFace::putVignet(bool amount, double value)
{
    return withPipelineAlone(pl_, [&](PipelineHead& h) {
        PlSettings& s = h.settings;
        if (amount) {
            s.vignetAmount = std::clamp(value, -kVignetAmountLimit, kVignetAmountLimit);
            s.vignetMidPoint = std::clamp(s.vignetMidPoint, 0.0, kVignetMidPointMax);
        } else {
            s.vignetMidPoint = std::clamp(value, 0.0, kVignetMidPointMax);
        }
        if (loadSetting(s.vignetEnable) != 0) {
            InitVignetTables(h);
        }
        return S_OK;
    });
}

}  // namespace halvec
