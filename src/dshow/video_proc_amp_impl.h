#pragma once
// IVideoProcAmp, the video-capture header's per-property form of IAMVideoProcAmp: each group's
// get, put and range call the same object's IAMVideoProcAmp with the group's property id.

#include "dshow_base/dshow_platform.h"
#include "dshow_base/video_capture_interfaces.h"

namespace halvec {

class IVideoProcAmpImpl : public IVideoProcAmp {
public:
    explicit IVideoProcAmpImpl(IAMVideoProcAmp* amp) : m_amp(amp) {}

    HALVEC_VIDEO_PROC_AMP_GROUPS(HALVEC_VCI_OVERRIDE_GROUP)
    HALVEC_VCI_PAIR(WhiteBalanceComponent, override)
    HALVEC_VCI_RANGE(WhiteBalanceComponent, override)

protected:
    ~IVideoProcAmpImpl() = default;

private:
    IAMVideoProcAmp* const m_amp;
};

}  // namespace halvec
