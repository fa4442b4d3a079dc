#include "sim/boards/guide_adapter_board.h"

namespace halvec::sim {

BoardProfile guideAdapterProfile()
{
    BoardProfile p;
    p.name = "HID guide adapter";
    p.productId = kGuideAdapterProductId;
    p.superSpeed = false;
    p.guideAdapter = true;
    // No sensor, no stream, no factory data.
    p.resolutions = {};
    p.hasDefectMap = false;
    p.hotPixelCount = 0;
    return p;
}

}  // namespace halvec::sim
