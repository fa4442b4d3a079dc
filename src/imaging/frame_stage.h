#pragma once
// The stage interface of the frame drivers: a driver is a list of stages that RunStages takes in
// order over one frame. Stages live for the frame on the driver's stack; adding one is a class and
// a place in the lists of the drivers that run it.

#include <cstdint>
#include <initializer_list>
#include <type_traits>

#include "imaging/frame_steps.h"
#include "pipeline/pipeline.h"

namespace halvec {

// What the stages of one frame share.
template <typename S>
struct StageFrame {
    PipelineT<S>* pl = nullptr;
    S* raw = nullptr;  // the raw samples, sizes.w x sizes.h, changed in place before the image is built
    S* T = nullptr;    // the image built from them, which the later stages change in place
    FrameSizes sizes{};
    const PlRect* roi = nullptr;
    std::uint8_t binFactor = 0;
};

template <typename S>
class FrameStage {
public:
    virtual ~FrameStage() = default;
    // Once per frame, before any row: reads what the stage needs of the settings, tables and
    // format, takes the measurements that must see the whole frame first (captures, one-shot
    // balances), and answers whether the stage has rows to process on this frame.
    virtual bool configure(StageFrame<S>& frame) = 0;
    // Rows [y0, y0 + rows) of the frame.
    virtual void process(StageFrame<S>& frame, std::int32_t y0, std::int32_t rows) = 0;
    // After the last stripe of a stage that was configured.
    virtual void finish(StageFrame<S>&) {}
    // Stripes of whole multiples of this many rows may run side by side on the helper threads
    // (every row depends on nothing but itself); 0: one call for the whole frame.
    virtual int grain() const { return 0; }
};

template <typename S>
using StageList = std::initializer_list<FrameStage<S>*>;

// Each stage in turn: configured, its rows processed (in stripes on the helper threads when it
// allows them), finished.
template <typename S>
void RunStages(StageFrame<S>& frame, std::type_identity_t<StageList<S>> stages);

}  // namespace halvec
