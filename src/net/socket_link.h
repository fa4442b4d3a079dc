#pragma once
// The engine's sockets on the platform's sockets library: a non-blocking UDP stream socket bound
// to the camera's local interface and connected to the camera, and the reply socket. Nothing in
// this system installs it as the engine's link factory; an activation of the network transport
// does.

#include <cstdint>
#include <memory>

#include "net/g_link.h"

namespace halvec {

inline constexpr std::uint32_t kSockAddrBytes = 128;
inline constexpr int kStreamRecvBuffer = 0x1000000;  // 16 MiB: a whole frame burst fits

// The camera's socket address from its address text: IPv4 first, then IPv6, else all zero.
void SockAddrFromText(const char* text, std::uint16_t port, std::uint8_t out[kSockAddrBytes]);
// Null when a socket cannot be made, bound or connected (each failure is logged).
std::unique_ptr<GLink> makeSocketLink(const GDev& dev);

}  // namespace halvec
