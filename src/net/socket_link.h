#pragma once
// The engine's sockets on the platform's sockets library: a non-blocking UDP stream socket bound
// to the camera's local interface and connected to the camera, and the reply socket, connected to
// the camera as well. The network-camera manager installs it as the engine's link factory.

#include <memory>

#include "net/g_link.h"

namespace halvec {

inline constexpr int kStreamRecvBuffer = 0x1000000;  // 16 MiB: a whole frame burst fits

// Null when a socket cannot be made, bound or connected (each failure is logged).
std::unique_ptr<GLink> makeSocketLink(const GDev& dev);

}  // namespace halvec
