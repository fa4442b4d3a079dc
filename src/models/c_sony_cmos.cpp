/*
 * Holds what the CMOS models share above the USB layer: opening with a ready poll, grabbing a
 * frame with its trailer, and default fan, cooler-voltage and bulk writes. OpenWithReadyPoll
 * leaves its outcome in HrOpen, which also makes it run only once. GrabRaw works out the transfer
 * length, takes its timeout from GrabTimeoutMs and fills the frame information from the trailer.
 * Models adapt this through the ready and trailer rules they pass in.
 */
#include "models/c_sony_cmos.h"

#include <cstring>
#include <vector>

#include "models/model_control.h"
#include "os/event.h"
#include "os/tick.h"
#include "runtime/implcfg.h"
#include "runtime/log.h"
#include "transport/transport_clock.h"
#include "transport/transport_log.h"

namespace halvec {
namespace {

// Pauses of the TEC-voltage read: the zeroing writes settle for a millisecond each.
constexpr std::uint32_t kTecZeroPauseMs = 1;
// The fan switch settles before its first write.
constexpr std::uint32_t kFanPauseMs = 20;
// Becomes -1 in the signed result, which no reading can equal because the register is 16 bits
// wide.
constexpr std::uint32_t kTecVoltageFailed = 0xFFFFFFFFu;

}  // namespace

// These formats take two bytes a pixel, the others one; GrabRaw sizes its transfer by this.
bool isWidePixelFormat(std::uint8_t format) { return (format >= 1 && format <= 4) || format == 10; }

CSonyCmos::CSonyCmos(std::uint8_t* curRes, const ModelInfo* modelInfo, Implcfg* store, const char16_t* deviceId)
    : CSony(curRes, kModelTransferSize, kModelEndpoint, modelInfo, store, deviceId)
{
}

HRESULT CSonyCmos::SetFan(std::uint16_t level)
{
    transport_clock::sleep(kFanPauseMs);
    // The level is not graded here: any value but 0 just switches the fan on.
    if (level != 0)
        return WriteReg(0xB000, 0);
    // The cooler register is written before the fan goes off; if that fails, the fan is left as it
    // was.
    HRESULT hr = WriteTecReg(0, 0x2700);
    if (FAILED(hr))
        return hr;
    static constexpr RegPair kFanOff[] = {{kRegPause, 20}, {0xE000, 0}, {kRegPause, 20}, {0xF000, 0}};
    // The count is in 16-bit words, two for each pair, so four pairs are passed as 8.
    return WriteRegList(kFanOff, 2 * std::size(kFanOff));
}

HRESULT CSonyCmos::GetTecVoltage(std::int32_t* value)
{
    const std::uint16_t reg = TecVoltageRegister();
    auto fail = [&](HRESULT hr) {
        if (value)
            *value = static_cast<std::int32_t>(kTecVoltageFailed);
        return hr;
    };
    // With the cooler off, a shared register is neither written nor read and the voltage is
    // reported as 0. Otherwise the register is zeroed twice, so that the read below does not
    // return an old value.
    if (tecState.load() == 0) {
        if (TecVoltageRegisterShared()) {
            if (value)
                *value = 0;
            return S_OK;
        }
        for (int i = 0; i < 2; ++i) {
            const HRESULT hr = WriteReg(reg, 0);
            if (FAILED(hr))
                return fail(hr);
            transport_clock::sleep(kTecZeroPauseMs);
        }
    }
    std::uint16_t v = 0;
    const HRESULT hr = ReadReg(reg, &v);
    if (FAILED(hr))
        return fail(hr);
    if (value)
        *value = v;
    return S_OK;
}

HRESULT CSonyCmos::bWriteHwBulk(const HwBulkTriple* triples, std::uint32_t count)
{
    if (count != 0 && !triples)
        return E_POINTER;
    // Sized by sizeof(HwBulkTriple) but filled at six bytes an entry, so the two must stay equal.
    // A count of 0 may come with a null pointer and sends an empty request.
    std::vector<std::uint8_t> data(static_cast<std::size_t>(count) * sizeof(HwBulkTriple));
    const bool traced = tlog::trace();
    for (std::uint32_t i = 0; i < count; ++i) {
        const HwBulkTriple& t = triples[i];
        if (traced)
            log_print("%s: 0x%04x, 0x%04x, 0x%04x", "bWriteHwBulk", t.target, t.address, t.value);
        // Low byte first whatever the host's byte order: target 1, address 0xA200, value 0x0220
        // becomes 01 00 00 A2 20 02.
        const std::uint16_t words[3] = {t.target, t.address, t.value};
        for (int w = 0; w < 3; ++w) {
            data[i * 6 + 2 * w] = static_cast<std::uint8_t>(words[w]);
            data[i * 6 + 2 * w + 1] = static_cast<std::uint8_t>(words[w] >> 8);
        }
    }
    return VenReq(VenReqHeader{kVenReqOut, 0x22, 0, 0}, data.data(), static_cast<std::uint32_t>(data.size()), nullptr,
                  true);
}

// What this returns becomes the result of the open. A failed FPGA read therefore fails the open,
// while the mode write and the ISP version are optional and their failures are passed over.
HRESULT CSonyCmos::RunAfterReady(const ReadyRule& rule)
{
    std::uint16_t word = 0;
    switch (rule.after) {
    case AfterReady::None:
        return S_OK;
    case AfterReady::WriteModeOne:
    case AfterReady::WriteModeTwo:
        WriteReg(0x0400, rule.after == AfterReady::WriteModeOne ? 1 : 2);
        transport_clock::sleep(kAfterReadyPauseMs);
        return S_OK;
    case AfterReady::ReadFpga:
        return ReadReg(0xFEFF, &word);
    case AfterReady::ReadFpgaV4:
        return ReadReg(0xFE00, &word);
    case AfterReady::IspVersionAndFpga: {
        std::uint8_t version = 0;
        if (SUCCEEDED(VenReq(VenReqHeader{kVenReqIn, 0x10, 0, 0}, &version, 1, nullptr, true)))
            DeviceIspVersion = version;
        return ReadReg(0xFEFF, &word);
    }
    }
    return S_OK;
}

void CSonyCmos::OpenWithReadyPoll(const ReadyRule& rule)
{
    // E_UNEXPECTED stands for not tried yet. Any other value is the outcome of an earlier call and
    // is kept.
    if (HrOpen.load() != E_UNEXPECTED)
        return;
    const HRESULT opened = bOpenUSB();
    if (FAILED(opened)) {
        HrOpen = opened;
        return;
    }
    // When a firmware update is wanted, the first read ends the poll whatever it returned, so a
    // device that never reports ready can still be opened.
    const bool updateFw = cfg != nullptr && cfg->bUpdateFw;
    const std::uint32_t begin = os::tickCount();
    if (rule.firstPauseMs)
        transport_clock::sleep(rule.firstPauseMs);
    for (;;) {
        // A failed read leaves the value 0: not ready.
        std::uint16_t value = 0;
        if (FAILED(ReadReg(rule.reg, &value)))
            value = 0;
        if (value == rule.word || updateFw) {
            HrOpen = RunAfterReady(rule);
            return;
        }
        // Checked after the read, so at least one read takes place however long the first pause
        // was. The unsigned difference stays right when the tick counter wraps.
        if (os::tickCount() - begin > kReadyBudgetMs) {
            if ((g_sdkFlags & tlog::kErrorMask) != 0)
                log_print("%s: not ready, 0x%04hx", "PlbOpen", value);
            HrOpen = kHrDeviceGone;
            return;
        }
        transport_clock::sleep(rule.pollMs);
    }
}

std::uint32_t CSonyCmos::GrabTimeoutMs() const
{
    // A triggered frame may come at any time, so the wait has no limit and relies on the stop
    // event. Free running waits for the longest exposure plus slack: 15000000 us gives 15000 ms
    // plus kGrabSlackMs.
    if (triggerMode.load() != 0)
        return os::kInfinite;
    const std::uint32_t maxUs = control ? control->expoMax() : 0;
    return maxUs / 1000 + kGrabSlackMs;
}

int CSonyCmos::GrabRaw(FrontBuffer* buffer, std::uint32_t width, std::uint32_t height, const CamRect* rect,
                       os::Event* stop, const TrailerRule& trailer)
{
    if (!buffer || !buffer->data)
        return -1;
    // A non-empty rect replaces the full size. For example 1824 x 1216 in a wide format is 2217984
    // pixels, or 4435968 bytes before the trailer.
    std::uint64_t pixels = std::uint64_t(width) * height;
    if (rect && !rect->isEmpty())
        pixels = std::uint64_t(rect->right - rect->left) * std::uint64_t(rect->bottom - rect->top);
    const std::uint64_t bytes = pixels * (isWidePixelFormat(buffer->format) ? 2 : 1);
    const std::uint64_t length = bytes + trailer.length;
    buffer->trailerLen = trailer.length;
    // A frame longer than the slot would overrun it: refuse it rather than read.
    std::size_t capacity = 0;
    // The room is counted from data, which may lie some way into the allocation. Without an
    // allocation on record it stays 0 and only the 32-bit limit is checked.
    if (buffer->alloc && buffer->size)
        capacity = buffer->size - static_cast<std::size_t>(buffer->data - buffer->alloc);
    if (length > 0xFFFFFFFFull || (capacity && length > capacity)) {
        if ((g_sdkFlags & tlog::kErrorMask) != 0)
            log_print("%s: frame of %llu bytes exceeds the buffer", "PlbGrabRaw",
                      static_cast<unsigned long long>(length));
        return -1;
    }
    const auto n = static_cast<std::uint32_t>(length);
    const int r = UsbGrabFrame(buffer->data, stop, n, GrabTimeoutMs(), capacity);
    // Only a result of 1 has a trailer to parse. Other results go back to the caller with the
    // frame information untouched.
    if (r == 1) {
        parseFrameTrailer(buffer->data, n, trailer, &buffer->info.seq, &buffer->info.timestamp);
        // Short trailers carry neither field: the frame then has no sequence or time stamp.
        if (trailer.sequenceFromEnd)
            buffer->info.flag |= FRAMEINFO_FLAG_SEQ;
        if (trailer.ticksFromEnd)
            buffer->info.flag |= FRAMEINFO_FLAG_TIMESTAMP;
        if (trailer.sequenceFromEnd && tlog::debug())
            log_print("seq = %u, ts = %llu", buffer->info.seq, static_cast<unsigned long long>(buffer->info.timestamp));
    }
    return r;
}

}  // namespace halvec
