/*
 * Runs a frame's stages strictly one after another, so each stage is configured on what the
 * earlier ones left behind.
 */
#include "imaging/frame_stage.h"

namespace halvec {

template <typename S>
void RunStages(StageFrame<S>& frame, std::type_identity_t<StageList<S>> stages)
{
    for (FrameStage<S>* stage : stages) {
        // A refusal skips finish too, so configure must not leave anything for finish to undo when
        // it answers false.
        if (!stage->configure(frame))
            continue;
        if (const int grain = stage->grain())
            ForRowStripes(frame.pl, frame.sizes.h, grain,
                          [&](std::int32_t y0, std::int32_t rows) { stage->process(frame, y0, rows); });
        else
            stage->process(frame, 0, frame.sizes.h);
        stage->finish(frame);
    }
}

template void RunStages<std::uint8_t>(StageFrame<std::uint8_t>&, StageList<std::uint8_t>);
template void RunStages<std::uint16_t>(StageFrame<std::uint16_t>&, StageList<std::uint16_t>);

}  // namespace halvec
