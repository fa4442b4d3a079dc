/*
 * Each option call runs a small lambda on whichever pipeline is present, while the shared pipeline
 * lock keeps that pipeline from being re-created. Plain reads go through one helper that can
 * replace a missing pipeline with a default value. Inside the lambda the AE settings are read
 * under mtxAe and the field-correction states under mtxFfc or mtxDfc, while the flags word is
 * accessed atomically. Writes either change the settings directly or hand over to a PL_ setter.
 */
#include "camera/pipeline_options.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>

#include "camera/pipeline_lock.h"
#include "pipeline/pipeline.h"
#include "controller/pl_base.h"
#include "runtime/log.h"

namespace halvec {
namespace {

constexpr int kDemosaicMax = 4;
constexpr int kFieldHeldOn = 1;
constexpr int kFieldHeldOff = 2;

// A read of the pipeline into *out; without a pipeline `absent` with S_OK when absentOk.
template <typename Fn>
HRESULT readPipeline(PlBase& pl, int* out, Fn fn, bool absentOk = false, int absent = 0)
{
    // Since the lambda itself can only answer S_OK, an E_UNEXPECTED here means that no pipeline
    // was present, which is what the test below relies on.
    const HRESULT hr = withPipeline(pl, [&](PipelineHead& p) {
        *out = fn(p);
        return S_OK;
    });
    if (hr == E_UNEXPECTED && absentOk) {
        *out = absent;
        return S_OK;
    }
    return hr;
}

// Replaces bits of the shared flags word without losing a change another thread makes to the
// others: a failed exchange reloads old and the new word is computed again. Clearing comes before
// setting, so a bit in both masks ends up set. With old 0b0110, clear 0b0010 and set 0 the word
// becomes 0b0100.
void setFlagBits(PipelineHead& p, std::uint32_t clear, std::uint32_t set)
{
    std::atomic_ref<std::uint32_t> flags(p.settings.flags);
    std::uint32_t old = flags.load();
    while (!flags.compare_exchange_weak(old, (old & ~clear) | set)) {
    }
}

// Packs a correction's state into one int. The capture counts are added whether or not data is
// held, so a first capture shows 0 in the low byte. Data held and on, with 3 of 10 frames taken,
// gives 1 | 0x300 | 0xA0000 = 0xA0301.
int fieldState(bool valid, bool on, bool capturing, std::uint8_t taken, std::uint8_t frames)
{
    int state = valid ? (on ? kFieldHeldOn : kFieldHeldOff) : 0;
    if (capturing) {
        state |= (taken << 8) | (frames << 16);
    }
    return state;
}

}  // namespace

HRESULT PipelineOptions::setDemosaic(PlBase& pl, int method, int which, bool unchangedIsFalse)
{
    return withPipeline(pl, [&](PipelineHead& p) -> HRESULT {
        // Tested inside the lambda, so without a pipeline even a method out of range answers
        // E_UNEXPECTED.
        if (method < 0 || method > kDemosaicMax) {
            return E_INVALIDARG;
        }
        std::lock_guard lock(*p.mtxAe);
        // A method that was not chosen counts as unchanged. With video 2, still 1 and method 2,
        // which = 1 finds nothing to change, while which = 3 still has the still method to write.
        // The comparison and the writes share one hold of mtxAe, so no other holder of it sees
        // only one of the two changed.
        const bool videoSame = (which & kVideo) == 0 || p.settings.VideoDemosaic == method;
        const bool stillSame = (which & kStill) == 0 || p.settings.StillDemosaic == method;
        if (unchangedIsFalse && videoSame && stillSame) {
            return S_FALSE;
        }
        if ((which & kVideo) != 0) {
            p.settings.VideoDemosaic = static_cast<std::uint8_t>(method);
        }
        if ((which & kStill) != 0) {
            p.settings.StillDemosaic = static_cast<std::uint8_t>(method);
        }
        return S_OK;
    });
}

HRESULT PipelineOptions::demosaic(PlBase& pl, int which, bool stillsMustMatch, int* value)
{
    return withPipeline(pl, [&](PipelineHead& p) -> HRESULT {
        std::lock_guard lock(*p.mtxAe);
        // On a mismatch *value is left untouched. When both bits of which are set the video method
        // is returned, and with stillsMustMatch it is then the still method too.
        if (stillsMustMatch && p.settings.StillDemosaic != p.settings.VideoDemosaic) {
            return E_INVALIDARG;
        }
        *value = (which & kVideo) != 0 ? p.settings.VideoDemosaic : p.settings.StillDemosaic;
        return S_OK;
    });
}

HRESULT PipelineOptions::setAePolicy(PlBase& pl, int policy)
{
    return withPipeline(pl, [&](PipelineHead& p) -> HRESULT {
        {
            // mtxAe is held for the comparison only and released before PL_SetAePolicy runs. An
            // unchanged policy never reaches the setter.
            std::lock_guard lock(*p.mtxAe);
            if (p.settings.AePolicy == policy) {
                return S_FALSE;
            }
        }
        if (logDebugOn()) {
            log_print("%s: %hhu", "PL_SetAePolicy", static_cast<unsigned char>(policy));
        }
        return PL_SetAePolicy(&p, static_cast<std::uint32_t>(policy));
    });
}

HRESULT PipelineOptions::aePolicy(PlBase& pl, int* value)
{
    return readPipeline(pl, value, [](PipelineHead& p) {
        std::lock_guard lock(*p.mtxAe);
        return static_cast<int>(p.settings.AePolicy);
    });
}

HRESULT PipelineOptions::setAeThreshold(PlBase& pl, int threshold)
{
    return withPipeline(pl, [&](PipelineHead& p) {
        if (logDebugOn()) {
            log_print("%s: %d", "PL_SetAeThreshold", threshold);
        }
        return PL_SetAeThreshold(&p, threshold);
    });
}

HRESULT PipelineOptions::aeThreshold(PlBase& pl, int* value)
{
    return readPipeline(pl, value, [](PipelineHead& p) {
        std::lock_guard lock(*p.mtxAe);
        return p.settings.AeThreshold;
    });
}

HRESULT PipelineOptions::setCurve(PlBase& pl, int curve)
{
    // The generic lambda keeps the pipeline's own type, so PL_SetCurve is called with the 8-bit or
    // the wide pipeline itself and not with the PipelineHead the other lambdas take.
    return withPipeline(pl, [&](auto& p) {
        if (logDebugOn()) {
            log_print("%s: %d", "PL_SetCurve", curve);
        }
        return PL_SetCurve(&p, curve);
    });
}

HRESULT PipelineOptions::setByteOrder(PlBase& pl, bool bgr)
{
    return withPipeline(pl, [&](PipelineHead& p) { return PL_SetByteOrder(&p, bgr); });
}

HRESULT PipelineOptions::setDefectCorrection(PlBase& pl, bool on)
{
    return withPipeline(pl, [&](PipelineHead& p) {
        // The bit is always cleared and then set again only when on, so the result does not depend
        // on its former state.
        setFlagBits(p, pl_flags::kDefectCorrection, on ? pl_flags::kDefectCorrection : 0);
        return S_OK;
    });
}

HRESULT PipelineOptions::defectCorrection(PlBase& pl, int* value)
{
    // Without a pipeline this reports the correction as on, with S_OK.
    return readPipeline(
        pl, value, [](PipelineHead& p) { return (PlLoadFlags(&p) & pl_flags::kDefectCorrection) != 0 ? 1 : 0; }, true,
        1);
}

HRESULT PipelineOptions::rotation(PlBase& pl, int* value)
{
    return readPipeline(pl, value, [](PipelineHead& p) {
        // The rotation is a field of the flags word; a value that matches none of the three turns
        // reads as 0.
        switch (PlLoadFlags(&p) & pl_flags::kRotateMask) {
        case pl_flags::kRotate90:
            return 90;
        case pl_flags::kRotate180:
            return 180;
        case pl_flags::kRotate270:
            return 270;
        default:
            return 0;
        }
    });
}

HRESULT PipelineOptions::aeState(PlBase& pl, int* value)
{
    return readPipeline(
        pl, value,
        [](PipelineHead& p) {
            std::lock_guard lock(*p.mtxAe);
            return p.aeState;
        },
        true, 0);
}

HRESULT PipelineOptions::ffcState(PlBase& pl, int* value)
{
    return readPipeline(pl, value, [](PipelineHead& p) {
        std::lock_guard lock(*p.mtxFfc);
        return fieldState(p.ffcValid != 0, p.ffcOn != 0, p.ffcCapturing != 0, p.ffcTaken, p.ffcFrames);
    });
}

HRESULT PipelineOptions::dfcState(PlBase& pl, int* value)
{
    return readPipeline(pl, value, [](PipelineHead& p) {
        std::lock_guard lock(*p.mtxDfc);
        return fieldState(p.dfcValid != 0, p.dfcOn != 0, p.dfcCapturing != 0, p.dfcTaken, p.dfcFrames);
    });
}

HRESULT PipelineOptions::aePercent(PlBase& pl, int* value)
{
    return readPipeline(pl, value, [](PipelineHead& p) {
        std::lock_guard lock(*p.mtxAe);
        return static_cast<int>(p.settings.AePercent);
    });
}

HRESULT PipelineOptions::antiShutterEffect(PlBase& pl, int* value)
{
    return readPipeline(pl, value, [](PipelineHead& p) {
        std::lock_guard lock(*p.mtxAe);
        return static_cast<int>(p.settings.AntiShutterEffect);
    });
}

HRESULT PipelineOptions::sharpening(PlBase& pl, int* value)
{
    return readPipeline(
        pl, value,
        [](PipelineHead& p) {
            // The strength lives in the flags word and is shifted down to start at bit 0; radius
            // and threshold are fields of their own.
            const std::uint32_t strength = (PlLoadFlags(&p) & pl_flags::kUsmMask) >> pl_flags::kUsmShift;
            return packSharpening(strength, static_cast<std::uint32_t>(p.usmRadius),
                                  static_cast<std::uint32_t>(p.usmThreshold));
        },
        true, 0);
}

int PipelineOptions::packSharpening(std::uint32_t strength, std::uint32_t radius, std::uint32_t threshold)
{
    // Each part is cut to its field, so an oversized value cannot spill into its neighbour.
    // Strength 100, radius 2 and threshold 5 give 0x05020064. A threshold of 128 or more sets the
    // top bit, and the int comes out negative.
    return static_cast<int>((strength & 0xFFFF) | ((radius & 0xFF) << 16) | ((threshold & 0xFF) << 24));
}

}  // namespace halvec
