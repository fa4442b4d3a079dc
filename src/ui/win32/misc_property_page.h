#pragma once
// The misc pages: speed level, flips, colour or grey output, bin or skip sampling, contrast and
// gamma on monochrome cameras, bit depth, low noise and high full-well. The six page classes
// share this code and differ in their template and in which features they offer.

#include "ui/win32/control_property_page.h"

namespace halvec {

struct MiscFeatures {
    bool colorGrey = false;
    bool sampling = false;
    bool contrastGamma = false;
};

class CMiscPropertyPage : public CControlPropertyPage {
public:
    CMiscPropertyPage(IUnknown* outer, int dialogId, MiscFeatures features);

    HRESULT OnConnect(IUnknown* object) override;
    HRESULT OnActivate() override;

private:
    void Refresh() override;
    void SetUpSensorModes();
    void OnButton(int id) override;
    void OnSlider(int id, int position) override;
    void ShowGamma(int gamma);
    void TellPagesBitDepthChanged();

    const MiscFeatures m_features;
    bool m_bBitDepth = false;  // the camera has a depth above 8 bits
};

}  // namespace halvec
