#pragma once
// Registers simulated network cameras with the network-camera manager, creating and starting the
// manager when none exists. Only tests and the explicit environment setting HALVEC_SIM_NET (a
// count of cameras, e.g. HALVEC_SIM_NET=1) do this; the shipped enumeration adds no network
// camera.

#include <memory>
#include <string>

#include "sim/net/sim_net_camera.h"

namespace halvec {
class GDev;
}

namespace halvec::sim {

class SimNetRegistry {
public:
    // Starts the camera and registers its context under profile.key; the id "~" + key opens it.
    // Null when the camera's socket or the manager cannot be made.
    static std::shared_ptr<SimNetCamera> attach(const SimNetProfile& profile);
    // Removes the camera from the manager and ends it. Instances opened on it must be closed.
    static void detach(const std::shared_ptr<SimNetCamera>& camera);
    // The camera's context as the manager holds it.
    static std::shared_ptr<GDev> contextOf(const SimNetCamera& camera);
    // HALVEC_SIM_NET: attaches that many cameras ("simnet0", "simnet1"...) once per process.
    static void attachFromEnvironment();
};

}  // namespace halvec::sim
