#pragma once
// GEng: the image-stream receiver of one network camera while it streams. It asks the camera to
// start and stop, reassembles frames from numbered datagrams in four frame slots, asks the camera
// again for lost packets, acknowledges delivered frames and follows the camera's announce and
// discard notices. Every complete frame goes to the context's frame callback as its packets.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "net/g_pkt.h"
#include "transport/icam.h"

namespace halvec {

class GDev;
class GDriver;
class GLink;

inline constexpr std::uint32_t kBasketCount = 4;
inline constexpr std::uint32_t kPacketHeadroom = 64;  // pool buffer = max payload + this
inline constexpr std::uint32_t kPoolFactor = 4;       // frames the pool holds
inline constexpr std::uint32_t kMaxnumGranule = 32;
inline constexpr std::uint32_t kCommandRecordLength = 30;  // every datagram the host sends
inline constexpr std::uint32_t kSelectWaitMs = 10;
inline constexpr std::uint32_t kIdleSleepMs = 2;
inline constexpr std::uint32_t kPauseSleepMs = 10;
inline constexpr std::uint32_t kOversizeLimit = 1408;  // packet sizes above this suggest jumbo frames
inline constexpr std::uint32_t kMaxHdrSize = 20;       // what the headroom leaves for the header
inline constexpr std::uint32_t kStreamHeaderBytes = 16;
// A frame's packets come in one burst at the link's rate, resends within a few round trips: a
// frame still incomplete this long after its first packet will not complete, and is given up
// so that its packets return to the pool and newer frames are not held behind it.
inline constexpr std::uint32_t kFrameStallMs = 1000;
// How far past the last delivered frame a frame number may lie (some seconds of frames lost at
// video rates). A number further ahead is a corrupt or foreign datagram: taken as the next
// frame it would make every true frame look old. Only when nothing was delivered for
// kFrameStallMs does the numbering start again from such a frame.
inline constexpr std::uint32_t kFnoAheadMax = 1024;
// A failing driver poll is logged once, then once in this many failures in a row.
inline constexpr std::uint32_t kPollFailLogEvery = 100;
// Event codes of a fatal end of the receive loop.
inline constexpr std::uint32_t kEngineFatalRecv = 0x80000001;
inline constexpr std::uint32_t kEngineFatalOversize = 0x80000002;

struct GBasket {
    std::uint32_t fno = 0;  // 0: slot free
    std::uint32_t num = 0;
    std::uint32_t tot = 0;
    std::uint32_t since = 0;  // clock at the frame's first packet
    std::vector<GPkt*> pkts;  // by packet number, null where missing
};

class GEng {
public:
    GEng(GDev& dev, std::uint8_t resIndex, std::uint8_t wide, const CamRect& window);
    ~GEng();
    GEng(const GEng&) = delete;
    GEng& operator=(const GEng&) = delete;

    void start();  // runs EngineThread on the receive thread
    void stop();   // state 0, joins the receive thread

    // The receive thread's procedure: start record, receive loop, stop record.
    void EngineThread();
    // One pass of the socket-mode receive loop; false once the loop has to end.
    bool pass();
    // One pass of the driver-mode loop.
    bool passDriver();
    bool hasDriver() const { return driver_ != nullptr; }
    // An engine parameter for the driver; a failure is logged with the sender's tag.
    void sendDriverParam(std::uint32_t id, std::uint32_t value, const char* tag);
    void fatal(std::uint32_t code);

    // The start ('S') or stop ('T') record.
    void buildStreamCmd(std::uint8_t type, std::uint8_t out[kCommandRecordLength]) const;

    std::uint32_t maxnum() const { return maxnum_; }
    std::uint32_t gsize() const { return gsize_; }
    std::uint32_t lastFno() const { return lastFno_; }
    bool hasPool() const { return pool_ != nullptr; }
    const GBasket& basket(std::uint32_t i) const { return baskets_[i]; }
    std::size_t freePackets();
    std::uint32_t pollFailuresLogged() const { return pollFailLogs_; }

    std::atomic<std::int32_t> state{3};  // 3 running, 0 stop
    std::atomic<std::uint32_t> waitPercent{1};
    std::atomic<std::uint8_t> paused{0};
    std::atomic<std::uint8_t> flushRequest{0};

    std::atomic<std::uint64_t> oversizeErrors{0};
    std::atomic<std::uint64_t> recvPackets{0};
    std::atomic<std::uint64_t> lostPackets{0};
    std::atomic<std::uint32_t> totalFrames{0};
    std::atomic<std::uint32_t> discarded{0};
    std::atomic<std::uint32_t> acks{0};

private:
    GPkt* popFree();
    void pushFree(GPkt* p, bool atHead);
    int sendRecord(bool reply, const std::uint8_t* bytes, std::uint32_t length);
    void sendAck();
    void sendResend(std::uint32_t fno, std::uint32_t first, std::uint32_t last, const char* tag);
    void onDatagram(GPkt* p, std::uint32_t length);
    void onControl(GPkt* p, std::uint32_t length);
    void onComplete(GBasket& b);
    bool onRecvError(std::uint32_t error);
    bool bind();
    GBasket* findBasket(std::uint32_t fno);
    std::uint32_t now() const;
    bool acceptableFno(std::uint32_t fno);
    void giveUpStalled();
    void clearBasket(GBasket& b);
    void discard_basket(GBasket& b);
    bool check_frame(const GBasket& b) const;
    void scan_frame(GBasket& b);
    void ScanBaskets();

    GDev& dev_;
    std::uint8_t resIndex_;
    std::uint8_t wide_;
    CamRect window_;
    std::uint32_t gsize_ = 0;
    std::uint32_t stride_ = 0;
    std::uint32_t maxnum_ = 0;
    std::uint32_t lastFno_ = 0;
    std::uint32_t lastDelivery_ = 0;  // clock at the start or the last frame handed over
    std::uint32_t pollFailures_ = 0;  // driver polls failed in a row
    std::uint32_t pollFailLogs_ = 0;
    std::uint32_t headerAt_ = 0;  // the stream header's offset in the datagram
    std::unique_ptr<GLink> link_;
    std::unique_ptr<GDriver> driver_;
    std::vector<std::uint64_t> pollBuffer_;  // the poll record: 24 bytes, then maxnum pointers
    std::mutex lock_;                        // free list
    GPkt* freeHead_ = nullptr;
    GPkt* freeTail_ = nullptr;
    GBasket baskets_[kBasketCount];
    std::unique_ptr<std::uint8_t[]> pool_;
    std::uint8_t ackRecord_[kCommandRecordLength] = {};
    std::uint8_t startRecord_[kCommandRecordLength] = {};
    std::thread thread_;
};

}  // namespace halvec
