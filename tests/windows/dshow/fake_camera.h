/*
 * Puts three camera interfaces on one object that the test owns: references are not counted, and
 * close() only adds to a counter. Tests steer it through the public switches and read back what
 * was called or set through the public counters and values. The private fields carry the state
 * shared by the resolution, start, stop and pull methods. The changeable fields are atomic, so a
 * test can flip a switch or read a counter while another thread pulls frames.
 */
#pragma once
// A camera instance for the filter's streaming tests: three preview and two still
// resolutions, frames on demand with an optional device time stamp, and switches for the
// failures the filter must handle (an unplugged camera, a refused resolution change).

#include <atomic>
#include <cstdint>

#include "camera_face/ferrux_defaults.h"

namespace halvec::test {

struct FakeSize {
    int w;
    int h;
};
// The odd width makes rows padded to 4 bytes (30 x 3 = 90 -> 92).
inline constexpr FakeSize kFakePreview[] = {{64, 48}, {30, 20}, {160, 120}};
// One rate for each entry of kFakePreview, by the same index.
inline constexpr std::int32_t kFakeRates[] = {10, 20, 0};  // 0: the camera does not know
// The methods test still indices against a literal 2 and preview indices against a literal 3, so a
// new table entry needs those bounds and the matching count getter changed too.
inline constexpr FakeSize kFakeStill[] = {{128, 96}, {256, 192}};
// Not zero, so a first stamp differs from the 0 that pullax writes while deviceTime is off.
inline constexpr std::uint64_t kFakeFirstStampUs = 1000000;
// Fixed spacing of the stamps; it depends neither on kFakeRates nor on how long a pull really
// waits.
inline constexpr std::uint64_t kFakeFrameUs = 40000;

class FakeCamera : public FerruxImplDefaults, public FerruxStillImageDefaults, public FerruxInternalDefaults {
public:
    HRESULT HALVEC_COMCALL QueryInterface(const IID& iid, void** out) override;
    // The count is constant and nothing deletes the object, so it must outlive every pointer
    // handed out.
    ComUlong HALVEC_COMCALL AddRef() override { return 1; }
    ComUlong HALVEC_COMCALL Release() override { return 1; }

    HRESULT HALVEC_COMCALL get_ResCount() override { return 3; }
    HRESULT HALVEC_COMCALL get_ResSize(std::uint32_t index, int* width, int* height) override;
    HRESULT HALVEC_COMCALL get_Res(std::uint32_t* index) override;
    HRESULT HALVEC_COMCALL SetRes(std::uint32_t index) override;
    HRESULT HALVEC_COMCALL get_Roi(std::uint32_t* x, std::uint32_t* y, std::uint32_t* width,
                                   std::uint32_t* height) override;
    HRESULT HALVEC_COMCALL get_ResFrameRate(std::uint32_t index) override;
    HRESULT HALVEC_COMCALL put_AutoExpoEnable(int on) override;
    HRESULT HALVEC_COMCALL get_AutoExpoEnable(int* on) override;
    HRESULT HALVEC_COMCALL put_VignetEnable(int on) override;
    HRESULT HALVEC_COMCALL put_RealTime(std::uint32_t mode) override;
    HRESULT HALVEC_COMCALL put_HZ(int mode) override;
    HRESULT HALVEC_COMCALL get_Mono() override { return S_OK; }  // monochrome
    HRESULT HALVEC_COMCALL get_MaxBitDepth() override { return 12; }

    HRESULT HALVEC_COMCALL start(FerruxDataCallbackV1, FerruxDataCallbackV2, FerruxDataCallbackV3, FerruxDataCallbackV4,
                                 FerruxBufferProvider, void*, FerruxEventCallback, void*, void*, std::uint32_t,
                                 std::int32_t) override;
    void HALVEC_COMCALL stop() override;
    void HALVEC_COMCALL close() override { ++closes; }
    HRESULT HALVEC_COMCALL pullax(void* buffer, std::uint32_t length, void* extraHandle,
                                  std::uint64_t* timestamp) override;
    HRESULT HALVEC_COMCALL pullaxstill(void* buffer, std::uint32_t length, void* abortHandle) override;

    HRESULT HALVEC_COMCALL get_StillResCount() override { return 2; }
    HRESULT HALVEC_COMCALL get_StillResSize(int index, int* width, int* height) override;
    HRESULT HALVEC_COMCALL get_StillRes(std::uint32_t* index) override;
    HRESULT HALVEC_COMCALL put_StillRes(std::uint32_t index) override;
    HRESULT HALVEC_COMCALL get_StillSize(int* width, int* height) override;

    // Switches.
    std::atomic<bool> deviceTime{true};
    std::atomic<bool> unplugged{false};
    // Gives the same E_UNEXPECTED as a SetRes on a running camera.
    std::atomic<bool> refuseSetRes{false};
    // Observations.
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    std::atomic<int> closes{0};
    std::atomic<int> stills{0};
    // In this and the next three fields -1 means "never set", which keeps it apart from an
    // explicit 0.
    std::atomic<int> autoExpo{-1};
    std::atomic<int> vignet{-1};
    std::atomic<int> realTime{-1};
    std::atomic<int> hz{-1};
    std::atomic<std::uint32_t> lastPullLength{0};

private:
    // Changed only by SetRes, which tests the range first; that is why the other methods index
    // kFakePreview with it directly.
    std::atomic<std::uint32_t> res_{0};
    std::atomic<std::uint32_t> stillRes_{0};
    std::atomic<bool> running_{false};
    std::atomic<std::uint64_t> frames_{0};
};

}  // namespace halvec::test
