#pragma once
// The engine's two datagram sockets behind one seam: the stream socket (connected to the camera;
// receives the stream and the camera's control datagrams, carries start and stop) and the reply
// socket (acknowledgements and resend requests). The process-wide factory makes them: the
// network-camera manager installs the sockets library's (makeSocketLink) when it starts, tests
// their own; without one an engine has no sockets and its first receive fails.

#include <cstdint>
#include <functional>
#include <memory>

#include "net/udp_socket.h"

namespace halvec {

class GDev;

class GLink {
public:
    virtual ~GLink() = default;
    // Bytes received, or -1 with error set to the system error.
    virtual int recvStream(std::uint8_t* buffer, std::uint32_t capacity, std::uint32_t* error) = 0;
    // Returns when the stream socket is readable or the time-out passed.
    virtual void waitStreamReadable(std::uint32_t timeoutMs) = 0;
    // Send results: bytes sent, or 0 or less on failure (the system error from lastError()).
    virtual int sendStream(const std::uint8_t* bytes, std::uint32_t length) = 0;
    virtual int sendReply(const std::uint8_t* bytes, std::uint32_t length) = 0;
    // The stream socket's own IPv4 address and port (host order); false when it is not IPv4.
    virtual bool localIpv4(std::uint32_t* address, std::uint16_t* port) { return false; }
    virtual std::uint32_t lastError() { return 0; }
};

using GLinkFactory = std::function<std::unique_ptr<GLink>(const GDev&)>;
void setGLinkFactory(GLinkFactory factory);
std::unique_ptr<GLink> makeGLink(const GDev& dev);

}  // namespace halvec
