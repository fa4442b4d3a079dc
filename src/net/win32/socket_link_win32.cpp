#include "net/socket_link.h"

#include <cstring>

namespace halvec {

// The Windows build does not load the sockets library: the network transport is not activated
// there, so no address is parsed and no socket is made.
void SockAddrFromText(const char* text, std::uint16_t port, std::uint8_t out[kSockAddrBytes])
{
    std::memset(out, 0, kSockAddrBytes);
}

std::unique_ptr<GLink> makeSocketLink(const GDev& dev)
{
    return nullptr;
}

}  // namespace halvec
