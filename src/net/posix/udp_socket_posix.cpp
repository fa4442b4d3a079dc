/*
 * Implements the UDP socket wrapper and the text-to-address conversion on POSIX calls. Addresses
 * travel as 128-byte records that have the layout of sockaddr_storage, so they are handed to the
 * system by a cast. UdpSocket::open is where a socket is made and bound, and the destructor closes
 * it. Calls that fail leave their cause in errno, which lastError reads; recv hands its cause back
 * directly.
 */
#include "net/udp_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "runtime/log.h"

namespace halvec {
namespace {

// The records are cast to socket addresses and copied whole, which holds only while both sizes
// agree.
static_assert(sizeof(sockaddr_storage) == kSockAddrBytes);

const sockaddr* asAddr(const std::uint8_t* a) { return reinterpret_cast<const sockaddr*>(a); }

socklen_t addrLength(const std::uint8_t* a)
{
    // Some systems refuse an address length that does not fit the family, so the full 128 bytes
    // are not passed.
    return asAddr(a)->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

void logSocketError(const char* tag, int ret)
{
    if (logErrorOn()) {
        log_print("%s: errno = %u, ret = %d", tag, static_cast<unsigned>(errno), ret);
    }
}

// The handle was stored from an int by open, so narrowing it gives the same descriptor back.
int fd(std::intptr_t h) { return static_cast<int>(h); }

}  // namespace

void SockAddrFromText(const char* text, std::uint16_t port, std::uint8_t out[kSockAddrBytes])
{
    // Clearing first makes unreadable text recognisable: the family stays 0, and both
    // SockAddrIsIpv4 and SockAddrIsIpv6 answer false.
    std::memset(out, 0, kSockAddrBytes);
    sockaddr_in v4{};
    sockaddr_in6 v6{};
    if (::inet_pton(AF_INET, text, &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        // The port is stored in network order: 5000, or 0x1388, becomes the bytes 13 88, which
        // SockAddrPort turns back into 5000.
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
    const int s = ::socket(asAddr(local)->sa_family, SOCK_DGRAM, 0);
    if (s < 0) {
        return nullptr;
    }
    ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) | O_NONBLOCK);
    const int ret = ::bind(s, asAddr(local), addrLength(local));
    if (ret != 0) {
        // Logged before the close, which could overwrite errno.
        logSocketError("socknew", ret);
        ::close(s);
        return nullptr;
    }
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<UdpSocket>(new UdpSocket(s));
}

// The handle is a valid descriptor here, because open creates an object only after socket and bind
// have succeeded.
UdpSocket::~UdpSocket() { ::close(fd(handle_)); }

bool UdpSocket::setRecvBuffer(int bytes)
{
    const int ret = ::setsockopt(fd(handle_), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes));
    if (ret != 0) {
        logSocketError("socksetopt", ret);
    }
    return ret == 0;
}

bool UdpSocket::connect(const std::uint8_t peer[kSockAddrBytes])
{
    // Sends nothing to the peer: it sets the destination for send and limits recv to datagrams
    // from that address.
    const int ret = ::connect(fd(handle_), asAddr(peer), addrLength(peer));
    if (ret != 0) {
        logSocketError("sockconn", ret);
    }
    return ret == 0;
}

bool UdpSocket::localName(std::uint8_t out[kSockAddrBytes]) const
{
    std::memset(out, 0, kSockAddrBytes);
    // Goes in as the room available and comes back as the length of the address; the bytes after
    // it remain zero.
    socklen_t len = kSockAddrBytes;
    return ::getsockname(fd(handle_), reinterpret_cast<sockaddr*>(out), &len) == 0;
}

int UdpSocket::send(const void* bytes, std::uint32_t length)
{
    return static_cast<int>(::send(fd(handle_), bytes, length, 0));
}

int UdpSocket::sendTo(const std::uint8_t to[kSockAddrBytes], const void* bytes, std::uint32_t length)
{
    // Names the receiver for this one datagram, so the socket needs no connect first.
    return static_cast<int>(::sendto(fd(handle_), bytes, length, 0, asAddr(to), addrLength(to)));
}

int UdpSocket::recv(void* buffer, std::uint32_t capacity, std::uint32_t* error, std::uint8_t* from)
{
    sockaddr_storage sender{};
    socklen_t len = sizeof(sender);
    // MSG_TRUNC answers the datagram's whole length, so an oversize one is told apart.
    const ssize_t n = ::recvfrom(fd(handle_), buffer, capacity, MSG_TRUNC, reinterpret_cast<sockaddr*>(&sender), &len);
    if (n < 0) {
        *error = errno == EAGAIN || errno == EWOULDBLOCK ? kNetWouldBlock : static_cast<std::uint32_t>(errno);
        return -1;
    }
    // Filled in before the length check, so the sender of a datagram that is too long is known as
    // well. After a failed receive, from is left untouched.
    if (from != nullptr) {
        std::memcpy(from, &sender, kSockAddrBytes);
    }
    if (static_cast<std::size_t>(n) > capacity) {
        *error = kNetMsgSize;
        return -1;
    }
    return static_cast<int>(n);
}

bool UdpSocket::waitReadable(std::uint32_t timeoutMs)
{
    pollfd p{fd(handle_), POLLIN, 0};
    // An error pending on the socket also makes poll return a positive count; the recv that
    // follows then reports it.
    return ::poll(&p, 1, static_cast<int>(timeoutMs)) > 0;
}

// errno belongs to the calling thread and later calls may change it, so read it directly after the
// failure.
std::uint32_t UdpSocket::lastError() { return static_cast<std::uint32_t>(errno); }

}  // namespace halvec
