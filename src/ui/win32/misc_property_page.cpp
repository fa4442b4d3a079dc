/*
 * Moves values between the camera and a dialog's sliders, check boxes and radio buttons, with one
 * body of code serving several templates. OnConnect takes the camera and notes whether it goes
 * deeper than 8 bits, OnActivate sets the slider ranges and then reads the current values, and
 * OnButton and OnSlider write changes to the camera at once. The feature flags and m_bBitDepth
 * decide which groups of controls are touched, so both the reading and the writing side have to
 * test the same flag for a group.
 */
#include "ui/win32/misc_property_page.h"

#include "ui/win32/bit_depth_message.h"
#include "ui/win32/dialog_controls.h"
#include "ui/win32/mui.h"
#include "ui/win32/page_controls.h"

namespace halvec {

namespace {

constexpr int kTitleId = 114;
constexpr int kFrameRate = 1445;
constexpr int kHFlip = 1222;
constexpr int kVFlip = 1223;
constexpr int kColor = 1007;
constexpr int kGrey = 1008;
constexpr int kBin = 1320;
constexpr int kSkip = 1321;
constexpr int kContrast = 1075;
constexpr int kContrastLabel = 1072;
constexpr int kGamma = 1074;
constexpr int kGammaLabel = 1071;
constexpr int kContrastGammaDefaults = 1023;
constexpr int kBits8 = 1003;
constexpr int kBitsHigh = 1002;
constexpr int kLowNoise = 1472;
constexpr int kHighFullwell = 1469;
constexpr int kLabelChars = 64;

void ShowItem(HWND dialog, int id, bool shown) { ShowWindow(GetDlgItem(dialog, id), shown ? SW_SHOW : SW_HIDE); }

// The translated bit-depth format, used only when it takes exactly the one unsigned number the
// English one takes: a table text is data, and a stray conversion would read a missing argument.
const wchar_t* BitsFormat(std::uint16_t langId)
{
    constexpr const wchar_t* kEnglish = L"%u Bits";
    const wchar_t* format = MuiTranslate(langId, kEnglish);
    int conversions = 0;
    for (const wchar_t* c = format; *c; ++c) {
        if (*c != L'%')
            continue;
        // A doubled percent sign is refused as well: "%u Bits" counts one conversion and passes,
        // while "%u%%" falls back to English at the second percent. For a percent at the very end,
        // c[1] is the terminator, so the read stays inside the string.
        if (c[1] != L'u')
            return kEnglish;
        ++conversions;
        ++c;
    }
    return conversions == 1 ? format : kEnglish;
}

}  // namespace

CMiscPropertyPage::CMiscPropertyPage(IUnknown* outer, int dialogId, MiscFeatures features)
    : CControlPropertyPage(L"HalvecMisc", outer, dialogId, kTitleId), m_features(features)
{
    InitPageControls();
}

HRESULT CMiscPropertyPage::OnConnect(IUnknown* object)
{
    // The base call comes first because it fills m_pCamera, which the depth query below
    // dereferences.
    const HRESULT hr = CMuiPropertyPage::OnConnect(object);
    if (FAILED(hr))
        return hr;
    // A camera reporting 12 turns the depth buttons on; one reporting 8 leaves them untouched by
    // Refresh and OnButton.
    m_bBitDepth = m_pCamera->get_MaxBitDepth() > 8;
    return S_OK;
}

void CMiscPropertyPage::SetUpSensorModes()
{
    // The full-well box marks templates that have the sensor mode controls; without it the low
    // noise box is left alone too.
    if (!GetDlgItem(m_hwnd, kHighFullwell))
        return;
    int value = 0;
    const bool fullwell = SUCCEEDED(m_pCamera->get_Option(OPTION_HIGH_FULLWELL, &value));
    ShowItem(m_hwnd, kHighFullwell, fullwell);
    if (fullwell)
        SetChecked(m_hwnd, kHighFullwell, value != 0);
    value = 0;
    // If low noise cannot be read, its box is greyed when full well is offered beside it and
    // hidden when neither is available.
    if (SUCCEEDED(m_pCamera->get_Option(OPTION_LOW_NOISE, &value))) {
        SetChecked(m_hwnd, kLowNoise, value != 0);
    } else if (fullwell) {
        EnableWindow(GetDlgItem(m_hwnd, kLowNoise), FALSE);
    } else {
        ShowItem(m_hwnd, kLowNoise, false);
    }
}

HRESULT CMiscPropertyPage::OnActivate()
{
    Localise();
    if (m_pCamera) {
        // Ranges go before Refresh, because a trackbar clamps a position to the range it has at
        // that moment.
        SetSliderRange(m_hwnd, kFrameRate, 0, m_pCamera->get_MaxFrameRateLevel());
        if (m_features.contrastGamma) {
            SetSliderRange(m_hwnd, kContrast, -100, 100);
            SetSliderRange(m_hwnd, kGamma, 20, 180);
        }
        SetUpSensorModes();
        Refresh();
    }
    // Set last, so that notifications raised while the controls are being filled are not taken for
    // user input.
    m_bActive = true;
    return S_OK;
}

// Gamma is kept in hundredths: 100 is shown as 1.00 and the slider's upper end, 180, as 1.80.
void CMiscPropertyPage::ShowGamma(int gamma) { SetLabelFixed(m_hwnd, kGammaLabel, L"%.2f", gamma / 100.0); }

// Reads the camera's values into the controls. A value that cannot be read leaves its control as
// it was, and the guard lets this be called without a camera or a window.
void CMiscPropertyPage::Refresh()
{
    if (!m_pCamera || !m_hwnd)
        return;
    std::uint16_t level = 0;
    if (SUCCEEDED(m_pCamera->get_FrameRateLevel(&level)))
        SetSliderPos(m_hwnd, kFrameRate, level);
    int on = 0;
    if (m_features.colorGrey && SUCCEEDED(m_pCamera->get_Chrome(&on))) {
        SetChecked(m_hwnd, kGrey, on != 0);
        SetChecked(m_hwnd, kColor, on == 0);
    }
    if (SUCCEEDED(m_pCamera->get_VFlip(&on)))
        SetChecked(m_hwnd, kVFlip, on != 0);
    if (SUCCEEDED(m_pCamera->get_HFlip(&on)))
        SetChecked(m_hwnd, kHFlip, on != 0);
    if (m_features.sampling && SUCCEEDED(m_pCamera->get_Skip(&on))) {
        // Only 0 and 1 select a button; another value clears both.
        SetChecked(m_hwnd, kBin, on == 0);
        SetChecked(m_hwnd, kSkip, on == 1);
    }
    if (m_features.contrastGamma) {
        int value = 0;
        if (SUCCEEDED(m_pCamera->get_Contrast(&value))) {
            SetSliderPos(m_hwnd, kContrast, value);
            SetLabelInt(m_hwnd, kContrastLabel, value);
        }
        if (SUCCEEDED(m_pCamera->get_Gamma(&value))) {
            SetSliderPos(m_hwnd, kGamma, value);
            ShowGamma(value);
        }
    }
    if (m_bBitDepth) {
        const wchar_t* format = BitsFormat(m_langId);
        // _snwprintf does not terminate a text that fills its count. The buffer starts zeroed and
        // both prints stop one short of its end, so the last unit stays the terminator.
        wchar_t label[kLabelChars] = {};
        _snwprintf(label, kLabelChars - 1, format, 8u);
        SetDlgItemTextW(m_hwnd, kBits8, label);
        _snwprintf(label, kLabelChars - 1, format, static_cast<unsigned>(m_pCamera->get_MaxBitDepth()));
        SetDlgItemTextW(m_hwnd, kBitsHigh, label);
        // The setting is a switch, not a number of bits: 0 is 8 bits and 1 is the camera's
        // greatest depth.
        if (SUCCEEDED(m_pCamera->get_BitDepth(&on))) {
            SetChecked(m_hwnd, kBits8, on == 0);
            SetChecked(m_hwnd, kBitsHigh, on == 1);
        }
    }
}

void CMiscPropertyPage::TellPagesBitDepthChanged()
{
    // Every page of this sheet, and nothing outside it: the search stops at the sheet's own
    // top-level window, even in a host that parents the page straight into its main window.
    HWND sheet = GetAncestor(m_hwnd, GA_ROOT);
    if (!sheet)
        return;
    EnumChildWindows(
        sheet,
        [](HWND child, LPARAM) -> BOOL {
            // Posting returns without waiting for the receivers. The walk covers nested children,
            // so this page and ordinary controls get the message too.
            PostMessageW(child, kBitDepthChanged, 0, 0);
            return TRUE;
        },
        0);
}

void CMiscPropertyPage::OnButton(int id)
{
    switch (id) {
    case kHFlip:
        // The handler runs after the click, so the box's present state is what gets written.
        m_pCamera->put_HFlip(IsChecked(m_hwnd, kHFlip));
        break;
    case kVFlip:
        m_pCamera->put_VFlip(IsChecked(m_hwnd, kVFlip));
        break;
    case kColor:
    case kGrey:
        if (m_features.colorGrey)
            m_pCamera->put_Chrome(id == kGrey ? 1 : 0);
        break;
    case kBin:
    case kSkip:
        if (m_features.sampling)
            m_pCamera->put_Skip(id == kSkip ? 1 : 0);
        break;
    case kContrastGammaDefaults:
        if (!m_features.contrastGamma)
            break;
        // Moving a trackbar from code sends no scroll notification, so the labels and the camera
        // are updated here by hand. Neutral is contrast 0 and gamma 100, shown as 1.00.
        SetSliderPos(m_hwnd, kContrast, 0);
        SetLabelInt(m_hwnd, kContrastLabel, 0);
        m_pCamera->put_Contrast(0);
        SetSliderPos(m_hwnd, kGamma, 100);
        ShowGamma(100);
        m_pCamera->put_Gamma(100);
        break;
    case kBits8:
    case kBitsHigh:
        if (!m_bBitDepth)
            break;
        // The other pages re-read their ranges whether or not the camera took the change.
        m_pCamera->put_BitDepth(id == kBitsHigh ? 1 : 0);
        TellPagesBitDepthChanged();
        break;
    case kLowNoise:
        m_pCamera->put_Option(OPTION_LOW_NOISE, IsChecked(m_hwnd, kLowNoise));
        break;
    case kHighFullwell:
        m_pCamera->put_Option(OPTION_HIGH_FULLWELL, IsChecked(m_hwnd, kHighFullwell));
        break;
    default:
        break;
    }
}

void CMiscPropertyPage::OnSlider(int id, int position)
{
    if (id == kFrameRate) {
        m_pCamera->put_FrameRateLevel(position & 0xFF);
    } else if (m_features.contrastGamma && id == kContrast) {
        // The label follows the slider directly instead of waiting for a Refresh.
        SetLabelInt(m_hwnd, kContrastLabel, position);
        m_pCamera->put_Contrast(position);
    } else if (m_features.contrastGamma && id == kGamma) {
        ShowGamma(position);
        m_pCamera->put_Gamma(position);
    }
}

}  // namespace halvec
