#pragma once
// Colour product tables (hue, saturation and colour matrix), level-range tables and
// white-balance tables.

#include <cstdint>

#include "pipeline/pipeline.h"

namespace halvec {

// The hue/saturation matrix H (rows: output red, green, blue; columns: input red, green, blue).
void HueSaturationMatrix(int hue, int saturation, double h[9]);

template <typename S>
void BuildColorTables(PipelineT<S>* pl);
template <typename S>
void FillColorTables(PipelineT<S>* pl, PlTables<S>& t);

// BGR or RGB form by ColorBGR.
template <typename S>
void BuildLevelRangeLut(PipelineT<S>* pl);
template <typename S>
void FillLevelRange(PipelineT<S>* pl, PlTables<S>& t);

template <typename S>
void UpdateWbLut(PipelineT<S>* pl);
template <typename S>
void FillWbLut(PipelineT<S>* pl, PlTables<S>& t);

}  // namespace halvec
