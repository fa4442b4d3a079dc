/*
 * Declares a stand-alone camera object whose whole state is in public fields. A test sets the
 * fields, opens a page on the camera, and compares fields and controls after each action. The page
 * comes in through the interface methods, so the same fields are reached from both sides, with
 * checks on the page's side only. Calls with no override here fall to the two default base
 * classes. The fields have no lock, so test and page are expected to use them on one thread.
 */
#pragma once
// A camera for the page tests that keeps plain settings: each setter stores its value (with the
// camera's own range checks where the pages rely on them) and each getter answers it. Switches
// take features away or make setters refuse.

#include <cstdint>
#include <vector>

#include "camera_face/ferrux_defaults.h"

namespace halvec::test {

// Width and height in pixels; the position in the camera's list is the resolution index.
struct Size {
    int w;
    int h;
};

// Pages get it as an IFerrux pointer and can ask for the still image interface through
// QueryInterface.
class SettingsCamera : public FerruxImplDefaults, public FerruxStillImageDefaults {
public:
    HRESULT HALVEC_COMCALL QueryInterface(const IID& iid, void** out) override;
    // The answers are constants and no count is kept, so Release never deletes the camera. Its
    // owner decides how long it lives and must keep it until the last page has let go of it.
    ComUlong HALVEC_COMCALL AddRef() override { return 1; }
    ComUlong HALVEC_COMCALL Release() override { return 1; }

    // Resolutions.
    HRESULT HALVEC_COMCALL get_ResCount() override { return static_cast<HRESULT>(sizes.size()); }
    HRESULT HALVEC_COMCALL get_ResSize(std::uint32_t index, int* width, int* height) override;
    HRESULT HALVEC_COMCALL get_Res(std::uint32_t* index) override;
    HRESULT HALVEC_COMCALL SetRes(std::uint32_t index) override;
    // The count itself is the return value. Being zero or more, it also passes as a success code.
    HRESULT HALVEC_COMCALL get_StillResCount() override { return stillCount; }
    HRESULT HALVEC_COMCALL get_StillRes(std::uint32_t* index) override;
    HRESULT HALVEC_COMCALL put_StillRes(std::uint32_t index) override;

    // Exposure.
    HRESULT HALVEC_COMCALL get_ExpoTimeRange(std::uint32_t* minimum, std::uint32_t* maximum,
                                             std::uint32_t* def) override;
    HRESULT HALVEC_COMCALL get_ExpoAGainRange(std::uint16_t* minimum, std::uint16_t* maximum,
                                              std::uint16_t* def) override;
    HRESULT HALVEC_COMCALL get_ExpoTime(std::uint32_t* time) override;
    HRESULT HALVEC_COMCALL put_ExpoTime(std::uint32_t time) override;
    HRESULT HALVEC_COMCALL get_AntiFlickerExpoTime(std::uint32_t* time) override;
    HRESULT HALVEC_COMCALL get_ExpoAGain(std::uint16_t* gain) override;
    HRESULT HALVEC_COMCALL put_ExpoAGain(int gain) override;
    HRESULT HALVEC_COMCALL put_ExpoCallback(FerruxExpoCallback fn, void* ctx) override;

    // Colour.
    HRESULT HALVEC_COMCALL get_WhiteBalanceGain(int gains[3]) override;
    HRESULT HALVEC_COMCALL put_WhiteBalanceGain(int gains[3]) override;
    HRESULT HALVEC_COMCALL AwbInit(FerruxWbGainCallback fn, void* ctx) override;
    // The simple settings share the two private helpers: get copies the field out, put stores it
    // if it lies within the limits given here. put_Hue(200), for example, answers E_INVALIDARG and
    // hue stays as it was.
    HRESULT HALVEC_COMCALL get_Hue(int* v) override { return get(hue, v); }
    HRESULT HALVEC_COMCALL put_Hue(int v) override { return put(hue, v, -180, 180); }
    HRESULT HALVEC_COMCALL get_Saturation(int* v) override { return get(saturation, v); }
    HRESULT HALVEC_COMCALL put_Saturation(int v) override { return put(saturation, v, 0, 255); }
    HRESULT HALVEC_COMCALL get_Brightness(int* v) override { return get(brightness, v); }
    HRESULT HALVEC_COMCALL put_Brightness(int v) override { return put(brightness, v, -64, 64); }
    HRESULT HALVEC_COMCALL get_Contrast(int* v) override { return get(contrast, v); }
    HRESULT HALVEC_COMCALL put_Contrast(int v) override { return put(contrast, v, -100, 100); }
    HRESULT HALVEC_COMCALL get_Gamma(int* v) override { return get(gamma, v); }
    HRESULT HALVEC_COMCALL put_Gamma(int v) override { return put(gamma, v, 20, 180); }
    HRESULT HALVEC_COMCALL get_Chrome(int* v) override { return get(chrome, v); }
    HRESULT HALVEC_COMCALL put_Chrome(int v) override { return put(chrome, v, 0, 1); }
    // Both answers are success codes, so SUCCEEDED cannot tell them apart; a caller has to compare
    // with S_OK.
    HRESULT HALVEC_COMCALL get_Mono() override { return mono ? S_OK : S_FALSE; }

    // Misc.
    HRESULT HALVEC_COMCALL get_HFlip(int* v) override { return get(hflip, v); }
    HRESULT HALVEC_COMCALL put_HFlip(int v) override { return put(hflip, v, 0, 1); }
    HRESULT HALVEC_COMCALL get_VFlip(int* v) override { return get(vflip, v); }
    HRESULT HALVEC_COMCALL put_VFlip(int v) override { return put(vflip, v, 0, 1); }
    // With hasSkip off, reading fails, which is how a page can find out that the camera lacks the
    // feature.
    HRESULT HALVEC_COMCALL get_Skip(int* v) override { return hasSkip ? get(skip, v) : E_NOTIMPL; }
    HRESULT HALVEC_COMCALL put_Skip(int v) override { return put(skip, v, 0, 1); }
    HRESULT HALVEC_COMCALL get_FrameRateLevel(std::uint16_t* level) override;
    HRESULT HALVEC_COMCALL put_FrameRateLevel(int level) override;
    // Level and bit depth limits are also returned as the result itself, not through a pointer.
    HRESULT HALVEC_COMCALL get_MaxFrameRateLevel() override { return maxSpeed; }
    HRESULT HALVEC_COMCALL get_MaxBitDepth() override { return maxBitDepth; }
    HRESULT HALVEC_COMCALL get_BitDepth(int* v) override { return get(highBitDepth, v); }
    HRESULT HALVEC_COMCALL put_BitDepth(int v) override;
    HRESULT HALVEC_COMCALL get_Option(std::uint32_t code, int* value) override;
    HRESULT HALVEC_COMCALL put_Option(std::uint32_t code, int value) override;

    // State, in the camera's own units.
    std::vector<Size> sizes = {{640, 480}, {320, 240}};
    // Has the type of get_StillResCount's result, which returns it unchanged. It is independent of
    // sizes, so a test can offer fewer still resolutions than preview ones.
    HRESULT stillCount = 2;
    std::uint32_t res = 0;
    std::uint32_t stillRes = 0;
    bool started = false;  // SetRes refuses while started
    std::uint32_t expoMin = 100;
    // Beyond the range of a signed 32-bit int, which ends at 2147483647, so the exposure times
    // must stay unsigned.
    std::uint32_t expoMax = 3600000000u;
    std::uint32_t expoTime = 10000;
    std::uint16_t gainMin = 100;
    std::uint16_t gainMax = 500;
    std::uint16_t gain = 100;
    // Red, green, blue.
    int wb[3] = {0, 0, 0};
    // Gamma is in hundredths, so 100 is neutral. The starting values of hue, saturation,
    // brightness, contrast and gamma are also what the page's default buttons restore.
    int hue = 0, saturation = 128, brightness = 0, contrast = 0, gamma = 100, chrome = 0;
    bool mono = false;
    int hflip = 0, vflip = 0, skip = 0;
    bool hasSkip = true;
    int speed = 0;
    int maxSpeed = 3;
    int maxBitDepth = 12;
    // 0 for 8 bits, 1 for the high depth given by maxBitDepth.
    int highBitDepth = 0;
    // Stops put_BitDepth only; a test can still change highBitDepth directly to play a change made
    // elsewhere.
    bool refuseBitDepth = false;
    bool hasBlackLevel = true;
    int blackLevel = 0;
    // With a feature's switch off, get_Option and put_Option both refuse it, while the value next
    // to it can still be set by a test.
    bool hasLowNoise = true;
    int lowNoise = 0;
    bool hasHighFullwell = true;
    int highFullwell = 0;
    // Observations.
    int expoCallbackCalls = 0;
    // Null until a page calls AwbInit, so a test can tell from it whether the page asked for a
    // white balance.
    FerruxWbGainCallback awbFn = nullptr;
    void* awbCtx = nullptr;

private:
    static HRESULT get(int field, int* out);
    // Takes the field by reference, so one range check serves all the settings.
    static HRESULT put(int& field, int value, int minimum, int maximum);
};

}  // namespace halvec::test
