#include "net/socket_link.h"

#include <cstring>

#include "net/g_dev.h"
#include "runtime/log.h"

namespace halvec {
namespace {

class SocketLink : public GLink {
public:
    SocketLink(std::unique_ptr<UdpSocket> stream, std::unique_ptr<UdpSocket> reply)
        : stream_(std::move(stream)), reply_(std::move(reply))
    {
    }
    int recvStream(std::uint8_t* buffer, std::uint32_t capacity, std::uint32_t* error) override
    {
        return stream_->recv(buffer, capacity, error);
    }
    void waitStreamReadable(std::uint32_t timeoutMs) override { stream_->waitReadable(timeoutMs); }
    int sendStream(const std::uint8_t* bytes, std::uint32_t length) override { return stream_->send(bytes, length); }
    int sendReply(const std::uint8_t* bytes, std::uint32_t length) override
    {
        return reply_ ? reply_->send(bytes, length) : -1;
    }
    bool localIpv4(std::uint32_t* address, std::uint16_t* port) override
    {
        std::uint8_t local[kSockAddrBytes];
        if (!stream_->localName(local) || !SockAddrIsIpv4(local)) {
            return false;
        }
        *address = SockAddrIpv4(local);
        *port = SockAddrPort(local);
        return true;
    }
    std::uint32_t lastError() override { return UdpSocket::lastError(); }

private:
    std::unique_ptr<UdpSocket> stream_;
    std::unique_ptr<UdpSocket> reply_;
};

}  // namespace

std::unique_ptr<GLink> makeSocketLink(const GDev& dev)
{
    std::uint8_t camera[kSockAddrBytes];
    SockAddrFromText(dev.info.ip.c_str(), dev.info.port, camera);
    if ((!SockAddrIsIpv4(camera) && !SockAddrIsIpv6(camera)) || dev.localIf == nullptr) {
        return nullptr;
    }
    auto stream = UdpSocket::open(dev.localIf->address);
    if (!stream) {
        return nullptr;
    }
    std::uint8_t local[kSockAddrBytes];
    if (!stream->localName(local)) {
        if (logErrorOn()) {
            log_print("%s: getsockname", "GEng");
        }
        return nullptr;
    }
    if (!stream->setRecvBuffer(kStreamRecvBuffer) || !stream->connect(camera)) {
        return nullptr;
    }
    // Acknowledgements and resend requests carry bare frame numbers: sent to the whole subnet
    // they would reach every camera of the family on it, which could resend or retire frames on
    // another host's word. They go to this camera alone, whatever its address family.
    auto reply = UdpSocket::open(dev.localIf->address);
    if (reply) {
        reply->connect(camera);
    }
    return std::make_unique<SocketLink>(std::move(stream), std::move(reply));
}

}  // namespace halvec
