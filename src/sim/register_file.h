#pragma once
// The register spaces of a simulated board: the controller's 16-bit registers (request 0x0B and
// bulk pairs), the sensor's own 16-bit space (request 0x26) and the paged sensor port that
// controller addresses 0x1000 + page reach (value = register << 8 | data). Reads of a register
// that was never written answer 0.

#include <array>
#include <cstdint>
#include <unordered_map>

namespace halvec::sim {

class RegisterFile {
public:
    static constexpr std::uint16_t kSensorPortBase = 0x1000;
    static constexpr std::uint16_t kSensorPortPages = 0x100;

    std::uint16_t controller(std::uint16_t address) const;
    bool written(std::uint16_t address) const;
    // Writes a controller register; a sensor-port address also lands in the paged sensor space.
    void writeController(std::uint16_t address, std::uint16_t value);

    std::uint16_t sensor(std::uint16_t address) const;
    void writeSensor(std::uint16_t address, std::uint16_t value);

    std::uint8_t sensorPage(std::uint8_t page, std::uint8_t reg) const;

    // Number of controller writes so far (tests use it to see that a write arrived at all).
    std::uint64_t controllerWrites() const { return controllerWrites_; }
    void clear();

private:
    std::unordered_map<std::uint16_t, std::uint16_t> controller_;
    std::unordered_map<std::uint16_t, std::uint16_t> sensor_;
    std::unordered_map<std::uint16_t, std::uint8_t> paged_;  // page << 8 | reg
    std::uint64_t controllerWrites_ = 0;
};

}  // namespace halvec::sim
