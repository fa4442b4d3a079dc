#pragma once
// The register side of one simulated camera: the vendor control requests and their answers (key
// hand-over, scrambled register requests, handshake, open/close/start/stop, ready word, register
// files, EEPROM and factory block, temperature, cooler, fan, heater, ST4, events), the register
// reads and writes behind them, what a frame is latched with, and the sensor's temperature.
// Board specifics come from its BoardProfile only.
//
// Not locked: the device calls it under its own lock.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "sim/board_profile.h"
#include "sim/fault_injection.h"
#include "sim/register_file.h"
#include "sim/scene_renderer.h"
#include "sim/sim_clock.h"
#include "sim/stream_pacer.h"
#include "sim/thermal_model.h"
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

// The scene a test chose, latched into every frame with the registers.
struct SceneControls {
    SceneKind kind = SceneKind::Sky;
    bool noise = true;
    bool vignetting = true;
    double flatFlux = 20000.0;
};

class ControlProtocol {
public:
    static constexpr std::uint32_t kEepromSize = 0x10000;  // all that a 16-bit address reaches
    static constexpr std::uint32_t kNever = 0xFFFFFFFFu;

    // flushStream: what a FIFO flush, a mode change or a device reset does to the stream.
    ControlProtocol(const BoardProfile& profile, std::uint64_t seed, const SimClock& clock,
                    const FaultInjection& faults, std::function<void()> flushStream);

    // Answers one request. sleepUs gathers the pauses the request takes inside the device.
    UsbError answer(const UsbControlSetup& setup, std::uint8_t* data, std::uint32_t length, std::uint32_t* count,
                    RequestRecord& rec, std::uint64_t& sleepUs);
    void log(RequestRecord rec);

    std::uint16_t readRegister(std::uint16_t address);
    void writeRegister(std::uint16_t address, std::uint16_t value);
    // A fresh power-up: session and registers forgotten, the EEPROM kept.
    void powerUp();

    // The stream's side of the registers and the session.
    bool streamEnabled() const;
    FrameSettings latch(const SceneControls& scene) const;
    bool countFrame();

    void advanceThermal() const;
    void setAmbientC(double celsius);
    double temperatureC() const { return thermal_.sensorC(); }
    bool coolerOn() const;

    void setRevision(std::uint16_t bcdDevice) { revision_ = bcdDevice; }
    std::uint16_t revision() const { return revision_; }
    void setBootDelayMs(std::uint32_t ms) { bootDelayMs_ = ms; }
    void setReadyDelayMs(std::uint32_t ms) { readyDelayMs_ = ms; }
    void setEepromWriteUsPerByte(std::uint32_t us) { eepromUsPerByte_ = us; }

    const RegisterFile& registers() const { return regs_; }
    std::uint16_t key() const { return key_; }
    bool keyReceived() const { return keyReceived_; }
    bool sessionOpen() const { return sessionOpen_; }
    void stopTransport() { transportStarted_ = false; }
    const std::vector<RequestRecord>& requestLog() const { return log_; }
    void clearRequestLog() { log_.clear(); }
    std::uint64_t scrambleMismatches() const { return scrambleMismatches_; }
    std::uint64_t protocolViolations() const { return protocolViolations_; }
    const std::vector<GuidePulse>& guidePulses() const { return guide_; }
    std::uint32_t heartbeatPeriod() const { return heartbeat_; }
    bool hardwareEvent(std::uint16_t type) const;

    std::vector<std::uint8_t> eeprom(std::uint32_t address, std::uint32_t length) const;
    void writeEeprom(std::uint32_t address, const std::vector<std::uint8_t>& bytes);
    const std::vector<std::uint8_t>& factoryBlock() const { return factory_; }
    void setFactoryBlock(std::vector<std::uint8_t> block) { factory_ = std::move(block); }

private:
    // The HID guide adapter's reports (a profile with guideAdapter answers nothing else).
    UsbError answerGuideAdapter(const UsbControlSetup& setup, std::uint8_t* data, std::uint32_t length,
                                std::uint32_t* count, std::uint64_t now);
    void writeSensor(std::uint16_t address, std::uint16_t value);
    void resetSession();
    ThermalDrive thermalDrive() const;
    std::int16_t temperatureTenths() const;

    const BoardProfile& profile_;
    const std::uint64_t seed_;
    const SimClock& clock_;
    const FaultInjection& faults_;
    const std::function<void()> flushStream_;

    // Identity and power.
    std::uint16_t revision_;
    std::uint64_t powerOnUs_ = 0;
    std::uint32_t bootDelayMs_ = 0;
    std::uint32_t readyDelayMs_ = 0;
    std::uint32_t eepromUsPerByte_ = 0;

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
    mutable ThermalModel thermal_;  // advanced lazily, by readers too

    // Checking.
    std::vector<RequestRecord> log_;
    std::uint64_t scrambleMismatches_ = 0;
    std::uint64_t protocolViolations_ = 0;
};

}  // namespace halvec::sim
