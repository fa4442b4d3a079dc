#pragma once
// A pipeline controller without a camera whose raw reads answer a script, for the controller's
// frame-path tests.

#include <algorithm>
#include <deque>

#include "camera_face/front_buffer.h"
#include "controller/pl_base.h"
#include "transport/model_info.h"

namespace halvec::test {

// A one-resolution model record of w x h with the given flags.
inline ModelEntryInfo scriptedModel(std::uint64_t flags, std::uint32_t w, std::uint32_t h)
{
    ModelEntryInfo m;
    m.name = u"ScriptedCam";
    m.flags = flags;
    m.previewCount = 1;
    m.res[0] = {w, h};
    m.gainMin = 100;
    m.gainMax = 500;
    return m;
}

// Each read takes the next result of the script (0 when it is empty); a 1 fills the frame's
// samples with `fill`.
class ScriptedController : public PlBase {
public:
    ScriptedController(const ModelEntryInfo* m, Implcfg* store, std::uint8_t bayer) : PlBase(m, store, bayer, 1, 0) {}
    int PlbGrabRaw(FrontBuffer* b, std::uint32_t w, std::uint32_t h, const CamRect*, os::Event*) override
    {
        const int r = script.empty() ? 0 : script.front();
        if (!script.empty())
            script.pop_front();
        ++reads;
        if (r == 1)
            std::fill(b->data, b->data + std::size_t(w) * h, fill);
        return r;
    }
    void PlbGetTriggerTiming(int*, int*, int*) override {}
    void PlbFillDefaultPreset(PresetRecord*) override {}
    std::uint32_t PlbGetTecVoltRange() override { return 0; }

    std::deque<int> script;
    int reads = 0;
    std::uint8_t fill = 100;
};

}  // namespace halvec::test
