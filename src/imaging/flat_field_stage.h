#pragma once
// Flat field on the raw frame: a running capture takes the frame first, then the valid gains of
// the pipeline scale every sample. The gains stay locked from configure to finish, as an import
// or a clear on a host thread replaces them.

#include <mutex>

#include "imaging/frame_stage.h"

namespace halvec {

template <typename S>
class FlatFieldStage : public FrameStage<S> {
public:
    bool configure(StageFrame<S>& frame) override;
    void process(StageFrame<S>& frame, std::int32_t y0, std::int32_t rows) override;
    void finish(StageFrame<S>&) override { lock_ = {}; }
    int grain() const override { return 1; }

private:
    std::unique_lock<std::mutex> lock_;
};

}  // namespace halvec
