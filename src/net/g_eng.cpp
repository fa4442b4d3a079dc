#include "net/g_eng.h"

#include <cstring>
#include <new>

#include "net/g_dev.h"
#include "net/g_driver.h"
#include "net/g_link.h"
#include "net/socket_link.h"
#include "os/thread.h"
#include "os/tick.h"
#include "runtime/log.h"

namespace halvec {
namespace {

std::uint32_t readU32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void writeU32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

void writeU16(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void setRecordType(std::uint8_t* record, std::uint8_t type)
{
    record[0] = 'X';
    record[1] = 'W';
    record[2] = 0;
    record[3] = type;
}

}  // namespace

GEng::GEng(GDev& dev, std::uint8_t resIndex, std::uint8_t wide, const CamRect& window)
    : dev_(dev), resIndex_(resIndex), wide_(wide), window_(window)
{
    gsize_ = dev.maxPayload + kPacketHeadroom;
    // Buffers sit 8-byte aligned in the pool so that their bookkeeping pointers stay aligned.
    stride_ = (gsize_ + 7u) & ~7u;
    setRecordType(ackRecord_, 'A');
    headerAt_ = dev.info.hdrOffset == 1 ? 2 : 0;
    lastDelivery_ = now();
    if (logDebugOn()) {
        log_print("%s: %s", "GEng", dev.info.ip.c_str());
    }
    // The receive writes up to maxPayload + hdrSize bytes at byte 44 of a buffer, and the accept
    // test reads a whole stream header: a description that breaks either gets no sockets, so the
    // first receive fails and the stream ends with a fatal event instead of running out of bounds.
    const bool geometryOk = dev.hdrSize >= 0 && static_cast<std::uint32_t>(dev.hdrSize) <= kMaxHdrSize &&
                            headerAt_ + kStreamHeaderBytes <= static_cast<std::uint32_t>(dev.hdrSize) &&
                            dev.packetSize != 0 && resIndex < dev.info.modes.size();
    if (!geometryOk) {
        if (logErrorOn()) {
            log_print("%s: bad geometry, hdr = %d, packet = %u, res = %u", "GEng", dev.hdrSize, dev.packetSize,
                      resIndex);
        }
        return;
    }
    const GMode& mode = dev.info.modes[resIndex];
    const std::uint64_t bytes = std::uint64_t{mode.width} * mode.height * (wide ? 2 : 1);
    std::uint64_t packets = (bytes + dev.packetSize - 1) / dev.packetSize;
    packets = (packets + kMaxnumGranule - 1) / kMaxnumGranule * kMaxnumGranule;
    maxnum_ = static_cast<std::uint32_t>(packets);
    const std::uint64_t poolBytes = std::uint64_t{maxnum_} * stride_ * kPoolFactor;
    if (logDebugOn()) {
        log_print("%s: gsize = %u, maxnum = %u, mem = %u", "GEng", gsize_, maxnum_,
                  static_cast<std::uint32_t>(std::uint64_t{maxnum_} * gsize_ * kPoolFactor));
    }
    pool_.reset(new (std::nothrow) std::uint8_t[poolBytes]);
    if (!pool_) {
        if (logErrorOn()) {
            log_print("%s: out of memory", "GEng");
        }
        return;
    }
    for (std::uint64_t i = 0; i < std::uint64_t{maxnum_} * kPoolFactor; ++i) {
        auto* p = new (pool_.get() + i * stride_) GPkt{};
        p->header = p->datagram() + headerAt_;
        p->payload = p->datagram() + dev.hdrSize;
        pushFree(p, false);
    }
    for (GBasket& b : baskets_) {
        b.pkts.assign(maxnum_, nullptr);
    }
    link_ = makeGLink(dev);
    if (!link_) {
        return;
    }
    driver_ = openGDriver();
    if (!driver_) {
        if (logErrorOn()) {
            log_print("%s: open driver failed, errno = %u", "GEng", static_cast<unsigned>(ERROR_FILE_NOT_FOUND));
        }
        return;
    }
    if (logDebugOn()) {
        log_print("%s: open driver ok", "GEng");
    }
    if (bind()) {
        pollBuffer_.assign(kPollHeaderBytes / 8 + maxnum_, 0);
    }
}

bool GEng::bind()
{
    BindInputs in;
    in.maxnum = maxnum_;
    in.hdrOffset = dev_.info.hdrOffset;
    in.hdrSize = static_cast<std::uint32_t>(dev_.hdrSize);
    in.packetSize = dev_.packetSize;
    in.maxPayload = dev_.maxPayload;
    in.gsize = stride_;  // the driver steps through the pool by this
    in.waitPercent = waitPercent.load();
    in.pool = reinterpret_cast<std::uintptr_t>(pool_.get());
    if (dev_.localIf != nullptr) {
        std::memcpy(in.localMac, dev_.localIf->mac, 6);
    }
    std::memcpy(in.cameraMac, dev_.info.mac, 6);
    std::uint8_t camera[kSockAddrBytes];
    SockAddrFromText(dev_.info.ip.c_str(), dev_.info.port, camera);
    in.cameraIp = SockAddrIpv4(camera);  // 0 when the camera's address is not IPv4
    in.cameraPort = dev_.info.port;
    link_->localIpv4(&in.streamIp, &in.streamPort);
    in.event = driver_->eventHandle();
    std::uint8_t record[kBindRecordBytes];
    buildBindRecord(in, record);
    std::uint32_t error = 0;
    if (driver_->control(kDrvBind, record, kBindRecordBytes, nullptr, 0, &error)) {
        return true;
    }
    if (logErrorOn()) {
        if (error == ERROR_NOT_FOUND) {
            log_print("%s: bind driver failed, errno = %u", "bind", static_cast<unsigned>(error));
        } else {
            log_print("%s: bind driver failed, perhaps driver is disabled for this NIC", "bind");
        }
    }
    driver_.reset();
    return false;
}

void GEng::sendDriverParam(std::uint32_t id, std::uint32_t value, const char* tag)
{
    if (!driver_) {
        return;
    }
    const std::uint32_t param[2] = {id, value};
    std::uint32_t error = 0;
    if (!driver_->control(kDrvParam, param, sizeof(param), nullptr, 0, &error) && logErrorOn()) {
        log_print("%s: errno = %u", tag, static_cast<unsigned>(error));
    }
}

bool GEng::passDriver()
{
    if (flushRequest.exchange(0) != 0) {
        sendDriverParam(kParamFlush, 0, "loopsys");
    }
    auto* poll = reinterpret_cast<std::uint8_t*>(pollBuffer_.data());
    std::memset(poll, 0, kPollHeaderBytes);
    std::uint32_t error = 0;
    const bool polled = driver_->control(kDrvPoll, nullptr, 0, poll, static_cast<std::uint32_t>(pollBuffer_.size() * 8),
                                         &error);
    std::uint32_t type = 0;
    std::uint32_t value = 0;
    std::uint32_t count = 0;
    std::memcpy(&type, poll, 4);
    std::memcpy(&value, poll + 8, 4);
    std::memcpy(&count, poll + 12, 4);
    if (!polled) {
        // A driver that fails every poll would otherwise fill the log every 10 ms.
        if (pollFailures_++ % kPollFailLogEvery == 0) {
            ++pollFailLogs_;
            if (logErrorOn()) {
                log_print("%s: errno = %u", "loopsys", static_cast<unsigned>(error));
            }
        }
        driver_->waitEvent(kSelectWaitMs);
        return true;
    }
    pollFailures_ = 0;
    if (type == 1) {
        // A count beyond the poll record would hand out pointers from past its end.
        if (count > maxnum_) {
            if (logErrorOn()) {
                log_print("%s: bad count, fno = %u, num = %u", "loopsys", value, count);
            }
        } else {
            if (logDebugOn()) {
                log_print("%s: fno = %u, num = %u", "loopsys", value, count);
            }
            ++totalFrames;
            if (dev_.onFrame) {
                dev_.onFrame(reinterpret_cast<GPkt* const*>(poll + kPollPointersAt), count);
            }
        }
        if (!driver_->control(kDrvRelease, nullptr, 0, nullptr, 0, &error) && logErrorOn()) {
            log_print("%s: errno = %u", "loopsys", static_cast<unsigned>(error));
        }
        return true;  // the next frame may be ready already
    } else if (type == 2) {
        sendRecord(false, startRecord_, kCommandRecordLength);
    } else if (type == 0) {
        if (value != 0) {
            if (logErrorOn()) {
                if (value == kErrorDriverDisabled) {
                    log_print("%s: fatal, perhaps driver is disabled for this NIC", "loopsys");
                } else {
                    log_print("%s: fatal, error = %u", "loopsys", value);
                }
            }
            fatal(1);
            return false;
        }
    } else if (logErrorOn()) {
        log_print("%s: bad type = %d", "loopsys", static_cast<int>(type));
    }
    driver_->waitEvent(kSelectWaitMs);
    return true;
}

GEng::~GEng()
{
    if (logErrorOn()) {
        log_print("%s: %s, totalframe = %u, recv = %llu, lost = %llu, ack = %u, discard = %u", "~GEng",
                  dev_.info.ip.c_str(), totalFrames.load(), static_cast<unsigned long long>(recvPackets.load()),
                  static_cast<unsigned long long>(lostPackets.load()), acks.load(), discarded.load());
    }
    stop();
}

std::uint32_t GEng::now() const { return dev_.clock ? dev_.clock() : os::tickCount(); }

std::size_t GEng::freePackets()
{
    std::lock_guard<std::mutex> hold(lock_);
    std::size_t n = 0;
    for (const GPkt* p = freeHead_; p != nullptr; p = p->next) {
        ++n;
    }
    return n;
}

void GEng::start()
{
    thread_ = std::thread([this] { EngineThread(); });
}

void GEng::stop()
{
    state = 0;
    if (thread_.joinable()) {
        thread_.join();
    }
}

void GEng::buildStreamCmd(std::uint8_t type, std::uint8_t out[kCommandRecordLength]) const
{
    std::memset(out, 0, kCommandRecordLength);
    setRecordType(out, type);
    out[4] = resIndex_;
    out[5] = wide_ ? 1 : 0;
    out[6] = dev_.packetSize < 4000 ? 1 : dev_.packetSize < 8000 ? 2 : 0;
    writeU16(out + 8, static_cast<std::uint32_t>(window_.left));
    writeU16(out + 10, static_cast<std::uint32_t>(window_.top));
    writeU16(out + 12, static_cast<std::uint32_t>(window_.right - window_.left));
    writeU16(out + 14, static_cast<std::uint32_t>(window_.bottom - window_.top));
}

void GEng::EngineThread()
{
    buildStreamCmd('S', startRecord_);
    sendRecord(false, startRecord_, kCommandRecordLength);
    const char* loop = driver_ ? "loopsys" : "loopsock";
    if (logDebugOn()) {
        log_print("%s: <--", loop);
    }
    while (state.load() != 0 && (driver_ ? passDriver() : pass())) {
    }
    if (logDebugOn()) {
        log_print("%s: -->", loop);
    }
    startRecord_[3] = 'T';
    sendRecord(false, startRecord_, kCommandRecordLength);
}

int GEng::sendRecord(bool reply, const std::uint8_t* bytes, std::uint32_t length)
{
    if (!link_) {
        return -1;
    }
    // The camera takes only full command records: shorter ones go out zero-padded.
    std::uint8_t padded[kCommandRecordLength] = {};
    const std::uint8_t* out = bytes;
    std::uint32_t n = length;
    if (length < kCommandRecordLength) {
        std::memcpy(padded, bytes, length);
        out = padded;
        n = kCommandRecordLength;
    }
    const int ret = reply ? link_->sendReply(out, n) : link_->sendStream(out, n);
    if (ret <= 0 && logErrorOn()) {
        log_print("%s: errno = %u, ret = %d, len = %u", "socksend", static_cast<unsigned>(link_->lastError()), ret,
                  length);
    }
    return ret;
}

void GEng::sendAck() { sendRecord(true, ackRecord_, kCommandRecordLength); }

void GEng::sendResend(std::uint32_t fno, std::uint32_t first, std::uint32_t last, const char* tag)
{
    std::uint8_t record[16];
    setRecordType(record, 'L');
    writeU32(record + 4, fno);
    writeU32(record + 8, first);
    writeU32(record + 12, last);
    lostPackets += last - first + 1;
    sendRecord(true, record, sizeof(record));
    if (logVerboseOn()) {
        log_print("%s: fno = %u, lost = [%u, %u]", tag, fno, first, last);
    }
}

GPkt* GEng::popFree()
{
    std::lock_guard<std::mutex> hold(lock_);
    GPkt* p = freeHead_;
    if (p != nullptr) {
        freeHead_ = p->next;
        if (freeHead_ != nullptr) {
            freeHead_->prev = nullptr;
        } else {
            freeTail_ = nullptr;
        }
        p->next = p->prev = nullptr;
    }
    return p;
}

void GEng::pushFree(GPkt* p, bool atHead)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (atHead) {
        p->prev = nullptr;
        p->next = freeHead_;
        (freeHead_ != nullptr ? freeHead_->prev : freeTail_) = p;
        freeHead_ = p;
    } else {
        p->next = nullptr;
        p->prev = freeTail_;
        (freeTail_ != nullptr ? freeTail_->next : freeHead_) = p;
        freeTail_ = p;
    }
}

bool GEng::pass()
{
    if (flushRequest.exchange(0) != 0) {
        for (GBasket& b : baskets_) {
            if (b.fno != 0) {
                discard_basket(b);
            }
        }
        writeU32(ackRecord_ + 4, 0);
        sendAck();
    }
    giveUpStalled();
    if (paused.load() != 0) {
        os::sleepMs(kPauseSleepMs);
        return true;
    }
    if (!link_) {
        return onRecvError(kNetNotSocket);  // no socket: the receive fails at once
    }
    GPkt* p = popFree();
    if (p == nullptr) {
        os::sleepMs(kIdleSleepMs);
        return true;
    }
    std::uint32_t error = 0;
    const int got = link_->recvStream(p->datagram(), dev_.maxPayload + static_cast<std::uint32_t>(dev_.hdrSize),
                                      &error);
    if (got < 0) {
        pushFree(p, true);
        return onRecvError(error);
    }
    onDatagram(p, static_cast<std::uint32_t>(got));
    return state.load() != 0;
}

bool GEng::onRecvError(std::uint32_t error)
{
    if (error == kNetWouldBlock) {
        link_->waitStreamReadable(kSelectWaitMs);
        if (recvPackets.load() == 0) {
            // The start is repeated until the camera answers with its first datagram.
            sendRecord(false, startRecord_, kCommandRecordLength);
        }
        return true;
    }
    if (error == kNetMsgSize && dev_.packetSize > kOversizeLimit) {
        const std::uint64_t over = ++oversizeErrors;
        const std::uint64_t seen = recvPackets.load() + over;
        const char* format = "%s: errno = %u, maybe jumbo frame, err = %llu, packet = %llu";
        if (over % 100 == 1) {
            if (logDebugOn()) {
                log_print(format, "loopsock", error, static_cast<unsigned long long>(over),
                          static_cast<unsigned long long>(recvPackets.load()));
            }
        } else if (seen > 100 && over * 100 / seen > 10) {
            if (logErrorOn()) {
                log_print(format, "loopsock", error, static_cast<unsigned long long>(over),
                          static_cast<unsigned long long>(recvPackets.load()));
            }
            fatal(2);
            return false;
        }
        return true;
    }
    if (logErrorOn()) {
        log_print("%s: errno = %u", "loopsock", error);
    }
    fatal(1);
    return false;
}

bool GEng::acceptableFno(std::uint32_t fno)
{
    if (fno <= lastFno_) {
        return false;
    }
    if (lastFno_ == 0 || fno - lastFno_ <= kFnoAheadMax) {
        return true;
    }
    if (now() - lastDelivery_ < kFrameStallMs) {
        return false;
    }
    // Nothing delivered for a while and the camera is far ahead: its numbering jumped.
    if (logErrorOn()) {
        log_print("%s: resync, last = %u, fno = %u", "loopsock", lastFno_, fno);
    }
    lastFno_ = 0;
    return true;
}

void GEng::giveUpStalled()
{
    const std::uint32_t t = now();
    bool any = false;
    for (GBasket& b : baskets_) {
        if (b.fno != 0 && b.num < b.tot && t - b.since >= kFrameStallMs) {
            discard_basket(b);
            any = true;
        }
    }
    if (any) {
        ScanBaskets();  // a complete frame held behind the stalled one may go now
    }
}

GBasket* GEng::findBasket(std::uint32_t fno)
{
    for (GBasket& b : baskets_) {
        if (b.fno == fno) {
            return &b;
        }
    }
    return nullptr;
}

void GEng::onDatagram(GPkt* p, std::uint32_t length)
{
    const std::uint8_t* h = p->header;
    const std::uint32_t hdr = static_cast<std::uint32_t>(dev_.hdrSize);
    const bool stream = length > hdr && h[0] == 'X' && h[1] == 'W';
    const std::uint32_t fno = stream ? readU32(h + 4) : 0;
    const std::uint32_t pno = stream ? readU32(h + 8) : 0;
    const std::uint32_t total = stream ? readU32(h + 12) : 0;
    if (!stream || !acceptableFno(fno) || total > maxnum_ || pno >= total) {
        onControl(p, length);
        return;
    }
    ++recvPackets;
    p->length = length - hdr;
    if (GBasket* b = findBasket(fno)) {
        // A packet that disagrees with the frame's packet count could leave a hole in a frame that
        // counts as complete; it is dropped like a packet with no room.
        if (total != b->tot) {
            ++discarded;
            pushFree(p, false);
            return;
        }
        if (b->pkts[pno] != nullptr) {
            if (logVerboseOn()) {
                log_print("%s: duplicated packet, fno = %u, pno = %u", "loopsock", fno, pno);
            }
            pushFree(p, false);
            return;
        }
        b->pkts[pno] = p;
        ++b->num;
        if (b->num < b->tot) {
            if (pno >= 2 && b->pkts[pno - 1] == nullptr) {
                const std::uint32_t last = pno - 1;
                std::uint32_t first = last;
                while (first > 0 && b->pkts[first - 1] == nullptr) {
                    --first;
                }
                sendResend(fno, first, last, "backward_lost");
            }
            return;
        }
        onComplete(*b);
        return;
    }
    for (GBasket& b : baskets_) {
        if (b.fno == 0) {
            if (logVerboseOn()) {
                log_print("%s: first packet, fno = %u, pno = %u", "loopsock", fno, pno);
            }
            b.fno = fno;
            b.pkts[pno] = p;
            b.num = 1;
            b.tot = total;
            b.since = now();
            if (b.num >= b.tot) {
                onComplete(b);  // a one-packet frame is complete at once
            }
            return;
        }
    }
    ++discarded;
    pushFree(p, false);
}

void GEng::onComplete(GBasket& b)
{
    if (!check_frame(b)) {
        return;
    }
    scan_frame(b);
    // Frames older than the one delivered can no longer be handed over.
    for (GBasket& o : baskets_) {
        if (o.fno != 0 && o.fno < lastFno_) {
            discard_basket(o);
        }
    }
    ScanBaskets();
}

void GEng::onControl(GPkt* p, std::uint32_t length)
{
    ++recvPackets;
    const std::uint8_t* d = p->datagram();
    if (length < 8) {
        ++discarded;
        pushFree(p, false);
        return;
    }
    if (d[0] != 'X' || d[1] != 'W') {
        ++discarded;
    } else {
        ++acks;
        const std::uint32_t n = readU32(d + 4);
        if (d[3] == 'A') {
            for (GBasket& b : baskets_) {
                if (b.fno == 0 || b.fno > n || b.num >= b.tot) {
                    continue;
                }
                std::uint32_t i = 0;
                while (i < b.tot) {
                    if (b.pkts[i] != nullptr) {
                        ++i;
                        continue;
                    }
                    std::uint32_t j = i;
                    while (j < b.tot && b.pkts[j] == nullptr) {
                        ++j;
                    }
                    sendResend(b.fno, i, j - 1, "forward_lost");
                    i = j;
                }
            }
        } else if (d[3] == 'D') {
            bool any = false;
            for (GBasket& b : baskets_) {
                if (b.fno != 0 && b.fno <= n) {
                    discard_basket(b);
                    any = true;
                }
            }
            if (any) {
                ScanBaskets();
            }
        }
    }
    pushFree(p, false);
    sendAck();
}

void GEng::clearBasket(GBasket& b)
{
    for (std::uint32_t i = 0; i < b.tot && i < maxnum_; ++i) {
        b.pkts[i] = nullptr;
    }
    b.fno = b.num = b.tot = 0;
}

void GEng::discard_basket(GBasket& b)
{
    if (logDebugOn()) {
        log_print("%s: fno = %u, num = %u, tot = %u", "discard_basket", b.fno, b.num, b.tot);
    }
    for (std::uint32_t i = 0; i < b.tot; ++i) {
        if (b.pkts[i] != nullptr) {
            pushFree(b.pkts[i], false);
        }
    }
    clearBasket(b);
}

bool GEng::check_frame(const GBasket& b) const
{
    if (b.num < b.tot) {
        return false;
    }
    if (logVerboseOn()) {
        log_print("%s: full, fno = %u, num = %u, tot = %u", "check_frame", b.fno, b.num, b.tot);
    }
    const std::uint32_t wait = waitPercent.load();
    if (wait == 0) {
        return true;
    }
    for (const GBasket& o : baskets_) {
        if (o.fno != 0 && o.fno < b.fno && std::uint64_t{wait} * o.tot / 100 + o.num >= o.tot) {
            if (logVerboseOn()) {
                log_print("%s: wait frame, fno = %u, wait = %u", "check_frame", b.fno, o.fno);
            }
            return false;
        }
    }
    return true;
}

void GEng::scan_frame(GBasket& b)
{
    lastFno_ = b.fno;
    lastDelivery_ = now();
    const std::uint32_t frames = ++totalFrames;
    if (logDebugOn()) {
        log_print("%s: fno = %u, num = %u, total = %u", "scan_frame", b.fno, b.num, frames);
    }
    if (dev_.onFrame) {
        dev_.onFrame(b.pkts.data(), b.num);
    }
    for (std::uint32_t i = 0; i < b.tot; ++i) {
        pushFree(b.pkts[i], false);
    }
    writeU32(ackRecord_ + 4, b.fno);
    sendAck();
    clearBasket(b);
}

void GEng::ScanBaskets()
{
    for (;;) {
        GBasket* next = nullptr;
        for (GBasket& b : baskets_) {
            if (b.fno != 0 && (next == nullptr || b.fno < next->fno) && check_frame(b)) {
                next = &b;
            }
        }
        if (next == nullptr) {
            return;
        }
        scan_frame(*next);
    }
}

void GEng::fatal(std::uint32_t code)
{
    if (logDebugOn()) {
        log_print("%s", "fatal");
    }
    state = 0;
    if (dev_.onEvent) {
        dev_.onEvent(code | 0x80000000u, 0);
    }
}

}  // namespace halvec
