#pragma once
// One simulated camera: the device side of the USB protocol (ControlProtocol answers the control
// requests) and its bulk frame stream (StreamPacer paces it by the exposure and readout time the
// host programmed, its scene rendered by SceneRenderer), with the faults a test sets on it
// (FaultInjection). This class wires them together under one lock, with the handle, the pipes and
// the frame thread. Board specifics come from its BoardProfile only.
//
// The host reaches it through SimUsbDevice (the USB seam); tests also drive it directly through
// the methods below. Every method is safe to call from any thread.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sim/board_profile.h"
#include "sim/bulk_endpoint.h"
#include "sim/control_protocol.h"
#include "sim/fault_injection.h"
#include "sim/fault_plan.h"
#include "sim/register_file.h"
#include "sim/scene_renderer.h"
#include "sim/sim_clock.h"
#include "sim/stream_pacer.h"
#include "transport/usb_io.h"

namespace halvec::sim {

class SimDevice : private FrameSource {
public:
    static constexpr std::uint32_t kEepromSize = ControlProtocol::kEepromSize;
    static constexpr std::uint32_t kNever = ControlProtocol::kNever;

    SimDevice(BoardProfile profile, std::uint64_t seed, std::shared_ptr<SimClock> clock);
    ~SimDevice();
    SimDevice(const SimDevice&) = delete;
    SimDevice& operator=(const SimDevice&) = delete;

    const BoardProfile& profile() const { return profile_; }
    std::uint64_t seed() const { return seed_; }
    SimClock& clock() const { return *clock_; }

    // ---- The host's side (through SimUsbDevice) ----
    UsbError openHandle();  // 5 when another handle holds it, 2 when unplugged
    void closeHandle();
    bool handleOpen() const;
    UsbError readDescriptor(UsbDeviceDescriptor& out);
    UsbError control(const UsbControlSetup& setup, void* data, std::uint32_t length, std::uint32_t* transferred,
                     std::uint32_t timeoutMs);
    UsbError submitBulkRead(SimTransfer& t, void* buffer, std::uint32_t length);
    UsbError submitPipeRead(SimTransfer& t, void* buffer, std::uint32_t length);
    void abortPipe();
    void resetPipe();
    bool gone() const;

    // ---- Identity and timing ----
    void setRevision(std::uint16_t bcdDevice);
    std::uint16_t revision() const;
    // Until this long after power-up, request 0x16 answers "not ready".
    void setBootDelayMs(std::uint32_t ms);
    // The ready register reads the ready word this long after the protocol open (kNever: never).
    void setReadyDelayMs(std::uint32_t ms);
    // EEPROM writes take this long per byte (0: instant); a write slower than the host's
    // control limit times out.
    void setEepromWriteUsPerByte(std::uint32_t us);

    // ---- State a test inspects ----
    std::uint16_t reg(std::uint16_t address) const;
    std::uint16_t sensorReg(std::uint16_t address) const;
    RegisterFile registers() const;
    void pokeRegister(std::uint16_t address, std::uint16_t value);  // as a host write would
    std::uint16_t key() const;
    bool keyReceived() const;
    bool protocolOpen() const;
    bool streaming() const;
    std::vector<RequestRecord> requestLog() const;
    void clearRequestLog();
    std::uint32_t pendingReads() const;
    std::uint64_t framesSent() const;          // frames queued on the bulk pipe
    std::uint64_t framesDropped() const;       // overwritten in frame memory before the host read them
    std::uint32_t sequence() const;            // sequence number of the next frame
    std::uint64_t scrambleMismatches() const;  // reads whose wValue was not the current word
    std::uint64_t protocolViolations() const;  // requests in the wrong form for the revision
    std::vector<GuidePulse> guidePulses() const;
    std::uint32_t heartbeatPeriod() const;
    bool hardwareEvent(std::uint16_t type) const;
    // The settings the next frame would be latched with.
    FrameSettings currentFrameSettings() const;

    // ---- EEPROM and factory block ----
    std::vector<std::uint8_t> eeprom(std::uint32_t address, std::uint32_t length) const;
    void writeEeprom(std::uint32_t address, const std::vector<std::uint8_t>& bytes);
    const std::vector<std::uint8_t>& factoryBlock() const { return protocol_.factoryBlock(); }
    void setFactoryBlock(std::vector<std::uint8_t> block);
    // Hot pixels of a resolution (the same points its factory table lists).
    std::vector<PixelPoint> hotPixels(std::uint32_t mode) const;

    // ---- Thermal model ----
    void setAmbientC(double celsius);
    double temperatureC() const;
    bool coolerOn() const;

    // ---- Scene ----
    void setScene(SceneKind kind);
    void setNoise(bool on);
    void setVignetting(bool on);
    void setFlatFlux(double electronsPerSecond);

    // ---- Events (boards with an event pipe) ----
    void postEvent(std::vector<std::uint8_t> bytes);

    // ---- Faults ----
    void failControl(ControlFault fault);
    void clearControlFaults();
    void queueFrameFault(FrameFault fault);
    void setSilent(bool silent);  // streams nothing while set
    void failReads(UsbError error, std::uint32_t count);
    void unplug(UsbError error = 31);  // every request and read fails
    void replug();
    void setBusy(bool busy);  // another process holds the device
    void setWrongHandshake(bool wrong);
    void setKeyRefused(bool refused);     // 0x16 never answers "taken"
    void failDescriptor(UsbError error);  // 0 = answer normally

    // Produces every frame whose time has come (also run by the clock and the device thread).
    void pump();

private:
    // The stream's questions, answered from the protocol and the faults.
    bool streamEnabled() const override;
    FrameSettings latch() const override;
    bool countFrame() override { return protocol_.countFrame(); }
    bool silent() const override { return faults_.silent(); }
    std::vector<FrameFault> takeFrameFaults() override { return faults_.takeFrameFaults(); }

    void rescheduleLocked();
    void startThreadLocked();
    void threadMain(std::uint64_t epoch);
    void buildFactoryBlock();

    const BoardProfile profile_;
    const std::uint64_t seed_;
    const std::shared_ptr<SimClock> clock_;
    std::shared_ptr<BulkEndpoint> bulk_;
    std::shared_ptr<BulkEndpoint> events_;

    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::mutex pumpLock_;  // one producer at a time; held while rendering, never with lock_ taken first

    bool handleOpen_ = false;
    FaultInjection faults_;
    StreamPacer pacer_;
    ControlProtocol protocol_;
    SceneControls scene_;

    int clockToken_ = 0;
    bool stopThread_ = false;
    bool threadBarred_ = false;      // from a handle's close to the next open
    std::uint64_t threadEpoch_ = 0;  // moved on by each handle close: the frame thread it ends
    std::thread thread_;             // runs from the first frame due to the handle's close
};

}  // namespace halvec::sim
