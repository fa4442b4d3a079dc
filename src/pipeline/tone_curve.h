#pragma once
// Tone tables: contrast, brightness and gamma folded into one lookup, and the ACES filmic curve.

#include <cstdint>

#include "pipeline/pipeline.h"

namespace halvec {

// Fills tmax + 1 entries (tmax = 2^bitdepth - 1); curve (optional) is applied last.
void CalcToneCurveLut(std::uint8_t* out, int contrast, int brightness, int gamma, const std::uint8_t* curve);
void CalcToneCurveLut(std::uint16_t* out, std::uint8_t bitdepth, int contrast, int brightness, int gamma,
                      const std::uint16_t* curve);

// The ACES curve with white point a, slope b and floor factor c; 256 bytes, or 2^bits words.
void GenerateACESCurve(double a, double b, double c, std::uint8_t* out);
void GenerateACESCurve(double a, double b, double c, int bits, std::uint16_t* out);
// The parameters the pipeline builds its curves with.
inline constexpr double kAcesWhite = 0.5;
inline constexpr double kAcesSlope = 1.0;
inline constexpr double kAcesFloor = 1.0;

// Rebuilds the pipeline's tone table (and hands it to the on-camera processor where it has one).
template <typename S>
void UpdateToneLut(PipelineT<S>* pl);
// The same into tables a caller is already rebuilding.
template <typename S>
void FillToneLut(PipelineT<S>* pl, PlTables<S>& t);

// Log lines of eight index/value pairs, when table dumps are enabled.
void DumpLut(const char* name, const std::uint8_t* table, std::uint32_t tmax);
void DumpLut(const char* name, const std::uint16_t* table, std::uint32_t tmax);

}  // namespace halvec
