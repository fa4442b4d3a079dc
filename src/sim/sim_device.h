#pragma once
// One simulated camera: the device side of the USB protocol (descriptor, key hand-over,
// scrambled register requests, handshake, open/close/start/stop, ready word, register files,
// EEPROM and factory block, temperature, cooler, fan, heater, ST4, events) and its bulk frame
// stream, paced by the exposure and readout time the host programmed, with its scene rendered by
// SceneRenderer. Board specifics come from its BoardProfile only.
//
// The host reaches it through SimUsbDevice (the USB seam); tests also drive it directly through
// the methods below. Every method is safe to call from any thread.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/board_profile.h"
#include "sim/bulk_endpoint.h"
#include "sim/fault_plan.h"
#include "sim/register_file.h"
#include "sim/scene_renderer.h"
#include "sim/sim_clock.h"
#include "transport/usb_io.h"

namespace halvec::sim {

// One control request as the device received it, with the scrambled fields decoded.
struct RequestRecord {
    bool in = false;
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    std::uint32_t length = 0;
    std::uint16_t address = 0;  // decoded register address (scrambled requests), else wIndex
    std::uint16_t data = 0;     // decoded register value (scrambled writes), else wValue
    UsbError result = 0;
    std::uint32_t transferred = 0;
    std::vector<std::uint8_t> payload;  // the OUT data stage
    std::uint64_t timeUs = 0;
};

struct GuidePulse {
    std::uint8_t direction = 0;  // 0..3, 4 = stop
    std::uint32_t milliseconds = 0;
    std::uint64_t timeUs = 0;
};

// What the device latched for one frame.
struct FrameSettings {
    std::uint32_t mode = 0;
    SceneSettings scene;
    std::uint32_t pixelBytes = 0;   // pixel data on the wire (before the trailer)
    std::uint64_t exposureUs = 0;
    std::uint64_t readoutUs = 0;
};

class SimDevice {
public:
    static constexpr std::uint32_t kEepromSize = 0x10000;  // all that a 16-bit address reaches
    static constexpr std::uint32_t kNever = 0xFFFFFFFFu;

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
    UsbError control(const UsbControlSetup& setup, void* data, std::uint32_t length,
                     std::uint32_t* transferred, std::uint32_t timeoutMs);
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
    std::uint64_t framesSent() const;      // frames queued on the bulk pipe
    std::uint64_t framesDropped() const;   // overwritten in frame memory before the host read them
    std::uint32_t sequence() const;        // sequence number of the next frame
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
    const std::vector<std::uint8_t>& factoryBlock() const { return factory_; }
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
    void setSilent(bool silent);                     // streams nothing while set
    void failReads(UsbError error, std::uint32_t count);
    void unplug(UsbError error = 31);                // every request and read fails
    void replug();
    void setBusy(bool busy);                         // another process holds the device
    void setWrongHandshake(bool wrong);
    void setKeyRefused(bool refused);                // 0x16 never answers "taken"
    void failDescriptor(UsbError error);             // 0 = answer normally

    // Produces every frame whose time has come (also run by the clock and the device thread).
    void pump();

private:
    struct PendingFrame {
        FrameSettings settings;
        std::uint32_t sequence = 0;
        std::uint64_t timeUs = 0;
        std::uint64_t generation = 0;
        std::vector<FrameFault> faults;
    };

    // The HID guide adapter's reports (a profile with guideAdapter answers nothing else).
    UsbError guideAdapterLocked(const UsbControlSetup& setup, std::uint8_t* data, std::uint32_t length,
                                std::uint32_t* count, std::uint64_t now);
    UsbError controlLocked(const UsbControlSetup& setup, std::uint8_t* data, std::uint32_t length,
                           std::uint32_t* transferred, std::uint32_t timeoutMs, RequestRecord& rec,
                           std::uint64_t& sleepUs);
    std::uint16_t readRegisterLocked(std::uint16_t address);
    void writeRegisterLocked(std::uint16_t address, std::uint16_t value);
    void writeSensorLocked(std::uint16_t address, std::uint16_t value);
    std::uint16_t word() const;
    bool matchFaultLocked(std::uint8_t request, UsbError& error);
    void resetSessionLocked();
    void flushLocked();
    bool streamEnabledLocked() const;
    void rescheduleLocked();
    void startThreadLocked();
    FrameSettings latchLocked() const;
    bool coolerOnLocked() const;
    void updateThermalLocked() const;
    std::int16_t temperatureTenthsLocked() const;
    std::vector<PendingFrame> collectDueLocked(std::uint64_t now);
    void produce(PendingFrame& frame);
    std::shared_ptr<std::vector<std::uint8_t>> frameBuffer(std::size_t bytes);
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

    // Identity and power.
    std::uint16_t revision_;
    std::uint64_t powerOnUs_ = 0;
    std::uint32_t bootDelayMs_ = 0;
    std::uint32_t readyDelayMs_ = 0;
    std::uint32_t eepromUsPerByte_ = 0;
    bool handleOpen_ = false;
    bool plugged_ = true;
    UsbError unplugError_ = 31;
    bool busy_ = false;
    UsbError descriptorError_ = 0;

    // Protocol session.
    std::uint16_t key_ = 0;
    bool keyReceived_ = false;
    bool sessionOpen_ = false;
    std::uint64_t openUs_ = 0;
    std::array<std::uint8_t, 16> challenge_{};
    bool transportStarted_ = false;
    bool paused_ = false;

    // Device state.
    RegisterFile regs_;
    std::vector<std::uint8_t> eeprom_;
    std::vector<std::uint8_t> factory_;
    std::map<std::uint16_t, bool> hwEvents_;
    std::uint32_t heartbeat_ = 0;
    std::map<std::uint16_t, std::uint16_t> auxRegs_;
    std::vector<std::uint8_t> auxData_;
    std::vector<GuidePulse> guide_;
    std::uint64_t guideEndUs_ = 0;
    std::uint32_t feedCount_ = 0;

    // Thermal.
    double ambientC_ = 25.0;
    mutable double sensorC_ = 25.0;       // advanced lazily, by readers too
    mutable std::uint64_t thermalUs_ = 0;

    // Scene.
    SceneKind sceneKind_ = SceneKind::Sky;
    bool noise_ = true;
    bool vignetting_ = true;
    double flatFlux_ = 20000.0;

    // Stream.
    bool frameInProgress_ = false;
    std::uint64_t frameDueUs_ = 0;
    FrameSettings latched_;
    std::uint32_t sequence_ = 0;
    std::uint64_t generation_ = 0;  // bumped by every flush: frames rendered before it are dropped
    std::uint64_t framesSent_ = 0;
    bool silent_ = false;
    std::deque<FrameFault> frameFaults_;
    // Frame buffers come back to this free list from whichever thread drops the last reference
    // (the host's reads), under the list's own lock, so reuse is ordered after every reader.
    struct FramePool {
        std::mutex lock;
        std::vector<std::unique_ptr<std::vector<std::uint8_t>>> free;
    };
    std::shared_ptr<FramePool> pool_ = std::make_shared<FramePool>();

    // Faults and checking.
    std::vector<ControlFault> controlFaults_;
    bool wrongHandshake_ = false;
    bool keyRefused_ = false;
    std::vector<RequestRecord> log_;
    std::uint64_t scrambleMismatches_ = 0;
    std::uint64_t protocolViolations_ = 0;

    SceneRenderer renderer_;  // used under pumpLock_ only

    int clockToken_ = 0;
    bool stopThread_ = false;
    bool threadBarred_ = false;      // from a handle's close to the next open
    std::uint64_t threadEpoch_ = 0;  // moved on by each handle close: the frame thread it ends
    std::thread thread_;             // runs from the first frame due to the handle's close
};

}  // namespace halvec::sim
