// The engine on real UDP sockets against a camera peer on the IPv6 loopback: the start record
// arrives, a frame streamed to its sender is delivered and acknowledged, the stop record follows.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/g_dev.h"
#include "net/g_eng.h"
#include "net/g_pkt.h"
#include "net/socket_link.h"

namespace halvec {
namespace {

TEST(SockAddr, ParsesIpv4ThenIpv6ElseStaysEmpty)
{
    std::uint8_t a[kSockAddrBytes];
    SockAddrFromText("192.168.1.20", 4000, a);
    sockaddr_in v4;
    std::memcpy(&v4, a, sizeof(v4));
    EXPECT_EQ(v4.sin_family, AF_INET);
    EXPECT_EQ(ntohs(v4.sin_port), 4000);
    // The address is in network byte order inside the structure, so ntohl gives the host value:
    // 192 is C0, 168 is A8, 1 is 01 and 20 is 14.
    EXPECT_EQ(ntohl(v4.sin_addr.s_addr), 0xC0A80114u);
    SockAddrFromText("fe80::1", 9, a);
    sockaddr_in6 v6;
    std::memcpy(&v6, a, sizeof(v6));
    EXPECT_EQ(v6.sin6_family, AF_INET6);
    EXPECT_EQ(v6.sin6_addr.s6_addr[0], 0xFE);
    EXPECT_EQ(v6.sin6_addr.s6_addr[15], 1);
    // A host name is not looked up. The buffer still holds fe80::1 from the call before, so the
    // check also shows that a text that cannot be parsed clears the old address.
    SockAddrFromText("camera.local", 9, a);
    EXPECT_EQ(std::vector<std::uint8_t>(a, a + kSockAddrBytes), std::vector<std::uint8_t>(kSockAddrBytes, 0));
}

// Receives one datagram within the time-out; empty when none came.
std::vector<std::uint8_t> receive(int s, sockaddr_in6* from, int timeoutMs)
{
    pollfd p{s, POLLIN, 0};
    // poll answers 0 on a time-out and a negative value on failure. Both become an empty vector,
    // so callers must test the size before they index into it.
    if (::poll(&p, 1, timeoutMs) <= 0) {
        return {};
    }
    std::vector<std::uint8_t> b(2048);
    socklen_t len = sizeof(*from);
    const ssize_t n = ::recvfrom(s, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(from), &len);
    b.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return b;
}

TEST(SocketLink, FrameOverTheLoopback)
{
    const int peer = ::socket(AF_INET6, SOCK_DGRAM, 0);
    ASSERT_GE(peer, 0);
    sockaddr_in6 at{};
    at.sin6_family = AF_INET6;
    at.sin6_addr = in6addr_loopback;
    // Port 0 lets the system choose a free port, so the test cannot clash with a port in use.
    // getsockname then writes the chosen port back into the address, from which the device's port
    // is taken.
    ASSERT_EQ(::bind(peer, reinterpret_cast<sockaddr*>(&at), sizeof(at)), 0);
    socklen_t len = sizeof(at);
    ::getsockname(peer, reinterpret_cast<sockaddr*>(&at), &len);

    GLocalIf local;
    sockaddr_in6 mine{};
    mine.sin6_family = AF_INET6;
    mine.sin6_addr = in6addr_loopback;
    std::memcpy(local.address, &mine, sizeof(mine));
    GDev dev;
    dev.localIf = &local;
    dev.hdrSize = 16;
    dev.maxPayload = 100;
    dev.packetSize = 100;
    dev.info.ip = "::1";
    dev.info.port = ntohs(at.sin6_port);
    // 20 x 10 one-byte samples make 200 bytes, which is the two 100-byte packets the peer sends
    // below.
    dev.info.modes.push_back(GMode{20, 10});
    std::mutex m;
    std::vector<std::uint8_t> frame;
    // Payloads are appended, not assigned, so a second delivery of the frame would make the final
    // comparison fail.
    dev.onFrame = [&](GPkt* const* pkts, std::uint32_t n) {
        std::lock_guard<std::mutex> hold(m);
        for (std::uint32_t i = 0; i < n; ++i) {
            frame.insert(frame.end(), pkts[i]->payload, pkts[i]->payload + pkts[i]->length);
        }
    };
    setGLinkFactory(makeSocketLink);
    ASSERT_EQ(dev.StartEngine(0, 0, {}), S_OK);

    sockaddr_in6 engine{};
    // The peer learns the engine's address and port from the sender of this record, so it has to
    // be received before any packet can be sent.
    const auto start = receive(peer, &engine, 30000);
    ASSERT_EQ(start.size(), 30u);
    EXPECT_EQ(start[3], 'S');
    for (std::uint32_t pno = 0; pno < 2; ++pno) {
        std::vector<std::uint8_t> d(16 + 100, static_cast<std::uint8_t>(pno + 1));
        const std::uint32_t header[3] = {7, pno, 2};  // frame 7, packet pno of 2 (little-endian host)
        d[0] = 'X';
        d[1] = 'W';
        d[2] = d[3] = 0;
        std::memcpy(d.data() + 4, header, sizeof(header));
        ASSERT_EQ(::sendto(peer, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&engine), sizeof(engine)),
                  static_cast<ssize_t>(d.size()));
    }
    // Repeated start records may still be on the way; the acknowledgement of frame 7 follows.
    bool acked = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!acked && std::chrono::steady_clock::now() < deadline) {
        sockaddr_in6 from{};
        const auto r = receive(peer, &from, 1000);
        // The size is tested first because a time-out yields an empty vector. Byte 4 is the low
        // byte of the frame number; repeated start records fail the type test and the loop reads
        // on.
        acked = r.size() == 30 && r[3] == 'A' && r[4] == 7;
    }
    EXPECT_TRUE(acked);
    EXPECT_EQ(dev.StopEngine(), S_OK);
    bool stopped = false;
    while (!stopped && std::chrono::steady_clock::now() < deadline) {
        sockaddr_in6 from{};
        const auto r = receive(peer, &from, 1000);
        stopped = r.size() == 30 && r[3] == 'T';
    }
    EXPECT_TRUE(stopped);
    setGLinkFactory(nullptr);
    ::close(peer);
    std::lock_guard<std::mutex> hold(m);
    // Packet 0 was filled with 1 and packet 1 with 2, so this also checks the packet order.
    std::vector<std::uint8_t> want(100, 1);
    want.insert(want.end(), 100, 2);
    EXPECT_EQ(frame, want);
}

}  // namespace
}  // namespace halvec
