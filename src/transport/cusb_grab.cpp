// The bulk frame grab of CUsb: one frame as one long bulk transfer, read in blocks with several
// reads in flight, each block landing in the caller's frame buffer wherever it fits.

#include <algorithm>
#include <cstring>
#include <vector>

#include "os/tick.h"
#include "runtime/globals.h"
#include "runtime/log.h"
#include "transport/cusb.h"
#include "transport/transport_clock.h"
#include "transport/transport_log.h"

namespace halvec {

namespace {

// Reads still running after a drain or an abort get this long to finish on their own.
constexpr std::uint32_t kFinalWaitMs = 5000;
// Above this wait the drain aborts the pipe first rather than wait for a camera that may stay silent.
constexpr std::uint32_t kDrainAbortAboveMs = 5000;
// Pauses around the pipe reset after a time-out or an I/O error.
constexpr std::uint32_t kAbortSettleMs = 20;
constexpr std::uint32_t kTimeoutResetSettleMs = 30;
constexpr std::uint32_t kErrorResetSettleMs = 50;
// The split-transfer mode trebles the retry budget.
constexpr std::uint32_t kSplitRetryFactor = 3;
// "SlowGrab" off.
constexpr std::uint32_t kSlowGrabOff = 0xFFFFFFFFu;
// Place numbers of the I/O-error log line: a read that did not start, a result that failed.
constexpr int kPlaceSubmit = 2652;
constexpr int kPlaceResult = 2725;
constexpr int kPlaceTimeout = 2692;
// The error logged for a wait that ran out.
constexpr UsbError kWaitTimeoutError = 258;  // WAIT_TIMEOUT

}  // namespace

struct CUsb::GrabState {
    GrabRecord rec;
    os::Event* stop = nullptr;
    std::uint32_t wait = 0;
    bool noPacket = false;
    std::size_t capacity = 0;
    std::uint32_t slots = 0;
    bool inFlight[kMaxTransfers] = {};
    std::vector<std::uint32_t> order;  // entry k: the slot that carries block k
    std::uint32_t submitted = 0;
    std::uint32_t retries = 0;
    std::uint32_t budget = 1;

    bool anyInFlight() const
    {
        for (std::uint32_t j = 0; j < slots; ++j)
            if (inFlight[j])
                return true;
        return false;
    }
};

std::size_t CUsb::GrabCapacity(std::uint32_t length)
{
    return (static_cast<std::size_t>(length) / kGrabBlockSize + 1) * kGrabBlockSize;
}

bool CUsb::GrabSubmit(GrabState& g, std::uint32_t slot, UsbError* error)
{
    GrabRecord& r = g.rec;
    const std::size_t offset = static_cast<std::size_t>(g.submitted) * r.blockSize;
    std::uint8_t* dest = r.data + offset;
    // In place when the whole read fits the buffer and no running read (one displaced by a
    // restart) still writes there; otherwise through the slot's own buffer.
    bool inPlace = offset + r.blockSize <= g.capacity;
    for (std::uint32_t k = 0; inPlace && k < g.slots; ++k)
        if (g.inFlight[k] && r.landing[k] == dest)
            inPlace = false;
    std::uint8_t* landing = inPlace ? dest : buffers_[slot].get();

    const auto slowGrab = static_cast<std::uint32_t>(g_slowGrab);
    if (slowGrab != kSlowGrabOff)
        transport_clock::sleep(slowGrab);
    const UsbError e = device_->submitBulkRead(*transfers_[slot], endpoint, landing, r.blockSize);
    if (e != 0 && e != static_cast<UsbError>(ERROR_IO_PENDING)) {
        *error = e;
        return false;
    }
    r.landing[slot] = landing;
    r.transferred[slot] = 0;
    g.order[g.submitted] = slot;
    ++g.submitted;
    g.inFlight[slot] = true;
    return true;
}

void CUsb::GrabCollect(GrabState& g, std::uint32_t slot)
{
    std::uint32_t count = 0;
    device_->transferResult(*transfers_[slot], true, &count);
    g.inFlight[slot] = false;
}

int CUsb::GrabFinalWait(GrabState& g, int result)
{
    const std::uint32_t start = os::tickCount();
    bool timedOut = false;
    for (std::uint32_t j = 0; j < g.slots; ++j) {
        if (!g.inFlight[j])
            continue;
        if (!timedOut) {
            const std::uint32_t spent = os::tickCount() - start;
            const std::uint32_t left = spent < kFinalWaitMs ? kFinalWaitMs - spent : 0;
            if (transfers_[j]->completion().wait(left)) {
                GrabCollect(g, j);
                continue;
            }
            timedOut = true;
            result = -1;
        }
        // The read must not outlive this call: it writes into the caller's frame buffer.
        device_->cancelTransfer(*transfers_[j]);
        GrabCollect(g, j);
    }
    return result;
}

int CUsb::GrabDrain(GrabState& g)
{
    bool first = true;
    for (;;) {
        if (!g.anyInFlight())
            return 0;
        if (first && g.wait > kDrainAbortAboveMs)
            AbortPipe();
        first = false;
        std::vector<os::Event*> events{g.stop};
        std::vector<std::uint32_t> slotOf{0};
        for (std::uint32_t j = 0; j < g.slots; ++j) {
            if (g.inFlight[j]) {
                events.push_back(&transfers_[j]->completion());
                slotOf.push_back(j);
            }
        }
        const std::size_t base = g.stop ? 0 : 1;
        const int which = os::Event::waitAny(events.data() + base, events.size() - base, g.wait);
        if (which == os::kWaitTimeout) {
            AbortPipe();
            return GrabFinalWait(g, -1);
        }
        const std::size_t index = static_cast<std::size_t>(which) + base;
        if (index == 0) {
            // Stopping: end the reads now rather than wait for a camera that may stay silent.
            AbortPipe();
            return GrabFinalWait(g, 0);
        }
        GrabCollect(g, slotOf[index]);
    }
}

int CUsb::GrabIoError(GrabState& g, UsbError error, int place)
{
    if (tlog::error())
        log_print("grab: errno = %u, line = %d", error, place);
    if (error == static_cast<UsbError>(ERROR_OPERATION_ABORTED))
        return GrabDrain(g);
    if (IsDeviceLost(error)) {
        AbortPipe();
        return GrabFinalWait(g, -2);
    }
    if (recoveryBudget <= 0) {
        AbortPipe();
        return GrabFinalWait(g, -1);
    }
    --recoveryBudget;
    AbortPipe();
    transport_clock::sleep(kAbortSettleMs);
    ResetPipe();
    transport_clock::sleep(kErrorResetSettleMs);
    if (IsDeviceLost(error)) {
        AbortPipe();
        return GrabFinalWait(g, -2);
    }
    return GrabDrain(g);
}

int CUsb::UsbGrabFrame(void* buffer, os::Event* stop, std::uint32_t length, std::uint32_t timeoutMs,
                       std::size_t capacity)
{
    if (!device_ || !linkOpen_ || !buffer || transferSize == 0) {
        if (tlog::error())
            log_print("grab: errno = %u, line = %d", static_cast<unsigned>(ERROR_INVALID_HANDLE), kPlaceSubmit);
        return -1;
    }
    GrabState g;
    g.stop = stop;
    g.slots = std::min(transferCount, kMaxTransfers);
    g.budget = GetRetryFactor() * (b2630 ? kSplitRetryFactor : 1);
    const std::int32_t noPacketMs = noPacketTimeout.load();
    g.noPacket = noPacketMs > 0 && triggerMode.load() == 0;
    g.wait = g.noPacket ? std::min(timeoutMs, static_cast<std::uint32_t>(noPacketMs)) : timeoutMs;
    const std::uint32_t bound = frameWaitLimit.load();
    if (bound != 0 && bound < g.wait && triggerMode.load() == 0) {
        g.wait = bound;
        g.noPacket = false;
    }
    g.capacity = std::max<std::size_t>(capacity, length);

    GrabRecord& r = g.rec;
    r.data = static_cast<std::uint8_t*>(buffer);
    r.blockSize = transferSize;
    r.length = length;
    r.blockCount = length / r.blockSize + 1;
    r.lastLength = length % r.blockSize;
    r.received = 0;
    g.order.assign(static_cast<std::size_t>(r.blockCount) + 1, 0);

    for (;;) {
        if (r.received >= r.blockCount) {
            // Reads beyond the frame (possible after a restart on a short frame) must not run on
            // into a buffer the next call reuses.
            for (std::uint32_t j = 0; j < g.slots; ++j) {
                if (g.inFlight[j]) {
                    device_->cancelTransfer(*transfers_[j]);
                    GrabCollect(g, j);
                }
            }
            return 1;
        }
        for (std::uint32_t j = 0; j < g.slots && g.submitted < r.blockCount; ++j) {
            if (g.inFlight[j])
                continue;
            UsbError error = 0;
            if (!GrabSubmit(g, j, &error))
                return GrabIoError(g, error, kPlaceSubmit);
        }

        const std::uint32_t slot = g.order[r.received];
        os::Event* events[2] = {stop, &transfers_[slot]->completion()};
        const int which = stop ? os::Event::waitAny(events, 2, g.wait)
                               : (os::Event::waitAny(events + 1, 1, g.wait) == 0 ? 1 : os::kWaitTimeout);
        if (which == os::kWaitTimeout) {
            if (tlog::error())
                log_print("grab: errno = %u, line = %d", kWaitTimeoutError, kPlaceTimeout);
            AbortPipe();
            transport_clock::sleep(kAbortSettleMs);
            ResetPipe();
            transport_clock::sleep(kTimeoutResetSettleMs);
            if (g.noPacket) {
                AbortPipe();
                return GrabFinalWait(g, -3);
            }
            return GrabDrain(g);
        }
        if (which == 0)
            return GrabDrain(g);

        std::uint32_t count = 0;
        const UsbError error = device_->transferResult(*transfers_[slot], false, &count);
        if (error != static_cast<UsbError>(ERROR_IO_INCOMPLETE))
            g.inFlight[slot] = false;
        if (error != 0)
            return GrabIoError(g, error, kPlaceResult);
        recoveryBudget = static_cast<std::int32_t>(transferCount + 1);
        r.transferred[slot] = count;
        if (count > 0)
            ++packetCount;
        if (OnGrabPacket(r, slot))
            continue;

        ++badPacketCount;
        if (g.retries < g.budget) {
            ++g.retries;
            ++retryCount;
            if (tlog::debug())
                log_print("%s: retry = %d", "UsbGrabFrame", static_cast<int>(g.retries));
            // The refused block ended a frame the host was not in step with: the reads still in
            // flight carry the blocks of the next frame, in order.
            std::uint32_t k = 0;
            for (std::uint32_t b = r.received + 1; b < g.submitted; ++b)
                g.order[k++] = g.order[b];
            g.submitted = k;
            r.received = 0;
            continue;
        }
        if (tlog::error())
            log_print("%s: retry give up, %d >= %d", "UsbGrabFrame", static_cast<int>(g.retries),
                      static_cast<int>(g.budget));
        return GrabDrain(g);
    }
}

bool CUsb::OnGrabPacket(GrabRecord& record, std::uint32_t slot)
{
    const std::uint32_t expected = record.received + 1 == record.blockCount ? record.lastLength : record.blockSize;
    const std::uint32_t actual = record.transferred[slot];
    if (expected != actual) {
        if (tlog::error())
            log_print("%s: bad, nReaded = %u, nLength = %u, nReturn = %u", "OnGrabPacket", record.received + 1,
                      expected, actual);
        return false;
    }
    std::uint8_t* dest = record.data + static_cast<std::size_t>(record.received) * record.blockSize;
    // Blocks read in place cost nothing; only a block read elsewhere (the tail of a tight buffer,
    // or a block renumbered by a restart) is moved.
    if (record.landing[slot] != dest && expected != 0)
        std::memmove(dest, record.landing[slot], expected);
    ++record.received;
    if (tlog::verbose())
        log_print("%s: ok, nReaded = %u, nLength = %u, nReturn = %u", "OnGrabPacket", record.received, expected,
                  actual);
    return true;
}

}  // namespace halvec
