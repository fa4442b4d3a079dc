/*
 * Moves a pipeline's settings between its PlSettings block and the configuration store, one named
 * key per value. Loading reads each key with a default and mostly a range, packs the switches into
 * the flag word, and ends by applying everything to the pipeline. Saving takes a copy under two
 * locks and then writes the same key names from it, undoing each conversion the load made. Both
 * sides test the same conditions (colour or mono, white-balance mode, model bits), so a key, its
 * condition and its encoding must change in both functions together.
 */
#include "pipeline/pl_persistence.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>

#include "pipeline/pl_log.h"
#include "runtime/implcfg.h"

namespace halvec {

namespace {

constexpr std::uint8_t kDemosaicMethods = 5;  // codes 0..4

// The format must hold exactly one integer conversion. Names longer than 47 characters would be
// cut off.
std::string indexed(const char* format, unsigned v)
{
    char key[48];
    std::snprintf(key, sizeof key, format, v);
    return key;
}

// With per-resolution exposure each resolution has its own key, so resIndex 2 uses
// "ExposureTime2"; otherwise all share one.
std::string exposureKey(const PipelineHead* pl)
{
    return pl->perResExposure ? indexed("ExposureTime%d", pl->resIndex) : std::string("ExposureTime");
}

// Rows follow the rects arrays in load and save, and columns run left, top, right, bottom as in
// PlSettings. The load's default choice relies on the low edges being columns 0 and 1.
const char* const kRectKeys[3][4] = {
    {"AERectLeft", "AERectTop", "AERectRight", "AERectBottom"},
    {"AWBRectLeft", "AWBRectTop", "AWBRectRight", "AWBRectBottom"},
    {"ABBRectLeft", "ABBRectTop", "ABBRectRight", "ABBRectBottom"},
};
const char* const kWbGainKeys[3] = {"WBGainR", "WBGainG", "WBGainB"};

}  // namespace

template <typename S>
void PlLoadSettings(PipelineT<S>* pl)
{
    if (!pl)
        return;
    Implcfg* cfg = pl->cfg;
    // With no store, the values already in the settings block are applied as they are.
    if (!cfg) {
        PlApplyAll(pl, false);
        return;
    }
    PlSettings& s = pl->settings;
    const bool color = !pl->isMono();
    const std::uint64_t mf = pl->modelFacts.flags;

    if (color) {
        // read_uchar is given no range, so a code of 5 or more is replaced by method 0 here.
        s.VideoDemosaic = cfg->read_uchar("VideoDemosaic");
        if (s.VideoDemosaic >= kDemosaicMethods)
            s.VideoDemosaic = 0;
        s.StillDemosaic = cfg->read_uchar("StillDemosaic");
        if (s.StillDemosaic >= kDemosaicMethods)
            s.StillDemosaic = 0;
    }
    s.AutoExposureEnable = cfg->get_int("AutoExposureEnable", cfg->bAe ? 1 : 0, 0, 1);
    s.AutoExposureTarget = cfg->get_uchar("AutoExposureTarget", 120, 16, 220);
    if (pl->hasAePercent)
        s.AePercent = static_cast<std::uint8_t>(cfg->get_uint("AePercent", 10, 0, 100));
    if (pl->hasAntiShutter)
        s.AntiShutterEffect = static_cast<std::uint8_t>(cfg->get_uint("AntiShutterEffect", 1, 0, 1));

    // exposureRange is ordered minimum, maximum, default, while the call wants the default first,
    // hence indices 2, 0, 1. The result also seeds curTime, as the gain below seeds curGain.
    s.ExposureTime = cfg->get_ulong(exposureKey(pl), pl->exposureRange[2], pl->exposureRange[0], pl->exposureRange[1]);
    pl->curTime = s.ExposureTime;
    s.ExposureAGain = cfg->get_ushort("ExposureAGain", pl->modelFacts.gainDefault, pl->modelFacts.gainMin,
                                      pl->modelFacts.gainMax);
    pl->curGain = s.ExposureAGain;

    // Mono pipelines get fixed neutral colour values instead of stored ones. Their single black
    // offset is kept per pixel format, bounded by the pipeline's tmax(), and copied to all three
    // channels.
    if (!color) {
        s.WhiteBalanceTemp = 6503;
        s.WhiteBalanceTint = 1000;
        s.Hue = 0;
        s.Saturation = 128;
        s.Brightness = 0;
        s.MonochromeEnable = 1;
        const std::uint16_t bb = cfg->get_ushort(indexed("BBG%u", pl->pixelFormat), 0, 0,
                                                 static_cast<std::uint16_t>(pl->tmax()));
        s.blackOffset[0] = s.blackOffset[1] = s.blackOffset[2] = bb;
    } else {
        if (PlTempTintMode(pl)) {
            s.WhiteBalanceTemp = static_cast<std::int32_t>(cfg->get_ulong("WhiteBalanceTemp", 6503, 2000, 15000));
            s.WhiteBalanceTint = static_cast<std::int32_t>(cfg->get_ulong("WhiteBalanceTint", 1000, 200, 2500));
        } else {
            // The store holds gains as -127..127 around zero and the pipeline holds them plus 128,
            // so a stored -28 becomes 100 and the range becomes 1..255.
            for (int c = 0; c < 3; ++c)
                pl->wbGain[c] = cfg->get_int(kWbGainKeys[c], 0, -127, 127) + 128;
        }
        s.Hue = cfg->get_int("Hue", 0, -180, 180);
        s.Saturation = cfg->get_int("Saturation", 128, 0, 255);
        s.Brightness = cfg->get_int("Brightness", 0, -64, 64);
        s.MonochromeEnable = static_cast<std::uint8_t>(cfg->get_int("MonochromeEnable", 0, 0, 1));
    }
    s.Contrast = cfg->get_int("Contrast", 0, -100, 100);
    s.Gamma = cfg->get_int("Gamma", 100, 20, 180);
    s.MirrorDirection = static_cast<std::uint8_t>(cfg->get_uint("MirrorDirection", 0, 0, 3));
    // The policy and threshold fall back to what the block already holds, not to a constant.
    s.AePolicy = cfg->get_uchar("AePolicy", s.AePolicy, 0, 3);
    s.AeThreshold = cfg->get_uchar("AeThreshold", static_cast<std::uint8_t>(s.AeThreshold), 2, 15);

    // A missing edge gets 0.4 of the image for left and top and 0.6 for right and bottom, in units
    // of 1e-7.
    std::int32_t* rects[3] = {s.AERect, s.AWBRect, s.ABBRect};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 4; ++k)
            rects[r][k] = cfg->read_long(kRectKeys[r][k], k < 2 ? kRectDefaultLow : kRectDefaultHigh);

    s.HZ50 = cfg->get_uchar("HZ50", s.HZ50, 0, 2);
    std::uint32_t f = s.flags;
    // kNegative is bit 0, so the masked flag is already 0 or 1 and can serve directly as the
    // default.
    f = (f & ~pl_flags::kNegative) |
        (cfg->get_ulong("Negative", f & pl_flags::kNegative, 0, 1) ? pl_flags::kNegative : 0);
    if (mf & pl_model::kLowNoise) {
        const std::uint32_t on = cfg->get_ulong("LowNoise", pl->modelFacts.defaultLowNoise ? 1 : 0, 0, 1);
        f = (f & ~pl_flags::kLowNoise) | (on ? pl_flags::kLowNoise : 0);
    }
    if (mf & pl_model::kCg) {
        // The two bits of the 0..2 value sit apart in the flag word, at bits 6 and 9, so they are
        // placed one by one: 2 sets only bit 9.
        const std::uint32_t cg = cfg->get_ulong("CG", pl->modelFacts.defaultCG, 0, 2);
        f &= ~(pl_flags::kCgBit0 | pl_flags::kCgBit1);
        f |= (cg & 1 ? pl_flags::kCgBit0 : 0) | (cg & 2 ? pl_flags::kCgBit1 : 0);
    }
    // The whole number range is accepted, and anything other than 90, 180 or 270 means no
    // rotation.
    const std::uint32_t rotate = cfg->get_ulong("Rotate", 0, 0, 0xFFFFFFFFu);
    f &= ~pl_flags::kRotateMask;
    f |= rotate == 90    ? pl_flags::kRotate90
         : rotate == 180 ? pl_flags::kRotate180
         : rotate == 270 ? pl_flags::kRotate270
                         : 0;
    const std::uint32_t tone = cfg->get_ulong("ToneMapping", 2, 0, 2);
    f &= ~pl_flags::kToneMask;
    f |= tone == 1 ? pl_flags::kToneCurve : tone == 2 ? pl_flags::kToneAces : 0;
    // The limit of 500 fits the nine-bit field, whose maximum is 511, so the shifted value can't
    // spill into bit 29.
    const std::uint32_t usm = cfg->get_ulong("USM", 0, 0, 500);
    f = (f & ~pl_flags::kUsmMask) | (usm << pl_flags::kUsmShift);
    // The flag word is built in a local and stored once, before PlApplyAll needs it.
    s.flags = f;

    PlApplyAll(pl, false);
}

void PlSaveSettings(PipelineHead* pl)
{
    if (!pl || !pl->cfg)
        return;
    Implcfg* cfg = pl->cfg;
    // The exposure fields change on the grab thread and the white balance on the frame thread:
    // save one consistent copy.
    PlSettings s;
    std::int32_t wbGain[3];
    {
        // writeLock comes before mtxAe; code that needs both must keep this order or risk a
        // deadlock. Holding writeLock also keeps out a PlTableWriter, which owns it for its whole
        // life.
        std::lock_guard<std::mutex> tables(pl->tableSync.writeLock);
        std::lock_guard<std::mutex> lock(*pl->mtxAe);
        std::copy(pl->wbGain, pl->wbGain + 3, wbGain);
        // The rectangles in use are in pixels, so they are turned back into fractions in the
        // pipeline's own block first. Done after the copy, the store would receive the earlier
        // fractions.
        PlRectToFractions(pl->aeRectPx, pl->width, pl->height, pl->settings.AERect);
        PlRectToFractions(pl->awbRectPx, pl->width, pl->height, pl->settings.AWBRect);
        PlRectToFractions(pl->abbRectPx, pl->width, pl->height, pl->settings.ABBRect);
        s = pl->settings;
    }
    // Replaces the flags that came with the copy by the value PlLoadFlags returns.
    s.flags = PlLoadFlags(pl);
    const bool color = !pl->isMono();
    const std::uint64_t mf = pl->modelFacts.flags;

    if (color) {
        cfg->put_uchar("VideoDemosaic", s.VideoDemosaic);
        cfg->put_uchar("StillDemosaic", s.StillDemosaic);
    }
    cfg->put_int("AutoExposureEnable", s.AutoExposureEnable);
    cfg->put_uchar("AutoExposureTarget", s.AutoExposureTarget);
    if (pl->hasAePercent)
        cfg->put_uchar("AePercent", s.AePercent);
    if (pl->hasAntiShutter)
        cfg->put_uchar("AntiShutterEffect", s.AntiShutterEffect);
    cfg->put_uint(exposureKey(pl), s.ExposureTime);
    cfg->put_ushort("ExposureAGain", s.ExposureAGain);
    // A mono pipeline skips these keys, so its fixed neutral values never overwrite stored colour
    // settings.
    if (color) {
        if (PlTempTintMode(pl)) {
            cfg->put_int("WhiteBalanceTemp", s.WhiteBalanceTemp);
            cfg->put_int("WhiteBalanceTint", s.WhiteBalanceTint);
        } else {
            // Takes off the 128 that loading adds, so a gain of 100 is stored as -28.
            for (int c = 0; c < 3; ++c)
                cfg->put_int(kWbGainKeys[c], wbGain[c] - 128);
        }
        cfg->put_int("Hue", s.Hue);
        cfg->put_int("Saturation", s.Saturation);
        cfg->put_int("Brightness", s.Brightness);
        cfg->put_uchar("MonochromeEnable", s.MonochromeEnable);
    }
    cfg->put_int("Contrast", s.Contrast);
    cfg->put_int("Gamma", s.Gamma);
    cfg->put_uint("MirrorDirection", s.MirrorDirection);
    cfg->put_uchar("AePolicy", s.AePolicy);
    cfg->put_int("AeThreshold", s.AeThreshold);
    const std::int32_t* rects[3] = {s.AERect, s.AWBRect, s.ABBRect};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 4; ++k)
            cfg->put_long(kRectKeys[r][k], rects[r][k]);
    cfg->put_uint("HZ50", s.HZ50);
    const std::uint32_t f = s.flags;
    cfg->put_int("Negative", (f & pl_flags::kNegative) ? 1 : 0);
    if (mf & pl_model::kLowNoise)
        cfg->put_int("LowNoise", (f & pl_flags::kLowNoise) ? 1 : 0);
    // Joins the separated bits again: bit 9 counts 2 and bit 6 counts 1.
    if (mf & pl_model::kCg)
        cfg->put_uchar("CG", static_cast<std::uint8_t>(((f & pl_flags::kCgBit1) ? 2 : 0) +
                                                       ((f & pl_flags::kCgBit0) ? 1 : 0)));
    // Stores degrees, not flag bits. Should several rotation bits be set, the smallest angle wins.
    cfg->put_ulong("Rotate", (f & pl_flags::kRotate90)    ? 90
                             : (f & pl_flags::kRotate180) ? 180
                             : (f & pl_flags::kRotate270) ? 270
                                                          : 0);
    cfg->put_ulong("ToneMapping", (f & pl_flags::kToneCurve) ? 1 : (f & pl_flags::kToneAces) ? 2 : 0);
    cfg->put_int("USM", static_cast<std::int32_t>((f & pl_flags::kUsmMask) >> pl_flags::kUsmShift));
}

// The template body is visible only in this source file, so the sample types other files can link
// against are those instantiated here.
template void PlLoadSettings<std::uint8_t>(Pipeline8*);
template void PlLoadSettings<std::uint16_t>(Pipeline16*);

}  // namespace halvec
