#include "sim/control_protocol.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

constexpr std::uint16_t kLegacyRevision = 0x0100;   // below: the legacy protocol
constexpr std::uint16_t kOldFiniRevision = 0x0005;  // below: 0x17 comes as an IN request
constexpr std::uint16_t kLegacyInitIndex = 0x000F;
constexpr std::uint8_t kKeyTaken = 8;          // first byte of 0x16's answer once booted
constexpr std::uint32_t kFactoryChunk = 4096;  // largest factory read the host makes
constexpr std::uint16_t kTripleController = 0x02BA;
constexpr std::uint16_t kTripleSensorB = 0x0120;
constexpr std::uint16_t kTripleSensorE = 0x0134;
constexpr std::uint16_t kTriplePause = 0xFFFF;
constexpr std::uint32_t kGuideUnitMs = 30;  // wValue counts 30 ms steps, wIndex the rest
// The guide adapter's HID class requests and reports.
constexpr std::uint8_t kHidGetReport = 0x01, kHidSetReport = 0x09;
constexpr std::uint8_t kHidInputReport = 1, kHidOutputReport = 2;
constexpr std::uint8_t kGuideReportId = 3, kStateReportId = 5;
constexpr std::uint8_t kGuideReportBase = 0x82;
constexpr double kAmbientAtPowerUpC = 25.0;
constexpr double kTemperatureStepC = 0.5;  // scene levels are re-rendered per step
// Drive value at full cooler power: the boards' TEC voltage limit, which the host divides the
// reading by for the cooling power in percent.
constexpr std::uint32_t kTecFullDrive = 61;
constexpr std::size_t kLogLimit = 100000;  // oldest records give way beyond this
constexpr std::uint64_t kWindowLimit = 2;  // largest window, in sensors' worth of pixels

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

void putBe16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}

}  // namespace

ControlProtocol::ControlProtocol(const BoardProfile& profile, std::uint64_t seed, const SimClock& clock,
                                 const FaultInjection& faults, std::function<void()> flushStream)
    : profile_(profile),
      seed_(seed),
      clock_(clock),
      faults_(faults),
      flushStream_(std::move(flushStream)),
      revision_(profile.revision),
      powerOnUs_(clock.nowUs()),
      eeprom_(kEepromSize, 0xFF),  // a blank EEPROM reads all ones
      thermal_(kAmbientAtPowerUpC, powerOnUs_)
{
}

UsbError ControlProtocol::answer(const UsbControlSetup& setup, std::uint8_t* data, std::uint32_t length,
                                 std::uint32_t* count, RequestRecord& rec, std::uint64_t& sleepUs)
{
    const std::uint64_t now = clock_.nowUs();
    const bool legacy = revision_ < kLegacyRevision;
    const std::uint16_t w = scrambleWord(key_);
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
        return answerGuideAdapter(setup, data, length, count, now);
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
        if (faults_.wrongHandshake())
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
        const std::uint16_t v = readRegister(address);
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
            writeRegister(address, v);
        else
            writeSensor(address, v);
        return 0;
    }
    case kReqIspVersion:
        reply(&profile_.ispVersion, 1);
        return 0;
    case kReqKey: {
        const bool booted = now - powerOnUs_ >= std::uint64_t(bootDelayMs_) * 1000;
        std::uint8_t b[2] = {0, 0};
        if (booted && !faults_.keyRefused()) {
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
        const std::string& text = req == kReqFwVersion ? profile_.firmwareVersion : profile_.hardwareVersion;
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
                std::memcpy(data, factory_.data() + offset, std::min<std::size_t>(n, factory_.size() - offset));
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
                writeRegister(address, v);
            else if (target == kTripleSensorB || target == kTripleSensorE)
                writeSensor(address, v);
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
        const long t = std::lround(thermal_.sensorC() / 0.125);
        std::uint8_t b[2];
        putBe16(b, static_cast<std::uint16_t>((static_cast<std::uint32_t>(t) & 0x7FF) << 5));
        reply(b, 2);
        return 0;
    }
    case kReqFifoFlush:
        legacyForm();
        flushStream_();
        return 0;
    case kReqDeviceReset:
        resetSession();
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
                writeSensor(address, v);
            else
                writeRegister(address, v);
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

UsbError ControlProtocol::answerGuideAdapter(const UsbControlSetup& setup, std::uint8_t* data, std::uint32_t length,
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

std::uint16_t ControlProtocol::readRegister(std::uint16_t address)
{
    const RegisterMap& r = profile_.regs;
    if (address == r.ready) {
        const bool ready = sessionOpen_ && readyDelayMs_ != kNever &&
                           clock_.nowUs() - openUs_ >= std::uint64_t(readyDelayMs_) * 1000;
        return ready ? profile_.readyWord : 0;
    }
    for (const FixedRead& f : profile_.fixedReads)
        if (f.address == address)
            return f.value;
    if (r.temperature && address == r.temperature)
        return profile_.temperatureRegister ? profile_.temperatureRegister(thermal_.sensorC())
                                            : static_cast<std::uint16_t>(temperatureTenths());
    if (r.tecVoltage && address == r.tecVoltage) {
        if (!coolerOn())
            return 0;
        return static_cast<std::uint16_t>(std::lround(thermal_.coolingFraction() * kTecFullDrive));
    }
    return regs_.controller(address);
}

void ControlProtocol::writeRegister(std::uint16_t address, std::uint16_t value)
{
    const RegisterMap& r = profile_.regs;
    if ((r.tecOn && address == r.tecOn) || (r.tecTarget && address == r.tecTarget) || (r.heater && address == r.heater))
        advanceThermal();
    const bool modeChanged = profile_.modeChangeFlushes && r.mode && address == r.mode &&
                             (!regs_.written(address) || regs_.controller(address) != value);
    regs_.writeController(address, value);
    if (modeChanged)
        flushStream_();
    if (r.flushPulse && address == r.flushPulse && value == 1)
        flushStream_();
}

void ControlProtocol::writeSensor(std::uint16_t address, std::uint16_t value) { regs_.writeSensor(address, value); }

void ControlProtocol::resetSession()
{
    key_ = 0;
    keyReceived_ = false;
    sessionOpen_ = false;
    transportStarted_ = false;
    paused_ = false;
    challenge_.fill(0);
    flushStream_();
}

ThermalDrive ControlProtocol::thermalDrive() const
{
    const RegisterMap& r = profile_.regs;
    ThermalDrive drive;
    drive.coolerOn = coolerOn();
    if (r.tecTarget)
        drive.setPointC = static_cast<std::int16_t>(regs_.controller(r.tecTarget)) / 10.0;
    if (r.heater)
        drive.heaterLevel = regs_.controller(r.heater);
    return drive;
}

void ControlProtocol::advanceThermal() const { thermal_.advanceTo(clock_.nowUs(), thermalDrive()); }

void ControlProtocol::setAmbientC(double celsius)
{
    advanceThermal();
    const ThermalDrive drive = thermalDrive();
    thermal_.setAmbientC(celsius, !drive.coolerOn && drive.heaterLevel == 0);
}

bool ControlProtocol::coolerOn() const { return profile_.regs.tecOn && regs_.controller(profile_.regs.tecOn) != 0; }

std::int16_t ControlProtocol::temperatureTenths() const
{
    return static_cast<std::int16_t>(std::lround(thermal_.sensorC() * 10.0));
}

bool ControlProtocol::streamEnabled() const
{
    const RegisterMap& r = profile_.regs;
    if (!sessionOpen_ || !transportStarted_ || paused_)
        return false;
    if (r.start && regs_.controller(r.start) == 0)
        return false;
    if (r.count && regs_.controller(r.count) == 0)
        return false;
    return !profile_.streamGate || profile_.streamGate(regs_);
}

FrameSettings ControlProtocol::latch(const SceneControls& scene) const
{
    const BoardProfile& p = profile_;
    const RegisterMap& r = p.regs;
    FrameSettings f;
    const std::uint32_t modes = static_cast<std::uint32_t>(p.resolutions.size());
    f.mode = r.mode ? std::min<std::uint32_t>(regs_.controller(r.mode), modes ? modes - 1 : 0) : 0;
    const SimResolution res = modes ? p.resolutions[f.mode] : SimResolution{};
    SceneSettings& s = f.scene;
    s.seed = seed_;
    s.kind = scene.kind;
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
    const std::uint64_t limit = kWindowLimit *
                                std::max<std::uint64_t>(1, std::uint64_t(p.sensorWidth()) * p.sensorHeight());
    s.width = static_cast<std::uint32_t>(std::min<std::uint64_t>(s.width, limit));
    if (std::uint64_t(s.width) * s.height > limit)
        s.height = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, limit / s.width));
    s.bayer = p.bayer;
    s.sensorBits = p.sensorBits;
    s.wide = r.depth && (regs_.controller(r.depth) & 1) != 0;
    const std::uint32_t bytesPerSample = s.wide ? 2 : 1;
    f.pixelBytes = s.width * s.height * bytesPerSample;
    if (p.framing == FramingRule::GeometryRegs && r.geometryLow && r.geometryHigh && regs_.written(r.geometryLow)) {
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
    } else if ((r.exposureHigh && regs_.written(r.exposureHigh)) || (r.exposureLow && regs_.written(r.exposureLow))) {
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
    s.temperatureC = std::round(thermal_.sensorC() / kTemperatureStepC) * kTemperatureStepC;
    s.flatFlux = scene.flatFlux;
    s.noise = scene.noise;
    s.vignetting = scene.vignetting;
    s.hotPixels = p.hotPixelCount > 0;
    s.hotPixelCount = p.hotPixelCount;
    s.testPattern = r.testPattern && regs_.controller(r.testPattern) != 0;
    return f;
}

bool ControlProtocol::countFrame()
{
    const RegisterMap& r = profile_.regs;
    const std::uint16_t countValue = r.count ? regs_.controller(r.count) : 0xFFFF;
    if (!r.count || countValue == 0xFFFF)
        return false;
    regs_.writeController(r.count, static_cast<std::uint16_t>(countValue - 1));
    return true;
}

void ControlProtocol::log(RequestRecord rec)
{
    if (log_.size() >= kLogLimit)
        log_.erase(log_.begin(), log_.begin() + kLogLimit / 2);
    log_.push_back(std::move(rec));
}

void ControlProtocol::powerUp()
{
    powerOnUs_ = clock_.nowUs();
    regs_.clear();
    resetSession();
}

bool ControlProtocol::hardwareEvent(std::uint16_t type) const
{
    auto it = hwEvents_.find(type);
    return it != hwEvents_.end() && it->second;
}

std::vector<std::uint8_t> ControlProtocol::eeprom(std::uint32_t address, std::uint32_t length) const
{
    if (address >= kEepromSize)
        return {};
    const std::uint32_t n = std::min(length, kEepromSize - address);
    return std::vector<std::uint8_t>(eeprom_.begin() + address, eeprom_.begin() + address + n);
}

void ControlProtocol::writeEeprom(std::uint32_t address, const std::vector<std::uint8_t>& bytes)
{
    for (std::size_t i = 0; i < bytes.size() && address + i < kEepromSize; ++i)
        eeprom_[address + i] = bytes[i];
}

}  // namespace halvec::sim
