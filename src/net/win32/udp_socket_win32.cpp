#include "net/udp_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <mutex>

#include "runtime/log.h"

namespace halvec {
namespace {

static_assert(sizeof(SOCKADDR_STORAGE) == kSockAddrBytes);

// The sockets library, started once for the process; it stays up until the process ends.
bool startSockets()
{
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        WSADATA data{};
        ok = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    });
    return ok;
}

const sockaddr* asAddr(const std::uint8_t* a) { return reinterpret_cast<const sockaddr*>(a); }

int addrLength(const std::uint8_t* a)
{
    return asAddr(a)->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

void logSocketError(const char* tag, int ret)
{
    if (logErrorOn()) {
        log_print("%s: errno = %u, ret = %d", tag, static_cast<unsigned>(::WSAGetLastError()), ret);
    }
}

SOCKET sock(std::intptr_t h) { return static_cast<SOCKET>(h); }

}  // namespace

void SockAddrFromText(const char* text, std::uint16_t port, std::uint8_t out[kSockAddrBytes])
{
    std::memset(out, 0, kSockAddrBytes);
    startSockets();
    sockaddr_in v4{};
    sockaddr_in6 v6{};
    if (::inet_pton(AF_INET, text, &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        std::memcpy(out, &v4, sizeof(v4));
    } else if (::inet_pton(AF_INET6, text, &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        std::memcpy(out, &v6, sizeof(v6));
    }
}

bool SockAddrIsIpv4(const std::uint8_t addr[kSockAddrBytes]) { return asAddr(addr)->sa_family == AF_INET; }
bool SockAddrIsIpv6(const std::uint8_t addr[kSockAddrBytes]) { return asAddr(addr)->sa_family == AF_INET6; }

std::unique_ptr<UdpSocket> UdpSocket::open(const std::uint8_t local[kSockAddrBytes])
{
    if (!startSockets()) {
        return nullptr;
    }
    const SOCKET s = ::socket(asAddr(local)->sa_family, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) {
        return nullptr;
    }
    u_long on = 1;
    ::ioctlsocket(s, FIONBIO, &on);
    const int ret = ::bind(s, asAddr(local), addrLength(local));
    if (ret != 0) {
        logSocketError("socknew", ret);
        ::closesocket(s);
        return nullptr;
    }
    return std::unique_ptr<UdpSocket>(new UdpSocket(static_cast<std::intptr_t>(s)));
}

UdpSocket::~UdpSocket() { ::closesocket(sock(handle_)); }

bool UdpSocket::setRecvBuffer(int bytes)
{
    const int ret = ::setsockopt(sock(handle_), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes),
                                 sizeof(bytes));
    if (ret != 0) {
        logSocketError("socksetopt", ret);
    }
    return ret == 0;
}

bool UdpSocket::connect(const std::uint8_t peer[kSockAddrBytes])
{
    const int ret = ::connect(sock(handle_), asAddr(peer), addrLength(peer));
    if (ret != 0) {
        logSocketError("sockconn", ret);
    }
    return ret == 0;
}

bool UdpSocket::localName(std::uint8_t out[kSockAddrBytes]) const
{
    std::memset(out, 0, kSockAddrBytes);
    int len = kSockAddrBytes;
    return ::getsockname(sock(handle_), reinterpret_cast<sockaddr*>(out), &len) == 0;
}

int UdpSocket::send(const void* bytes, std::uint32_t length)
{
    return ::send(sock(handle_), static_cast<const char*>(bytes), static_cast<int>(length), 0);
}

int UdpSocket::sendTo(const std::uint8_t to[kSockAddrBytes], const void* bytes, std::uint32_t length)
{
    return ::sendto(sock(handle_), static_cast<const char*>(bytes), static_cast<int>(length), 0, asAddr(to),
                    addrLength(to));
}

int UdpSocket::recv(void* buffer, std::uint32_t capacity, std::uint32_t* error, std::uint8_t* from)
{
    SOCKADDR_STORAGE sender{};
    int len = sizeof(sender);
    const int n = ::recvfrom(sock(handle_), static_cast<char*>(buffer), static_cast<int>(capacity), 0,
                             reinterpret_cast<sockaddr*>(&sender), &len);
    if (n == SOCKET_ERROR) {
        // A datagram longer than the buffer fails with WSAEMSGSIZE, its first bytes received.
        *error = static_cast<std::uint32_t>(::WSAGetLastError());
        return -1;
    }
    if (from != nullptr) {
        std::memcpy(from, &sender, kSockAddrBytes);
    }
    return n;
}

bool UdpSocket::waitReadable(std::uint32_t timeoutMs)
{
    fd_set set;
    FD_ZERO(&set);
    FD_SET(sock(handle_), &set);
    timeval tv{static_cast<long>(timeoutMs / 1000), static_cast<long>(timeoutMs % 1000) * 1000};
    return ::select(0, &set, nullptr, nullptr, &tv) > 0;
}

std::uint32_t UdpSocket::lastError() { return static_cast<std::uint32_t>(::WSAGetLastError()); }

}  // namespace halvec
