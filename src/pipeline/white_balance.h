#pragma once
// White balance (temperature/tint or RGB gains, one-shot grey world) and one-shot black balance.

#include <cstdint>

#include "pipeline/pipeline.h"

namespace halvec {

inline constexpr int kTempMin = 2000;
inline constexpr int kTempMax = 15000;
inline constexpr int kTempDefault = 6503;
inline constexpr int kTintMin = 200;
inline constexpr int kTintMax = 2500;
inline constexpr int kTintDefault = 1000;

struct PlRgb {
    double r, g, b;
};

// Chromaticity x of the daylight locus at a temperature (kelvin); y follows from x.
double DaylightX(double kelvin);
double DaylightY(double x);
// Normalised linear sRGB of the daylight white at a temperature; the largest component is 1.
PlRgb TempToRgb(double kelvin);
// Gains (red, green, blue) on the 256 = 1.0 scale.
void TempTintToGain(int temperature, int tint, std::int32_t gains[3]);
// True when both results lie in range; they are returned either way.
bool GainToTempTint(const std::int32_t gains[3], int& temperature, int& tint);

// One-shot measurements on a raw Bayer frame (8- or 16-bit samples), an RGB frame, or a mono
// frame. roi: the frame is cropped to it (null: width x height). sampling: coordinates are
// divided by it when above 1.
template <typename S>
void WhiteBalanceInit(PipelineT<S>* pl, const S* raw, const PlRect* roi, int sampling);
template <typename S>
void WhiteBalanceInitBmp(PipelineT<S>* pl, const std::uint8_t* rgb, const PlRect* roi, int sampling,
                         const std::uint8_t* frame);
template <typename S>
void BlackBalanceInit(PipelineT<S>* pl, const S* raw, const PlRect* roi, int sampling);
template <typename S>
void BlackBalanceInitBmp(PipelineT<S>* pl, const std::uint8_t* rgb, const PlRect* roi, int sampling,
                         const std::uint8_t* frame);
template <typename S>
void BlackBalanceInitMono(PipelineT<S>* pl, const S* raw, const PlRect* roi, int sampling);

// Gains from the channel means (grey world), then WbApply.
template <typename S>
void WbGainFromMeans(PipelineT<S>* pl, const double sums[3], const std::uint64_t counts[3]);
// Stores the gains in the pipeline and the configuration store; rebuilds the tables.
template <typename S>
void WbApply(PipelineT<S>* pl, const std::int32_t gains[3]);
void BlackOffsetsFromMeans(PipelineHead* pl, const double sums[3], const std::uint64_t counts[3]);
void NotifyWhiteBalance(PipelineHead* pl);

}  // namespace halvec
