/*
 * Lets the user pick the preview and still resolution by radio button and carries the choice to
 * the camera and the graph. OnConnect reads the current indices, OnActivate shows them, and a
 * click or Apply runs OnApplyChanges. That method reads the buttons, writes to the camera, reads
 * back what it kept and reconnects the pin if a resolution changed. The two index members link
 * these steps, and a button's position in its list is its resolution index.
 */
#include "ui/win32/size_property_page.h"

#include <cwchar>

#include <algorithm>

#include "ui/win32/dialog_controls.h"
#include "ui/win32/page_controls.h"
#include "ui/win32/size_pin.h"

namespace halvec {

namespace {

constexpr int kTitleId = 112;
constexpr int kLabelChars = 64;

// The index of the first checked button, or `index` when none is checked.
std::uint32_t CheckedIndex(HWND dialog, const std::vector<int>& buttons, std::uint32_t index)
{
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (IsChecked(dialog, buttons[i]))
            return static_cast<std::uint32_t>(i);
    }
    return index;
}

}  // namespace

CSizePropertyPage::CSizePropertyPage(IUnknown* outer, int dialogId, std::vector<int> previewButtons,
                                     std::vector<int> stillButtons)
    : CMuiPropertyPage(L"HalvecSize", outer, dialogId, kTitleId),
      m_previewButtons(std::move(previewButtons)),
      m_stillButtons(std::move(stillButtons))
{
    InitPageControls();
}

HRESULT STDMETHODCALLTYPE CSizePropertyPage::Apply()
{
    if (!m_pPageSite)
        return E_UNEXPECTED;
    return OnApplyChanges();
}

HRESULT CSizePropertyPage::OnConnect(IUnknown* object)
{
    // The base call comes first, as m_pCamera is used right after it.
    HRESULT hr = CMuiPropertyPage::OnConnect(object);
    if (FAILED(hr))
        return hr;
    // The result is not checked: an object that is no pin leaves m_pPin empty, and the pin helpers
    // accept null.
    object->QueryInterface(IID_IPin, m_pPin.putVoid());
    m_pCamera->get_Res(&m_nPreviewIndex);
    if (!HasStill())
        return S_OK;
    ComPtr<IFerruxStillImage> still;
    // A page with still buttons refuses to connect to an object without the still interface.
    if (FAILED(object->QueryInterface(IID_IFerruxStillImage, still.putVoid())))
        return E_NOINTERFACE;
    if (!still)
        return E_FAIL;
    m_pStill = std::move(still);
    m_pStill->get_StillRes(&m_nStillIndex);
    return S_OK;
}

HRESULT CSizePropertyPage::OnDisconnect()
{
    m_pStill.reset();
    m_pPin.reset();
    return CMuiPropertyPage::OnDisconnect();
}

// Checks the button at `index` and labels the group. An index past the end leaves the group
// unchecked, and ReadSizeButtons then keeps that index. Both groups take their sizes from
// get_ResSize, and a button whose size query fails keeps its present label.
void CSizePropertyPage::ShowGroup(const std::vector<int>& buttons, std::uint32_t index)
{
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        SetChecked(m_hwnd, buttons[i], i == index);
        int width = 0;
        int height = 0;
        if (SUCCEEDED(m_pCamera->get_ResSize(static_cast<std::uint32_t>(i), &width, &height))) {
            wchar_t label[kLabelChars] = {};
            // Gives labels such as "1920 * 1080"; two ints of up to 11 characters each and the
            // separator fit well within 64.
            swprintf(label, kLabelChars, L"%d * %d", width, height);
            SetDlgItemTextW(m_hwnd, buttons[i], label);
        }
    }
}

HRESULT CSizePropertyPage::OnActivate()
{
    Localise();
    if (m_pCamera) {
        ShowGroup(m_previewButtons, m_nPreviewIndex);
        ShowGroup(m_stillButtons, m_nStillIndex);
    }
    // The camera refuses a new resolution while streaming, so both groups are greyed; nothing here
    // enables them again.
    if (PinStreams(m_pPin.get())) {
        for (const auto* group : {&m_previewButtons, &m_stillButtons})
            for (int id : *group)
                EnableWindow(GetDlgItem(m_hwnd, id), FALSE);
    }
    // Set last, so OnReceiveMessage ignores clicks until the buttons show the camera's state.
    m_bActive = true;
    return S_OK;
}

void CSizePropertyPage::ReadSizeButtons()
{
    // Without a window the indices stay as they are, and an Apply writes them again unchanged.
    if (!m_hwnd)
        return;
    m_nPreviewIndex = CheckedIndex(m_hwnd, m_previewButtons, m_nPreviewIndex);
    m_nStillIndex = CheckedIndex(m_hwnd, m_stillButtons, m_nStillIndex);
}

HRESULT CSizePropertyPage::OnApplyChanges()
{
    if (!m_pCamera || (HasStill() && !m_pStill))
        return E_POINTER;
    // The indices from before the buttons are read decide whether anything changed. Going from 0
    // to 1 reconnects the pin once; the Apply that follows finds 1 on both sides and leaves the
    // connection alone.
    const std::uint32_t preview = m_nPreviewIndex;
    const std::uint32_t still = m_nStillIndex;
    ReadSizeButtons();
    // A refused change (camera started, index past the still count) leaves the camera as it is.
    bool changed = SUCCEEDED(m_pCamera->SetRes(m_nPreviewIndex)) && m_nPreviewIndex != preview;
    // put_StillRes stands before the comparison, so the still index is written even when it is
    // unchanged.
    if (HasStill() && SUCCEEDED(m_pStill->put_StillRes(m_nStillIndex)) && m_nStillIndex != still)
        changed = true;
    // The camera's own choice from here on, on the buttons too when it refused.
    m_pCamera->get_Res(&m_nPreviewIndex);
    if (HasStill())
        m_pStill->get_StillRes(&m_nStillIndex);
    if (m_hwnd) {
        ShowGroup(m_previewButtons, m_nPreviewIndex);
        ShowGroup(m_stillButtons, m_nStillIndex);
    }
    // Runs after the camera has switched, because the reconnection uses the pin's format at that
    // moment. Its result is dropped, and the method answers S_OK for a refused resolution too.
    if (changed)
        ReconnectAtCurrentFormat(m_pPin.get());
    return S_OK;
}

bool CSizePropertyPage::IsSizeButton(int id) const
{
    return std::find(m_previewButtons.begin(), m_previewButtons.end(), id) != m_previewButtons.end() ||
           std::find(m_stillButtons.begin(), m_stillButtons.end(), id) != m_stillButtons.end();
}

INT_PTR CSizePropertyPage::OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Applies at once, then still hands the message to the base. A derived page that adjusts its
    // buttons must do so before calling this.
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED && m_bActive && IsSizeButton(LOWORD(wParam)))
        OnApplyChanges();
    return CMuiPropertyPage::OnReceiveMessage(hwnd, message, wParam, lParam);
}

}  // namespace halvec
