#pragma once
// The camera-driver interface: the one face through which the camera instance and the pipeline
// controller drive a camera. Implemented by the USB transport CUsb (and the model classes derived
// from it) and by the network transport. Every operation a camera lacks keeps its default, which
// tells the caller the feature is absent (E_NOTIMPL, false) or does nothing.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "os/event.h"
#include "os/hresult.h"

namespace halvec {

struct ModelInfo;
class Implcfg;

// A rectangle in pixels of the current resolution; all zero means the full frame.
struct CamRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    bool isEmpty() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    friend bool operator==(const CamRect&, const CamRect&) = default;
};
static_assert(sizeof(CamRect) == 16);

// The grab statistics record: the camera instance fills the first four fields, the transport the
// last two (GetStat).
struct CamStat {
    std::uint32_t ok = 0;
    std::uint32_t retry = 0;
    std::uint32_t err = 0;
    std::uint32_t sequenceGap = 0;
    std::uint32_t directRetry = 0;
    std::uint32_t badPacket = 0;
};
static_assert(sizeof(CamStat) == 24);

// Event codes the transport raises through the event hook.
inline constexpr std::int32_t kEvRoiApplied = 11;  // EV_ROI_APPLIED

class ICam {
public:
    virtual ~ICam();

    virtual void bWriteRoi(const CamRect* rects, std::uint32_t count, const CamRect& bounding) {}
    virtual void bWriteRoi(const CamRect& window) {}
    virtual bool IsOpen() = 0;
    virtual HRESULT Open() { return E_NOTIMPL; }
    virtual void Close() {}
    virtual int SetStreaming(bool on) { return 1; }
    virtual HRESULT DeviceReset() = 0;
    virtual HRESULT SetExpoTime(std::uint32_t microseconds) { return E_NOTIMPL; }
    virtual HRESULT SetExpoGain(std::uint16_t percent) { return E_NOTIMPL; }
    virtual HRESULT SetExpoBoth(std::uint32_t microseconds, std::uint16_t percent) { return E_NOTIMPL; }
    virtual HRESULT SetSpeed(std::uint16_t level) { return E_NOTIMPL; }
    // buffer: at least kDefectBlockMax bytes; answers the bytes read, 0 when absent.
    virtual std::uint32_t ReadDefect(void* buffer) = 0;
    virtual int FirstPush() { return 1; }
    virtual std::uint32_t GetRetryFactor() { return 1; }
    virtual HRESULT SetBitDepth() { return S_OK; }
    virtual HRESULT SetFormat(std::uint8_t pixelFormat) { return S_OK; }
    virtual std::uint32_t GetStat(CamStat* stat) = 0;
    virtual HRESULT ApplyTrigger() { return S_OK; }
    virtual HRESULT Trigger(std::uint16_t frames) { return E_NOTIMPL; }
    virtual HRESULT AdjustRoiN(const CamRect* rects, std::uint32_t count, CamRect* bounding) { return E_NOTIMPL; }
    virtual CamRect* AdjustRoi(CamRect* out, const CamRect* in) = 0;
    virtual HRESULT WriteAuxReg(std::uint16_t a, std::uint16_t b, std::uint16_t value) = 0;
    // Byte count, or a negative HRESULT.
    virtual std::int32_t ReadEEPROM(std::uint32_t address, void* buffer, std::uint32_t length) = 0;
    virtual std::int32_t WriteEEPROM(std::uint32_t address, const void* data, std::uint32_t length) = 0;
    virtual HRESULT FlashAccess(std::uint32_t type, void* parameters) { return E_NOTIMPL; }
    virtual std::uint16_t GetRevision() = 0;
    virtual HRESULT GetProductionDate(char* text) { return E_NOTIMPL; }
    // text: 16 bytes; always terminated on success.
    virtual HRESULT GetFwVersion(char* text) = 0;
    virtual HRESULT GetHwVersion(char* text) = 0;
    virtual HRESULT GetFpgaVersion(char* text) { return E_NOTIMPL; }
    virtual HRESULT SetSkip(std::uint8_t skip) { return S_OK; }
    virtual HRESULT SetHeat(std::uint16_t level) { return E_NOTIMPL; }
    virtual HRESULT SetTec(std::uint8_t on) { return E_NOTIMPL; }
    virtual HRESULT SetTecTarget(std::int16_t tenthsCelsius) { return E_NOTIMPL; }
    virtual HRESULT SetFan(std::uint16_t level) { return E_NOTIMPL; }
    virtual HRESULT SetCG(std::uint8_t cg) { return E_NOTIMPL; }
    virtual HRESULT SetBlackLevel(std::uint16_t level) { return E_NOTIMPL; }
    virtual HRESULT GetTemperature(std::int16_t* tenthsCelsius) { return E_NOTIMPL; }
    virtual HRESULT SetLowNoise() { return E_NOTIMPL; }
    virtual HRESULT SetHighFullwell() { return E_NOTIMPL; }
    virtual HRESULT IspSetWB(std::int32_t red, std::int32_t green, std::int32_t blue) = 0;
    virtual void IspSetBB(std::uint16_t red, std::uint16_t green, std::uint16_t blue) = 0;
    virtual HRESULT IspSetMatrix(const double matrix[9]) = 0;
    virtual HRESULT IspSetAWBRect(std::uint16_t x, std::uint16_t width, std::uint16_t y, std::uint16_t height) = 0;
    virtual HRESULT IspSetAERect(std::uint16_t x, std::uint16_t width, std::uint16_t y, std::uint16_t height) = 0;
    virtual void IspSetABBRect(std::uint16_t x, std::uint16_t width, std::uint16_t y, std::uint16_t height) = 0;
    virtual HRESULT IspSetGamma(const std::uint16_t* table, std::uint32_t bitDepth) = 0;
    virtual bool HasIspBB() = 0;
    virtual HRESULT Pause(std::uint8_t on) = 0;
    virtual HRESULT DdrFlush() = 0;
    virtual HRESULT DdrRealtime(std::uint8_t on) = 0;
    virtual std::int32_t GetPreciseMax() { return 0; }
    virtual std::int32_t GetPreciseMin() { return 1; }
    virtual HRESULT SetBandwidth(std::uint8_t percent, bool withPrecise) { return E_NOTIMPL; }
    virtual bool IspGammaFixed() { return false; }
    virtual bool HasHwUsm() { return false; }
    virtual HRESULT SetHwUsm(std::uint32_t strength, std::uint32_t radius, std::uint32_t threshold)
    {
        return E_NOTIMPL;
    }
    virtual bool HasDenoise() { return false; }
    virtual HRESULT SetDenoise(std::uint8_t level) { return E_NOTIMPL; }
    virtual bool HasReload() { return false; }
    virtual HRESULT Reload() { return E_NOTIMPL; }
    virtual bool HasSequencer() { return false; }
    virtual bool HasCap63() { return false; }
    virtual bool HasAePercent() { return false; }
    virtual HRESULT SetAePercent(std::uint8_t percent) { return E_NOTIMPL; }
    virtual bool HasAntiShutterEffect() { return false; }
    virtual HRESULT SetAntiShutterEffect(std::uint8_t level) { return E_NOTIMPL; }
    virtual bool HasDelays() { return false; }
    virtual HRESULT SetExpoPostDelay(std::uint32_t value) { return E_NOTIMPL; }
    virtual HRESULT SetExpoPreDelay(std::uint32_t value) { return E_NOTIMPL; }
    virtual HRESULT SetLinePostDelay(std::uint32_t value) { return E_NOTIMPL; }
    virtual HRESULT SetLinePreDelay(std::uint32_t value) { return E_NOTIMPL; }
    virtual bool HasCap73() { return false; }
    virtual HRESULT GetNetValA(std::int32_t* value) { return E_NOTIMPL; }
    virtual HRESULT SetGlobalResetMode(std::uint8_t mode) { return E_NOTIMPL; }
    virtual HRESULT GetGlobalResetMode(std::int32_t* mode) { return E_NOTIMPL; }
    virtual HRESULT GetSequencerOnOff(std::uint8_t* on) { return E_NOTIMPL; }
    virtual HRESULT SetSequencerOnOff(std::uint8_t on) { return E_NOTIMPL; }
    // Sizes the sequencer arrays to n - 1 entries (entry 0 is the plain exposure).
    virtual HRESULT SetSequencerNumber(std::uint32_t n);
    virtual HRESULT SetSequencerExpoTime(std::uint32_t index, std::uint32_t microseconds) { return E_NOTIMPL; }
    virtual HRESULT SetSequencerExpoGain(std::uint32_t index, std::uint16_t percent) { return E_NOTIMPL; }
    virtual HRESULT GetHeartbeat(std::uint32_t* period) { return E_NOTIMPL; }
    virtual HRESULT SetHeartbeat(std::uint16_t period) { return E_NOTIMPL; }
    // 1 or 0 (enabled), or a negative HRESULT.
    virtual HRESULT GetHwEvent(std::uint16_t type) = 0;
    virtual HRESULT SetHwEvent(std::uint16_t type, std::uint8_t on) = 0;
    virtual HRESULT SetTestPattern(std::uint16_t pattern) = 0;
    virtual HRESULT bEnableLevelRange(std::uint8_t on) = 0;
    virtual void GetLevelRangeOffset(const CamRect& window, std::uint16_t offsets[4]) {}
    virtual std::uint16_t GetLevelRangeAlign() { return 4; }
    // low, high: four levels each, or null.
    virtual HRESULT bWriteLevelRange(std::uint16_t mode, const CamRect* window, const std::uint16_t* low,
                                     const std::uint16_t* high) = 0;
    virtual HRESULT GetNetValB(std::int32_t* value) { return E_NOTIMPL; }
    virtual HRESULT GetNetValC(std::int32_t* value) { return E_NOTIMPL; }
    virtual HRESULT GetTecVoltage(std::int32_t* value) { return E_NOTIMPL; }
    virtual HRESULT SetTecVoltageMax(std::int32_t value) { return E_NOTIMPL; }
    virtual HRESULT SetLightSource(std::uint16_t level) { return E_NOTIMPL; }
    // The result of WriteEEPROM.
    virtual std::int32_t SetName(const char* name) { return E_NOTIMPL; }
    // name: 64 bytes; always terminated on S_OK.
    virtual HRESULT GetName(char* name) { return E_NOTIMPL; }
    virtual HRESULT FeedPipe(std::uint16_t n) { return E_NOTIMPL; }
    // abort: ends the wait (may be null). Byte count, or a negative HRESULT.
    virtual std::int32_t ReadPipe(std::uint8_t pipe, void* buffer, std::uint32_t length, os::Event* abort)
    {
        return E_NOTIMPL;
    }
    virtual std::int32_t WritePipe(std::uint8_t pipe, const void* data, std::uint32_t length) { return E_NOTIMPL; }
    virtual std::int32_t WriteAuxData(const void* data, std::uint16_t length) { return E_NOTIMPL; }
    virtual std::int32_t ReadAuxData(void* buffer, std::uint16_t length) { return E_NOTIMPL; }
    virtual HRESULT ST4PlusGuide(std::uint32_t direction, std::uint32_t milliseconds) { return E_NOTIMPL; }
    virtual int ST4PlusGuideState() { return 0; }
    virtual HRESULT SetFocusPos(std::int32_t position) { return E_NOTIMPL; }
    virtual HRESULT SetAfZone(std::int32_t zone) { return E_NOTIMPL; }
    virtual HRESULT GetFocusPos(std::int32_t* position) { return E_NOTIMPL; }
    virtual HRESULT GetAfZone(std::int32_t* zone) { return E_NOTIMPL; }
    virtual HRESULT GetAfReadback(std::int32_t* value) { return E_NOTIMPL; }
    virtual HRESULT SetAfMode(std::int32_t mode) { return E_NOTIMPL; }
    virtual HRESULT GetAfMode(std::int32_t* mode) { return E_NOTIMPL; }
    virtual int CheckFocusPos() { return 0; }
    virtual HRESULT GetDigitalGain(std::int32_t* value) { return E_NOTIMPL; }
    virtual HRESULT SetDigitalGain(std::int32_t value) { return E_NOTIMPL; }

    // The event hook: bound by the camera instance's start to its event dispatcher. Replaced and
    // called under a lock, because a host thread's request may raise the device-lost event while
    // another thread starts the camera. An empty hook is not called.
    void SetEventHook(std::function<int(std::int32_t)> hook);
    int RaiseEvent(std::int32_t code);

    // Members. Single bytes and words that other threads read are atomic.
    std::atomic<std::uint8_t> binMode{1};
    std::atomic<std::uint8_t> triggerMode{0};  // 0 video, 1 software trigger, 2 external trigger
    std::atomic<std::uint8_t> ddrRealtime{0};
    std::atomic<std::uint8_t> sequencerTrigger{0};
    std::atomic<std::int32_t> noPacketTimeout{0};  // milliseconds, 0 none
    // The camera instance's bound on a frame grab's waits (its no-frame limit), milliseconds, 0
    // none: a wait that reaches it answers "no frame", never a no-packet time-out.
    std::atomic<std::uint32_t> frameWaitLimit{0};
    std::atomic<HRESULT> HrOpen{E_UNEXPECTED};  // E_UNEXPECTED: closed
    // The ROI hand-over: the setter fills roi and window under roiLock, then sets roiPending; the
    // grab thread copies them under roiLock, clears the flag and writes the window.
    std::atomic<std::uint8_t> roiPending{0};
    std::mutex roiLock;
    CamRect roi;
    CamRect window;
    std::vector<CamRect> roiList;
    std::vector<std::uint32_t> seqExpoTimes;
    std::vector<std::uint16_t> seqGains;
    std::uint8_t* pCurRes = nullptr;
    const ModelInfo* pModelInfo = nullptr;
    Implcfg* cfg = nullptr;
    std::atomic<std::uint32_t> expoPreDelay{0};
    std::atomic<std::uint32_t> expoPostDelay{0};
    std::atomic<std::uint32_t> linePreDelay{0};
    std::atomic<std::uint32_t> linePostDelay{0};

protected:
    ICam(std::uint8_t* curRes, const ModelInfo* modelInfo, Implcfg* store);

private:
    std::mutex hookLock_;
    std::function<int(std::int32_t)> eventHook_;
};

}  // namespace halvec
