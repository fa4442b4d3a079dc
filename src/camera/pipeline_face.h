#pragma once
// The camera instance's way into the controller's pipeline for the settings the controller does
// not wrap itself: reads of the settings block and the PL_ setters the property slots call. The
// pipeline's headers stay inside pipeline_face.cpp (their event codes share names with the
// instance's). Every call works on the 8-bit pipeline when there is one, else on the wide one,
// with the pipeline lock held shared, and answers E_UNEXPECTED when there is neither.

#include <cstdint>

#include "os/hresult.h"
#include "transport/icam.h"

namespace halvec {

class PlBase;

class PipelineFace {
public:
    // The settings the instance reads and writes one at a time.
    enum class Setting {
        AeTarget,
        LightFrequency,
        AeRectShow,
        Hue,
        Saturation,
        Brightness,
        Contrast,
        Gamma,
        Chrome,
        HFlip,
        VFlip,
        Negative,
        Temperature,
        Tint,
        PipelineMode,
        VignetEnable,
    };

    // The measuring rectangles.
    enum class Rect { Ae, Awb, Abb };

    explicit PipelineFace(PlBase& pl) : pl_(pl) {}

    bool present() const;
    HRESULT get(Setting setting, int& value) const;

    // Exposure.
    HRESULT antiFlickerTime(std::uint32_t* time) const;
    HRESULT putAutoExpoTarget(std::uint8_t target);
    // The auto-exposure minima; each taken only when it lies above the exposure range's minimum
    // (time) or the model's minimum gain.
    HRESULT putAeMinimum(std::uint32_t time, std::uint16_t gain);

    // A measuring rectangle in pixels of the raw frame, as the controller's setters take it.
    HRESULT rect(Rect which, CamRect& out) const;

    // Colour and tone. Hue, Saturation and Brightness go to the colour tables together,
    // Contrast and Gamma to the tone table together; the other members keep their values.
    HRESULT putHsb(Setting which, int value);
    HRESULT putContrastGamma(Setting which, int value);
    HRESULT putChrome(bool grey);
    // HFlip or VFlip.
    HRESULT putMirror(Setting which, bool on);
    HRESULT putNegative(bool on);
    HRESULT putTempTint(int temperature, int tint);
    HRESULT putPipelineMode(std::uint8_t mode);
    // The white-balance gains as the interface gives them (0 neutral).
    HRESULT whiteBalanceGains(int gains[3]) const;
    HRESULT levelRange(std::uint8_t low[4], std::uint8_t high[4]) const;
    // S_OK for a matrix the pipeline takes: finite values, no row summing to zero.
    static HRESULT checkColorMatrix(const double matrix[9]);
    // Vignetting amount (-100..100) and mid point (0..0.25), clamped; the gain tables are rebuilt
    // while the correction is on.
    HRESULT vignet(bool amount, double& value) const;
    HRESULT putVignet(bool amount, double value);

private:
    PlBase& pl_;
};

}  // namespace halvec
