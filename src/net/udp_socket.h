#pragma once
// One UDP socket of the platform's sockets library, non-blocking, with the socket addresses the
// network transport stores as 128-byte records. The posix/ and win32/ halves are the only code
// that names the sockets library; errors come back as the system's numbers (errno or WSA codes),
// with a would-block and a datagram-too-long condition mapped onto the two codes the receive loop
// tells apart.

#include <cstdint>
#include <memory>

namespace halvec {

inline constexpr std::uint32_t kSockAddrBytes = 128;
// System errors the receive loop tells apart (the Windows numbers on every platform).
inline constexpr std::uint32_t kNetWouldBlock = 10035;
inline constexpr std::uint32_t kNetMsgSize = 10040;
inline constexpr std::uint32_t kNetNotSocket = 10038;

// The camera's socket address from its address text: IPv4 first, then IPv6, else all zero.
void SockAddrFromText(const char* text, std::uint16_t port, std::uint8_t out[kSockAddrBytes]);
bool SockAddrIsIpv4(const std::uint8_t addr[kSockAddrBytes]);
bool SockAddrIsIpv6(const std::uint8_t addr[kSockAddrBytes]);
// IPv4 address and port of an IPv4 socket address, in host order.
std::uint32_t SockAddrIpv4(const std::uint8_t addr[kSockAddrBytes]);
std::uint16_t SockAddrPort(const std::uint8_t addr[kSockAddrBytes]);

class UdpSocket {
public:
    // socknew: a datagram socket of the address's family, non-blocking, bound to the address.
    // Null when it cannot be made (no log) or bound ("socknew" logged with the system error).
    static std::unique_ptr<UdpSocket> open(const std::uint8_t local[kSockAddrBytes]);
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Each false is logged with the tag ("socksetopt", "sockconn") and the system error.
    bool setRecvBuffer(int bytes);
    bool connect(const std::uint8_t peer[kSockAddrBytes]);
    bool localName(std::uint8_t out[kSockAddrBytes]) const;

    // Bytes sent, or 0 or less on failure (the system error from lastError()).
    int send(const void* bytes, std::uint32_t length);
    int sendTo(const std::uint8_t to[kSockAddrBytes], const void* bytes, std::uint32_t length);
    // Bytes received, or -1 with error set: kNetWouldBlock when nothing is waiting, kNetMsgSize when
    // the datagram was longer than the capacity (its first bytes are in the buffer), else the
    // system error. from, when given, receives the sender's address.
    int recv(void* buffer, std::uint32_t capacity, std::uint32_t* error, std::uint8_t* from = nullptr);
    // Returns when a datagram is waiting or the time-out passed; true when one is waiting.
    bool waitReadable(std::uint32_t timeoutMs);

    // The calling thread's last sockets error.
    static std::uint32_t lastError();

private:
    explicit UdpSocket(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_;
};

}  // namespace halvec
