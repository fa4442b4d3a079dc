#pragma once
// The modal dialog for typing an exact exposure time in milliseconds. It accepts only a plain
// number whose microseconds lie in the camera's range.

#include <cstdint>

#include "dshow_base/dshow_platform.h"

namespace halvec {

enum class ExposureTextCheck { kValid, kEmpty, kInvalid, kOutOfRange };

// Reads milliseconds text as microseconds (truncated). The range test is made on the exact
// value, so no text wraps into the range on the way to an integer.
ExposureTextCheck ReadExposureText(const wchar_t* text, std::uint32_t minimum, std::uint32_t maximum,
                                   std::uint32_t* time);

class CExposureTimeDialog {
public:
    CExposureTimeDialog(std::uint16_t langId, std::uint32_t minimum, std::uint32_t maximum, std::uint32_t shown)
        : m_langId(langId), m_min(minimum), m_max(maximum), m_time(shown)
    {
    }

    // Runs the dialog over `owner`; true with time() set when the user confirmed a valid time.
    bool Run(HWND owner);
    std::uint32_t time() const { return m_time; }

private:
    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    void OnInit(HWND dialog);
    bool OnOk(HWND dialog);

    std::uint16_t m_langId;
    std::uint32_t m_min;
    std::uint32_t m_max;
    std::uint32_t m_time;
};

}  // namespace halvec
