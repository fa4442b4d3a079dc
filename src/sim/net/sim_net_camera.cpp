/*
 * Plays a network camera over one loopback UDP socket, with a single thread that does all
 * receiving and sending. run() drains the socket into onDatagram(), which hands requests to
 * onCommand() and answer() and stream records to onStart() and onResend(); it then sends answers
 * that have come due and at most one frame per pass. Settings written by commands land in values_,
 * and sceneNow() reads them back for the next frame. sendFrame() keeps each frame's datagrams so
 * that onResend() can repeat them. lock_ covers the state that the public methods share with the
 * thread, and private methods that touch this state expect it to be held already, except
 * onDatagram() and onCommand(), which take it themselves.
 */
#include "sim/net/sim_net_camera.h"

#include <algorithm>
#include <cstring>

#include "net/g_wire.h"
#include "net/udp_socket.h"
#include "os/hresult.h"
#include "os/module_path.h"
#include "os/tick.h"

namespace halvec::sim {
namespace {

// Bytes of one block of the flash read and write commands.
constexpr std::uint32_t kFlashBlock = 1024;
// The camera's temperature read answers tenths of a degree.
constexpr double kTenths = 10.0;
// Largest datagram the camera takes in (a command with the largest data).
constexpr std::uint32_t kReceiveMax = GWire::kRequestHeader + GWire::kDataMax;
// Milliseconds the camera's thread waits for the host between looks at its schedule.
constexpr std::uint32_t kPollMs = 1;
// Frames whose settings a test can still ask for.
constexpr std::size_t kSettingsKept = 1024;
// I/O-line commands that address the camera as a whole: their value is the first parameter.
constexpr std::uint32_t kGlobalIo[] = {8284, 8288, 8289, 8290, 8294, 8299, 8305, 8307, 8308};
// Values the camera reports on its own; a host reads them, never sets them.
constexpr std::uint32_t kReportedIds[] = {34, 4131, 4132, 4133, 4148};

// Reads a little-endian number byte by byte, so p needs no alignment: 78 05 00 00 gives 0x578,
// which is 1400.
std::uint32_t get32(const std::uint8_t* p)
{
    // The cast comes before each shift: a plain p[3] would be promoted to a signed int, and a top
    // byte of 0x80 or more would run into its sign bit.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint32_t get16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0]) | p[1] << 8; }

void put32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// Numeric answers travel as four little-endian bytes. Negative values go out in two's complement,
// so -5 becomes FB FF FF FF.
std::vector<std::uint8_t> le32(std::int32_t v)
{
    std::vector<std::uint8_t> b(4);
    put32(b.data(), static_cast<std::uint32_t>(v));
    return b;
}

template <typename T, std::size_t N>
bool contains(const T (&list)[N], std::uint32_t id)
{
    return std::find(std::begin(list), std::end(list), id) != std::end(list);
}

// 8303 and 8304 are left out because they carry a whole data block, which answer() handles in its
// switch; here they would be taken for numbers kept per line. 8300 is treated as an ordinary
// setting.
bool isIoCommand(std::uint32_t id) { return id >= 8280 && id <= 8308 && id != 8300 && id != 8303 && id != 8304; }

}  // namespace

// Fills the settings and memories before the thread starts, since run() uses them without further
// setup. When the socket cannot be opened or named, port_ stays 0 and no thread exists;
// SimNetRegistry::attach takes that as failure.
SimNetCamera::SimNetCamera(const SimNetProfile& profile)
    : profile_(profile), rng_(static_cast<std::uint32_t>(profile.seed))
{
    notices_ = profile.notices;
    for (const SimNetFeature& f : profile_.features) {
        // If two features share an id, the later default wins, which matches the later range
        // winning in answer().
        values_[f.id] = f.def;
    }
    // Recognisable contents: byte i of a memory holds a pattern of its address.
    eeprom_.resize(profile_.eepromSize);
    for (std::size_t i = 0; i < eeprom_.size(); ++i) {
        // The cast keeps the low eight bits: byte 10 holds 73, and byte 40 holds 283 - 256 = 27.
        eeprom_[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    flash_.assign(profile_.flashPageSizes.size(), std::vector<std::uint8_t>(profile_.flashSize));
    for (std::size_t b = 0; b < flash_.size(); ++b) {
        for (std::size_t i = 0; i < flash_[b].size(); ++i) {
            // The bank number shifts the pattern, so a read from the wrong bank shows: byte 2 is
            // 26 in bank 0 and 127 in bank 1.
            flash_[b][i] = static_cast<std::uint8_t>(i * 13 + b * 101);
        }
    }
    // Bank 1 starts with the length of its defect block: none.
    if (flash_.size() > 1) {
        std::fill(flash_[1].begin(), flash_[1].begin() + 4, 0);
    }
    std::uint8_t at[kSockAddrBytes];
    // Port 0 lets the system choose a free port, so several cameras can run side by side;
    // localName() then tells which one it was.
    SockAddrFromText(ip(), 0, at);
    socket_ = UdpSocket::open(at);
    std::uint8_t bound[kSockAddrBytes];
    if (socket_ && socket_->localName(bound)) {
        port_ = SockAddrPort(bound);
        os::pinModule();  // the camera lives as long as the process, past the host's COM
        thread_ = std::thread([this] { run(); });
    }
}

SimNetCamera::~SimNetCamera()
{
    // The flag must fall before the join, or run() would never leave its loop. The join ends
    // before any member is destroyed, as the thread uses nearly all of them. Answers still in
    // pending_ are dropped.
    run_ = false;
    if (thread_.joinable()) {
        thread_.join();
    }
}

void SimNetCamera::setFaults(const SimNetFaults& faults)
{
    // run() holds the same lock for the whole of sendFrame(), so new rates take effect between two
    // frames, never within one.
    std::lock_guard<std::mutex> hold(lock_);
    faults_ = faults;
}

std::vector<SimNetCommand> SimNetCamera::commands()
{
    std::lock_guard<std::mutex> hold(lock_);
    return log_;
}

std::vector<std::uint8_t> SimNetCamera::eeprom()
{
    std::lock_guard<std::mutex> hold(lock_);
    return eeprom_;
}

// Looks the frame up by number among the last kSettingsKept frames. When it returns false, *out is
// left as it was.
bool SimNetCamera::frameSettings(std::uint32_t fno, SceneSettings* out)
{
    std::lock_guard<std::mutex> hold(lock_);
    for (const auto& [n, s] : settings_) {
        if (n == fno) {
            *out = s;
            return true;
        }
    }
    return false;
}

// The camera's thread. Each pass waits up to kPollMs for input, takes in everything that has
// arrived, sends the answers that are due and then at most one frame.
void SimNetCamera::run()
{
    std::vector<std::uint8_t> buffer(kReceiveMax);
    std::uint8_t from[kSockAddrBytes];
    while (run_.load()) {
        socket_->waitReadable(kPollMs);
        std::uint32_t error = 0;
        int n = 0;
        // A negative result ends the drain. An empty datagram gives 0 and keeps the loop going;
        // onDatagram() drops it as too short.
        while ((n = socket_->recv(buffer.data(), kReceiveMax, &error, from)) >= 0) {
            // A silent camera still reads its socket, so what arrives during the silence is lost
            // and not acted on later.
            if (!silent_.load()) {
                onDatagram(buffer.data(), static_cast<std::uint32_t>(n), from);
            }
        }
        // Silence also holds back delayed answers and frames. Both stay due, so they go out on the
        // first pass after it ends.
        if (silent_.load()) {
            continue;
        }
        const std::uint32_t now = os::tickCount();
        std::lock_guard<std::mutex> hold(lock_);
        for (auto it = pending_.begin(); it != pending_.end();) {
            // The signed difference keeps working when the tick counter wraps: with dueTick
            // 0xFFFFFFF0 and now 5 it is 21, so the answer is due, while a plain comparison would
            // say it is not.
            if (static_cast<std::int32_t>(now - it->dueTick) >= 0) {
                socket_->sendTo(it->to, it->bytes.data(), static_cast<std::uint32_t>(it->bytes.size()));
                it = pending_.erase(it);
            } else {
                ++it;
            }
        }
        if (!streaming_.load() || paused_) {
            continue;
        }
        // With a trigger mode set, the frame interval is ignored and each pass spends one trigger.
        // Triggers that arrive while the camera is paused or not streaming stay counted until it
        // can send.
        if (triggerMode_ != 0) {
            if (triggerCount_ > 0) {
                --triggerCount_;
                sendFrame();
            }
        } else if (now - lastFrameTick_ >= profile_.frameIntervalMs) {
            // Set to now, not moved on by one interval, so a late pass does not cause a burst of
            // frames to catch up.
            lastFrameTick_ = now;
            sendFrame();
        }
    }
}

// Sorts a datagram by its type byte d[3] after checking the two magic letters. Anything else is
// dropped without an answer.
void SimNetCamera::onDatagram(const std::uint8_t* d, std::uint32_t n, const std::uint8_t* from)
{
    if (n < 4 || d[0] != 'X' || d[1] != 'W') {
        return;
    }
    if (d[3] == GWire::kRequest) {
        // Must come before the lock below: onCommand() takes lock_ itself, and a std::mutex cannot
        // be locked twice by one thread.
        onCommand(d, n, from);
        return;
    }
    // Stream records are read up to byte 15, by onStart() and by the resend request, so this check
    // covers all of the fixed offsets used below.
    if (n < 16) {
        return;
    }
    std::lock_guard<std::mutex> hold(lock_);
    switch (d[3]) {
    case 'S':
        onStart(d, from);
        break;
    case 'T':
        // Only the flag changes: the sent frames stay in the history, and resend requests are
        // still served after a stop.
        streaming_ = false;
        break;
    case 'A':
        lastAck_ = get32(d + 4);
        break;
    case 'L':
        onResend(get32(d + 4), get32(d + 8), get32(d + 12));
        break;
    default:
        break;
    }
}

// Takes the stream's receiver, mode, bit depth and window from the start record. The caller holds
// lock_ and has checked for 16 bytes.
void SimNetCamera::onStart(const std::uint8_t* d, const std::uint8_t* from)
{
    if (streaming_.load()) {
        return;  // the host repeats its start until the first datagram arrives
    }
    std::memcpy(streamTo_, from, sizeof(streamTo_));
    // An index past the end picks the last mode: 5 with two modes gives 1. This needs at least one
    // mode, which SimNetRegistry::attach checks.
    resIndex_ = std::min<std::uint32_t>(d[4], static_cast<std::uint32_t>(profile_.modes.size() - 1));
    wide_ = d[5] != 0;
    const SimNetMode& m = profile_.modes[resIndex_];
    std::uint32_t left = get16(d + 8);
    std::uint32_t top = get16(d + 10);
    std::uint32_t width = get16(d + 12);
    std::uint32_t height = get16(d + 14);
    // A window that is empty or reaches outside the mode is replaced by the whole mode, not cut:
    // left 600 with width 100 ends at 700, past 640, so the full 640 are sent.
    if (width == 0 || height == 0 || left + width > m.width || top + height > m.height) {
        left = top = 0;
        width = m.width;
        height = m.height;
    }
    window_[0] = left;
    window_[1] = top;
    window_[2] = width;
    window_[3] = height;
    // The first free-running frame follows one interval after the start, not at once.
    lastFrameTick_ = os::tickCount();
    ++starts_;
    // Set last, so a test that sees streaming() true also finds this start counted in
    // startsSeen().
    streaming_ = true;
}

// Gathers what the next frame is rendered with. The [] on values_ creates an absent id with value
// 0, so this method changes the map and needs lock_.
SceneSettings SimNetCamera::sceneNow()
{
    const SimNetMode& full = profile_.modes.front();
    const SimNetMode& m = profile_.modes[resIndex_];
    SceneSettings s;
    s.seed = profile_.seed;
    s.kind = profile_.scene;
    s.sensorWidth = full.width;
    s.sensorHeight = full.height;
    s.frameWidth = m.width;
    s.frameHeight = m.height;
    // Derived from the widths against the first mode, which must be the largest: 640 / 320 gives
    // 2, and the first mode gives 1.
    s.binning = std::max<std::uint32_t>(1, full.width / std::max<std::uint32_t>(1, m.width));
    s.left = window_[0];
    s.top = window_[1];
    s.width = window_[2];
    s.height = window_[3];
    s.bayer = profile_.bayer;
    s.sensorBits = profile_.sensorBits;
    s.wide = wide_;
    s.exposureUs = values_[11];
    // The setting is in percent: 100 becomes a gain of 1.0, 250 becomes 2.5.
    s.gain = values_[12] / 100.0;
    s.blackLevel = values_[18];
    s.temperatureC = profile_.temperatureC;
    s.flatFlux = profile_.flatFlux;
    s.noise = profile_.noise;
    s.testPattern = values_[38] != 0;
    return s;
}

// Renders one frame, cuts it into datagrams, sends them through the faults and files them for
// resends. The settings are copied once at the top, so the picture and the record that
// frameSettings() returns agree.
void SimNetCamera::sendFrame()
{
    SentFrame f;
    f.fno = ++fno_;  // never 0, one more for each frame
    const SceneSettings settings = sceneNow();
    const std::size_t image = SceneRenderer::frameBytes(settings);
    std::vector<std::uint8_t> frame(image + profile_.trailerLen);
    renderer_.render(settings, f.fno, frame.data());
    // The trailer's last 16 bytes hold the frame number, then the 64-bit timestamp, then four zero
    // bytes. A shorter trailer stays all zero.
    if (profile_.trailerLen >= 16) {
        std::uint8_t* t = frame.data() + frame.size() - 16;
        put32(t, f.fno);
        // Widened to 64 bits before the multiplication, which would overflow 32 bits once the tick
        // passes about 4.29 million.
        const std::uint64_t stamp = std::uint64_t{os::tickCount()} * 1000;
        std::memcpy(t + 4, &stamp, sizeof(stamp));
    }
    const std::uint32_t size = profile_.packetSize;
    // Rounds up so the rest gets a datagram of its own: 307216 bytes at 1400 each make 220
    // datagrams, the last with 616 bytes.
    const auto total = static_cast<std::uint32_t>((frame.size() + size - 1) / size);
    for (std::uint32_t pno = 0; pno < total; ++pno) {
        const std::size_t at = std::size_t{pno} * size;
        const std::size_t n = std::min<std::size_t>(size, frame.size() - at);
        std::vector<std::uint8_t> d(profile_.hdrSize + n, 0);
        d[0] = 'X';
        d[1] = 'W';
        d[3] = 1;  // a stream header's type byte is never a notice letter
        put32(d.data() + 4, f.fno);
        put32(d.data() + 8, pno);
        put32(d.data() + 12, total);
        std::memcpy(d.data() + profile_.hdrSize, frame.data() + at, n);
        sendStream(d, true);
        // Stored whole whatever sendStream() did with it, so a dropped or cut datagram can still
        // be resent intact.
        f.datagrams.push_back(std::move(d));
    }
    // Without this, a datagram held back near the end of the frame would go out among those of the
    // next one.
    if (!held_.empty()) {
        socket_->sendTo(streamTo_, held_.data(), static_cast<std::uint32_t>(held_.size()));
        held_.clear();
    }
    settings_.emplace_back(f.fno, settings);
    if (settings_.size() > kSettingsKept) {
        settings_.pop_front();
    }
    sent_.push_back(std::move(f));
    ++framesSent_;
    if (notices_.load()) {
        sendNotice('A', sent_.back().fno);
    }
    // Retires the oldest frames first: with resendFrames 8, sending frame 9 drops frame 1. From
    // then on a resend request for it finds nothing.
    while (sent_.size() > profile_.resendFrames) {
        if (notices_.load()) {
            sendNotice('D', sent_.front().fno);
        }
        sent_.pop_front();
    }
}

// Applies the fault rates to first sends only. Draws run from 0 to 99, so a rate of 0 never
// strikes and 100 always does. They come from rng_, seeded by the profile, so a run with the same
// rates and frames repeats its faults.
void SimNetCamera::sendStream(const std::vector<std::uint8_t>& d, bool firstSend)
{
    const auto send = [this](const std::vector<std::uint8_t>& b) {
        socket_->sendTo(streamTo_, b.data(), static_cast<std::uint32_t>(b.size()));
    };
    if (!firstSend) {
        send(d);
        return;
    }
    std::uniform_int_distribution<std::uint32_t> percent(0, 99);
    if (percent(rng_) < faults_.dropPercent) {
        return;
    }
    if (percent(rng_) < faults_.truncatePercent) {
        // The header stays whole and half the payload follows: 1416 bytes with a 16-byte header
        // become 716.
        std::vector<std::uint8_t> cut(d.begin(), d.begin() + profile_.hdrSize + (d.size() - profile_.hdrSize) / 2);
        send(cut);
        return;
    }
    // Only one datagram is held at a time. It leaves after the next one sent whole, so 3, 4 arrive
    // as 4, 3; a dropped or truncated one in between does not release it.
    if (percent(rng_) < faults_.reorderPercent && held_.empty()) {
        held_ = d;
        return;
    }
    send(d);
    if (!held_.empty()) {
        send(held_);
        held_.clear();
    }
    if (percent(rng_) < faults_.duplicatePercent) {
        send(d);
    }
}

void SimNetCamera::sendNotice(std::uint8_t type, std::uint32_t fno)
{
    std::uint8_t d[16] = {'X', 'W', 0, type};
    put32(d + 4, fno);
    socket_->sendTo(streamTo_, d, sizeof(d));
}

// Serves the range with both ends included, cut at the frame's end: 5 to 9 in a frame of 8
// datagrams sends 5, 6 and 7. A frame no longer in the history gets no reply.
void SimNetCamera::onResend(std::uint32_t fno, std::uint32_t first, std::uint32_t last)
{
    for (const SentFrame& f : sent_) {
        if (f.fno != fno) {
            continue;
        }
        for (std::uint32_t p = first; p <= last && p < f.datagrams.size(); ++p) {
            sendStream(f.datagrams[p], false);
            ++resends_;
        }
        return;
    }
}

bool SimNetCamera::hasFeature(std::uint32_t id) const
{
    return std::any_of(profile_.features.begin(), profile_.features.end(),
                       [id](const SimNetFeature& f) { return f.id == id; });
}

// Logs the command, lets answer() work it out under lock_, and replies now or later with the
// request's own sequence number, by which the host can match them. A request that does not decode
// gets no answer and is not logged.
void SimNetCamera::onCommand(const std::uint8_t* d, std::uint32_t n, const std::uint8_t* from)
{
    GWire request;
    if (!GWire::decodeRequest(d, n, &request)) {
        return;
    }
    SimNetCommand c;
    c.id = request.id;
    std::memcpy(c.params, request.params, sizeof(c.params));
    c.data = request.data;
    c.waits = request.waits;
    GWire reply;
    reply.sequence = request.sequence;
    std::uint32_t delayMs = 0;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Logged before it is carried out, so commands() also shows the ones the camera refuses.
        log_.push_back(c);
        // A query is told from a setting by whether the host waits for the answer.
        reply.outcome = request.waits || !isIoCommand(c.id) ? answer(c, &reply.data, &delayMs) : S_OK;
        if (!request.waits && isIoCommand(c.id)) {
            const bool global = contains(kGlobalIo, c.id);
            io_[std::uint64_t{c.id} << 32 | (global ? 0 : c.params[0])] = static_cast<std::int32_t>(
                global ? c.params[0] : c.params[1]);
        }
    }
    const std::vector<std::uint8_t> bytes = reply.encodeAnswer();
    // A slow command does not block the thread: the answer is queued with its sender's address,
    // and run() sends it once due while other commands are still served.
    if (delayMs != 0) {
        std::lock_guard<std::mutex> hold(lock_);
        Pending p;
        p.dueTick = os::tickCount() + delayMs;
        std::memcpy(p.to, from, sizeof(p.to));
        p.bytes = bytes;
        pending_.push_back(std::move(p));
        return;
    }
    socket_->sendTo(from, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// Carries out one command on the camera's state, with lock_ held by the caller. The order of the
// tests matters: I/O and memory commands are taken out first, then ids with a meaning of their
// own, and what remains is a plain setting.
std::int32_t SimNetCamera::answer(const SimNetCommand& c, std::vector<std::uint8_t>* out, std::uint32_t* delayMs)
{
    const std::uint32_t p0 = c.params[0];
    const std::uint32_t p1 = c.params[1];
    const std::uint32_t low = c.id & 0xFFFF;
    // Flash commands carry the bank in bits 16 to 23: 0x00014004 reads from bank 1.
    const std::uint32_t bank = c.id >> 16 & 0xFF;
    if (c.id == 0x10000000) {
        return S_OK;  // open
    }
    if (isIoCommand(c.id)) {
        const bool global = contains(kGlobalIo, c.id);
        const auto it = io_.find(std::uint64_t{c.id} << 32 | (global ? 0 : p0));
        *out = le32(it != io_.end() ? it->second : 0);
        return S_OK;
    }
    if (c.id >= 0x4004 && c.id <= 0x4011 && low >= 0x4004 && low <= 0x4011) {
        if (low == 0x4010 || low == 0x4011) {  // EEPROM: {length, address} / {address} + data
            const std::uint32_t address = low == 0x4010 ? p1 : p0;
            const std::uint32_t length = low == 0x4010 ? p0 : static_cast<std::uint32_t>(c.data.size());
            if (address >= eeprom_.size()) {
                return E_INVALIDARG;
            }
            // Clips to the end of the memory: 16 bytes at 4090 of 4096 become 6. The address check
            // above keeps the subtraction from going below zero.
            const std::uint32_t n = std::min<std::uint32_t>(length,
                                                            static_cast<std::uint32_t>(eeprom_.size()) - address);
            if (low == 0x4010) {
                out->assign(eeprom_.begin() + address, eeprom_.begin() + address + n);
            } else {
                std::copy(c.data.begin(), c.data.begin() + n, eeprom_.begin() + address);
            }
            return S_OK;
        }
    }
    if ((low >= 0x4004 && low <= 0x4007) && (c.id & 0xFF000000) == 0) {
        if (bank >= flash_.size()) {
            return E_INVALIDARG;
        }
        std::vector<std::uint8_t>& f = flash_[bank];
        const std::uint32_t now = os::tickCount();
        switch (low) {
        case 0x4004: {
            if (p0 >= f.size()) {
                return E_INVALIDARG;
            }
            // The last block may be shorter: a read at 65000 of 65536 gives 536 bytes, not
            // kFlashBlock.
            const auto n = std::min<std::size_t>(kFlashBlock, f.size() - p0);
            out->assign(f.begin() + p0, f.begin() + p0 + n);
            return S_OK;
        }
        case 0x4005:
            // A flash write that would pass the end is refused whole, while an EEPROM write is
            // clipped.
            if (p0 + c.data.size() > f.size()) {
                return E_INVALIDARG;
            }
            std::copy(c.data.begin(), c.data.end(), f.begin() + p0);
            return S_OK;
        case 0x4006:
            // Added in 64 bits, since 0xFFFFFFFF + 1 would wrap to 0 in 32 bits and pass the
            // check.
            if (std::uint64_t{p0} + p1 > f.size()) {
                return E_INVALIDARG;
            }
            // The contents change at once; only the answer and the busy state take flashEraseMs.
            // There is one busy time for all banks, so an erase in bank 0 shows as busy in bank 1
            // too.
            std::fill(f.begin() + p0, f.begin() + p0 + p1, 0xFF);
            flashBusyUntil_ = now + profile_.flashEraseMs;
            *delayMs = profile_.flashEraseMs;  // the camera answers once the erase is done
            return S_OK;
        default:
            *out = le32(static_cast<std::int32_t>(now - flashBusyUntil_) < 0 ? 1 : 0);
            return S_OK;
        }
    }
    switch (c.id) {
    case 2:
        return S_OK;  // the name is kept by the host's description of the camera
    case 8:
        paused_ = p0 != 0;
        return S_OK;
    // Sets exposure and gain in one command, so no frame is rendered with only one of them
    // changed. Unlike single settings, they are not clamped to the feature's range.
    case 47:
        values_[11] = p0;
        values_[12] = p1;
        return S_OK;
    case 8232:
        triggerMode_ = p0;
        return S_OK;
    // Triggers add up: a count of 3 sent twice yields six frames.
    case 8233:
        triggerCount_ += p0 & 0xFFFF;
        return S_OK;
    case 8303:
        aux_ = c.data;
        return hasFeature(8300) ? S_OK : E_NOTIMPL;
    case 8304:
        *out = aux_;
        return hasFeature(8300) ? S_OK : E_NOTIMPL;
    // Answered from the profile, not from values_: 21.5 degrees goes out as 215.
    case 4131:
        *out = le32(static_cast<std::int32_t>(profile_.temperatureC * kTenths));
        return hasFeature(4131) ? S_OK : E_NOTIMPL;
    default:
        break;
    }
    if (contains(kReportedIds, c.id)) {
        if (!hasFeature(c.id)) {
            return E_NOTIMPL;
        }
        *out = le32(static_cast<std::int32_t>(values_[c.id]));
        return S_OK;
    }
    if (c.waits) {  // a read of a setting answers its value
        const auto it = values_.find(c.id);
        // Settings the camera neither lists nor has been given are unknown to it; once set, they
        // can be read back.
        if (it == values_.end()) {
            return E_NOTIMPL;
        }
        *out = le32(static_cast<std::int32_t>(it->second));
        return S_OK;
    }
    // Any other setting: a feature the camera lists keeps its value within its range; the
    // plain camera commands (reset, speed, ISP settings...) are taken as they come.
    const SimNetFeature* f = nullptr;
    for (const SimNetFeature& x : profile_.features) {
        f = x.id == c.id ? &x : f;
    }
    // Exposure 50 is stored as 100 and gain 9000 as 5000 with the default ranges. The outcome is
    // S_OK either way, so the host learns the value only by reading it. std::clamp needs min to be
    // no greater than max.
    values_[c.id] = f != nullptr ? std::clamp(p0, f->min, f->max) : p0;
    return S_OK;
}

}  // namespace halvec::sim
