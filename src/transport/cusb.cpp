#include "transport/cusb.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "os/tick.h"
#include "runtime/globals.h"
#include "runtime/log.h"
#include "transport/model_info.h"
#include "transport/scramble.h"
#include "transport/transport_clock.h"
#include "transport/transport_log.h"

namespace halvec {

namespace {

// WinUSB's control-pipe policy: a request the camera does not answer within this is a lost device.
constexpr std::uint32_t kControlTimeoutMs = 1000;
// The camera takes the key within this budget, asked again at this interval.
constexpr std::uint32_t kCheckSelfBudgetMs = 2000;
constexpr std::uint32_t kCheckSelfRetryMs = 200;
constexpr std::uint32_t kCheckSelfSettleMs = 10;
// The reply byte by which the camera acknowledges the key.
constexpr std::uint8_t kCheckSelfReady = 8;
// The handshake's request codes: a base and 32 codes drawn from it.
constexpr std::uint8_t kChallengeBase = 0x41;
constexpr std::uint8_t kAnswerBase = 0x61;
constexpr std::uint32_t kHandshakeCodes = 32;
constexpr std::uint32_t kAnswerSkipped = 22;  // 0x61 + 22 = 0x77 is never used
// The legacy close request's IN form ends below this revision.
constexpr std::uint16_t kLegacyFiniInBelow = 5;
// Pause between the cooler off and the close request, so the cooler really stops.
constexpr std::uint32_t kCoolerSettleMs = 50;
// Alignment of the copy through which WinUSB retries a buffer it could not access.
constexpr std::size_t kNoAccessAlignment = 16;
// A control request's data stage is counted by the 16-bit wLength.
constexpr std::uint32_t kMaxControlData = 0xFFFF;
// The handshake fails with ERROR_CRC.
constexpr HRESULT kHrHandshakeFailed = static_cast<HRESULT>(0x80070017L);

std::u16string idString(const char16_t* id) { return id ? std::u16string(id) : std::u16string(); }

std::string narrow(const char16_t* text)
{
    std::string s;
    for (; text && *text; ++text)
        s.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
    return s;
}

int hexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Reads up to four hex digits (at least one), as a "%04hx" conversion does.
const char16_t* scanHex4(const char16_t* p, std::uint16_t* out)
{
    std::uint32_t v = 0;
    int n = 0;
    for (; n < 4 && hexDigit(*p) >= 0; ++n, ++p)
        v = v * 16 + static_cast<std::uint32_t>(hexDigit(*p));
    if (n == 0)
        return nullptr;
    *out = static_cast<std::uint16_t>(v);
    return p;
}

const char16_t* matchLiteral(const char16_t* p, const char16_t* literal)
{
    for (; *literal; ++literal, ++p)
        if (*p != *literal)
            return nullptr;
    return p;
}

// "%u-%04hx": driver index and product id, the whole id.
bool parseDriverId(const char16_t* id, std::uint16_t* pidOut)
{
    const char16_t* p = id;
    int digits = 0;
    for (; *p >= u'0' && *p <= u'9'; ++p)
        ++digits;
    if (digits == 0 || *p != u'-')
        return false;
    std::uint16_t pidValue = 0;
    p = scanHex4(p + 1, &pidValue);
    if (!p || *p != 0)
        return false;
    *pidOut = pidValue;
    return true;
}

}  // namespace

CUsb::CUsb(std::uint8_t* curRes, std::uint32_t transferSize_, std::uint8_t endpoint_, const ModelInfo* modelInfo,
           Implcfg* store, const char16_t* id)
    : ICam(curRes, modelInfo, store), transferSize(transferSize_), endpoint(endpoint_)
{
    // An id that does not fit the field is refused (left empty), never cut: a cut path would
    // name another device.
    const std::u16string s = idString(id);
    if (s.size() < kDeviceIdChars)
        std::copy(s.begin(), s.end(), deviceId);
    if (tlog::debug())
        log_print("%s: %s", "CUsb", narrow(deviceId).c_str());
}

CUsb::~CUsb()
{
    // The model's parts are gone by now, so SetTec/SetFan would reach only the defaults: the
    // cooling was switched off by the model's own CloseBeforeDestruction, if it was open.
    CloseLink(false);
    if (tlog::debug())
        log_print("%s: vid = 0x%04hx, pid = 0x%04hx, packet = %u, nopackettimeout = %d", "~CUsb", vid, pid,
                  packetCount.load(), noPacketTimeout.load());
    CloseInternalHandle();
}

bool CUsb::HasFlag(std::uint64_t flag) const { return pModelInfo && (pModelInfo->flags & flag) != 0; }

bool CUsb::IsOpen() { return device_ != nullptr && HrOpen.load() >= 0; }

std::uint16_t CUsb::GetRevision() { return revision; }

std::uint16_t CUsb::ScrambleWord() const { return scrambleWord(scrambleKey); }

// ---- device access ----------------------------------------------------------------------------

bool CUsb::ParseVidPid(const char16_t* path, std::uint16_t* vidOut, std::uint16_t* pidOut)
{
    if (!path)
        return false;
    static const char16_t* const kForms[2][2] = {{u"\\\\?\\usb#vid_", u"&pid_"}, {u"\\\\?\\USB#VID_", u"&PID_"}};
    for (const auto& form : kForms) {
        std::uint16_t v = 0;
        std::uint16_t p = 0;
        const char16_t* at = matchLiteral(path, form[0]);
        if (at)
            at = scanHex4(at, &v);
        if (at)
            at = matchLiteral(at, form[1]);
        if (at)
            at = scanHex4(at, &p);
        if (at) {
            if (v == 0 || p == 0)
                return false;
            *vidOut = v;
            *pidOut = p;
            return true;
        }
    }
    return false;
}

HRESULT CUsb::OpenInternalHandle()
{
    if (device_)
        return S_OK;
    if (tlog::debug())
        log_print("%s", "OpenInternalHandle");
    deviceLost = 0;

    UsbOpenRequest request;
    std::u16string path;
    std::uint16_t pidValue = 0;
    if (deviceId[0] == u'\\') {
        std::uint16_t vidValue = 0;
        if (!ParseVidPid(deviceId, &vidValue, &pidValue))
            return E_FAIL;
        vid = vidValue;
        pid = pidValue;
        path = std::u16string(deviceId) + u"#" + kInterfaceClass;
        request.kind = UsbPathKind::Interface;
    } else if (deviceId[0] != 0 && parseDriverId(deviceId, &pidValue)) {
        pid = pidValue;
        path = std::u16string(u"\\\\.\\ferrux-") + deviceId;
        request.kind = UsbPathKind::Driver;
    } else {
        return E_FAIL;
    }
    request.deviceId = deviceId;
    request.path = path;

    std::unique_ptr<UsbDevice> opened;
    std::shared_ptr<UsbBackend> backend = UsbBackendRegistry::find(request);
    const UsbError error = backend ? backend->open(request, opened) : static_cast<UsbError>(ERROR_FILE_NOT_FOUND);
    if (error != 0 || !opened) {
        if (error == static_cast<UsbError>(ERROR_ACCESS_DENIED)) {
            if (tlog::error())
                log_print("%s: busy", "OpenInternalHandle");
            return kHrDeviceBusy;
        }
        const UsbError e = error != 0 ? error : static_cast<UsbError>(ERROR_GEN_FAILURE);
        if (tlog::error())
            log_print("%s: err, %u", "OpenInternalHandle", e);
        return HRESULT_FROM_WIN32(e);
    }
    kernelDriver = request.kind == UsbPathKind::Driver ? 1 : 0;
    device_ = std::move(opened);

    if (const UsbError e = device_->initialize(endpoint); e != 0) {
        CloseInternalHandle();
        return HRESULT_FROM_WIN32(e);
    }
    if (const HRESULT hr = PostOpenHandle(); FAILED(hr)) {
        CloseInternalHandle();
        return hr;
    }
    return S_OK;
}

HRESULT CUsb::PostOpenHandle()
{
    if (tlog::debug())
        log_print("%s", "PostOpenHandle");
    if (!device_)
        return E_UNEXPECTED;
    UsbDeviceDescriptor descriptor;
    // A failed read fails the open: guessing revision 0 would drive a current camera with the
    // legacy protocol.
    if (const UsbError e = device_->readDeviceDescriptor(descriptor); e != 0) {
        if (tlog::error())
            log_print("%s: errno = %u", "PostOpenHandle", e);
        return HRESULT_FROM_WIN32(e);
    }
    if (kernelDriver)
        vid = descriptor.idVendor;
    if (tlog::debug())
        log_print("%s: %hu", "GetRevision", descriptor.bcdDevice);
    revision = descriptor.bcdDevice;
    return S_OK;
}

void CUsb::CloseInternalHandle()
{
    if (tlog::debug())
        log_print("%s: <--", "CloseInternalHandle");
    // Transfer records belong to the device's handle: they go first.
    ReleaseTransfers();
    device_.reset();
    if (tlog::debug())
        log_print("%s: -->", "CloseInternalHandle");
}

bool CUsb::IsDeviceLost(UsbError error)
{
    if (deviceLost)
        return true;
    if (error != static_cast<UsbError>(ERROR_GEN_FAILURE))
        return false;
    bool lost = true;
    if (kernelDriver) {
        bool gone = false;
        lost = device_ && device_->queryDeviceGone(gone) == 0 && gone;
    }
    if (lost)
        deviceLost = 1;
    return lost;
}

HRESULT CUsb::AbortPipe()
{
    if (tlog::debug())
        log_print("%s", "AbortPipe");
    if (!device_)
        return E_UNEXPECTED;
    return HRESULT_FROM_WIN32(device_->abortPipe(endpoint));
}

void CUsb::ResetPipe()
{
    if (tlog::error())
        log_print("%s", "ResetPipe");
    if (device_)
        device_->resetPipe(endpoint);
}

std::int32_t CUsb::ReadPipe(std::uint8_t pipe, void* buffer, std::uint32_t length, os::Event* abort)
{
    if (!device_)
        return E_UNEXPECTED;
    // A record of its own per call: the event thread and a host thread may read at once.
    std::unique_ptr<UsbTransfer> transfer = device_->createTransfer();
    if (!transfer)
        return E_OUTOFMEMORY;
    auto failed = [&](UsbError e) -> std::int32_t {
        if (tlog::debug())
            log_print("%s: errno = %u", "ReadPipe", e);
        return e == kUsbErrorInvalidFunction ? E_INVALIDARG : HRESULT_FROM_WIN32(e);
    };
    const UsbError started = device_->submitPipeRead(*transfer, pipe, buffer, length);
    if (started != 0 && started != static_cast<UsbError>(ERROR_IO_PENDING))
        return failed(started);

    os::Event* events[2] = {&transfer->completion(), abort};
    const int which = os::Event::waitAny(events, abort ? 2 : 1, os::kInfinite);
    std::uint32_t count = 0;
    if (which != 0) {
        if (tlog::debug())
            log_print("%s: abort pipe = %u", "ReadPipe", pipe);
        // Only this read ends; the record is not released before the read has finished.
        device_->cancelTransfer(*transfer);
        device_->transferResult(*transfer, true, &count);
        return E_UNEXPECTED;
    }
    if (const UsbError e = device_->transferResult(*transfer, true, &count); e != 0)
        return failed(e);
    return static_cast<std::int32_t>(count);
}

std::int32_t CUsb::WritePipe(std::uint8_t pipe, const void* data, std::uint32_t length)
{
    if (tlog::verbose())
        log_print("%s: %u, %p, %u", "WritePipe", pipe, data, length);
    if (!device_)
        return E_UNEXPECTED;
    std::uint32_t count = 0;
    if (const UsbError e = device_->writePipe(pipe, data, length, &count); e != 0)
        return HRESULT_FROM_WIN32(e);
    return static_cast<std::int32_t>(count);
}

// ---- vendor requests and registers --------------------------------------------------------------

HRESULT CUsb::VenReq(const VenReqHeader& header, void* data, std::uint32_t length, std::uint32_t* count,
                     bool raiseEvent)
{
    if (!device_)
        return E_UNEXPECTED;
    // wLength has 16 bits: a longer data stage would go out cut.
    if (length > kMaxControlData)
        return E_INVALIDARG;
    const bool traced = tlog::trace();
    if (traced)
        log_print("%s(%s): 0x%02hhx, 0x%04hx, 0x%04hx", "VenReq", header.direction ? "IN" : "OUT", header.request,
                  header.index, header.value);
    const UsbControlSetup setup{header.direction != 0, header.request, header.value, header.index};
    std::uint32_t local = 0;
    std::uint32_t* transferred = count ? count : &local;
    *transferred = 0;
    UsbError error = device_->controlTransfer(setup, data, length, transferred, kControlTimeoutMs);
    if (error == static_cast<UsbError>(ERROR_NOACCESS) && data && !kernelDriver) {
        const std::size_t size = std::max<std::size_t>(length, 1);
        void* raw = os::alignedAlloc(size);  // 256-byte alignment covers WinUSB's 16
        static_assert(os::kBufferAlignment % kNoAccessAlignment == 0);
        if (raw) {
            if (!setup.in)
                std::memcpy(raw, data, length);
            *transferred = 0;
            error = device_->controlTransfer(setup, raw, length, transferred, kControlTimeoutMs);
            if (setup.in && error == 0)
                std::memcpy(data, raw, std::min(*transferred, length));
            os::alignedFree(raw);
        }
    }
    if (traced)
        log_print("%s: 0x%02hhx, errno = %u", "VenReq", header.request, error);
    if (error == 0)
        return S_OK;
    if (!traced && tlog::error())
        log_print("%s: errno = %u", "VenReq", error);
    if (error == static_cast<UsbError>(ERROR_SEM_TIMEOUT) || error == static_cast<UsbError>(ERROR_GEN_FAILURE)) {
        if (raiseEvent) {
            if (tlog::debug())
                log_print("%s: 0x%x", "EvtCallback", static_cast<unsigned>(kHrDeviceGone));
            RaiseEvent(kHrDeviceGone);
        }
        return kHrDeviceGone;
    }
    return HRESULT_FROM_WIN32(error);
}

HRESULT CUsb::SendOut(std::uint8_t request, std::uint16_t value, std::uint16_t index)
{
    return VenReq(VenReqHeader{kVenReqOut, request, value, index}, nullptr, 0, nullptr, true);
}

HRESULT CUsb::SendLegacyOut(std::uint8_t request, std::uint16_t value, std::uint16_t index)
{
    if (!IsLegacy())
        return SendOut(request, value, index);
    std::uint8_t ignored = 0;
    return VenReq(VenReqHeader{kVenReqIn, request, value, index}, &ignored, 1, nullptr, true);
}

HRESULT CUsb::ReadReg(std::uint16_t address, std::uint16_t* value)
{
    const std::uint16_t word = ScrambleWord();
    const VenReqHeader header{kVenReqIn, 0x0A, word, scrambleField(address, word)};
    std::uint8_t reply[2] = {};
    HRESULT hr = VenReq(header, reply, sizeof reply, nullptr, true);
    if (FAILED(hr))
        return hr;
    // The camera latches the register with the first request and answers it with the second.
    transport_clock::sleep(1);
    reply[0] = reply[1] = 0;
    hr = VenReq(header, reply, sizeof reply, nullptr, true);
    if (FAILED(hr))
        return hr;
    if (value)
        *value = static_cast<std::uint16_t>(reply[0] * 256 + reply[1]);
    return S_OK;
}

HRESULT CUsb::WriteReg(std::uint16_t address, std::uint16_t value)
{
    const std::uint16_t word = ScrambleWord();
    return SendLegacyOut(0x0B, scrambleField(value, word), scrambleField(address, word));
}

HRESULT CUsb::WriteSensorReg(std::uint16_t address, std::uint16_t value)
{
    const std::uint16_t word = ScrambleWord();
    return SendLegacyOut(0x26, scrambleField(value, word), scrambleField(address, word));
}

HRESULT CUsb::WriteScrambledList(std::uint8_t request, const RegPair* pairs, std::uint32_t words)
{
    // The count is in 16-bit words, two per pair: an odd count would read past the last pair.
    if (words % 2 != 0)
        return E_INVALIDARG;
    if (words != 0 && !pairs)
        return E_POINTER;
    for (std::uint32_t i = 0; i < words / 2; ++i) {
        if (pairs[i].address == kRegPause) {
            transport_clock::sleep(pairs[i].value);
            continue;
        }
        const HRESULT hr = request == 0x26 ? WriteSensorReg(pairs[i].address, pairs[i].value)
                                           : WriteReg(pairs[i].address, pairs[i].value);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CUsb::WriteRegList(const RegPair* pairs, std::uint32_t words) { return WriteScrambledList(0x0B, pairs, words); }

HRESULT CUsb::WriteSensorRegList(const RegPair* pairs, std::uint32_t words)
{
    return WriteScrambledList(0x26, pairs, words);
}

// Cooler and fan registers take time to settle on either side of the write.
HRESULT CUsb::WriteTecReg(std::uint8_t value, std::uint16_t address)
{
    constexpr std::uint32_t kBeforeMs = 20;
    constexpr std::uint32_t kAfterMs = 100;
    transport_clock::sleep(kBeforeMs);
    tecState = value;
    const HRESULT hr = WriteReg(address, value);
    transport_clock::sleep(kAfterMs);
    return FAILED(hr) ? hr : S_OK;
}

void CUsb::FifoFlush() { SendLegacyOut(0x2A, 0, 0); }

HRESULT CUsb::bWriteRegBulk(const RegPair* pairs, std::uint32_t count)
{
    if (count != 0 && !pairs)
        return E_POINTER;
    std::vector<std::uint8_t> data(static_cast<std::size_t>(count) * 4);
    const bool traced = tlog::trace();
    for (std::uint32_t i = 0; i < count; ++i) {
        if (traced)
            log_print("%s: 0x%04x, 0x%04x", "bWriteRegBulk", pairs[i].address, pairs[i].value);
        data[i * 4 + 0] = static_cast<std::uint8_t>(pairs[i].address);
        data[i * 4 + 1] = static_cast<std::uint8_t>(pairs[i].address >> 8);
        data[i * 4 + 2] = static_cast<std::uint8_t>(pairs[i].value);
        data[i * 4 + 3] = static_cast<std::uint8_t>(pairs[i].value >> 8);
    }
    return VenReq(VenReqHeader{kVenReqOut, 0xDA, 0, 0}, data.data(), static_cast<std::uint32_t>(data.size()), nullptr,
                  true);
}

// ---- open and close ----------------------------------------------------------------------------

void CUsb::ReleaseTransfers()
{
    for (std::uint32_t i = 0; i < kMaxTransfers; ++i) {
        transfers_[i].reset();
        buffers_[i].reset();
    }
    linkOpen_ = 0;
}

HRESULT CUsb::bOpenUSB()
{
    if (tlog::debug())
        log_print("%s", "bOpenUSB");
    recoveryBudget = static_cast<std::int32_t>(transferCount + 1);
    const HRESULT opened = OpenInternalHandle();
    if (!device_)
        return FAILED(opened) ? opened : E_FAIL;

    ReleaseTransfers();
    const std::uint32_t count = std::min(transferCount, kMaxTransfers);
    for (std::uint32_t i = 0; i < count; ++i) {
        transfers_[i] = device_->createTransfer();
        if (transferSize != 0)
            buffers_[i] = os::makeAligned<std::uint8_t>(transferSize);
        if (!transfers_[i] || (transferSize != 0 && !buffers_[i])) {
            ReleaseTransfers();
            CloseInternalHandle();
            return E_OUTOFMEMORY;
        }
    }
    linkOpen_ = 1;

    // A fresh key at every open; while the request trace is on the key stays as it was, so that
    // traced requests can be read with a known key.
    if ((g_sdkFlags & LOG_TRACE) == 0) {
        std::mt19937 generator(transport_clock::seed());
        scrambleKey = static_cast<std::uint16_t>(generator() & 0xFFFF);
    }

    if (const HRESULT hr = bCheckSelf(); FAILED(hr))
        return hr;
    if (const HRESULT hr = bCheckCRC(); FAILED(hr))
        return hr;
    if (IsLegacy()) {
        for (std::uint8_t on : {1, 0, 1})
            if (const HRESULT hr = bLegacyInit(on); FAILED(hr))
                return hr;
        return S_OK;
    }
    if (tlog::debug())
        log_print("%s", "bNewOpen");
    const HRESULT hr = SendOut(0x87, 0, 0);
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CUsb::bCheckSelf()
{
    const std::uint32_t start = os::tickCount();
    for (;;) {
        std::uint8_t reply[2] = {};
        std::uint32_t count = 0;
        const HRESULT hr = VenReq(VenReqHeader{kVenReqIn, 0x16, scrambleKey, 0}, reply, sizeof reply, &count, true);
        if (FAILED(hr))
            return hr;
        if (count >= 1 && reply[0] == kCheckSelfReady) {
            transport_clock::sleep(kCheckSelfSettleMs);
            return S_OK;
        }
        transport_clock::sleep(kCheckSelfRetryMs);
        if (os::tickCount() - start >= kCheckSelfBudgetMs)
            break;
    }
    if (tlog::debug())
        log_print("%s: fail", "bCheckSelf");
    return E_ACCESSDENIED;
}

HRESULT CUsb::bCheckCRC()
{
    HandshakeBlock challenge{};
    std::mt19937 generator(transport_clock::seed());
    for (auto& b : challenge)
        b = static_cast<std::uint8_t>(generator() & 0xFF);
    const HandshakeBlock expected = handshakeAnswer(challenge);

    if (const HRESULT hr = bCheckCRCSend(challenge.data(), kHandshakeLength); FAILED(hr))
        return hr;
    HandshakeBlock answer{};
    if (const HRESULT hr = bCheckCRCRecv(answer.data()); FAILED(hr))
        return hr;
    if (answer != expected) {
        if (tlog::error())
            log_print("%s: fail", "bCheckCRC");
        return kHrHandshakeFailed;
    }
    return S_OK;
}

HRESULT CUsb::bCheckCRCSend(const std::uint8_t* data, std::uint32_t length)
{
    std::uint8_t code = kChallengeBase;
    if ((g_sdkFlags & LOG_VERBOSE) == 0) {
        std::mt19937 generator(transport_clock::seed());
        code = static_cast<std::uint8_t>(kChallengeBase + generator() % kHandshakeCodes);
    }
    std::uint8_t copy[kHandshakeLength] = {};
    std::memcpy(copy, data, std::min<std::uint32_t>(length, kHandshakeLength));
    return VenReq(VenReqHeader{kVenReqOut, code, 0, 0}, copy, std::min<std::uint32_t>(length, kHandshakeLength),
                  nullptr, true);
}

HRESULT CUsb::bCheckCRCRecv(std::uint8_t* answer)
{
    std::uint8_t code = kAnswerBase;
    if ((g_sdkFlags & LOG_VERBOSE) == 0) {
        std::mt19937 generator(transport_clock::seed());
        std::uint32_t r = generator() % (kHandshakeCodes - 1);
        if (r >= kAnswerSkipped)
            ++r;
        code = static_cast<std::uint8_t>(kAnswerBase + r);
    }
    return VenReq(VenReqHeader{kVenReqIn, code, 0, 0}, answer, kHandshakeLength, nullptr, true);
}

HRESULT CUsb::bLegacyInit(std::uint8_t on)
{
    if (tlog::debug())
        log_print("%s: %hhu", "bLegacyInit", on);
    return SendOut(0x01, on, 0x000F);
}

HRESULT CUsb::bLegacyFini()
{
    if (tlog::debug())
        log_print("%s: <--", "bLegacyFini");
    HRESULT hr;
    if (revision < kLegacyFiniInBelow) {
        std::uint8_t reply[2] = {};
        hr = VenReq(VenReqHeader{kVenReqIn, 0x17, 0, 0}, reply, sizeof reply, nullptr, true);
    } else {
        hr = SendOut(0x17, 0, 0);
    }
    if (tlog::debug())
        log_print("%s: -->", "bLegacyFini");
    return hr;
}

HRESULT CUsb::bNewStart()
{
    if (tlog::debug())
        log_print("%s", "bNewStart");
    return SendOut(0x8A, 0, 0);
}

HRESULT CUsb::bNewStop()
{
    if (tlog::debug())
        log_print("%s", "bNewStop");
    return SendOut(0x8B, 0, 0);
}

void CUsb::CloseUSB() { CloseLink(true); }

void CUsb::CloseLink(bool withCooling)
{
    if (tlog::debug())
        log_print("%s: <--", "CloseUSB");
    if (device_) {
        if (HrOpen.load() != E_UNEXPECTED) {
            HrOpen = E_UNEXPECTED;
            if (IsLegacy()) {
                bLegacyInit(0);
                bLegacyFini();
            } else {
                if (withCooling) {
                    if (HasFlag(MF_TEC))
                        SetTec(0);
                    if (HasFlag(MF_FAN))
                        SetFan(0);
                    if (HasFlag(MF_TEC))
                        transport_clock::sleep(kCoolerSettleMs);
                }
                if (tlog::debug())
                    log_print("%s", "bNewClose");
                SendOut(0x88, 0, 0);
            }
        }
        ReleaseTransfers();
        packetCount = 0;
        badPacketCount = 0;
        retryCount = 0;
        seqExpoTimes.clear();
        seqGains.clear();
        expoPreDelay = 0;
        expoPostDelay = 0;
        linePreDelay = 0;
        linePostDelay = 0;
    }
    if (tlog::debug())
        log_print("%s: -->", "CloseUSB");
}

std::uint32_t CUsb::GetStat(CamStat* stat)
{
    const std::uint32_t bad = badPacketCount.load();
    if (stat) {
        stat->directRetry = retryCount.load();
        stat->badPacket = bad;
    }
    return bad;
}

}  // namespace halvec
