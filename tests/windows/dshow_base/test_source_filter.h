#pragma once
// A small source filter on the base classes, for the Wine tests and the capture host test:
// a "Capture" pin that streams a known RGB24 pattern with chained time stamps, and an optional
// "~Still" pin that delivers one frame per IAMVideoControl trigger.

#include <atomic>

#include "dshow_base/media_type.h"
#include "dshow_base/source.h"

namespace halvec::test {

class TestSourcePin;
class TestStillPin;

// {5C1D3A9E-7B2F-4E61-9A0D-3F8B6C2E4D17}
inline constexpr CLSID CLSID_TestSource = {0x5c1d3a9e,
                                           0x7b2f,
                                           0x4e61,
                                           {0x9a, 0x0d, 0x3f, 0x8b, 0x6c, 0x2e, 0x4d, 0x17}};
inline constexpr const wchar_t* kTestSourceName = L"Halvec Test Source";
// Set in the environment, filters made by the class factory have no still pin.
inline constexpr const wchar_t* kNoStillVariable = L"HALVEC_TEST_SOURCE_NO_STILL";

// What the test filter does; tests change it between runs.
struct TestSourceConfig {
    // Frame index (since the streaming thread started) whose FillBuffer fails; -1 never.
    std::atomic<int> failAtFrame{-1};
    std::atomic<HRESULT> failWith{E_FAIL};
    // Sample duration in 100-ns units.
    std::atomic<LONGLONG> frameDuration{10000};
    // OnThreadCreate of the capture or the still pin fails.
    std::atomic<bool> failCaptureThreadCreate{false};
    std::atomic<bool> failStillThreadCreate{false};
    // Set when the "~Still" pin is created.
    bool withStillPin = true;
};

// The preview sizes the capture pin offers, in order.
struct TestSize {
    LONG width;
    LONG height;
};
inline constexpr TestSize kTestSizes[] = {{64, 48}, {32, 24}, {160, 120}};
inline constexpr int kTestSizeCount = 3;
inline constexpr TestSize kTestStillSize = {128, 96};

class TestSourceFilter : public CSource, public IAMVideoControl {
public:
    explicit TestSourceFilter(IUnknown* outer, bool withStillPin, HRESULT* hr);
    ~TestSourceFilter() override;

    // The class factory's creator.
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);

    HALVEC_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;
    // Live sources cannot cue: a paused graph must not wait for a first sample.
    HRESULT STDMETHODCALLTYPE GetState(DWORD timeoutMs, FILTER_STATE* state) override;

    // IAMVideoControl: the trigger flag on the still pin releases one still.
    HRESULT STDMETHODCALLTYPE GetCaps(IPin* pin, LONG* flags) override;
    HRESULT STDMETHODCALLTYPE SetMode(IPin* pin, LONG mode) override;
    HRESULT STDMETHODCALLTYPE GetMode(IPin* pin, LONG* mode) override;
    HRESULT STDMETHODCALLTYPE GetCurrentActualFrameRate(IPin* pin, LONGLONG* rate) override;
    HRESULT STDMETHODCALLTYPE GetMaxAvailableFrameRate(IPin* pin, LONG index, SIZE dimensions, LONGLONG* rate) override;
    HRESULT STDMETHODCALLTYPE GetFrameRateList(IPin* pin, LONG index, SIZE dimensions, LONG* count,
                                               LONGLONG** rates) override;

    TestSourcePin* CapturePin() const { return capture_; }
    // Takes the still pin away (pin-set changes in tests).
    void DropStillPin();
    TestStillPin* StillPin() const { return still_; }
    HANDLE StillEvent() const { return stillEvent_; }
    TestSourceConfig& Config() { return config_; }

private:
    TestSourceConfig config_;
    TestSourcePin* capture_ = nullptr;
    TestStillPin* still_ = nullptr;
    HANDLE stillEvent_;  // auto reset: one trigger, one still
};

// Byte (x, row) of frame `frame` in memory order: blue = x, green = row, red = frame (mod 256).
inline BYTE TestPatternByte(int x, int row, int channel, unsigned frame)
{
    switch (channel) {
    case 0:
        return static_cast<BYTE>(x);
    case 1:
        return static_cast<BYTE>(row);
    default:
        return static_cast<BYTE>(frame);
    }
}

// Fills an RGB24 bottom-up DIB with the pattern.
void FillTestPattern(BYTE* data, LONG width, LONG height, unsigned frame);

// The VIDEOINFOHEADER RGB24 type of a size, as the pins offer it.
HRESULT BuildRgb24Type(LONG width, LONG height, LONGLONG frameDuration, CMediaType* type);

// IKsPropertySet::Get and QuerySupported for the pin-category property, which the capture graph
// builder asks to find a pin by category.
HRESULT AnswerPinCategory(REFGUID category, REFGUID set, DWORD id, void* data, DWORD size, DWORD* returned);
HRESULT AnswerPinCategorySupport(REFGUID set, DWORD id, DWORD* support);

}  // namespace halvec::test
