#include "sim/sim_device.h"

#include "os/hresult.h"
#include "sim/factory_block.h"

namespace halvec::sim {

SimDevice::SimDevice(BoardProfile profile, std::uint64_t seed, std::shared_ptr<SimClock> clock)
    : profile_(std::move(profile)),
      seed_(seed),
      clock_(clock ? std::move(clock) : SimClock::realTime()),
      bulk_(std::make_shared<BulkEndpoint>(profile_.maxPacketSize())),
      events_(std::make_shared<BulkEndpoint>(profile_.maxPacketSize())),
      pacer_(profile_, *clock_, bulk_),
      protocol_(profile_, seed_, *clock_, faults_, [this] { pacer_.flush(); })
{
    bulk_->setFrameCapacity(profile_.frameMemoryFrames);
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
        protocol_.setFactoryBlock(FactoryBlock::empty());
        return;
    }
    std::vector<std::vector<PixelPoint>> tables;
    for (std::uint32_t m = 0; m < profile_.resolutions.size(); ++m)
        tables.push_back(hotPixels(m));
    std::vector<std::uint8_t> block = FactoryBlock::build(tables, FactoryBlock::stampFor(seed_));
    protocol_.setFactoryBlock(block.empty() ? FactoryBlock::empty() : std::move(block));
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
    if (!faults_.plugged())
        return ERROR_FILE_NOT_FOUND;
    if (faults_.busy() || handleOpen_)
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
    if (!faults_.plugged())
        return faults_.unplugError();
    if (faults_.descriptorError())
        return faults_.descriptorError();
    out = UsbDeviceDescriptor{};
    out.bLength = 18;
    out.bDescriptorType = 1;
    out.bcdUSB = profile_.superSpeed ? 0x0300 : 0x0200;
    out.bDeviceClass = 0xFF;                             // vendor specific
    out.bMaxPacketSize0 = profile_.superSpeed ? 9 : 64;  // USB3 gives the exponent
    out.idVendor = kSimVendorId;
    out.idProduct = profile_.productId;
    out.bcdDevice = protocol_.revision();
    out.iManufacturer = 1;
    out.iProduct = 2;
    out.iSerialNumber = 3;
    out.bNumConfigurations = 1;
    return 0;
}

UsbError SimDevice::control(const UsbControlSetup& setup, void* data, std::uint32_t length, std::uint32_t* transferred,
                            std::uint32_t timeoutMs)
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
            rec.payload.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + length);
        protocol_.advanceThermal();
        if (!faults_.plugged()) {
            e = faults_.unplugError();
        } else if (faults_.takeControlFault(setup.request, e)) {
            // answered with the injected error, nothing done
        } else {
            e = protocol_.answer(setup, static_cast<std::uint8_t*>(data), length, &count, rec, sleepUs);
        }
        if (e)
            count = 0;
        rec.result = e;
        rec.transferred = count;
        protocol_.log(std::move(rec));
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

// ---------------------------------------------------------------------------------------------
// Stream

bool SimDevice::streamEnabled() const { return faults_.plugged() && !stopThread_ && protocol_.streamEnabled(); }

FrameSettings SimDevice::latch() const { return protocol_.latch(scene_); }

void SimDevice::rescheduleLocked()
{
    pacer_.reschedule(*this);
    startThreadLocked();
    wake_.notify_all();
}

void SimDevice::startThreadLocked()
{
    // Real-time devices get their frame thread when a frame is due; none after the handle's
    // close, until the next open.
    if (pacer_.frameInProgress() && !clock_->isManual() && !threadBarred_ && !thread_.joinable())
        thread_ = std::thread([this, epoch = threadEpoch_] { threadMain(epoch); });
}

void SimDevice::pump()
{
    std::lock_guard<std::mutex> producing(pumpLock_);
    std::vector<StreamPacer::PendingFrame> frames;
    {
        std::lock_guard<std::mutex> guard(lock_);
        protocol_.advanceThermal();
        frames = pacer_.collectDue(*this, clock_->nowUs());
    }
    for (const StreamPacer::PendingFrame& frame : frames) {
        const StreamPacer::WireFrame wire = pacer_.render(frame);
        std::lock_guard<std::mutex> guard(lock_);
        if (faults_.plugged())
            pacer_.send(frame, wire);
    }
}

void SimDevice::threadMain(std::uint64_t epoch)
{
    std::unique_lock<std::mutex> lk(lock_);
    // A closed handle ends this thread even when a new one has started the next.
    while (!stopThread_ && epoch == threadEpoch_) {
        if (!pacer_.frameInProgress()) {
            wake_.wait(lk);
            continue;
        }
        const std::uint64_t now = clock_->nowUs();
        if (pacer_.frameDueUs() > now) {
            wake_.wait_for(lk, clock_->realDuration(pacer_.frameDueUs() - now));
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

void SimDevice::abortPipe() { bulk_->abort(); }

void SimDevice::resetPipe()
{
    // Clears halt and toggle; the stream itself goes on.
}

bool SimDevice::gone() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return !faults_.plugged();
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
    protocol_.setRevision(bcdDevice);
}

std::uint16_t SimDevice::revision() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return protocol_.revision();
}

void SimDevice::setBootDelayMs(std::uint32_t ms)
{
    std::lock_guard<std::mutex> guard(lock_);
    protocol_.setBootDelayMs(ms);
}

void SimDevice::setReadyDelayMs(std::uint32_t ms)
{
    std::lock_guard<std::mutex> guard(lock_);
    protocol_.setReadyDelayMs(ms);
}

void SimDevice::setEepromWriteUsPerByte(std::uint32_t us)
{
    std::lock_guard<std::mutex> guard(lock_);
    protocol_.setEepromWriteUsPerByte(us);
}

std::uint16_t SimDevice::reg(std::uint16_t address) const
{
    std::lock_guard<std::mutex> guard(lock_);
    return protocol_.registers().controller(address);
}

std::uint16_t SimDevice::sensorReg(std::uint16_t address) const
{
    std::lock_guard<std::mutex> guard(lock_);
    return protocol_.registers().sensor(address);
}

RegisterFile SimDevice::registers() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return protocol_.registers();
}

void SimDevice::pokeRegister(std::uint16_t address, std::uint16_t value)
{
    std::lock_guard<std::mutex> guard(lock_);
    protocol_.writeRegister(address, value);
    rescheduleLocked();
}

std::uint16_t SimDevice::key() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return protocol_.key();
}

bool SimDevice::keyReceived() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return protocol_.keyReceived();
}

bool SimDevice::protocolOpen() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return protocol_.sessionOpen();
}

bool SimDevice::streaming() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return streamEnabled();
}

std::vector<RequestRecord> SimDevice::requestLog() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return protocol_.requestLog();
}

void SimDevice::clearRequestLog()
{
    std::lock_guard<std::mutex> guard(lock_);
    protocol_.clearRequestLog();
}

std::uint32_t SimDevice::pendingReads() const { return bulk_->pendingReads() + events_->pendingReads(); }

std::uint64_t SimDevice::framesSent() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return pacer_.framesSent();
}

std::uint64_t SimDevice::framesDropped() const { return bulk_->droppedFrames(); }

std::uint32_t SimDevice::sequence() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return pacer_.sequence();
}

std::uint64_t SimDevice::scrambleMismatches() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return protocol_.scrambleMismatches();
}

std::uint64_t SimDevice::protocolViolations() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return protocol_.protocolViolations();
}

std::vector<GuidePulse> SimDevice::guidePulses() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return protocol_.guidePulses();
}

std::uint32_t SimDevice::heartbeatPeriod() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return protocol_.heartbeatPeriod();
}

bool SimDevice::hardwareEvent(std::uint16_t type) const
{
    std::lock_guard<std::mutex> guard(lock_);
    return protocol_.hardwareEvent(type);
}

FrameSettings SimDevice::currentFrameSettings() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return latch();
}

std::vector<std::uint8_t> SimDevice::eeprom(std::uint32_t address, std::uint32_t length) const
{
    std::lock_guard<std::mutex> guard(lock_);
    return protocol_.eeprom(address, length);
}

void SimDevice::writeEeprom(std::uint32_t address, const std::vector<std::uint8_t>& bytes)
{
    std::lock_guard<std::mutex> guard(lock_);
    protocol_.writeEeprom(address, bytes);
}

void SimDevice::setFactoryBlock(std::vector<std::uint8_t> block)
{
    std::lock_guard<std::mutex> guard(lock_);
    protocol_.setFactoryBlock(std::move(block));
}

void SimDevice::setAmbientC(double celsius)
{
    std::lock_guard<std::mutex> guard(lock_);
    protocol_.setAmbientC(celsius);
}

double SimDevice::temperatureC() const
{
    std::lock_guard<std::mutex> guard(lock_);
    protocol_.advanceThermal();
    return protocol_.temperatureC();
}

bool SimDevice::coolerOn() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return protocol_.coolerOn();
}

void SimDevice::setScene(SceneKind kind)
{
    std::lock_guard<std::mutex> guard(lock_);
    scene_.kind = kind;
}

void SimDevice::setNoise(bool on)
{
    std::lock_guard<std::mutex> guard(lock_);
    scene_.noise = on;
}

void SimDevice::setVignetting(bool on)
{
    std::lock_guard<std::mutex> guard(lock_);
    scene_.vignetting = on;
}

void SimDevice::setFlatFlux(double electronsPerSecond)
{
    std::lock_guard<std::mutex> guard(lock_);
    scene_.flatFlux = electronsPerSecond;
}

void SimDevice::failControl(ControlFault fault)
{
    std::lock_guard<std::mutex> guard(lock_);
    faults_.failControl(fault);
}

void SimDevice::clearControlFaults()
{
    std::lock_guard<std::mutex> guard(lock_);
    faults_.clearControlFaults();
}

void SimDevice::queueFrameFault(FrameFault fault)
{
    std::lock_guard<std::mutex> guard(lock_);
    faults_.queueFrameFault(fault);
}

void SimDevice::setSilent(bool silent)
{
    std::lock_guard<std::mutex> guard(lock_);
    faults_.setSilent(silent);
}

void SimDevice::failReads(UsbError error, std::uint32_t count) { bulk_->failReads(error, count); }

void SimDevice::unplug(UsbError error)
{
    std::lock_guard<std::mutex> guard(lock_);
    faults_.unplug(error);
    protocol_.stopTransport();
    pacer_.abandonFrame();
    bulk_->setFailure(faults_.unplugError());
    events_->setFailure(faults_.unplugError());
    wake_.notify_all();
}

void SimDevice::replug()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (faults_.plugged())
        return;
    // A fresh power-up: the firmware forgets its session and registers, EEPROM stays.
    faults_.replug();
    protocol_.powerUp();
    bulk_->setFailure(0);
    events_->setFailure(0);
    bulk_->flush();
}

void SimDevice::setBusy(bool busy)
{
    std::lock_guard<std::mutex> guard(lock_);
    faults_.setBusy(busy);
}

void SimDevice::setWrongHandshake(bool wrong)
{
    std::lock_guard<std::mutex> guard(lock_);
    faults_.setWrongHandshake(wrong);
}

void SimDevice::setKeyRefused(bool refused)
{
    std::lock_guard<std::mutex> guard(lock_);
    faults_.setKeyRefused(refused);
}

void SimDevice::failDescriptor(UsbError error)
{
    std::lock_guard<std::mutex> guard(lock_);
    faults_.failDescriptor(error);
}

}  // namespace halvec::sim
