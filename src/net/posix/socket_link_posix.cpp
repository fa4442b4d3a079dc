/*
 * Builds the engine's link to one camera from two non-blocking UDP sockets bound to the same local
 * interface address. makeSocketLink prepares the sockets and closes them by hand on its failure
 * paths; from then on the SocketLink it returns owns both descriptors. The stream socket is
 * essential, while a missing reply socket only makes sendReply fail. Receiving is split in two:
 * recvStream returns at once, and waitStreamReadable does the waiting.
 */
#include "net/socket_link.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/g_dev.h"
#include "runtime/log.h"

namespace halvec {
namespace {

// The system calls want the length of the family's own structure, not that of the larger storage
// record.
socklen_t addrLength(const sockaddr_storage& a)
{
    return a.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

// Reads errno, so it must run before any clean-up call such as close can overwrite it.
void logSocketError(const char* tag, int ret)
{
    if (logErrorOn()) {
        log_print("%s: errno = %u, ret = %d", tag, static_cast<unsigned>(errno), ret);
    }
}

// A non-blocking UDP socket bound to the local address, or -1.
int socknew(const sockaddr_storage& local)
{
    const int s = ::socket(local.ss_family, SOCK_DGRAM, 0);
    if (s < 0) {
        return -1;
    }
    ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) | O_NONBLOCK);
    // Errors from here on are logged, while a failing socket() above returns -1 silently.
    const int ret = ::bind(s, reinterpret_cast<const sockaddr*>(&local), addrLength(local));
    if (ret != 0) {
        logSocketError("socknew", ret);
        ::close(s);
        return -1;
    }
    return s;
}

// Takes over both descriptors and closes them when destroyed. stream must be a valid descriptor;
// reply may be -1.
class SocketLink : public GLink {
public:
    SocketLink(int stream, int reply) : stream_(stream), reply_(reply) {}
    ~SocketLink() override
    {
        ::close(stream_);
        if (reply_ >= 0) {
            ::close(reply_);
        }
    }
    int recvStream(std::uint8_t* buffer, std::uint32_t capacity, std::uint32_t* error) override
    {
        // MSG_TRUNC answers the datagram's whole length, so an oversize one is told apart.
        const ssize_t n = ::recv(stream_, buffer, capacity, MSG_TRUNC);
        // Only a negative count is a failure: 0 is an empty datagram, which UDP allows, and is
        // returned as a length of 0.
        if (n < 0) {
            *error = errno == EAGAIN || errno == EWOULDBLOCK ? kNetWouldBlock : static_cast<std::uint32_t>(errno);
            return -1;
        }
        // With a capacity of 1500, a datagram of 9000 bytes answers n = 9000 although only 1500
        // were stored. It is reported as too long instead of being passed on cut short.
        if (static_cast<std::size_t>(n) > capacity) {
            *error = kNetMsgSize;
            return -1;
        }
        return static_cast<int>(n);
    }
    void waitStreamReadable(std::uint32_t timeoutMs) override
    {
        // The result of poll is not needed: after data, a time-out or an interruption alike, the
        // next recvStream tells what is there.
        pollfd p{stream_, POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(timeoutMs));
    }
    int sendStream(const std::uint8_t* bytes, std::uint32_t length) override { return send(stream_, bytes, length); }
    int sendReply(const std::uint8_t* bytes, std::uint32_t length) override { return send(reply_, bytes, length); }
    bool localIpv4(std::uint32_t* address, std::uint16_t* port) override
    {
        // Asks the system for the name, so a port chosen at bind time is reported too. On an IPv6
        // socket the answer is false and the outputs stay unset.
        sockaddr_storage a{};
        socklen_t len = sizeof(a);
        if (::getsockname(stream_, reinterpret_cast<sockaddr*>(&a), &len) != 0 || a.ss_family != AF_INET) {
            return false;
        }
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(a);
        *address = ntohl(v4.sin_addr.s_addr);
        *port = ntohs(v4.sin_port);
        return true;
    }

private:
    static int send(int s, const std::uint8_t* bytes, std::uint32_t length)
    {
        // The test covers a reply socket that could not be made: sending then fails without a
        // system call, and errno is not set.
        return s < 0 ? -1 : static_cast<int>(::send(s, bytes, length, 0));
    }

    int stream_;
    // -1 when the link has no reply socket.
    int reply_;
};

}  // namespace

void SockAddrFromText(const char* text, std::uint16_t port, std::uint8_t out[kSockAddrBytes])
{
    static_assert(sizeof(sockaddr_storage) == kSockAddrBytes);
    // Text that is neither IPv4 nor IPv6 leaves the record all zero, and makeSocketLink recognises
    // that by family 0.
    std::memset(out, 0, kSockAddrBytes);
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

std::unique_ptr<GLink> makeSocketLink(const GDev& dev)
{
    sockaddr_storage camera{};
    SockAddrFromText(dev.info.ip.c_str(), dev.info.port, reinterpret_cast<std::uint8_t*>(&camera));
    // Without a parsed camera address or a local interface there is nothing to bind or connect, so
    // no socket is made yet.
    if (camera.ss_family == 0 || dev.localIf == nullptr) {
        return nullptr;
    }
    sockaddr_storage local{};
    std::memcpy(&local, dev.localIf->address, sizeof(local));
    const int stream = socknew(local);
    if (stream < 0) {
        return nullptr;
    }
    const int size = kStreamRecvBuffer;
    // Success does not prove the full size: Linux silently limits the request to the system's
    // maximum.
    int ret = ::setsockopt(stream, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    if (ret != 0) {
        logSocketError("socksetopt", ret);
        ::close(stream);
        return nullptr;
    }
    // Connecting a UDP socket sends nothing, so success does not show that the camera is there. It
    // fixes the destination for send and makes the system drop datagrams from other senders.
    ret = ::connect(stream, reinterpret_cast<const sockaddr*>(&camera), addrLength(camera));
    if (ret != 0) {
        logSocketError("sockconn", ret);
        ::close(stream);
        return nullptr;
    }
    // No failure from here on stops the link: it is returned with the stream working, and the
    // cause is logged except when socket() itself fails.
    const int reply = socknew(local);
    if (reply >= 0) {
        sockaddr_storage target = camera;
        if (camera.ss_family == AF_INET) {
            const int on = 1;
            if ((ret = ::setsockopt(reply, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on))) != 0) {
                logSocketError("socksetopt", ret);
            }
            reinterpret_cast<sockaddr_in&>(target).sin_addr.s_addr = htonl(INADDR_BROADCAST);
        }
        if ((ret = ::connect(reply, reinterpret_cast<const sockaddr*>(&target), addrLength(target))) != 0) {
            logSocketError("sockconn", ret);
        }
    }
    // Ownership of both descriptors passes to the link here.
    return std::make_unique<SocketLink>(stream, reply);
}

}  // namespace halvec
