#pragma once
// What the row-wise demosaic methods (bilinear, VNG) share around their per-row kernels: the
// interior rows in the chosen form, the border rule, and chunks of rows handed to the workers.
// Every output value of these methods comes from raw samples only, so the chunks give the
// sequential image.
//
// A method gives, for samples of T and red in channel 2 (RedIn2) or channel 0, a class Rows with
//   static void pixels(const DemosaicJob&, int y, int x0, int x1);  // the rule, pixel by pixel
//   static void sse(const DemosaicJob&, int y0, int y1);            // whole interior rows, 128-bit
//   static void avx2(const DemosaicJob&, int y0, int y1);           // whole interior rows, 256-bit

#include <algorithm>

#include "imaging/demosaic_bands.h"
#include "imaging/demosaic_border.h"
#include "imaging/demosaic_job.h"
#include "imaging/demosaic_rows.h"
#include "imaging/stripe_runner.h"

namespace halvec {

// Interior rows [y0, y1) in the given form; the border rule is not run.
template <class Rows>
void demosaicInteriorRows(const DemosaicJob& j, int y0, int y1, KernelForm form)
{
    y0 = std::max(y0, 2);
    y1 = std::min(y1, j.height - 2);
    if (y0 >= y1 || j.width < 5)
        return;
    switch (form) {
    case KernelForm::Avx2:
        if constexpr (HALVEC_ROWS_AVX2)
            Rows::avx2(j, y0, y1);
        else
            Rows::sse(j, y0, y1);
        break;
    case KernelForm::Sse:
        Rows::sse(j, y0, y1);
        break;
    default:
        for (int y = y0; y < y1; ++y)
            Rows::pixels(j, y, 2, j.width - 2);
        break;
    }
}

// The same for the variant of the sample width (wide: 16-bit) and channel order.
template <template <typename, bool> class Rows>
void demosaicInteriorRowsOf(const DemosaicJob& job, bool wide, bool redIn2, int y0, int y1, KernelForm form)
{
    if (wide)
        redIn2 ? demosaicInteriorRows<Rows<std::uint16_t, true>>(job, y0, y1, form)
               : demosaicInteriorRows<Rows<std::uint16_t, false>>(job, y0, y1, form);
    else
        redIn2 ? demosaicInteriorRows<Rows<std::uint8_t, true>>(job, y0, y1, form)
               : demosaicInteriorRows<Rows<std::uint8_t, false>>(job, y0, y1, form);
}

// A whole call of a method for samples of T, in the job's form.
template <template <typename, bool> class Rows, typename T, bool RedIn2>
void demosaicByRows(const DemosaicJob& j)
{
    if (!demosaicWritable(j))
        return;
    if (!j.bands) {
        runChunks(j.runner, demosaicChunks(j), [&](int chunk) {
            const int y0 = chunk * kDemosaicChunkRows;
            const int y1 = std::min(y0 + kDemosaicChunkRows, j.height);
            demosaicBorder<T>(j, y0, y1);
            demosaicInteriorRows<Rows<T, RedIn2>>(j, y0, y1, j.form);
        });
        return;
    }
    // Each chunk into the bands, which take it on at once.
    runChunksOn(j.runner, demosaicChunks(j), [&](int chunk, int participant) {
        const int y0 = chunk * kDemosaicChunkRows;
        const int y1 = std::min(y0 + kDemosaicChunkRows, j.height);
        DemosaicJob band = j;
        band.outFirstRow = j.topDown ? y0 : j.height - y1;
        band.out = j.bands->rowsFor(band.outFirstRow, y1 - y0, participant);
        demosaicBorder<T>(band, y0, y1);
        demosaicInteriorRows<Rows<T, RedIn2>>(band, y0, y1, j.form);
        j.bands->built(band.out, band.outFirstRow, y1 - y0, participant);
    });
}

// The vector steps across one interior row of width w and n channels: step(x) for x from 2 in
// whole steps of Step pixels, the rest by one more step that overlaps the last one (the same values
// twice; it starts at an even column, so with an odd width one pixel remains). Answers the first
// column left to the rule. Only 3- and 4-channel rows take vector steps.
template <int Step, typename StepFn>
inline __attribute__((always_inline)) int demosaicVectorSteps(int w, int n, StepFn step)
{
    int x = 2;
    if ((n == 3 || n == 4) && w - 4 >= Step) {
        for (; x + Step <= w - 2; x += Step)
            step(x);
        if (x < w - 2) {
            x = (w - 2 - Step) & ~1;
            step(x);
            x += Step;
        }
    }
    return x;
}

}  // namespace halvec
