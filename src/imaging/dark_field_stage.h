#pragma once
// Dark field on the raw frame: a running capture takes the frame first, then the valid dark frame
// of the pipeline is subtracted and the hot pixels found in it are mended. The dark frame stays
// locked from configure to finish, as an import or a clear on a host thread replaces it.

#include <mutex>

#include "imaging/frame_stage.h"

namespace halvec {

template <typename S>
class DarkFieldStage : public FrameStage<S> {
public:
    bool configure(StageFrame<S>& frame) override;
    void process(StageFrame<S>& frame, std::int32_t y0, std::int32_t rows) override;
    // The hot pixels, once every row is subtracted.
    void finish(StageFrame<S>& frame) override;
    int grain() const override { return 1; }

private:
    std::unique_lock<std::mutex> lock_;
};

}  // namespace halvec
