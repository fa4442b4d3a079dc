#pragma once
// The resolution pages: radio buttons labelled with the camera's sizes pick the preview
// resolution and, on the still pages, the still resolution. A click writes the choice at once,
// as on every other page (a frame that never calls Apply still applies it), and Apply writes
// it again. The camera changes resolution only while its filter is stopped: then the pin is
// connected again at the new size; while it streams the choice is greyed.

#include <vector>

#include "ui/win32/mui_property_page.h"

namespace halvec {

class CSizePropertyPage : public CMuiPropertyPage {
public:
    // previewButtons / stillButtons: the radio buttons of each group, index 0 first; no still
    // buttons for the preview-only pages.
    CSizePropertyPage(IUnknown* outer, int dialogId, std::vector<int> previewButtons, std::vector<int> stillButtons);

    // The radio buttons never mark the page dirty, so the choice is applied whenever a site is set.
    HRESULT STDMETHODCALLTYPE Apply() override;

    HRESULT OnConnect(IUnknown* object) override;
    HRESULT OnDisconnect() override;
    HRESULT OnActivate() override;
    HRESULT OnApplyChanges() override;
    INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
    // The first checked button of each group gives its index; a group with none keeps its index.
    virtual void ReadSizeButtons();

protected:
    bool HasStill() const { return !m_stillButtons.empty(); }

    const std::vector<int> m_previewButtons;
    const std::vector<int> m_stillButtons;
    std::uint32_t m_nPreviewIndex = 0;
    std::uint32_t m_nStillIndex = 0;
    ComPtr<IFerruxStillImage> m_pStill;

private:
    void ShowGroup(const std::vector<int>& buttons, std::uint32_t index);
    bool IsSizeButton(int id) const;

    ComPtr<IPin> m_pPin;  // the pin the page edits; empty for an object that is no pin
};

}  // namespace halvec
