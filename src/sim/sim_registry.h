#pragma once
// The simulated cameras attached to this process. Tests attach and detach them through this
// API; the DLL and the host tool attach those that the environment variable HALVEC_SIM lists
// (comma-separated hexadecimal product ids, e.g. "12b7,1302"). The enumeration lists their
// device paths, and CUsb opens them through the USB seam like any other device.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim/board_profile.h"
#include "sim/sim_clock.h"
#include "sim/sim_device.h"

namespace halvec::sim {

class SimRegistry {
public:
    // Attaches a device of the product id's board profile (the generic one without a profile of
    // its own). seed 0: a seed of its own, from its serial number.
    static std::shared_ptr<SimDevice> attach(std::uint16_t productId, std::uint64_t seed = 0);
    static std::shared_ptr<SimDevice> attach(BoardProfile profile, std::uint64_t seed = 0);
    // Unplugs the device and removes it from the list; a host holding it sees it gone.
    static void detach(const std::shared_ptr<SimDevice>& device);
    static void detachAll();

    static std::vector<std::shared_ptr<SimDevice>> devices();
    // Device interface paths, "\\?\usb#vid_35f1&pid_%04x#halvecsim&%u", in attach order.
    static std::vector<std::u16string> devicePaths();
    static std::u16string pathOf(const SimDevice& device);
    // The attached device an id or open path names (case-insensitive), or null.
    static std::shared_ptr<SimDevice> find(std::u16string_view idOrPath);

    // The clock of devices attached from now on (real time by default).
    static void setDefaultClock(std::shared_ptr<SimClock> clock);
    static std::shared_ptr<SimClock> defaultClock();

    // Product ids of a HALVEC_SIM value; ids that do not read as nonzero hexadecimal
    // 16-bit numbers are skipped.
    static std::vector<std::uint16_t> parseProductIds(std::string_view list);
    // Attaches the devices HALVEC_SIM lists, once per process; answers how many it attached.
    static std::size_t attachFromEnvironment();
};

}  // namespace halvec::sim
