#pragma once
// A camera instance for the page tests: plain settings the pages read and write, with the
// couplings of a real camera that the pages must show (fan speed 0 stops the cooler, the cooler
// switched on with the fan off runs the fan at full speed). Options the camera lacks answer
// E_NOTIMPL, as a model without them does.

#include <cstdint>
#include <map>
#include <vector>

#include "camera_face/ferrux_defaults.h"
#include "preset/preset_record.h"

namespace halvec::test {

class PageCamera : public FerruxImplDefaults, public FerruxPresetDefaults {
public:
    HRESULT HALVEC_COMCALL QueryInterface(const IID& iid, void** out) override;
    ComUlong HALVEC_COMCALL AddRef() override { return ++refs; }
    ComUlong HALVEC_COMCALL Release() override { return --refs; }
    // The object a page connects to.
    IUnknown* Object() { return static_cast<IFerrux*>(this); }

    HRESULT HALVEC_COMCALL get_Fan(std::uint16_t* level) override;
    HRESULT HALVEC_COMCALL put_Fan(int level) override;
    HRESULT HALVEC_COMCALL get_FanMaxSpeed() override { return fanMax; }
    HRESULT HALVEC_COMCALL get_TEC(int* on) override;
    HRESULT HALVEC_COMCALL put_TEC(int on) override;
    HRESULT HALVEC_COMCALL get_TECTarget(int* tenths) override;
    HRESULT HALVEC_COMCALL put_TECTarget(int tenths) override;
    HRESULT HALVEC_COMCALL get_Temperature(std::int16_t* tenths) override;
    HRESULT HALVEC_COMCALL get_Option(std::uint32_t code, int* value) override;
    HRESULT HALVEC_COMCALL put_Option(std::uint32_t code, int value) override;
    HRESULT HALVEC_COMCALL get_ModelFlags(std::uint64_t* flags) override;
    HRESULT HALVEC_COMCALL get_Size(int* width, int* height) override;
    HRESULT HALVEC_COMCALL get_AutoRect(FerruxRect* rect) override;
    HRESULT HALVEC_COMCALL put_AutoRect(const FerruxRect* rect) override;
    HRESULT HALVEC_COMCALL put_AERectShow(int on) override;
    HRESULT HALVEC_COMCALL get_HFlip(int* on) override;
    HRESULT HALVEC_COMCALL get_VFlip(int* on) override;
    HRESULT HALVEC_COMCALL get_PresetCount() override { return static_cast<HRESULT>(presets.size()); }
    HRESULT HALVEC_COMCALL get_PresetHeaderName(char16_t* name) override;
    HRESULT HALVEC_COMCALL get_Preset(std::uint32_t index, void* record) override;
    HRESULT HALVEC_COMCALL AddPreset(const char16_t* name) override;
    HRESULT HALVEC_COMCALL LoadPreset(int index) override;
    HRESULT HALVEC_COMCALL SavePreset(std::uint32_t index) override;
    HRESULT HALVEC_COMCALL put_Presets(const void* records, std::uint32_t count) override;
    HRESULT HALVEC_COMCALL get_Mono() override { return mono ? S_OK : S_FALSE; }
    HRESULT HALVEC_COMCALL get_Chrome(int* on) override;
    HRESULT HALVEC_COMCALL put_ChromeCallback(FerruxChromeCallback fn, void* ctx) override;
    HRESULT HALVEC_COMCALL GetHistogram(FerruxHistogramCallback fn, void* ctx) override;
    HRESULT HALVEC_COMCALL LevelRangeAuto() override;
    HRESULT HALVEC_COMCALL get_LevelRange(std::uint16_t low[4], std::uint16_t high[4]) override;
    HRESULT HALVEC_COMCALL put_LevelRange(std::uint16_t low[4], std::uint16_t high[4]) override;

    ComUlong refs = 1;
    bool cooled = true;  // fan and cooler present
    int fan = 2;
    int fanMax = 3;
    int tec = 1;
    int target = -100;
    std::int16_t temperature = -55;
    std::uint64_t modelFlags = 0;
    std::map<std::uint32_t, int> options;  // the options the camera has, with their values
    int width = 200;
    int height = 100;
    FerruxRect autoRect{50, 20, 150, 80};
    int autoRectPuts = 0;
    int aeRectShow = -1;
    int hflip = 0;
    int vflip = 0;
    bool mono = false;
    std::vector<PresetRecord> presets;
    int loaded = -2;    // the last LoadPreset index
    int snapshots = 0;  // settings written into records by AddPreset and SavePreset
    int chrome = 0;
    FerruxChromeCallback chromeCallback = nullptr;
    void* chromeContext = nullptr;
    FerruxHistogramCallback histogramCallback = nullptr;
    void* histogramContext = nullptr;
    int histogramRequests = 0;
    std::uint16_t low[4] = {10, 20, 30, 40};
    std::uint16_t high[4] = {200, 210, 220, 230};
};

}  // namespace halvec::test
