/*
 * Keeps three sparse maps of register values; a controller write always updates the controller map
 * and, for a sensor-port address, the paged sensor map too, while the sensor's own 16-bit space is
 * separate.
 */
#include "sim/register_file.h"

namespace halvec::sim {

std::uint16_t RegisterFile::controller(std::uint16_t address) const
{
    auto it = controller_.find(address);
    return it == controller_.end() ? 0 : it->second;
}

bool RegisterFile::written(std::uint16_t address) const { return controller_.count(address) != 0; }

void RegisterFile::writeController(std::uint16_t address, std::uint16_t value)
{
    controller_[address] = value;
    ++controllerWrites_;
    if (address >= kSensorPortBase && address < kSensorPortBase + kSensorPortPages) {
        // Writing 0x0134 to 0x1002 selects page 2, register 1 and stores 0x34 under key 0x0201,
        // where sensorPage(2, 1) finds it.
        const std::uint16_t page = address - kSensorPortBase;
        paged_[static_cast<std::uint16_t>(page << 8 | (value >> 8))] = static_cast<std::uint8_t>(value);
    }
}

std::uint16_t RegisterFile::sensor(std::uint16_t address) const
{
    auto it = sensor_.find(address);
    return it == sensor_.end() ? 0 : it->second;
}

void RegisterFile::writeSensor(std::uint16_t address, std::uint16_t value) { sensor_[address] = value; }

std::uint8_t RegisterFile::sensorPage(std::uint8_t page, std::uint8_t reg) const
{
    auto it = paged_.find(static_cast<std::uint16_t>(page << 8 | reg));
    return it == paged_.end() ? 0 : it->second;
}

void RegisterFile::clear()
{
    controller_.clear();
    sensor_.clear();
    paged_.clear();
    controllerWrites_ = 0;
}

}  // namespace halvec::sim
