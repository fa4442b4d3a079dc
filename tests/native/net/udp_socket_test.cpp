// The socket seam on the platform's sockets library (run natively and under Wine): address texts
// of both families, and datagrams over the loopback with the two conditions the receive loop
// tells apart (nothing waiting, a datagram longer than the buffer).

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "net/udp_socket.h"

namespace halvec {
namespace {

TEST(SockAddr, IPv4ThenIPv6ElseNothing)
{
    struct Case {
        const char* text;
        bool v4;
        bool v6;
        std::uint32_t ipv4;
    } cases[] = {
        {"192.168.1.20", true, false, 0xC0A80114},
        {"127.0.0.1", true, false, 0x7F000001},
        {"fe80::1", false, true, 0},
        {"::1", false, true, 0},
        {"camera.local", false, false, 0},
        {"192.168.1.256", false, false, 0},
        {"", false, false, 0},
    };
    for (const Case& c : cases) {
        std::uint8_t a[kSockAddrBytes];
        SockAddrFromText(c.text, 4000, a);
        EXPECT_EQ(SockAddrIsIpv4(a), c.v4) << c.text;
        EXPECT_EQ(SockAddrIsIpv6(a), c.v6) << c.text;
        EXPECT_EQ(SockAddrIpv4(a), c.ipv4) << c.text;
        EXPECT_EQ(SockAddrPort(a), c.v4 || c.v6 ? 4000 : 0) << c.text;
        if (!c.v4 && !c.v6) {
            EXPECT_EQ(std::vector<std::uint8_t>(a, a + kSockAddrBytes), std::vector<std::uint8_t>(kSockAddrBytes, 0));
        }
    }
}

TEST(UdpSocket, DatagramsOverTheLoopback)
{
    std::uint8_t any[kSockAddrBytes];
    SockAddrFromText("127.0.0.1", 0, any);
    auto a = UdpSocket::open(any);
    auto b = UdpSocket::open(any);
    ASSERT_TRUE(a && b);
    std::uint8_t atA[kSockAddrBytes];
    std::uint8_t atB[kSockAddrBytes];
    ASSERT_TRUE(a->localName(atA) && b->localName(atB));
    EXPECT_NE(SockAddrPort(atA), 0);
    ASSERT_TRUE(b->connect(atA));

    std::uint8_t buffer[64];
    std::uint32_t error = 0;
    EXPECT_EQ(a->recv(buffer, sizeof(buffer), &error), -1);
    EXPECT_EQ(error, kNetWouldBlock) << "nothing waiting on a non-blocking socket";

    const std::uint8_t hello[5] = {'h', 'e', 'l', 'l', 'o'};
    ASSERT_EQ(b->send(hello, sizeof(hello)), 5);
    ASSERT_TRUE(a->waitReadable(5000));
    std::uint8_t from[kSockAddrBytes];
    ASSERT_EQ(a->recv(buffer, sizeof(buffer), &error, from), 5);
    EXPECT_EQ(std::memcmp(buffer, hello, 5), 0);
    EXPECT_EQ(SockAddrPort(from), SockAddrPort(atB)) << "the sender's address comes back";

    // An answer to the sender; then one longer than the receiver's buffer.
    ASSERT_EQ(a->sendTo(from, hello, 3), 3);
    ASSERT_TRUE(b->waitReadable(5000));
    EXPECT_EQ(b->recv(buffer, sizeof(buffer), &error), 3);
    const std::vector<std::uint8_t> big(200, 7);
    ASSERT_EQ(b->send(big.data(), 200), 200);
    ASSERT_TRUE(a->waitReadable(5000));
    EXPECT_EQ(a->recv(buffer, sizeof(buffer), &error), -1);
    EXPECT_EQ(error, kNetMsgSize);
    EXPECT_EQ(buffer[63], 7) << "its first bytes are in the buffer";
}

}  // namespace
}  // namespace halvec
