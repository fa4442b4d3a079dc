#pragma once
// The per-colour corrections of a Bayer mosaic before the demosaic, composed into one pass: the
// black offsets, the white-balance tables (colour sensors with the software balance on) and the
// user linear table. A preview frame also serves the one-shot balances: the black balance
// measures the mosaic before every correction, the white balance between the offsets and the
// tables, so a frame that serves one takes the offsets first.

#include <optional>

#include "imaging/frame_stage.h"
#include "imaging/raw_color_fold.h"

namespace halvec {

template <typename S>
class RawColorStage : public FrameStage<S> {
public:
    // order: the mosaic's Bayer order; whiteBalance: the tables apply (not a mono still);
    // oneShots: the frame serves the one-shot balances.
    RawColorStage(std::uint8_t order, bool whiteBalance, bool oneShots)
        : order_(order), whiteBalance_(whiteBalance), oneShots_(oneShots)
    {
    }

    bool configure(StageFrame<S>& frame) override;
    void process(StageFrame<S>& frame, std::int32_t y0, std::int32_t rows) override;
    void finish(StageFrame<S>&) override { tables_.reset(); }
    // Whole row pairs keep every stripe's Bayer order the frame's.
    int grain() const override { return 2; }

private:
    std::uint8_t order_;
    bool whiteBalance_;
    bool oneShots_;
    std::optional<RawColorFold<S>> fold_;
    std::optional<PlTableGuard<S>> tables_;  // the white-balance tables the fold reads
};

}  // namespace halvec
