#pragma once
// GDev: one network camera, shared by the network-camera manager, the transport of an open camera
// and its receive engine. It holds the camera's description, the queue of commands for the
// camera (taken in order by the manager's worker), the values the camera reports on its own, the
// running engine and the two callbacks of the streaming camera instance.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "camera_face/enum_entry.h"
#include "camera_face/model_table_face.h"
#include "net/g_cmd.h"
#include "net/g_dev_info.h"
#include "os/hresult.h"
#include "transport/icam.h"

namespace halvec {

class GEng;
struct GPkt;

// A waited command that the camera did not answer in time; the command stays queued.
inline constexpr HRESULT kNetTimeout = static_cast<HRESULT>(0x8001011F);

// Event code of a camera that answers no command any more (beside the engine's fatal codes).
inline constexpr std::uint32_t kCameraLost = 0x80000003;

// Command id classes: below 0x20000000 for the camera, then ignored ids, then engine parameters.
inline constexpr std::uint32_t kIgnoredCommandFirst = 0x20000000;
inline constexpr std::uint32_t kEngineParamFirst = 0x40000000;
inline constexpr std::uint32_t kParamWaitPercent = 0x40000001;
inline constexpr std::uint32_t kParamFlush = 0x40000002;
inline constexpr std::uint32_t kParamPause = 0x40000003;

// The local network interface through which the camera is reached.
struct GLocalIf {
    std::uint8_t address[128] = {};  // socket address the engine's sockets bind to
    std::uint8_t mac[6] = {};
};

using GParams = std::array<std::uint32_t, 4>;
using GFrameCallback = std::function<void(GPkt* const* packets, std::uint32_t count)>;
using GEventCallback = std::function<void(std::uint32_t code, std::int32_t argument)>;

class GDev : public std::enable_shared_from_this<GDev> {
public:
    GDev();
    ~GDev();
    GDev(const GDev&) = delete;
    GDev& operator=(const GDev&) = delete;

    const GLocalIf* localIf = nullptr;
    std::int32_t hdrSize = 0;  // stream datagram header bytes, at most 20
    std::uint32_t maxPayload = 0;
    std::uint32_t packetSize = 0;
    const ModelEntryInfo* model = nullptr;  // carries MF_GIGE
    EnumEntry entry{};
    GDevInfo info;
    // The engine's clock in milliseconds; the system's tick count when empty (tests set one).
    std::function<std::uint32_t()> clock;
    // Set by the streaming instance before its engine starts and emptied after it stopped.
    GFrameCallback onFrame;
    GEventCallback onEvent;

    // Submissions. The posting forms answer S_OK at once; the waiting forms the worker's outcome
    // or kNetTimeout.
    HRESULT PostCommand(std::uint32_t id, std::uint32_t value);
    HRESULT PostCommandArgs(std::uint32_t id, const GParams& params, bool wait,
                            std::uint32_t timeoutMs = kCommandTimeoutMs);
    HRESULT PostCommandData(std::uint32_t id, const void* bytes, std::uint32_t length);
    HRESULT SendCommandData(std::uint32_t id, std::uint32_t value, const void* bytes, std::uint32_t length,
                            std::uint32_t timeoutMs = kCommandTimeoutMs);
    HRESULT QueryCommand(std::uint32_t id, const GParams& params, std::vector<std::uint8_t>* answer);

    // The reported values (ids 34, 4131, 4132, 4133, 4148).
    static bool isCachedId(std::uint32_t id);
    bool cachedValue(std::uint32_t id, std::int32_t* value);
    void storeCachedValue(std::uint32_t id, std::int32_t value);  // the worker's side

    // The worker's side: the oldest queued command, or empty.
    std::shared_ptr<GCmd> takeCommand();

    // Installs the streaming instance's callbacks unless another instance streams from this
    // camera (callbacks or an engine present): false then, and nothing changes. The test and the
    // installation are one step, so two instances starting at once cannot both pass.
    bool installCallbacks(GFrameCallback frame, GEventCallback event);
    // After the engine stopped.
    void clearCallbacks();
    // Calls the streaming instance's event callback, if one is installed, from any thread.
    void notifyEvent(std::uint32_t code, std::int32_t argument);

    // S_FALSE when an engine already runs (StartEngine) or none runs (StopEngine).
    HRESULT StartEngine(std::uint8_t resIndex, std::uint8_t wide, const CamRect& window);
    HRESULT StopEngine();
    std::shared_ptr<GEng> engine();

private:
    HRESULT submit(const std::shared_ptr<GCmd>& cmd, std::vector<std::uint8_t>* answer);
    void applyEngineParam(std::uint32_t id, std::uint32_t value);

    std::mutex lock_;  // cache_, queue_ and engine_
    // Held while notifyEvent calls the instance's callback and while the callbacks are emptied:
    // once clearCallbacks returns, no call into the instance is still running.
    std::mutex eventCall_;
    std::map<std::uint32_t, std::int32_t> cache_;
    std::deque<std::shared_ptr<GCmd>> queue_;
    std::shared_ptr<GEng> engine_;
};

// Reads of one value through the transport's share of the context; no context: E_UNEXPECTED.
HRESULT QueryValue(const std::shared_ptr<GDev>& dev, std::uint32_t id, std::uint32_t p0, std::int32_t* value);
HRESULT ReadValue(const std::shared_ptr<GDev>& dev, std::uint32_t id, std::int32_t* value);

}  // namespace halvec
