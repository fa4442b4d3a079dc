#pragma once
// A stage of one driver's own that works on the whole frame at once: a function of the frame,
// run on every frame on the calling thread (it decides inside what it has to do).

#include <utility>

#include "imaging/frame_stage.h"

namespace halvec {

template <typename S, typename Fn>
class CallStage : public FrameStage<S> {
public:
    explicit CallStage(Fn fn) : fn_(std::move(fn)) {}
    bool configure(StageFrame<S>&) override { return true; }
    void process(StageFrame<S>& frame, std::int32_t, std::int32_t) override { fn_(frame); }

private:
    Fn fn_;
};

// CallStage<S, Fn> from a function of StageFrame<S>&.
template <typename S, typename Fn>
CallStage<S, Fn> callStage(Fn fn)
{
    return CallStage<S, Fn>(std::move(fn));
}

}  // namespace halvec
