#pragma once
// SimNetCamera: a network camera on the loopback. One UDP port carries everything: the host's
// start and stop records ('S', 'T'), acknowledgements ('A') and resend requests ('L') of the
// stream, and the command channel's requests. It answers every command from its own description
// and state, streams frames of the simulated scene to the sender of the start record as numbered
// datagrams of its packet size, announces each sent frame ('A') and retires frames that leave
// its resend history ('D'). Faults on request: datagrams dropped, reordered, duplicated or
// truncated at stated rates, and a camera that stops answering altogether.

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "sim/net/sim_net_profile.h"
#include "sim/scene_renderer.h"

namespace halvec {
class UdpSocket;
}

namespace halvec::sim {

// Rates in percent of the stream datagrams of first sends (resends go out whole).
struct SimNetFaults {
    std::uint32_t dropPercent = 0;
    std::uint32_t reorderPercent = 0;  // held back and sent after the next datagram
    std::uint32_t duplicatePercent = 0;
    std::uint32_t truncatePercent = 0;  // the payload cut to half
};

// One command as the camera received it.
struct SimNetCommand {
    std::uint32_t id = 0;
    std::uint32_t params[4] = {};
    std::vector<std::uint8_t> data;
    bool waits = false;  // the host waits for the answer (a query, or a slow write)
};

class SimNetCamera {
public:
    explicit SimNetCamera(const SimNetProfile& profile);
    ~SimNetCamera();
    SimNetCamera(const SimNetCamera&) = delete;
    SimNetCamera& operator=(const SimNetCamera&) = delete;

    const SimNetProfile& profile() const { return profile_; }
    // The camera's address on the loopback; 0 when its socket could not be made.
    std::uint16_t port() const { return port_; }
    const char* ip() const { return "127.0.0.1"; }

    void setFaults(const SimNetFaults& faults);
    // A silent camera receives nothing and sends nothing, commands included.
    void setSilent(bool on) { silent_ = on; }
    void setNotices(bool on) { notices_ = on; }

    // What the host asked of the camera, in arrival order.
    std::vector<SimNetCommand> commands();
    // The settings frame fno was rendered with; false when it is no longer kept.
    bool frameSettings(std::uint32_t fno, SceneSettings* out);
    std::uint32_t framesSent() const { return framesSent_.load(); }
    std::uint32_t resendsServed() const { return resends_.load(); }
    std::uint32_t lastAck() const { return lastAck_.load(); }
    bool streaming() const { return streaming_.load(); }
    std::uint32_t startsSeen() const { return starts_.load(); }
    std::vector<std::uint8_t> eeprom();

private:
    struct SentFrame {
        std::uint32_t fno = 0;
        std::vector<std::vector<std::uint8_t>> datagrams;
    };
    struct Pending {  // an answer the camera gives once a slow command is done
        std::uint32_t dueTick = 0;
        std::uint8_t to[128] = {};
        std::vector<std::uint8_t> bytes;
    };

    void run();
    void onDatagram(const std::uint8_t* d, std::uint32_t n, const std::uint8_t* from);
    void onStart(const std::uint8_t* d, const std::uint8_t* from);
    void onResend(std::uint32_t fno, std::uint32_t first, std::uint32_t last);
    void onCommand(const std::uint8_t* d, std::uint32_t n, const std::uint8_t* from);
    // The answer's outcome and bytes, or a delay after which the answer goes out.
    std::int32_t answer(const SimNetCommand& c, std::vector<std::uint8_t>* out, std::uint32_t* delayMs);
    bool hasFeature(std::uint32_t id) const;
    void sendFrame();
    void sendStream(const std::vector<std::uint8_t>& d, bool firstSend);
    void sendNotice(std::uint8_t type, std::uint32_t fno);
    SceneSettings sceneNow();

    SimNetProfile profile_;
    std::unique_ptr<UdpSocket> socket_;
    std::uint16_t port_ = 0;
    SceneRenderer renderer_;
    std::mt19937 rng_;

    std::atomic<bool> run_{true};
    std::atomic<bool> silent_{false};
    std::atomic<bool> notices_{true};
    std::atomic<bool> streaming_{false};
    std::atomic<std::uint32_t> framesSent_{0};
    std::atomic<std::uint32_t> resends_{0};
    std::atomic<std::uint32_t> lastAck_{0};
    std::atomic<std::uint32_t> starts_{0};

    std::mutex lock_;  // everything below: the camera's thread and the test's readers
    SimNetFaults faults_;
    std::vector<SimNetCommand> log_;
    std::deque<SentFrame> sent_;
    // The settings of recent frames, kept longer than their datagrams: a host may hold frames
    // in its queues for a while before it compares them.
    std::deque<std::pair<std::uint32_t, SceneSettings>> settings_;
    std::vector<Pending> pending_;
    std::vector<std::uint8_t> held_;  // a datagram held back for reordering
    std::uint8_t streamTo_[128] = {};
    std::uint32_t fno_ = 0;
    std::uint32_t resIndex_ = 0;
    bool wide_ = false;
    std::uint32_t window_[4] = {};  // left, top, width, height; width 0: the whole mode
    std::uint32_t lastFrameTick_ = 0;
    std::map<std::uint32_t, std::uint32_t> values_;  // settings by command id
    std::map<std::uint64_t, std::int32_t> io_;       // I/O values by command and line
    std::vector<std::uint8_t> aux_;
    std::vector<std::uint8_t> eeprom_;
    std::vector<std::vector<std::uint8_t>> flash_;  // per bank
    std::uint32_t flashBusyUntil_ = 0;
    std::uint32_t triggerMode_ = 0;
    std::uint32_t triggerCount_ = 0;
    bool paused_ = false;
    std::thread thread_;
};

}  // namespace halvec::sim
