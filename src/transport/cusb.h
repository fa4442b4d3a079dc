#pragma once
// CUsb: the USB transport of one camera. Owns the device (through the USB I/O seam), speaks the
// vendor-request register protocol with its per-open scrambling key and handshake, grabs raw
// frames from the bulk pipe, and reads and writes the camera's EEPROM. The model classes derive
// from it and add the sensor-level operations.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "os/aligned_memory.h"
#include "os/event.h"
#include "transport/icam.h"
#include "transport/usb_io.h"
#include "transport/ven_req_header.h"

namespace halvec {

// Size of every bulk read of the frame grab: large reads keep the host ahead of the camera.
inline constexpr std::uint32_t kGrabBlockSize = 0x80000;
// Room for transfer slots; the grab keeps kDefaultTransferCount of them in flight.
inline constexpr std::uint32_t kMaxTransfers = 26;
inline constexpr std::uint32_t kDefaultTransferCount = 4;
// The factory block (defect map and calibration stamp) is never longer than this.
inline constexpr std::uint32_t kDefectBlockMax = 0x20000;
// The user EEPROM's first bytes hold the camera's name block.
inline constexpr std::uint32_t kNameBlockSize = 192;
inline constexpr std::uint32_t kNameOutSize = 64;
// Every version text fits 16 bytes, terminator included.
inline constexpr std::uint32_t kVersionTextSize = 16;
// The user EEPROM is addressed with 16 bits.
inline constexpr std::uint32_t kEepromSpace = 0x10000;
// The device-id field: 260 characters with the terminator.
inline constexpr std::size_t kDeviceIdChars = 260;
// WinUSB's device-interface class of the cameras.
inline constexpr char16_t kInterfaceClass[] = u"{DCA1222A-3CFA-5DA1-99F0-A3CB2067CD32}";

// The per-call record of one frame read, handed to OnGrabPacket.
struct GrabRecord {
    std::uint8_t* data = nullptr;  // the caller's frame buffer
    std::uint32_t kind = 0;        // block-plan kind of the split-transfer mode
    std::uint32_t received = 0;    // blocks accepted; the block expected next has this number
    std::uint32_t blockCount = 0;
    std::uint32_t length = 0;
    std::uint32_t blockSize = kGrabBlockSize;
    std::uint32_t lastLength = 0;
    std::uint32_t transferred[kMaxTransfers] = {};
    // Where each slot's read put its bytes: the frame buffer itself when the block could be read
    // in place, else the slot's own buffer.
    std::uint8_t* landing[kMaxTransfers] = {};
};

class CUsb : public ICam {
public:
    // curRes: the controller's current resolution index; modelInfo, store: null for a bare
    // transport (the guide port). deviceId: "\\?\usb#vid_...#..." or "%u-%04hx", or null.
    CUsb(std::uint8_t* curRes, std::uint32_t transferSize, std::uint8_t endpoint, const ModelInfo* modelInfo,
         Implcfg* store, const char16_t* deviceId);
    ~CUsb() override;
    CUsb(const CUsb&) = delete;
    CUsb& operator=(const CUsb&) = delete;

    // ICam operations the transport implements.
    void bWriteRoi(const CamRect* rects, std::uint32_t count, const CamRect& bounding) override;
    void bWriteRoi(const CamRect& window) override;
    bool IsOpen() override;
    HRESULT DeviceReset() override;
    std::uint32_t ReadDefect(void* buffer) override;
    std::uint32_t GetStat(CamStat* stat) override;
    CamRect* AdjustRoi(CamRect* out, const CamRect* in) override;
    HRESULT WriteAuxReg(std::uint16_t a, std::uint16_t b, std::uint16_t value) override;
    std::int32_t ReadEEPROM(std::uint32_t address, void* buffer, std::uint32_t length) override;
    std::int32_t WriteEEPROM(std::uint32_t address, const void* data, std::uint32_t length) override;
    std::uint16_t GetRevision() override;
    HRESULT GetFwVersion(char* text) override;
    HRESULT GetHwVersion(char* text) override;
    HRESULT IspSetWB(std::int32_t red, std::int32_t green, std::int32_t blue) override;
    void IspSetBB(std::uint16_t red, std::uint16_t green, std::uint16_t blue) override;
    HRESULT IspSetMatrix(const double matrix[9]) override;
    HRESULT IspSetAWBRect(std::uint16_t x, std::uint16_t width, std::uint16_t y, std::uint16_t height) override;
    HRESULT IspSetAERect(std::uint16_t x, std::uint16_t width, std::uint16_t y, std::uint16_t height) override;
    void IspSetABBRect(std::uint16_t x, std::uint16_t width, std::uint16_t y, std::uint16_t height) override;
    HRESULT IspSetGamma(const std::uint16_t* table, std::uint32_t bitDepth) override;
    bool HasIspBB() override;
    HRESULT Pause(std::uint8_t on) override;
    HRESULT DdrFlush() override;
    HRESULT DdrRealtime(std::uint8_t on) override;
    HRESULT Reload() override;
    HRESULT GetSequencerOnOff(std::uint8_t* on) override;
    HRESULT SetSequencerNumber(std::uint32_t n) override;
    HRESULT GetHeartbeat(std::uint32_t* period) override;
    HRESULT SetHeartbeat(std::uint16_t period) override;
    HRESULT GetHwEvent(std::uint16_t type) override;
    HRESULT SetHwEvent(std::uint16_t type, std::uint8_t on) override;
    HRESULT SetTestPattern(std::uint16_t pattern) override;
    HRESULT bEnableLevelRange(std::uint8_t on) override;
    HRESULT bWriteLevelRange(std::uint16_t mode, const CamRect* window, const std::uint16_t* low,
                             const std::uint16_t* high) override;
    std::int32_t SetName(const char* name) override;
    HRESULT GetName(char* name) override;
    HRESULT FeedPipe(std::uint16_t n) override;
    std::int32_t ReadPipe(std::uint8_t pipe, void* buffer, std::uint32_t length, os::Event* abort) override;
    std::int32_t WritePipe(std::uint8_t pipe, const void* data, std::uint32_t length) override;
    std::int32_t WriteAuxData(const void* data, std::uint16_t length) override;
    std::int32_t ReadAuxData(void* buffer, std::uint16_t length) override;
    HRESULT ST4PlusGuide(std::uint32_t direction, std::uint32_t milliseconds) override;
    int ST4PlusGuideState() override;

    // The transport's own operations.
    virtual void CloseUSB();
    virtual HRESULT bLegacyInit(std::uint8_t on);
    virtual void Reserved117() {}
    virtual std::uint8_t GetReserved118() { return reserved; }
    virtual HRESULT GetFpgaWord(std::uint16_t* word) { return E_NOTIMPL; }
    virtual HRESULT GetTecTarget(std::int16_t* tenthsCelsius) { return E_NOTIMPL; }
    virtual bool OnGrabPacket(GrabRecord& record, std::uint32_t slot);
    virtual std::uint8_t GetEepromWriteReq() { return 0xEE; }
    virtual std::uint8_t GetEepromReadReq() { return 0xEF; }
    virtual HRESULT bLegacyFini();
    virtual HRESULT bCheckSelf();
    virtual HRESULT bCheckCRC();
    virtual HRESULT bCheckCRCSend(const std::uint8_t* data, std::uint32_t length);
    virtual void WriteWindowN(const CamRect* rects, std::uint32_t count, const CamRect& bounding) {}
    virtual void WriteWindow(const CamRect& window) {}
    virtual void GetDefaultLevelRange(std::uint16_t table[17]);

    // Device access.
    HRESULT OpenInternalHandle();
    // Reads the device descriptor; a failed read fails the open.
    HRESULT PostOpenHandle();
    void CloseInternalHandle();
    bool IsDeviceLost(UsbError error);
    HRESULT AbortPipe();
    void ResetPipe();
    static bool ParseVidPid(const char16_t* path, std::uint16_t* vid, std::uint16_t* pid);

    // The register protocol.
    HRESULT VenReq(const VenReqHeader& header, void* data, std::uint32_t length, std::uint32_t* count, bool raiseEvent);
    HRESULT ReadReg(std::uint16_t address, std::uint16_t* value);
    HRESULT WriteReg(std::uint16_t address, std::uint16_t value);
    // words: the count of 16-bit words (two per pair); an odd count is refused.
    HRESULT WriteRegList(const RegPair* pairs, std::uint32_t words);
    HRESULT WriteSensorReg(std::uint16_t address, std::uint16_t value);
    HRESULT WriteSensorRegList(const RegPair* pairs, std::uint32_t words);
    HRESULT WriteTecReg(std::uint8_t value, std::uint16_t address);
    void FifoFlush();
    HRESULT bWriteRegBulk(const RegPair* pairs, std::uint32_t count);
    std::uint16_t ScrambleWord() const;

    // Open and close of the protocol link.
    HRESULT bOpenUSB();
    HRESULT bCheckCRCRecv(std::uint8_t* answer);
    HRESULT bNewStart();
    HRESULT bNewStop();

    // Reads one frame of length bytes into buffer. capacity: the bytes the buffer holds (at least
    // length; 0 means length); a buffer of GrabCapacity(length) bytes receives every block in
    // place, a smaller one gets its last block through the slot buffer. timeoutMs may be
    // os::kInfinite. Answers 1 frame, 0 no frame, -1 error, -2 device gone, -3 no packet.
    int UsbGrabFrame(void* buffer, os::Event* stop, std::uint32_t length, std::uint32_t timeoutMs,
                     std::size_t capacity = 0);
    static std::size_t GrabCapacity(std::uint32_t length);

    // Other device requests.
    void RefreshRoi(std::uint32_t width, std::uint32_t height);
    float ReadTemperature();

    // Members.
    std::uint32_t transferSize;
    std::uint32_t transferCount = kDefaultTransferCount;
    std::uint8_t endpoint;
    std::uint8_t b2630 = 0;
    std::atomic<std::uint8_t> deviceLost{0};
    std::atomic<std::uint8_t> tecState{0};  // last cooler value written, by any host thread
    char16_t deviceId[kDeviceIdChars] = {};
    std::uint16_t scrambleKey = 0;
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    std::uint16_t revision = 0;
    std::atomic<std::uint32_t> retryCount{0};
    std::atomic<std::uint32_t> packetCount{0};
    std::atomic<std::uint32_t> badPacketCount{0};
    std::uint8_t kernelDriver = 1;
    std::int32_t recoveryBudget = 5;
    std::uint8_t reserved = 0;
    std::uint8_t DeviceIspVersion = 0;

protected:
    // Model destructors call this first, so that the protocol close (cooler and fan off, close
    // request) runs while the model's own SetTec and SetFan still dispatch to the model.
    void CloseBeforeDestruction() { CloseUSB(); }

    bool HasFlag(std::uint64_t flag) const;
    bool IsLegacy() const { return revision < 0x100; }
    // A register-style request: OUT without data, sent as IN with one ignored byte on legacy
    // cameras.
    HRESULT SendLegacyOut(std::uint8_t request, std::uint16_t value, std::uint16_t index);
    HRESULT SendOut(std::uint8_t request, std::uint16_t value, std::uint16_t index);

    UsbDevice* device() const { return device_.get(); }

private:
    void CloseLink(bool withCooling);
    void ReleaseTransfers();
    HRESULT WriteScrambledList(std::uint8_t request, const RegPair* pairs, std::uint32_t words);
    HRESULT IspRect(const char* tag, const char* format, bool errorLevel, std::uint16_t r0, std::uint16_t x,
                    std::uint16_t width, std::uint16_t y, std::uint16_t height);
    HRESULT GetVersionText(std::uint8_t request, char* text);
    void WriteRoiCommon(const CamRect* single, const CamRect* rects, std::uint32_t count, const CamRect& bounding);

    // The grab's pieces (one call's state lives in GrabState, in the .cpp).
    struct GrabState;
    int GrabDrain(GrabState& g);
    int GrabFinalWait(GrabState& g, int result);
    int GrabIoError(GrabState& g, UsbError error, int place);
    bool GrabSubmit(GrabState& g, std::uint32_t slot, UsbError* error);
    void GrabCollect(GrabState& g, std::uint32_t slot);

    std::unique_ptr<UsbDevice> device_;
    std::unique_ptr<UsbTransfer> transfers_[kMaxTransfers];
    os::AlignedPtr<std::uint8_t> buffers_[kMaxTransfers];
    std::atomic<std::uint8_t> linkOpen_{0};  // transfer resources exist (between bOpenUSB and CloseUSB)
};

}  // namespace halvec
