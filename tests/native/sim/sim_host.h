#pragma once
// A hand-built host for the simulated camera: raw vendor requests through the USB seam, with the
// register scrambling done here from the shared word, and a bulk reader that posts 512 KiB reads
// as the transport does. Runs the device on a manual clock unless told otherwise.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "os/hresult.h"
#include "sim/sim_device.h"
#include "sim/sim_usb_device.h"
#include "transport/scramble.h"

namespace halvec::sim::testing {

inline constexpr std::uint32_t kBlock = 0x80000;

class SimHost {
public:
    explicit SimHost(BoardProfile profile = genericTestProfile(), std::uint64_t seed = 7,
                     std::shared_ptr<SimClock> clock = SimClock::manual())
        : clock(std::move(clock))
    {
        dev = std::make_shared<SimDevice>(std::move(profile), seed, this->clock);
        if (dev->openHandle() == 0)
            usb = std::make_unique<SimUsbDevice>(dev);
    }

    UsbError in(std::uint8_t req, std::uint16_t value, std::uint16_t index, void* buf, std::uint32_t len,
                std::uint32_t* n = nullptr)
    {
        std::uint32_t got = 0;
        UsbError e = usb->controlTransfer({true, req, value, index}, buf, len, &got, 1000);
        if (n)
            *n = got;
        return e;
    }

    UsbError out(std::uint8_t req, std::uint16_t value = 0, std::uint16_t index = 0, const void* data = nullptr,
                 std::uint32_t len = 0)
    {
        std::uint32_t got = 0;
        return usb->controlTransfer({false, req, value, index}, const_cast<void*>(data), len, &got, 1000);
    }

    // Hands over a key; true when the camera took it.
    bool handKey(std::uint16_t k)
    {
        std::uint8_t b[2] = {0xEE, 0xEE};
        std::uint32_t n = 0;
        if (in(0x16, k, 0, b, 2, &n) != 0 || n < 1 || b[0] != 8)
            return false;
        key = k;
        return true;
    }

    std::uint16_t word() const { return scrambleWord(key); }

    UsbError writeReg(std::uint16_t address, std::uint16_t value)
    {
        if (dev->revision() < 0x100) {
            std::uint8_t dummy = 0;
            return in(0x0B, value ^ word(), address ^ word(), &dummy, 1);
        }
        return out(0x0B, value ^ word(), address ^ word());
    }

    UsbError readReg(std::uint16_t address, std::uint16_t& value)
    {
        std::uint8_t b[2] = {};
        std::uint32_t n = 0;
        UsbError e = in(0x0A, word(), address ^ word(), b, 2, &n);
        value = static_cast<std::uint16_t>(b[0] << 8 | b[1]);
        return e ? e : (n == 2 ? 0 : ERROR_GEN_FAILURE);
    }

    void openSession(std::uint16_t k = 0x1234)
    {
        handKey(k);
        out(0x87);
    }

    // The generic board streams while started, its start register set and its count nonzero.
    void startStream(std::uint16_t count = 0xFFFF)
    {
        writeReg(0xEE00, 1);
        writeReg(0x0A00, count);
        out(0x8A);
    }

    // Posts one read of len bytes; answers its byte count, or -1 while it stays pending (the
    // read is then cancelled), or -(error) when it failed.
    long readOnce(std::vector<std::uint8_t>& into, std::uint32_t len = kBlock)
    {
        auto t = usb->createTransfer();
        const std::size_t at = into.size();
        into.resize(at + len);
        UsbError e = usb->submitBulkRead(*t, 1, into.data() + at, len);
        if (e != 0 && e != ERROR_IO_PENDING) {
            into.resize(at);
            return -long(e);
        }
        std::uint32_t n = 0;
        e = usb->transferResult(*t, false, &n);
        if (e == ERROR_IO_INCOMPLETE) {
            usb->cancelTransfer(*t);
            usb->transferResult(*t, true, &n);
            into.resize(at + n);
            return -1;
        }
        into.resize(at + n);
        return e ? -long(e) : long(n);
    }

    // Reads one transfer as the host sees it: 512 KiB reads until one comes back short.
    std::vector<long> readTransfer(std::vector<std::uint8_t>& frame)
    {
        std::vector<long> blocks;
        for (;;) {
            const long n = readOnce(frame);
            blocks.push_back(n);
            if (n != long(kBlock))
                return blocks;
        }
    }

    static std::uint32_t u32At(const std::vector<std::uint8_t>& v, std::size_t at)
    {
        std::uint32_t x = 0;
        std::memcpy(&x, v.data() + at, 4);
        return x;
    }
    static std::uint64_t u64At(const std::vector<std::uint8_t>& v, std::size_t at)
    {
        std::uint64_t x = 0;
        std::memcpy(&x, v.data() + at, 8);
        return x;
    }

    std::shared_ptr<SimClock> clock;
    std::shared_ptr<SimDevice> dev;
    std::unique_ptr<UsbDevice> usb;
    std::uint16_t key = 0;
};

}  // namespace halvec::sim::testing
