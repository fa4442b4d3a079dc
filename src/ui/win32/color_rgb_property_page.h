#pragma once
// The colour page: white-balance gains in RGB-gain mode with the one-shot white balance, hue,
// saturation, brightness, contrast and gamma. Every slider writes its value at once.

#include "ui/win32/control_property_page.h"

namespace halvec {

class CColorRgbPropertyPage : public CControlPropertyPage {
public:
    explicit CColorRgbPropertyPage(IUnknown* outer);
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);

    HRESULT OnActivate() override;
    INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

    // Runs on a camera thread: only tells the page window, which reads the gains itself.
    static void OnWhiteBalanceDone(const int gains[3], void* window);

private:
    void Refresh() override;
    void ShowWhiteBalance();
    void OnSlider(int id, int position) override;
    void OnButton(int id) override;
    // Slider and value label together.
    void Show(int slider, int label, int value);
};

}  // namespace halvec
