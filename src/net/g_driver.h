#pragma once
// The packet-filter driver seam: the vendor's driver receives the stream straight into the
// engine's packet pool and reports complete frames. It is not on this machine and nothing in this
// system opens it, so engines run in socket mode unless an opener is installed.

#include <cstdint>
#include <functional>
#include <memory>

namespace halvec {

inline constexpr std::uint32_t kDrvBind = 0x170008;
inline constexpr std::uint32_t kDrvPoll = 0x17000E;
inline constexpr std::uint32_t kDrvRelease = 0x170013;
inline constexpr std::uint32_t kDrvParam = 0x170014;
inline constexpr std::uint32_t kDrvStats = 0x170018;
inline constexpr std::uint32_t kBindRecordBytes = 120;
inline constexpr std::uint32_t kPollHeaderBytes = 24;  // zeroed before each poll
inline constexpr std::uint32_t kPollPointersAt = 16;   // a frame report's packet pointers
inline constexpr std::uint32_t kErrorDriverDisabled = 1617;

class GDriver {
public:
    virtual ~GDriver() = default;
    // One control, complete when it returns; false with the system error on failure.
    virtual bool control(std::uint32_t code, const void* in, std::uint32_t inLength, void* out, std::uint32_t outLength,
                         std::uint32_t* error) = 0;
    // Waits for the driver's signal, at most the time-out.
    virtual void waitEvent(std::uint32_t timeoutMs) = 0;
    // The handle of the event the driver signals, for the binding.
    virtual std::uint64_t eventHandle() = 0;
};

using GDriverOpener = std::function<std::unique_ptr<GDriver>()>;
void setGDriverOpener(GDriverOpener opener);
std::unique_ptr<GDriver> openGDriver();

// What the binding tells the driver.
struct BindInputs {
    std::uint32_t maxnum = 0;
    std::uint32_t hdrOffset = 0;
    std::uint32_t hdrSize = 0;
    std::uint32_t packetSize = 0;
    std::uint32_t maxPayload = 0;
    std::uint32_t gsize = 0;
    std::uint32_t waitPercent = 0;
    std::uint64_t pool = 0;
    std::uint8_t localMac[6] = {};
    std::uint8_t cameraMac[6] = {};
    std::uint32_t cameraIp = 0;  // IPv4 in host order, 0 when not IPv4
    std::uint32_t streamIp = 0;
    std::uint16_t cameraPort = 0;
    std::uint16_t streamPort = 0;
    std::uint64_t event = 0;
};

// The 120-byte binding record, with the prebuilt Ethernet, IPv4 and UDP header of the 30-byte
// datagrams the driver sends to the camera (addressed to the camera itself).
void buildBindRecord(const BindInputs& in, std::uint8_t out[kBindRecordBytes]);
// The standard IPv4 header checksum over a 20-byte header whose checksum field is zero.
std::uint16_t ipv4HeaderChecksum(const std::uint8_t header[20]);

}  // namespace halvec
