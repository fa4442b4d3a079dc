#pragma once
// The colour stages of a frame taken band by band: each band of rows right after it is built
// (a demosaic chunk, on the participant that built it) or, over an image already built, chunks
// of rows on the helper threads. The stages are folded into one pass (two with a histogram
// between them) where the settings allow. A 16-bit image whose 8-bit reduction is all that is
// delivered can be reduced band by band too: its 16-bit rows then live only in a per-participant
// scratch band, and the whole image is never written.

#include <cstddef>
#include <cstdint>

#include "imaging/color_stage.h"
#include "imaging/demosaic_bands.h"
#include "pipeline/pipeline.h"

namespace halvec {

template <typename S>
class ColorBands final : public DemosaicBands {
public:
    // T: the image, w x h. reduceTo: the 8-bit image the bands are reduced into (16-bit samples
    // only; null keeps them in T). participants: of the runner the bands are built on.
    ColorBands(PipelineT<S>* pl, S* T, std::int32_t w, std::int32_t h, std::uint8_t* reduceTo, int participants);
    ColorBands(const ColorBands&) = delete;
    ColorBands& operator=(const ColorBands&) = delete;

    // Nothing to do on T's rows (no stage runs and nothing is reduced).
    bool idle() const { return idle_ && !reduceTo_; }
    // The bands go to the 8-bit image.
    bool reduces() const { return reduceTo_ != nullptr; }

    void* rowsFor(int first, int count, int participant) override;
    void built(void* rows, int first, int count, int participant) override;

    // After the last band: publishes the histogram when one was due.
    void finish();

private:
    PipelineT<S>* pl_;
    S* T_;
    std::int32_t w_, h_;
    std::size_t stride_;
    std::uint8_t* reduceTo_;
    S* scratch_ = nullptr;  // a band of rows a participant
    // Reducing: the colour mix and the reduction in one pass (no histogram between the stages).
    ReducedMix reducedMix_;
    bool mixReduced_ = false;
    // The folded tables point into this copy of the tables: it is held until the last band.
    PlTableGuard<S> guard_;
    ColorFold<S> fold_;
    bool folded_ = false;
    bool grey_ = false;
    bool due_ = false;
    bool idle_ = false;
};

}  // namespace halvec
