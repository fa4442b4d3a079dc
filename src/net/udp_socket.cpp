#include "net/udp_socket.h"

namespace halvec {
namespace {

// Both platforms lay their socket addresses out alike after the family: the port in network
// order at byte 2, an IPv4 address at byte 4.
constexpr int kPortAt = 2;
constexpr int kIpv4At = 4;

std::uint32_t bigEndian(const std::uint8_t* p, int n)
{
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
        v = v << 8 | p[i];
    }
    return v;
}

}  // namespace

std::uint32_t SockAddrIpv4(const std::uint8_t addr[kSockAddrBytes])
{
    return SockAddrIsIpv4(addr) ? bigEndian(addr + kIpv4At, 4) : 0;
}

std::uint16_t SockAddrPort(const std::uint8_t addr[kSockAddrBytes])
{
    return SockAddrIsIpv4(addr) || SockAddrIsIpv6(addr) ? static_cast<std::uint16_t>(bigEndian(addr + kPortAt, 2)) : 0;
}

}  // namespace halvec
