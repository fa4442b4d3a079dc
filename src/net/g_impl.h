/*
 * Declares one camera instance behind two interfaces, camera operations and I/O lines, over a
 * shared GDev context. Open binds the callables that hand out a front buffer and take it back, so
 * it comes before a frame can be delivered. Small operations are answered inline: capability
 * queries read info, gated setters pass a numeric id to featureCommand or delayCommand, and a few
 * reads go through ReadValue. The remaining operations are only declared here. While info is null,
 * the inline capability queries answer false instead of failing.
 */
#pragma once
// GImpl: the transport of a network camera. Every camera operation becomes a command on the
// camera context's channel; frames arrive from the receive engine through onframe, which copies
// them into a front buffer of the camera instance. It is also the camera's I/O-line controller.

#include <cstdint>
#include <functional>
#include <memory>

#include "camera_face/io_controller.h"
#include "net/g_dev.h"
#include "transport/icam.h"

namespace halvec {

// The class handles these three through pointers only, so forward declarations are enough.
// GDevInfo must be a complete type instead, because the inline queries read its fields.
struct FrontBuffer;
struct GPkt;
class PlBase;

class GImpl : public ICam, public IoController {
public:
    // The engine's wait percent in trigger mode (wait for every older frame) and in video mode.
    static constexpr std::uint32_t kWaitPercentTrigger = 100;
    static constexpr std::uint32_t kWaitPercentVideo = 1;
    static constexpr std::uint32_t kCmdTriggerMode = 8232;

    using Provider = std::function<FrontBuffer*()>;
    using Done = std::function<void(FrontBuffer*, bool ok)>;

    // The context is taken by value as a shared_ptr, so the instance can keep its own reference,
    // whatever the caller does with its copy.
    GImpl(std::shared_ptr<GDev> context, const ModelInfo* model, Implcfg* store, std::uint8_t* curRes);
    ~GImpl() override;

    // Binds the instance's front-buffer callables and sends the open command.
    HRESULT Open(Provider provider, Done done);
    // The engine's frame entry: the packets of one complete frame.
    void onframe(GPkt* const* packets, std::uint32_t count);
    void onevent(std::uint32_t code, std::int32_t argument);

    // ---- ICam ----
    bool IsOpen() override { return true; }
    void Close() override;
    int SetStreaming(bool on) override;
    HRESULT SetSkip(std::uint8_t skip) override;
    HRESULT SetLowNoise() override;
    HRESULT SetBandwidth(std::uint8_t percent, bool withPrecise) override;
    std::int32_t GetPreciseMax() override;
    std::int32_t GetPreciseMin() override;
    HRESULT DeviceReset() override;
    HRESULT SetExpoTime(std::uint32_t microseconds) override;
    HRESULT SetExpoGain(std::uint16_t percent) override;
    HRESULT SetExpoBoth(std::uint32_t microseconds, std::uint16_t percent) override;
    HRESULT SetSpeed(std::uint16_t level) override;
    std::uint32_t ReadDefect(void* buffer) override;
    std::uint32_t GetStat(CamStat* stat) override;
    HRESULT ApplyTrigger() override;
    HRESULT Trigger(std::uint16_t frames) override;
    CamRect* AdjustRoi(CamRect* out, const CamRect* in) override;
    HRESULT WriteAuxReg(std::uint16_t a, std::uint16_t b, std::uint16_t value) override;
    std::int32_t ReadEEPROM(std::uint32_t address, void* buffer, std::uint32_t length) override;
    std::int32_t WriteEEPROM(std::uint32_t address, const void* data, std::uint32_t length) override;
    HRESULT FlashAccess(std::uint32_t type, void* parameters) override;
    // Not an override: ICam has no such entry, so it is reached through a GImpl, while callers of
    // the interface use FlashAccess.
    std::int32_t Flash(std::uint32_t action, std::uint32_t offset, std::uint32_t length, void* buffer);
    std::uint16_t GetRevision() override;
    HRESULT GetProductionDate(char* text) override;
    HRESULT GetFwVersion(char* text) override;
    HRESULT GetHwVersion(char* text) override;
    HRESULT GetFpgaVersion(char* text) override;
    HRESULT SetHeat(std::uint16_t level) override;
    HRESULT SetTec(std::uint8_t on) override;
    HRESULT SetTecTarget(std::int16_t tenthsCelsius) override;
    HRESULT SetFan(std::uint16_t level) override;
    HRESULT SetCG(std::uint8_t cg) override;
    HRESULT SetBlackLevel(std::uint16_t level) override;
    HRESULT GetTemperature(std::int16_t* tenthsCelsius) override;
    HRESULT IspSetWB(std::int32_t red, std::int32_t green, std::int32_t blue) override;
    void IspSetBB(std::uint16_t red, std::uint16_t green, std::uint16_t blue) override;
    HRESULT IspSetMatrix(const double matrix[9]) override;
    HRESULT IspSetAWBRect(std::uint16_t x, std::uint16_t width, std::uint16_t y, std::uint16_t height) override;
    HRESULT IspSetAERect(std::uint16_t x, std::uint16_t width, std::uint16_t y, std::uint16_t height) override;
    void IspSetABBRect(std::uint16_t x, std::uint16_t width, std::uint16_t y, std::uint16_t height) override;
    // Accepts any table and depends on nothing in it: neither argument is read and no command is
    // sent, so S_OK here does not mean that the camera's gamma changed.
    HRESULT IspSetGamma(const std::uint16_t* table, std::uint32_t bitDepth) override { return S_OK; }
    bool HasIspBB() override { return capBit(2); }
    HRESULT Pause(std::uint8_t on) override;
    HRESULT DdrFlush() override;
    HRESULT DdrRealtime(std::uint8_t on) override;
    bool IspGammaFixed() override { return capBit(1); }
    bool HasHwUsm() override { return has(20); }
    HRESULT SetHwUsm(std::uint32_t strength, std::uint32_t radius, std::uint32_t threshold) override;
    // The number tested by a query is also the command its setter sends, as 21 here and in
    // SetDenoise. Change both together, or the query and the setter speak of different features.
    bool HasDenoise() override { return has(21); }
    HRESULT SetDenoise(std::uint8_t level) override { return featureCommand(21, level); }
    bool HasSequencer() override { return info != nullptr && info->sequencer != 0; }
    bool HasCap63() override { return capBit(4); }
    bool HasAePercent() override { return has(24); }
    HRESULT SetAePercent(std::uint8_t percent) override { return featureCommand(24, percent); }
    bool HasAntiShutterEffect() override { return has(26); }
    HRESULT SetAntiShutterEffect(std::uint8_t level) override { return featureCommand(26, level); }
    // One of the three ids is enough. A camera that has only 8272 makes this true as well, so the
    // answer does not say which of the delay setters below the camera supports.
    bool HasDelays() override { return has(8272) || has(8273) || has(8275); }
    HRESULT SetExpoPostDelay(std::uint32_t value) override { return delayCommand(8272, value); }
    HRESULT SetExpoPreDelay(std::uint32_t value) override { return delayCommand(8273, value); }
    HRESULT SetLinePostDelay(std::uint32_t value) override { return delayCommand(8275, value); }
    HRESULT SetLinePreDelay(std::uint32_t value) override { return delayCommand(8275, value); }
    bool HasCap73() override { return capBit(3); }
    // Ids 34, 4132 and 4133 are also in the list that GMgr's worker asks the camera for on its own
    // and stores in the context's cache.
    HRESULT GetNetValA(std::int32_t* value) override { return ReadValue(dev, 34, value); }
    HRESULT GetNetValB(std::int32_t* value) override { return ReadValue(dev, 4132, value); }
    HRESULT GetNetValC(std::int32_t* value) override { return ReadValue(dev, 4133, value); }
    HRESULT SetGlobalResetMode(std::uint8_t mode) override { return featureCommand(23, mode); }
    HRESULT GetGlobalResetMode(std::int32_t* mode) override;
    HRESULT GetSequencerOnOff(std::uint8_t* on) override;
    HRESULT SetSequencerOnOff(std::uint8_t on) override { return featureCommand(8276, on, 8276); }
    HRESULT SetSequencerNumber(std::uint32_t n) override;
    HRESULT SetSequencerExpoTime(std::uint32_t index, std::uint32_t microseconds) override;
    HRESULT SetSequencerExpoGain(std::uint32_t index, std::uint16_t percent) override;
    // Returns 0, which is S_OK, without looking at the type or asking the camera; success says
    // nothing about an event's state.
    HRESULT GetHwEvent(std::uint16_t type) override { return 0; }
    HRESULT SetHwEvent(std::uint16_t type, std::uint8_t on) override;
    HRESULT SetTestPattern(std::uint16_t pattern) override { return featureCommand(38, pattern); }
    HRESULT bEnableLevelRange(std::uint8_t on) override { return 0; }
    // The parameters are unnamed because none is read. The call reports success and leaves the
    // camera as it was, like bEnableLevelRange.
    HRESULT bWriteLevelRange(std::uint16_t, const CamRect*, const std::uint16_t*, const std::uint16_t*) override
    {
        return 0;
    }
    HRESULT GetTecVoltage(std::int32_t* value) override;
    HRESULT SetTecVoltageMax(std::int32_t value) override
    {
        // Commands carry unsigned values, so a negative one travels as its two's complement bits:
        // -1 is sent as 4294967295. The cast does no range check.
        return featureCommand(4127, static_cast<std::uint32_t>(value));
    }
    HRESULT SetLightSource(std::uint16_t level) override;
    std::int32_t SetName(const char* name) override;
    HRESULT GetName(char* name) override;
    std::int32_t WriteAuxData(const void* data, std::uint16_t length) override;
    std::int32_t ReadAuxData(void* buffer, std::uint16_t length) override;

    // ---- I/O-line controller ----
    HRESULT Control(std::uint32_t line, std::uint32_t type, int value, int* out) override;
    bool HasExtendedControls() override { return capBit(5); }
    HRESULT ReadData(void* buffer, std::uint32_t length) override;
    HRESULT WriteData(const void* data, std::uint32_t length) override;
    void IoRestore(std::uint8_t value);

    const GDevInfo* info = nullptr;
    // Shared ownership: the context stays alive for this instance even after the manager's map has
    // replaced or dropped it.
    std::shared_ptr<GDev> dev;
    // The camera's pipeline controller: its skip, low-noise, bandwidth and readout settings.
    PlBase* control = nullptr;
    // Both callables start out empty, and calling an empty std::function throws, so code that
    // delivers frames relies on Open having bound them.
    Provider provider;
    Done done;
    // This transport installed the context's callbacks and so owns the stream: another instance
    // on the same camera must not stop it.
    bool streamOwner = false;

private:
    // feature() yields null for an id the camera does not have. Testing info first lets the
    // queries be called while no description is set.
    bool has(std::uint32_t feature) const { return info != nullptr && info->feature(feature) != nullptr; }
    // The shift binds tighter than the mask, so the wanted bit is moved to position 0 and then
    // isolated: with capBits 20 (binary 10100), bit 2 gives 5 & 1, true, and bit 3 gives 2 & 1,
    // false. The bit must be from 0 up to the width of capBits less one.
    bool capBit(int bit) const { return info != nullptr && (info->capBits >> bit & 1u) != 0; }
    bool modelHas(std::uint64_t flags) const;
    // PostCommand(id, value) when feature is present (by default the command's own id).
    HRESULT featureCommand(std::uint32_t id, std::uint32_t value, std::uint32_t feature = 0);
    HRESULT delayCommand(std::uint32_t id, std::uint32_t value);
    HRESULT post(std::uint32_t id, std::uint32_t value);
    // A call that leaves out the last argument does not ask to wait; pass true where the next step
    // depends on the command being finished.
    HRESULT postArgs(std::uint32_t id, const GParams& params, bool wait = false);
    HRESULT copyText(const std::string* text, char* out, std::size_t capacity);
    const GMode* currentMode() const;
    bool wide();
    std::uint32_t lineTime(const GMode& m);
};

}  // namespace halvec
