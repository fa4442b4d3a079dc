#include "net/g_driver.h"

#include <cstring>
#include <mutex>

namespace halvec {
namespace {

std::mutex g_openerLock;
GDriverOpener g_opener;

void le32(std::uint8_t* p, std::uint32_t v)
{
    std::memcpy(p, &v, 4);  // both builds run on little-endian machines
}

void be16(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}

void be32(std::uint8_t* p, std::uint32_t v)
{
    be16(p, v >> 16);
    be16(p + 2, v);
}

}  // namespace

void setGDriverOpener(GDriverOpener opener)
{
    std::lock_guard<std::mutex> hold(g_openerLock);
    g_opener = std::move(opener);
}

std::unique_ptr<GDriver> openGDriver()
{
    std::lock_guard<std::mutex> hold(g_openerLock);
    return g_opener ? g_opener() : nullptr;
}

std::uint16_t ipv4HeaderChecksum(const std::uint8_t header[20])
{
    std::uint32_t sum = 0;
    for (int i = 0; i < 20; i += 2) {
        sum += static_cast<std::uint32_t>(header[i]) << 8 | header[i + 1];
    }
    while (sum >> 16) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<std::uint16_t>(~sum);
}

void buildBindRecord(const BindInputs& in, std::uint8_t out[kBindRecordBytes])
{
    std::memset(out, 0, kBindRecordBytes);
    le32(out + 0, in.maxnum);
    le32(out + 4, in.hdrOffset);
    le32(out + 8, in.hdrSize);
    le32(out + 12, in.packetSize);
    le32(out + 16, in.maxPayload);
    le32(out + 20, in.gsize);
    le32(out + 24, in.waitPercent);
    std::memcpy(out + 32, &in.pool, 8);
    std::memcpy(out + 40, in.localMac, 6);
    std::memcpy(out + 46, in.cameraMac, 6);
    be16(out + 52, 0x0800);
    be32(out + 56, in.cameraIp);
    be32(out + 60, in.streamIp);
    be16(out + 64, in.cameraPort);
    be16(out + 66, in.streamIp != 0 ? in.streamPort : 0);
    // The driver's acknowledgements and resend requests go to this camera alone, as the
    // engine's own do: to the camera's MAC and address when it has an IPv4 one, else broadcast.
    if (in.cameraIp != 0) {
        std::memcpy(out + 68, in.cameraMac, 6);
    } else {
        std::memset(out + 68, 0xFF, 6);
    }
    std::memcpy(out + 74, in.localMac, 6);
    be16(out + 80, 0x0800);
    std::uint8_t* ip = out + 82;
    ip[0] = 0x45;
    be16(ip + 2, 58);  // 20 IPv4 + 8 UDP + 30 payload
    ip[8] = 64;
    ip[9] = 17;
    be32(ip + 12, in.streamIp);
    be32(ip + 16, in.cameraIp != 0 ? in.cameraIp : 0xFFFFFFFF);
    be16(ip + 10, ipv4HeaderChecksum(ip));
    std::uint8_t* udp = out + 102;
    be16(udp, in.streamIp != 0 ? in.streamPort : 0);
    be16(udp + 2, in.cameraPort);
    be16(udp + 4, 38);
    std::memcpy(out + 112, &in.event, 8);
}

}  // namespace halvec
