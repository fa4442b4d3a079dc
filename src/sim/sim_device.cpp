#include "sim/sim_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "os/hresult.h"
#include "sim/factory_block.h"
#include "transport/scramble.h"

namespace halvec::sim {

namespace {

// Request codes the device answers (the protocol's table).
enum : std::uint8_t {
    kReqLegacyInit = 0x01,
    kReqReadReg = 0x0A,
    kReqWriteReg = 0x0B,
    kReqIspVersion = 0x10,
    kReqKey = 0x16,
    kReqLegacyFini = 0x17,
    kReqFwVersion = 0x1E,
    kReqHwVersion = 0x1F,
    kReqFactoryRead = 0x20,
    kReqHwBulk = 0x22,
    kReqResetHw = 0x25,
    kReqWriteSensor = 0x26,
    kReqTemperature = 0x28,
    kReqFifoFlush = 0x2A,
    kReqDeviceReset = 0x30,
    kReqFeedPipe = 0x36,
    kReqChallengeFirst = 0x41,
    kReqChallengeLast = 0x60,
    kReqAnswerFirst = 0x61,
    kReqAnswerLast = 0x80,
    kReqAnswerUnused = 0x77,
    kReqGuideState = 0x81,
    kReqGuideFirst = 0x82,
    kReqGuideStop = 0x86,
    kReqOpen = 0x87,
    kReqClose = 0x88,
    kReqPause = 0x89,
    kReqStart = 0x8A,
    kReqStop = 0x8B,
    kReqSetHeartbeat = 0x92,
    kReqGetHeartbeat = 0x93,
    kReqSetHwEvent = 0x94,
    kReqGetHwEvent = 0x95,
    kReqGamma = 0xD9,
    kReqBulkPairs = 0xDA,
    kReqReadAux = 0xEB,
    kReqWriteAux = 0xEC,
    kReqAuxReg = 0xED,
    kReqEepromWrite = 0xEE,
    kReqEepromRead = 0xEF,
};

constexpr std::uint16_t kLegacyRevision = 0x0100;     // below: the legacy protocol
constexpr std::uint16_t kOldFiniRevision = 0x0005;    // below: 0x17 comes as an IN request
constexpr std::uint16_t kLegacyInitIndex = 0x000F;
constexpr std::uint8_t kKeyTaken = 8;                 // first byte of 0x16's answer once booted
constexpr std::uint32_t kFactoryChunk = 4096;         // largest factory read the host makes
constexpr std::uint16_t kTripleController = 0x02BA;
constexpr std::uint16_t kTripleSensorB = 0x0120;
constexpr std::uint16_t kTripleSensorE = 0x0134;
constexpr std::uint16_t kTriplePause = 0xFFFF;
constexpr std::uint32_t kGuideUnitMs = 30;            // wValue counts 30 ms steps, wIndex the rest
// The guide adapter's HID class requests and reports.
constexpr std::uint8_t kHidGetReport = 0x01, kHidSetReport = 0x09;
constexpr std::uint8_t kHidInputReport = 1, kHidOutputReport = 2;
constexpr std::uint8_t kGuideReportId = 3, kStateReportId = 5;
constexpr std::uint8_t kGuideReportBase = 0x82;
constexpr double kCoolerTimeConstantS = 20.0;         // the sensor settles in about a minute
constexpr double kCoolerMaxDeltaC = 35.0;             // deepest cooling below ambient
constexpr double kHeaterRiseC = 0.5;                  // per heater level, against dew
constexpr double kTemperatureStepC = 0.5;             // scene levels are re-rendered per step
// Drive value at full cooler power: the boards' TEC voltage limit, which the host divides the
// reading by for the cooling power in percent.
constexpr std::uint32_t kTecFullDrive = 61;
constexpr std::size_t kLogLimit = 100000;             // oldest records give way beyond this
constexpr std::size_t kPoolExtra = 3;                 // frame buffers beyond the frame memory
constexpr std::uint64_t kWindowLimit = 2;             // largest window, in sensors' worth of pixels

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

void putBe16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}

}  // namespace

SimDevice::SimDevice(BoardProfile profile, std::uint64_t seed, std::shared_ptr<SimClock> clock)
    : profile_(std::move(profile)),
      seed_(seed),
      clock_(clock ? std::move(clock) : SimClock::realTime()),
      bulk_(std::make_shared<BulkEndpoint>(profile_.maxPacketSize())),
      events_(std::make_shared<BulkEndpoint>(profile_.maxPacketSize())),
      revision_(profile_.revision)
{
    bulk_->setFrameCapacity(profile_.frameMemoryFrames);
    eeprom_.assign(kEepromSize, 0xFF);  // a blank EEPROM reads all ones
    powerOnUs_ = clock_->nowUs();
    thermalUs_ = powerOnUs_;
    buildFactoryBlock();
    if (clock_->isManual())
        clockToken_ = clock_->subscribe([this] { pump(); });
}

SimDevice::~SimDevice()
{
    if (clockToken_)
        clock_->unsubscribe(clockToken_);
    std::thread worker;
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopThread_ = true;
        worker = std::move(thread_);
    }
    wake_.notify_all();
    if (worker.joinable())
        worker.join();
    bulk_->abort();
    events_->abort();
}

void SimDevice::buildFactoryBlock()
{
    if (!profile_.hasDefectMap) {
        factory_ = FactoryBlock::empty();
        return;
    }
    std::vector<std::vector<PixelPoint>> tables;
    for (std::uint32_t m = 0; m < profile_.resolutions.size(); ++m)
        tables.push_back(hotPixels(m));
    factory_ = FactoryBlock::build(tables, FactoryBlock::stampFor(seed_));
    if (factory_.empty())
        factory_ = FactoryBlock::empty();
}

std::vector<PixelPoint> SimDevice::hotPixels(std::uint32_t mode) const
{
    if (mode >= profile_.resolutions.size())
        return {};
    const SimResolution& r = profile_.resolutions[mode];
    return SceneRenderer::hotPixelsOfMode(seed_, profile_.sensorWidth(), profile_.sensorHeight(),
                                          profile_.hotPixelCount, r.binning, r.width, r.height);
}

// ---------------------------------------------------------------------------------------------
// Host side

UsbError SimDevice::openHandle()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!plugged_)
        return ERROR_FILE_NOT_FOUND;
    if (busy_ || handleOpen_)
        return ERROR_ACCESS_DENIED;
    handleOpen_ = true;
    threadBarred_ = false;
    startThreadLocked();
    return 0;
}

void SimDevice::closeHandle()
{
    // The frame thread ends with the handle that streamed, on the closer's thread: a thread left
    // for the static destructors would be joined at process detach, under the loader lock, where
    // it can never finish.
    std::thread worker;
    {
        std::lock_guard<std::mutex> guard(lock_);
        handleOpen_ = false;
        threadBarred_ = true;
        ++threadEpoch_;
        worker = std::move(thread_);
    }
    wake_.notify_all();
    if (worker.joinable())
        worker.join();
    // Closing a handle cancels what it still had running.
    bulk_->abort();
    events_->abort();
}

bool SimDevice::handleOpen() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return handleOpen_;
}

UsbError SimDevice::readDescriptor(UsbDeviceDescriptor& out)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!plugged_)
        return unplugError_;
    if (descriptorError_)
        return descriptorError_;
    out = UsbDeviceDescriptor{};
    out.bLength = 18;
    out.bDescriptorType = 1;
    out.bcdUSB = profile_.superSpeed ? 0x0300 : 0x0200;
    out.bDeviceClass = 0xFF;  // vendor specific
    out.bMaxPacketSize0 = profile_.superSpeed ? 9 : 64;  // USB3 gives the exponent
    out.idVendor = kSimVendorId;
    out.idProduct = profile_.productId;
    out.bcdDevice = revision_;
    out.iManufacturer = 1;
    out.iProduct = 2;
    out.iSerialNumber = 3;
    out.bNumConfigurations = 1;
    return 0;
}

UsbError SimDevice::control(const UsbControlSetup& setup, void* data, std::uint32_t length,
                            std::uint32_t* transferred, std::uint32_t timeoutMs)
{
    std::uint32_t count = 0;
    std::uint64_t sleepUs = 0;
    UsbError e;
    {
        std::lock_guard<std::mutex> guard(lock_);
        RequestRecord rec;
        rec.in = setup.in;
        rec.request = setup.request;
        rec.value = setup.value;
        rec.index = setup.index;
        rec.length = length;
        rec.address = setup.index;
        rec.data = setup.value;
        rec.timeUs = clock_->nowUs();
        if (!setup.in && data && length)
            rec.payload.assign(static_cast<const std::uint8_t*>(data),
                               static_cast<const std::uint8_t*>(data) + length);
        updateThermalLocked();
        if (!plugged_) {
            e = unplugError_;
        } else if (matchFaultLocked(setup.request, e)) {
            // answered with the injected error, nothing done
        } else {
            e = controlLocked(setup, static_cast<std::uint8_t*>(data), length, &count, timeoutMs,
                              rec, sleepUs);
        }
        if (e)
            count = 0;
        rec.result = e;
        rec.transferred = count;
        if (log_.size() >= kLogLimit)
            log_.erase(log_.begin(), log_.begin() + kLogLimit / 2);
        log_.push_back(std::move(rec));
        rescheduleLocked();
    }
    if (sleepUs) {
        // The request takes its pauses inside the device; the host gives up at its limit.
        const std::uint64_t limitUs = std::uint64_t(timeoutMs) * 1000;
        if (timeoutMs && sleepUs > limitUs) {
            clock_->sleepUs(limitUs);
            e = ERROR_SEM_TIMEOUT;
            count = 0;
        } else {
            clock_->sleepUs(sleepUs);
        }
    }
    if (transferred)
        *transferred = count;
    return e;
}

bool SimDevice::matchFaultLocked(std::uint8_t request, UsbError& error)
{
    for (auto it = controlFaults_.begin(); it != controlFaults_.end(); ++it) {
        if (it->request != kAnyRequest && it->request != request)
            continue;
        if (it->skip) {
            --it->skip;
            continue;
        }
        error = it->error;
        if (it->count && --it->count == 0)
            controlFaults_.erase(it);
        return true;
    }
    return false;
}

std::uint16_t SimDevice::word() const
{
    return scrambleWord(key_);
}

UsbError SimDevice::controlLocked(const UsbControlSetup& setup, std::uint8_t* data,
                                  std::uint32_t length, std::uint32_t* count, std::uint32_t timeoutMs,
                                  RequestRecord& rec, std::uint64_t& sleepUs)
{
    const std::uint64_t now = clock_->nowUs();
    const bool legacy = revision_ < kLegacyRevision;
    const std::uint16_t w = word();
    auto reply = [&](const void* bytes, std::uint32_t n) {
        n = std::min(n, length);
        if (n && data)
            std::memcpy(data, bytes, n);
        *count = n;
    };
    // Register writes and the FIFO flush: OUT without data, or on legacy cameras IN with one
    // ignored byte. The other form is answered too but noted.
    auto legacyForm = [&] {
        const bool asLegacy = setup.in && length == 1;
        const bool asCurrent = !setup.in && length == 0;
        if (legacy ? !asLegacy : !asCurrent)
            ++protocolViolations_;
        if (setup.in) {
            const std::uint8_t zero = 0;
            reply(&zero, 1);
        }
    };

    const std::uint8_t req = setup.request;
    if (profile_.guideAdapter)
        return guideAdapterLocked(setup, data, length, count, now);
    if (req >= kReqChallengeFirst && req <= kReqChallengeLast) {
        if (setup.in || length < challenge_.size() || !data) {
            ++protocolViolations_;
            return 0;
        }
        std::memcpy(challenge_.data(), data, challenge_.size());
        *count = static_cast<std::uint32_t>(challenge_.size());
        return 0;
    }
    if (req >= kReqAnswerFirst && req <= kReqAnswerLast && req != kReqAnswerUnused) {
        if (!setup.in) {
            ++protocolViolations_;
            return 0;
        }
        HandshakeBlock c;
        std::copy(challenge_.begin(), challenge_.end(), c.begin());
        HandshakeBlock a = handshakeAnswer(c);
        if (wrongHandshake_)
            a[3] ^= 0x5A;
        reply(a.data(), static_cast<std::uint32_t>(a.size()));
        return 0;
    }
    if (req >= kReqGuideFirst && req <= kReqGuideStop) {
        GuidePulse g;
        g.direction = static_cast<std::uint8_t>(req - kReqGuideFirst);
        g.milliseconds = req == kReqGuideStop ? 0 : setup.value * kGuideUnitMs + setup.index;
        g.timeUs = now;
        guide_.push_back(g);
        guideEndUs_ = now + std::uint64_t(g.milliseconds) * 1000;
        return 0;
    }

    switch (req) {
    case kReqLegacyInit:
        if (setup.index != kLegacyInitIndex)
            ++protocolViolations_;
        if (setup.value == 1) {
            if (!sessionOpen_)
                openUs_ = now;
            sessionOpen_ = true;
        } else if (setup.value == 0) {
            transportStarted_ = false;
        } else if (setup.value == 3) {
            transportStarted_ = true;
        }
        return 0;
    case kReqReadReg: {
        if (setup.value != w)
            ++scrambleMismatches_;
        const std::uint16_t address = setup.index ^ w;
        const std::uint16_t v = readRegisterLocked(address);
        rec.address = address;
        rec.data = v;
        std::uint8_t b[2];
        putBe16(b, v);
        reply(b, 2);
        return 0;
    }
    case kReqWriteReg:
    case kReqWriteSensor: {
        legacyForm();
        const std::uint16_t address = setup.index ^ w;
        const std::uint16_t v = setup.value ^ w;
        rec.address = address;
        rec.data = v;
        if (req == kReqWriteReg)
            writeRegisterLocked(address, v);
        else
            writeSensorLocked(address, v);
        return 0;
    }
    case kReqIspVersion:
        reply(&profile_.ispVersion, 1);
        return 0;
    case kReqKey: {
        const bool booted = now - powerOnUs_ >= std::uint64_t(bootDelayMs_) * 1000;
        std::uint8_t b[2] = {0, 0};
        if (booted && !keyRefused_) {
            key_ = setup.value;
            keyReceived_ = true;
            b[0] = kKeyTaken;
        }
        reply(b, 2);
        return 0;
    }
    case kReqLegacyFini: {
        const bool oldForm = revision_ < kOldFiniRevision;
        if (oldForm ? !(setup.in && length == 2) : (setup.in || length != 0))
            ++protocolViolations_;
        if (setup.in) {
            const std::uint8_t b[2] = {0, 0};
            reply(b, 2);
        }
        sessionOpen_ = false;
        transportStarted_ = false;
        return 0;
    }
    case kReqFwVersion:
    case kReqHwVersion: {
        const std::string& text =
            req == kReqFwVersion ? profile_.firmwareVersion : profile_.hardwareVersion;
        reply(text.data(), static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), 15)));
        return 0;
    }
    case kReqFactoryRead: {
        const std::uint32_t offset = std::uint32_t(setup.value) | std::uint32_t(setup.index) << 16;
        std::uint32_t n = std::min(length, kFactoryChunk);
        n = offset >= FactoryBlock::kCapacity ? 0 : std::min(n, FactoryBlock::kCapacity - offset);
        if (n && data) {
            std::memset(data, 0, n);
            if (offset < factory_.size())
                std::memcpy(data, factory_.data() + offset,
                            std::min<std::size_t>(n, factory_.size() - offset));
        }
        *count = n;
        return 0;
    }
    case kReqHwBulk: {
        if (setup.in || !data) {
            ++protocolViolations_;
            return 0;
        }
        for (std::uint32_t at = 0; at + 6 <= length; at += 6) {
            const std::uint16_t target = le16(data + at);
            const std::uint16_t address = le16(data + at + 2);
            const std::uint16_t v = le16(data + at + 4);
            if (target == kTriplePause && address == kTriplePause)
                sleepUs += std::uint64_t(v) * 1000;
            else if (target == kTripleController)
                writeRegisterLocked(address, v);
            else if (target == kTripleSensorB || target == kTripleSensorE)
                writeSensorLocked(address, v);
            else
                ++protocolViolations_;
        }
        if (length % 6)
            ++protocolViolations_;
        *count = length;
        return 0;
    }
    case kReqResetHw:
        return 0;
    case kReqTemperature: {
        // t x 32 big-endian, t an 11-bit two's-complement count of 0.125 degrees.
        const long t = std::lround(sensorC_ / 0.125);
        std::uint8_t b[2];
        putBe16(b, static_cast<std::uint16_t>((static_cast<std::uint32_t>(t) & 0x7FF) << 5));
        reply(b, 2);
        return 0;
    }
    case kReqFifoFlush:
        legacyForm();
        flushLocked();
        return 0;
    case kReqDeviceReset:
        resetSessionLocked();
        return 0;
    case kReqFeedPipe:
        feedCount_ += setup.value;
        return 0;
    case kReqGuideState: {
        const std::uint8_t b = now < guideEndUs_ ? 1 : 0;
        reply(&b, 1);
        return 0;
    }
    case kReqOpen:
        if (legacy)
            ++protocolViolations_;
        if (!sessionOpen_)
            openUs_ = now;
        sessionOpen_ = true;
        return 0;
    case kReqClose:
        sessionOpen_ = false;
        transportStarted_ = false;
        paused_ = false;
        return 0;
    case kReqPause:
        paused_ = setup.index != 0;
        return 0;
    case kReqStart:
        if (!sessionOpen_) {
            ++protocolViolations_;
            return 0;
        }
        transportStarted_ = true;
        return 0;
    case kReqStop:
        transportStarted_ = false;
        return 0;
    case kReqSetHeartbeat:
        heartbeat_ = setup.value;
        return 0;
    case kReqGetHeartbeat: {
        std::uint8_t b[2];
        putBe16(b, static_cast<std::uint16_t>(heartbeat_));
        reply(b, 2);
        return 0;
    }
    case kReqSetHwEvent: {
        const std::uint16_t type = setup.index ^ w;
        hwEvents_[type] = ((setup.value ^ w) & 0xFF) != 0;
        rec.address = type;
        rec.data = (setup.value ^ w) & 0xFF;
        return 0;
    }
    case kReqGetHwEvent: {
        const std::uint16_t type = setup.index ^ w;
        rec.address = type;
        const std::uint8_t b = hwEvents_.count(type) && hwEvents_[type] ? 1 : 0;
        reply(&b, 1);
        return 0;
    }
    case kReqGamma:
        *count = length;
        return 0;
    case kReqBulkPairs:
        if (setup.in || !data) {
            ++protocolViolations_;
            return 0;
        }
        for (std::uint32_t at = 0; at + 4 <= length; at += 4) {
            const std::uint16_t address = le16(data + at);
            const std::uint16_t v = le16(data + at + 2);
            if (profile_.bulkPairsAddressSensor)
                writeSensorLocked(address, v);
            else
                writeRegisterLocked(address, v);
        }
        if (length % 4)
            ++protocolViolations_;
        *count = length;
        return 0;
    case kReqReadAux:
        reply(auxData_.data(), static_cast<std::uint32_t>(auxData_.size()));
        return 0;
    case kReqWriteAux:
        auxData_.assign(data, data + (data ? length : 0));
        *count = length;
        return 0;
    case kReqAuxReg:
        auxRegs_[setup.index] = setup.value;
        return 0;
    case kReqEepromWrite: {
        const std::uint32_t address = setup.value;
        const std::uint32_t n = address >= kEepromSize ? 0 : std::min(length, kEepromSize - address);
        if (n && data)
            std::memcpy(eeprom_.data() + address, data, n);
        sleepUs += std::uint64_t(n) * eepromUsPerByte_;
        *count = n;
        return 0;
    }
    case kReqEepromRead: {
        const std::uint32_t address = setup.value;
        const std::uint32_t n = address >= kEepromSize ? 0 : std::min(length, kEepromSize - address);
        reply(eeprom_.data() + address, n);
        return 0;
    }
    default:
        // Unknown and pass-through requests are taken without effect; the device never stalls
        // (a host takes a stalled request for a lost device). IN requests get no data.
        return 0;
    }
}

UsbError SimDevice::guideAdapterLocked(const UsbControlSetup& setup, std::uint8_t* data, std::uint32_t length,
                                       std::uint32_t* count, std::uint64_t now)
{
    const std::uint8_t reportId = static_cast<std::uint8_t>(setup.value & 0xFF);
    const std::uint8_t reportType = static_cast<std::uint8_t>(setup.value >> 8);
    if (!setup.in && setup.request == kHidSetReport && reportType == kHidOutputReport && reportId == kGuideReportId &&
        data && length >= 4 && data[0] == kGuideReportId && data[1] >= kGuideReportBase &&
        data[1] < kGuideReportBase + 4) {
        GuidePulse g;
        g.direction = static_cast<std::uint8_t>(data[1] - kGuideReportBase);
        g.milliseconds = std::uint32_t(data[2]) | std::uint32_t(data[3]) << 8;
        g.timeUs = now;
        guide_.push_back(g);
        guideEndUs_ = now + std::uint64_t(g.milliseconds) * 1000;
        *count = length;
        return 0;
    }
    if (setup.in && setup.request == kHidGetReport && reportType == kHidInputReport && reportId == kStateReportId &&
        data && length >= 2) {
        data[0] = kStateReportId;
        data[1] = now < guideEndUs_ ? 1 : 0;
        *count = 2;
        return 0;
    }
    // Anything else is not the adapter's: taken without effect, and noted.
    ++protocolViolations_;
    return 0;
}

std::uint16_t SimDevice::readRegisterLocked(std::uint16_t address)
{
    const RegisterMap& r = profile_.regs;
    if (address == r.ready) {
        const bool ready = sessionOpen_ && readyDelayMs_ != kNever &&
                           clock_->nowUs() - openUs_ >= std::uint64_t(readyDelayMs_) * 1000;
        return ready ? profile_.readyWord : 0;
    }
    for (const FixedRead& f : profile_.fixedReads)
        if (f.address == address)
            return f.value;
    if (r.temperature && address == r.temperature)
        return profile_.temperatureRegister ? profile_.temperatureRegister(sensorC_)
                                            : static_cast<std::uint16_t>(temperatureTenthsLocked());
    if (r.tecVoltage && address == r.tecVoltage) {
        if (!coolerOnLocked())
            return 0;
        const double depth = std::clamp((ambientC_ - sensorC_) / kCoolerMaxDeltaC, 0.0, 1.0);
        return static_cast<std::uint16_t>(std::lround(depth * kTecFullDrive));
    }
    return regs_.controller(address);
}

void SimDevice::writeRegisterLocked(std::uint16_t address, std::uint16_t value)
{
    const RegisterMap& r = profile_.regs;
    if ((r.tecOn && address == r.tecOn) || (r.tecTarget && address == r.tecTarget) ||
        (r.heater && address == r.heater))
        updateThermalLocked();
    const bool modeChanged = profile_.modeChangeFlushes && r.mode && address == r.mode &&
                             (!regs_.written(address) || regs_.controller(address) != value);
    regs_.writeController(address, value);
    if (modeChanged)
        flushLocked();
    if (r.flushPulse && address == r.flushPulse && value == 1)
        flushLocked();
}

void SimDevice::writeSensorLocked(std::uint16_t address, std::uint16_t value)
{
    regs_.writeSensor(address, value);
}

void SimDevice::resetSessionLocked()
{
    key_ = 0;
    keyReceived_ = false;
    sessionOpen_ = false;
    transportStarted_ = false;
    paused_ = false;
    challenge_.fill(0);
    flushLocked();
}

void SimDevice::flushLocked()
{
    // The frame in the making restarts, and whatever the pipe still held is gone.
    ++generation_;
    bulk_->flush();
    frameInProgress_ = false;
}

// ---------------------------------------------------------------------------------------------
// Thermal model

bool SimDevice::coolerOnLocked() const
{
    return profile_.regs.tecOn && regs_.controller(profile_.regs.tecOn) != 0;
}

void SimDevice::updateThermalLocked() const
{
    const std::uint64_t now = clock_->nowUs();
    if (now <= thermalUs_)
        return;
    const double dt = double(now - thermalUs_) / 1e6;
    thermalUs_ = now;
    const RegisterMap& r = profile_.regs;
    double target = ambientC_;
    if (coolerOnLocked()) {
        const double wanted = r.tecTarget ? static_cast<std::int16_t>(regs_.controller(r.tecTarget)) / 10.0
                                          : ambientC_ - kCoolerMaxDeltaC;
        target = std::max(wanted, ambientC_ - kCoolerMaxDeltaC);
    }
    if (r.heater)
        target += kHeaterRiseC * regs_.controller(r.heater);
    sensorC_ += (target - sensorC_) * (1.0 - std::exp(-dt / kCoolerTimeConstantS));
}

std::int16_t SimDevice::temperatureTenthsLocked() const
{
    return static_cast<std::int16_t>(std::lround(sensorC_ * 10.0));
}

// ---------------------------------------------------------------------------------------------
// Stream

bool SimDevice::streamEnabledLocked() const
{
    const RegisterMap& r = profile_.regs;
    if (!plugged_ || !sessionOpen_ || !transportStarted_ || paused_ || stopThread_)
        return false;
    if (r.start && regs_.controller(r.start) == 0)
        return false;
    if (r.count && regs_.controller(r.count) == 0)
        return false;
    return !profile_.streamGate || profile_.streamGate(regs_);
}

FrameSettings SimDevice::latchLocked() const
{
    const BoardProfile& p = profile_;
    const RegisterMap& r = p.regs;
    FrameSettings f;
    const std::uint32_t modes = static_cast<std::uint32_t>(p.resolutions.size());
    f.mode = r.mode ? std::min<std::uint32_t>(regs_.controller(r.mode), modes ? modes - 1 : 0) : 0;
    const SimResolution res = modes ? p.resolutions[f.mode] : SimResolution{};
    SceneSettings& s = f.scene;
    s.seed = seed_;
    s.kind = sceneKind_;
    s.sensorWidth = p.sensorWidth();
    s.sensorHeight = p.sensorHeight();
    s.frameWidth = res.width;
    s.frameHeight = res.height;
    s.binning = res.binning;
    auto field = [&](std::uint16_t address, std::uint32_t unit, std::uint32_t fallback) {
        if (!address || !regs_.written(address) || regs_.controller(address) == 0)
            return fallback;
        return std::uint32_t(regs_.controller(address)) * std::max<std::uint32_t>(1, unit);
    };
    s.width = field(r.windowWidth, res.widthUnit ? res.widthUnit : r.windowWidthUnit, res.width);
    s.height = field(r.windowHeight, 1, res.height);
    s.left = field(r.windowLeft, r.windowLeftUnit, 0);
    s.top = field(r.windowTop, 1, 0);
    // A window far beyond the sensor is a host's error; the device reads out no more than
    // kWindowLimit sensors' worth, so a wild register value cannot exhaust memory.
    const std::uint64_t limit = kWindowLimit * std::max<std::uint64_t>(
        1, std::uint64_t(p.sensorWidth()) * p.sensorHeight());
    s.width = static_cast<std::uint32_t>(std::min<std::uint64_t>(s.width, limit));
    if (std::uint64_t(s.width) * s.height > limit)
        s.height = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, limit / s.width));
    s.bayer = p.bayer;
    s.sensorBits = p.sensorBits;
    s.wide = r.depth && (regs_.controller(r.depth) & 1) != 0;
    const std::uint32_t bytesPerSample = s.wide ? 2 : 1;
    f.pixelBytes = s.width * s.height * bytesPerSample;
    if (p.framing == FramingRule::GeometryRegs && r.geometryLow && r.geometryHigh &&
        regs_.written(r.geometryLow)) {
        const std::uint32_t geometry = std::uint32_t(regs_.controller(r.geometryHigh)) << 16 |
                                       regs_.controller(r.geometryLow);
        if (geometry > p.geometryOverhead)
            f.pixelBytes = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(geometry - p.geometryOverhead, 2 * limit));
    }
    const double lineTime = r.lineTime && regs_.written(r.lineTime) && regs_.controller(r.lineTime)
                                ? regs_.controller(r.lineTime)
                                : p.defaultLineTime;
    const double clock = p.clockTicksPerMicrosecond > 0 ? p.clockTicksPerMicrosecond : 1.0;
    if (p.exposureUs) {
        f.exposureUs = p.exposureUs(regs_);
    } else if ((r.exposureHigh && regs_.written(r.exposureHigh)) ||
               (r.exposureLow && regs_.written(r.exposureLow))) {
        const std::uint32_t lines = std::uint32_t(r.exposureHigh ? regs_.controller(r.exposureHigh) : 0) << 16 |
                                    (r.exposureLow ? regs_.controller(r.exposureLow) : 0);
        f.exposureUs = static_cast<std::uint64_t>(lines * lineTime / clock);
    } else {
        f.exposureUs = p.defaultExposureUs;
    }
    f.readoutUs = static_cast<std::uint64_t>(lineTime * (s.height + p.readoutOverheadLines) / clock);
    std::uint32_t gain = 100;
    if (p.gainPercent)
        gain = p.gainPercent(regs_);
    else if (r.gain && regs_.controller(r.gain))
        gain = regs_.controller(r.gain);
    s.exposureUs = double(f.exposureUs);
    s.gain = gain / 100.0;
    s.blackLevel = r.blackLevel ? regs_.controller(r.blackLevel) : 0;
    s.temperatureC = std::round(sensorC_ / kTemperatureStepC) * kTemperatureStepC;
    s.flatFlux = flatFlux_;
    s.noise = noise_;
    s.vignetting = vignetting_;
    s.hotPixels = p.hotPixelCount > 0;
    s.hotPixelCount = p.hotPixelCount;
    s.testPattern = r.testPattern && regs_.controller(r.testPattern) != 0;
    return f;
}

void SimDevice::rescheduleLocked()
{
    if (!streamEnabledLocked()) {
        frameInProgress_ = false;
    } else if (!frameInProgress_) {
        latched_ = latchLocked();
        frameDueUs_ = clock_->nowUs() + latched_.exposureUs + latched_.readoutUs;
        frameInProgress_ = true;
    }
    startThreadLocked();
    wake_.notify_all();
}

void SimDevice::startThreadLocked()
{
    // Real-time devices get their frame thread when a frame is due; none after the handle's
    // close, until the next open.
    if (frameInProgress_ && !clock_->isManual() && !threadBarred_ && !thread_.joinable())
        thread_ = std::thread([this, epoch = threadEpoch_] { threadMain(epoch); });
}

std::vector<SimDevice::PendingFrame> SimDevice::collectDueLocked(std::uint64_t now)
{
    std::vector<PendingFrame> frames;
    const RegisterMap& r = profile_.regs;
    while (frameInProgress_ && frameDueUs_ <= now) {
        const std::uint16_t countValue = r.count ? regs_.controller(r.count) : 0xFFFF;
        const bool continuous = !r.count || countValue == 0xFFFF;
        if (!silent_) {
            PendingFrame f;
            f.settings = latched_;
            f.sequence = sequence_++;
            f.timeUs = frameDueUs_;
            f.generation = generation_;
            if (!frameFaults_.empty()) {
                f.faults.push_back(frameFaults_.front());
                frameFaults_.pop_front();
            }
            frames.push_back(std::move(f));
        }
        if (!continuous)
            regs_.writeController(r.count, static_cast<std::uint16_t>(countValue - 1));
        if (!streamEnabledLocked()) {
            frameInProgress_ = false;
            break;
        }
        latched_ = latchLocked();
        const std::uint64_t period = std::max<std::uint64_t>(
            1, std::max(latched_.exposureUs, latched_.readoutUs));
        frameDueUs_ += period;
        // A host far behind: frames the frame memory would have overwritten are never made.
        const std::uint64_t keep = profile_.frameMemoryFrames + 1;
        if (continuous && frameDueUs_ + keep * period < now) {
            const std::uint64_t skip = (now - frameDueUs_) / period - keep;
            sequence_ += static_cast<std::uint32_t>(skip);
            frameDueUs_ += skip * period;
        }
    }
    return frames;
}

std::shared_ptr<std::vector<std::uint8_t>> SimDevice::frameBuffer(std::size_t bytes)
{
    std::unique_ptr<std::vector<std::uint8_t>> buffer;
    {
        std::lock_guard<std::mutex> guard(pool_->lock);
        if (!pool_->free.empty()) {
            buffer = std::move(pool_->free.back());
            pool_->free.pop_back();
        }
    }
    if (!buffer)
        buffer = std::make_unique<std::vector<std::uint8_t>>();
    buffer->resize(bytes);
    const std::size_t keep = profile_.frameMemoryFrames + kPoolExtra;
    return std::shared_ptr<std::vector<std::uint8_t>>(
        buffer.release(), [pool = pool_, keep](std::vector<std::uint8_t>* released) {
            std::unique_ptr<std::vector<std::uint8_t>> owned(released);
            std::lock_guard<std::mutex> guard(pool->lock);
            if (pool->free.size() < keep)
                pool->free.push_back(std::move(owned));
        });
}

void SimDevice::produce(PendingFrame& f)
{
    const TrailerForm& tr = profile_.trailer;
    const std::uint32_t nominal = f.settings.pixelBytes + tr.length;
    std::uint32_t length = nominal;
    bool dropZlp = false, extraZlp = false;
    for (const FrameFault& fault : f.faults) {
        switch (fault.kind) {
        case FrameFaultKind::Short: length -= std::min(length, fault.bytes); break;
        case FrameFaultKind::Oversize: length += fault.bytes; break;
        case FrameFaultKind::DropZlp: dropZlp = true; break;
        case FrameFaultKind::ExtraZlp: extraZlp = true; break;
        }
    }
    auto buffer = frameBuffer(std::max(length, nominal));
    std::uint8_t* out = buffer->data();
    const SceneSettings& s = f.settings.scene;
    const std::size_t sceneBytes = SceneRenderer::frameBytes(s);
    if (sceneBytes == f.settings.pixelBytes) {
        renderer_.render(s, f.sequence, out);
    } else {
        // Frame-memory framing that disagrees with the window: the device sends what its
        // geometry says, the picture cut or padded with zeros.
        std::vector<std::uint8_t> picture(sceneBytes);
        renderer_.render(s, f.sequence, picture.data());
        std::memset(out, 0, f.settings.pixelBytes);
        std::memcpy(out, picture.data(), std::min<std::size_t>(sceneBytes, f.settings.pixelBytes));
    }
    std::memset(out + f.settings.pixelBytes, 0, buffer->size() - f.settings.pixelBytes);
    if (tr.length) {
        if (tr.sequenceFromEnd >= 4 && tr.sequenceFromEnd <= nominal) {
            std::uint8_t* p = out + nominal - tr.sequenceFromEnd;
            for (int i = 0; i < 4; ++i)
                p[i] = static_cast<std::uint8_t>(f.sequence >> (8 * i));
        }
        if (tr.timestampFromEnd >= tr.timestampBytes && tr.timestampFromEnd <= nominal) {
            const auto ticks = static_cast<std::uint64_t>(double(f.timeUs) * tr.ticksPerMicrosecond);
            std::uint8_t* p = out + nominal - tr.timestampFromEnd;
            for (std::uint32_t i = 0; i < tr.timestampBytes; ++i)
                p[i] = static_cast<std::uint8_t>(ticks >> (8 * i));
        }
    }
    std::lock_guard<std::mutex> guard(lock_);
    if (f.generation != generation_ || !plugged_)
        return;  // flushed while it was being made
    ++framesSent_;
    const bool packetMultiple = length % profile_.maxPacketSize() == 0;
    bulk_->pushTransfer(buffer, length, !(dropZlp && packetMultiple));
    if (extraZlp)
        bulk_->pushZeroLengthPacket();
}

void SimDevice::pump()
{
    std::lock_guard<std::mutex> producing(pumpLock_);
    std::vector<PendingFrame> frames;
    {
        std::lock_guard<std::mutex> guard(lock_);
        updateThermalLocked();
        frames = collectDueLocked(clock_->nowUs());
    }
    // Frames beyond what the frame memory keeps would only be overwritten.
    const std::size_t keep = profile_.frameMemoryFrames + 1;
    const std::size_t skip = frames.size() > keep ? frames.size() - keep : 0;
    for (std::size_t i = skip; i < frames.size(); ++i)
        produce(frames[i]);
}

void SimDevice::threadMain(std::uint64_t epoch)
{
    std::unique_lock<std::mutex> lk(lock_);
    // A closed handle ends this thread even when a new one has started the next.
    while (!stopThread_ && epoch == threadEpoch_) {
        if (!frameInProgress_) {
            wake_.wait(lk);
            continue;
        }
        const std::uint64_t now = clock_->nowUs();
        if (frameDueUs_ > now) {
            wake_.wait_for(lk, clock_->realDuration(frameDueUs_ - now));
            continue;
        }
        lk.unlock();
        pump();
        lk.lock();
    }
}

// ---------------------------------------------------------------------------------------------
// Bulk and event pipes

UsbError SimDevice::submitBulkRead(SimTransfer& t, void* buffer, std::uint32_t length)
{
    return bulk_->submit(t, buffer, length);
}

UsbError SimDevice::submitPipeRead(SimTransfer& t, void* buffer, std::uint32_t length)
{
    return events_->submit(t, buffer, length);
}

void SimDevice::abortPipe()
{
    bulk_->abort();
}

void SimDevice::resetPipe()
{
    // Clears halt and toggle; the stream itself goes on.
}

bool SimDevice::gone() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return !plugged_;
}

void SimDevice::postEvent(std::vector<std::uint8_t> bytes)
{
    const auto n = static_cast<std::uint32_t>(bytes.size());
    events_->pushTransfer(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)), n);
}

// ---------------------------------------------------------------------------------------------
// Test interface

void SimDevice::setRevision(std::uint16_t bcdDevice)
{
    std::lock_guard<std::mutex> guard(lock_);
    revision_ = bcdDevice;
}

std::uint16_t SimDevice::revision() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return revision_;
}

void SimDevice::setBootDelayMs(std::uint32_t ms)
{
    std::lock_guard<std::mutex> guard(lock_);
    bootDelayMs_ = ms;
}

void SimDevice::setReadyDelayMs(std::uint32_t ms)
{
    std::lock_guard<std::mutex> guard(lock_);
    readyDelayMs_ = ms;
}

void SimDevice::setEepromWriteUsPerByte(std::uint32_t us)
{
    std::lock_guard<std::mutex> guard(lock_);
    eepromUsPerByte_ = us;
}

std::uint16_t SimDevice::reg(std::uint16_t address) const
{
    std::lock_guard<std::mutex> guard(lock_);
    return regs_.controller(address);
}

std::uint16_t SimDevice::sensorReg(std::uint16_t address) const
{
    std::lock_guard<std::mutex> guard(lock_);
    return regs_.sensor(address);
}

RegisterFile SimDevice::registers() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return regs_;
}

void SimDevice::pokeRegister(std::uint16_t address, std::uint16_t value)
{
    std::lock_guard<std::mutex> guard(lock_);
    writeRegisterLocked(address, value);
    rescheduleLocked();
}

std::uint16_t SimDevice::key() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return key_;
}

bool SimDevice::keyReceived() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return keyReceived_;
}

bool SimDevice::protocolOpen() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return sessionOpen_;
}

bool SimDevice::streaming() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return streamEnabledLocked();
}

std::vector<RequestRecord> SimDevice::requestLog() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return log_;
}

void SimDevice::clearRequestLog()
{
    std::lock_guard<std::mutex> guard(lock_);
    log_.clear();
}

std::uint32_t SimDevice::pendingReads() const
{
    return bulk_->pendingReads() + events_->pendingReads();
}

std::uint64_t SimDevice::framesSent() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return framesSent_;
}

std::uint64_t SimDevice::framesDropped() const
{
    return bulk_->droppedFrames();
}

std::uint32_t SimDevice::sequence() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return sequence_;
}

std::uint64_t SimDevice::scrambleMismatches() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return scrambleMismatches_;
}

std::uint64_t SimDevice::protocolViolations() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return protocolViolations_;
}

std::vector<GuidePulse> SimDevice::guidePulses() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return guide_;
}

std::uint32_t SimDevice::heartbeatPeriod() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return heartbeat_;
}

bool SimDevice::hardwareEvent(std::uint16_t type) const
{
    std::lock_guard<std::mutex> guard(lock_);
    auto it = hwEvents_.find(type);
    return it != hwEvents_.end() && it->second;
}

FrameSettings SimDevice::currentFrameSettings() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return latchLocked();
}

std::vector<std::uint8_t> SimDevice::eeprom(std::uint32_t address, std::uint32_t length) const
{
    std::lock_guard<std::mutex> guard(lock_);
    if (address >= kEepromSize)
        return {};
    const std::uint32_t n = std::min(length, kEepromSize - address);
    return std::vector<std::uint8_t>(eeprom_.begin() + address, eeprom_.begin() + address + n);
}

void SimDevice::writeEeprom(std::uint32_t address, const std::vector<std::uint8_t>& bytes)
{
    std::lock_guard<std::mutex> guard(lock_);
    for (std::size_t i = 0; i < bytes.size() && address + i < kEepromSize; ++i)
        eeprom_[address + i] = bytes[i];
}

void SimDevice::setFactoryBlock(std::vector<std::uint8_t> block)
{
    std::lock_guard<std::mutex> guard(lock_);
    factory_ = std::move(block);
}

void SimDevice::setAmbientC(double celsius)
{
    std::lock_guard<std::mutex> guard(lock_);
    updateThermalLocked();
    ambientC_ = celsius;
    if (!coolerOnLocked() && !(profile_.regs.heater && regs_.controller(profile_.regs.heater)))
        sensorC_ = celsius;  // an idle sensor sits at ambient
}

double SimDevice::temperatureC() const
{
    std::lock_guard<std::mutex> guard(lock_);
    updateThermalLocked();
    return sensorC_;
}

bool SimDevice::coolerOn() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return coolerOnLocked();
}

void SimDevice::setScene(SceneKind kind)
{
    std::lock_guard<std::mutex> guard(lock_);
    sceneKind_ = kind;
}

void SimDevice::setNoise(bool on)
{
    std::lock_guard<std::mutex> guard(lock_);
    noise_ = on;
}

void SimDevice::setVignetting(bool on)
{
    std::lock_guard<std::mutex> guard(lock_);
    vignetting_ = on;
}

void SimDevice::setFlatFlux(double electronsPerSecond)
{
    std::lock_guard<std::mutex> guard(lock_);
    flatFlux_ = electronsPerSecond;
}

void SimDevice::failControl(ControlFault fault)
{
    std::lock_guard<std::mutex> guard(lock_);
    controlFaults_.push_back(fault);
}

void SimDevice::clearControlFaults()
{
    std::lock_guard<std::mutex> guard(lock_);
    controlFaults_.clear();
}

void SimDevice::queueFrameFault(FrameFault fault)
{
    std::lock_guard<std::mutex> guard(lock_);
    frameFaults_.push_back(fault);
}

void SimDevice::setSilent(bool silent)
{
    std::lock_guard<std::mutex> guard(lock_);
    silent_ = silent;
}

void SimDevice::failReads(UsbError error, std::uint32_t count)
{
    bulk_->failReads(error, count);
}

void SimDevice::unplug(UsbError error)
{
    std::lock_guard<std::mutex> guard(lock_);
    plugged_ = false;
    unplugError_ = error ? error : ERROR_GEN_FAILURE;
    transportStarted_ = false;
    frameInProgress_ = false;
    ++generation_;
    bulk_->setFailure(unplugError_);
    events_->setFailure(unplugError_);
    wake_.notify_all();
}

void SimDevice::replug()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (plugged_)
        return;
    // A fresh power-up: the firmware forgets its session and registers, EEPROM stays.
    plugged_ = true;
    powerOnUs_ = clock_->nowUs();
    regs_.clear();
    resetSessionLocked();
    bulk_->setFailure(0);
    events_->setFailure(0);
    bulk_->flush();
}

void SimDevice::setBusy(bool busy)
{
    std::lock_guard<std::mutex> guard(lock_);
    busy_ = busy;
}

void SimDevice::setWrongHandshake(bool wrong)
{
    std::lock_guard<std::mutex> guard(lock_);
    wrongHandshake_ = wrong;
}

void SimDevice::setKeyRefused(bool refused)
{
    std::lock_guard<std::mutex> guard(lock_);
    keyRefused_ = refused;
}

void SimDevice::failDescriptor(UsbError error)
{
    std::lock_guard<std::mutex> guard(lock_);
    descriptorError_ = error;
}

}  // namespace halvec::sim
