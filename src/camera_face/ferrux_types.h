#pragma once
// Records, callback types, event codes and option codes of the camera interfaces. The records
// are handed to clients as they stand, so their layouts are fixed in both builds.

#include <cstddef>
#include <cstdint>

#include "os/hresult.h"
#include "transport/icam.h"

namespace halvec {

// Rectangles in pixels of the current resolution (left, top, right, bottom; right and bottom
// exclusive). The same layout as the platform's RECT.
using FerruxRect = CamRect;

// The frame description delivered with every frame.
struct FrameInfoV3 {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t flag;
    std::uint32_t seq;
    std::uint64_t timestamp;  // microseconds
    std::uint32_t valueA;
    std::uint32_t valueB;
    std::uint16_t valueC;
    std::uint16_t valueD;
    std::uint8_t reserved[4];
};
static_assert(sizeof(FrameInfoV3) == 40);
static_assert(offsetof(FrameInfoV3, timestamp) == 16);
static_assert(offsetof(FrameInfoV3, valueA) == 24);
static_assert(offsetof(FrameInfoV3, valueC) == 32);

// The first 24 bytes of FrameInfoV3, handed to the second-generation data callback.
struct FrameInfoV2 {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t flag;
    std::uint32_t seq;
    std::uint64_t timestamp;
};
static_assert(sizeof(FrameInfoV2) == 24);

// Bits of FrameInfoV3::flag.
inline constexpr std::uint32_t FRAMEINFO_FLAG_SEQ = 0x1;
inline constexpr std::uint32_t FRAMEINFO_FLAG_TIMESTAMP = 0x2;
inline constexpr std::uint32_t FRAMEINFO_FLAG_STILL = 0x8000;

// The standard bitmap header given to the first and fourth data callbacks.
struct BitmapInfoHeader {
    std::uint32_t biSize;
    std::int32_t biWidth;
    std::int32_t biHeight;
    std::uint16_t biPlanes;
    std::uint16_t biBitCount;
    std::uint32_t biCompression;
    std::uint32_t biSizeImage;
    std::int32_t biXPelsPerMeter;
    std::int32_t biYPelsPerMeter;
    std::uint32_t biClrUsed;
    std::uint32_t biClrImportant;
};
static_assert(sizeof(BitmapInfoHeader) == 40);

// One pull output buffer; clients receive and pass back the whole record.
struct PullRecord {
    void* data;
    FrameInfoV3 info;
    std::uint8_t format;
    std::uint8_t stillPool;  // the data belongs to the still pool
    std::uint8_t raw;        // the data is raw, not processed
};
static_assert(sizeof(PullRecord) == 56);
static_assert(offsetof(PullRecord, info) == 8);
static_assert(offsetof(PullRecord, format) == 48);

// One queued still request.
struct SnapRequest {
    std::uint32_t resolution;
    std::uint32_t count;
    std::uint64_t value;    // handed to DataCallbackV4 with each still
    std::uint8_t camStill;  // camera still mode
};

// The still result record GrabStillFrame fills.
struct StillResult {
    std::int32_t result;  // positive: a still was read; 0 none; negative an error
    std::uint8_t format;  // 12 = none
    FrameInfoV3 info;
    std::uint32_t extra[4];
};

// The grab statistics record of get_Stat (USB form: six counters; network form larger).
struct FerruxStat {
    std::uint32_t words[16];
};

// Callbacks. Every one takes the context given with it as its last argument.
using FerruxDataCallbackV1 = void (*)(const void* data, const BitmapInfoHeader* header, int still, void* ctx);
using FerruxDataCallbackV2 = void (*)(const void* data, const FrameInfoV2* info, int still, void* ctx);
using FerruxDataCallbackV3 = void (*)(const void* data, const FrameInfoV3* info, int still, void* ctx);
using FerruxDataCallbackV4 = void (*)(const void* data, const BitmapInfoHeader* header, int still, const void* rawCopy,
                                      const void* wide, const FrameInfoV3* info, std::uint8_t format,
                                      std::uint32_t fourcc, std::uint64_t value, void* ctx);
// kind 0 preview, 1 still; the outputs are the destination, the raw-copy buffer and the wide buffer.
using FerruxBufferProvider = void (*)(int kind, void** destination, void** rawCopy, void** wide, void* ctx);
using FerruxEventCallback = void (*)(std::uint32_t code, void* ctx);
using FerruxRawFrameCallback = void (*)(const void* raw, const FerruxRect* roi, std::uint8_t format, void* ctx);
using FerruxExpoCallback = void (*)(void* ctx);
using FerruxChromeCallback = void (*)(void* ctx);
using FerruxTempTintCallback = void (*)(int temperature, int tint, void* ctx);
using FerruxWbGainCallback = void (*)(const int gains[3], void* ctx);
using FerruxBlackBalanceCallback = void (*)(const std::uint16_t offsets[3], void* ctx);
using FerruxHistogramCallback = void (*)(const float* luma, const float* red, const float* green, const float* blue,
                                         void* ctx);
using FerruxHistogramCountsCallback = void (*)(const void* record, void* ctx);
using FerruxDemosaicCallback = void (*)(std::uint32_t fourcc, int width, int height, const void* raw, void* out,
                                        std::uint8_t bitdepth, void* ctx);

// Event codes: below 0x1000000 public, above 0xFFFFFF private.
inline constexpr std::uint32_t EV_EXPO_CHANGED = 0x1;
inline constexpr std::uint32_t EV_AWB_TEMPTINT_DONE = 0x2;
inline constexpr std::uint32_t EV_CHROME_CHANGED = 0x3;
inline constexpr std::uint32_t EV_PULL_IMAGE = 0x4;
inline constexpr std::uint32_t EV_PULL_STILL = 0x5;
inline constexpr std::uint32_t EV_AWB_GAIN_DONE = 0x6;
inline constexpr std::uint32_t EV_ABB_DONE = 0x8;
inline constexpr std::uint32_t EV_FFC_DONE = 0x9;
inline constexpr std::uint32_t EV_DFC_DONE = 0xA;
inline constexpr std::uint32_t EV_ROI_APPLIED = 0xB;
inline constexpr std::uint32_t EV_LEVELRANGE_CHANGED = 0xC;
inline constexpr std::uint32_t EV_AE_STABLE = 0xD;
inline constexpr std::uint32_t EV_AE_ONCE_UNSTABLE = 0xE;
inline constexpr std::uint32_t EV_GRAB_ERROR = 0x80;
inline constexpr std::uint32_t EV_DEVICE_LOST = 0x81;
inline constexpr std::uint32_t EV_NOFRAME_TIMEOUT = 0x82;
inline constexpr std::uint32_t EV_FOCUSPOS_CHANGED = 0x84;
inline constexpr std::uint32_t EV_NOPACKET_TIMEOUT = 0x85;
inline constexpr std::uint32_t EV_EXPO_START = 0x4000;
inline constexpr std::uint32_t EV_EXPO_STOP = 0x4001;
inline constexpr std::uint32_t EV_TRIGGER_ALLOW = 0x4002;
inline constexpr std::uint32_t EV_HEARTBEAT = 0x4003;
inline constexpr std::uint32_t EV_TRIGGER_IN = 0x4004;
inline constexpr std::uint32_t EV_FACTORY_RESET = 0x8001;
inline constexpr std::uint32_t EV_PRIVATE_DEVICE_GONE = 0x8007001F;
inline constexpr std::uint32_t kFirstPrivateEvent = 0x1000000;

// Option codes of put_Option / get_Option.
inline constexpr std::uint32_t OPTION_NOFRAME_TIMEOUT = 1;
inline constexpr std::uint32_t OPTION_THREAD_PRIORITY = 2;
inline constexpr std::uint32_t OPTION_RAW = 4;
inline constexpr std::uint32_t OPTION_HISTOGRAM = 5;
inline constexpr std::uint32_t OPTION_BITDEPTH = 6;
inline constexpr std::uint32_t OPTION_FAN = 7;
inline constexpr std::uint32_t OPTION_TEC = 8;
inline constexpr std::uint32_t OPTION_LINEAR = 9;
inline constexpr std::uint32_t OPTION_CURVE = 10;
inline constexpr std::uint32_t OPTION_TRIGGER = 11;
inline constexpr std::uint32_t OPTION_RGB = 12;
inline constexpr std::uint32_t OPTION_COLORMATIX = 13;
inline constexpr std::uint32_t OPTION_WBGAIN = 14;
inline constexpr std::uint32_t OPTION_TECTARGET = 15;
inline constexpr std::uint32_t OPTION_AUTOEXP_POLICY = 16;
inline constexpr std::uint32_t OPTION_FRAMERATE = 17;
inline constexpr std::uint32_t OPTION_DEMOSAIC = 18;
inline constexpr std::uint32_t OPTION_DEMOSAIC_VIDEO = 19;
inline constexpr std::uint32_t OPTION_DEMOSAIC_STILL = 20;
inline constexpr std::uint32_t OPTION_BLACKLEVEL = 21;
inline constexpr std::uint32_t OPTION_MULTITHREAD = 22;
inline constexpr std::uint32_t OPTION_BINNING = 23;
inline constexpr std::uint32_t OPTION_ROTATE = 24;
inline constexpr std::uint32_t OPTION_CG = 25;
inline constexpr std::uint32_t OPTION_PIXEL_FORMAT = 26;
inline constexpr std::uint32_t OPTION_FFC = 27;
inline constexpr std::uint32_t OPTION_DDR_DEPTH = 28;
inline constexpr std::uint32_t OPTION_DFC = 29;
inline constexpr std::uint32_t OPTION_SHARPENING = 30;
inline constexpr std::uint32_t OPTION_FACTORY = 31;
inline constexpr std::uint32_t OPTION_TEC_VOLTAGE = 32;
inline constexpr std::uint32_t OPTION_TEC_VOLTAGE_MAX = 33;
inline constexpr std::uint32_t OPTION_DEVICE_RESET = 34;
inline constexpr std::uint32_t OPTION_UPSIDE_DOWN = 35;
inline constexpr std::uint32_t OPTION_FOCUSPOS = 36;
inline constexpr std::uint32_t OPTION_AFMODE = 37;
inline constexpr std::uint32_t OPTION_AFZONE = 38;
inline constexpr std::uint32_t OPTION_AF_READBACK = 39;
inline constexpr std::uint32_t OPTION_TESTPATTERN = 40;
inline constexpr std::uint32_t OPTION_AUTOEXP_THRESHOLD = 41;
inline constexpr std::uint32_t OPTION_BYTEORDER = 42;
inline constexpr std::uint32_t OPTION_NOPACKET_TIMEOUT = 43;
inline constexpr std::uint32_t OPTION_PRECISE_FRAMERATE_MAX = 44;
inline constexpr std::uint32_t OPTION_PRECISE_FRAMERATE = 45;
inline constexpr std::uint32_t OPTION_BANDWIDTH = 46;
inline constexpr std::uint32_t OPTION_RELOAD = 47;
inline constexpr std::uint32_t OPTION_CALLBACK_THREAD = 48;
inline constexpr std::uint32_t OPTION_FRONTEND_DEQUE_LENGTH = 49;
inline constexpr std::uint32_t OPTION_PRECISE_FRAMERATE_MIN = 50;
inline constexpr std::uint32_t OPTION_SEQUENCER_ONOFF = 51;
inline constexpr std::uint32_t OPTION_SEQUENCER_NUMBER = 52;
inline constexpr std::uint32_t OPTION_DENOISE = 53;
inline constexpr std::uint32_t OPTION_HEAT_MAX = 54;
inline constexpr std::uint32_t OPTION_HEAT = 55;
inline constexpr std::uint32_t OPTION_LOW_NOISE = 56;
inline constexpr std::uint32_t OPTION_NETVAL_A = 57;
inline constexpr std::uint32_t OPTION_GLOBAL_RESET_MODE = 58;
inline constexpr std::uint32_t OPTION_OPEN_RESULT = 59;
inline constexpr std::uint32_t OPTION_FLUSH = 61;
inline constexpr std::uint32_t OPTION_UNDELIVERED_FRAMES = 62;
inline constexpr std::uint32_t OPTION_DUMP_CFG = 63;
inline constexpr std::uint32_t OPTION_DEFECT_PIXEL = 64;
inline constexpr std::uint32_t OPTION_BACKEND_DEQUE_LENGTH = 65;
inline constexpr std::uint32_t OPTION_LIGHTSOURCE_MAX = 66;
inline constexpr std::uint32_t OPTION_LIGHTSOURCE = 67;
inline constexpr std::uint32_t OPTION_HEARTBEAT = 68;
inline constexpr std::uint32_t OPTION_FRONTEND_DEQUE_USED = 69;
inline constexpr std::uint32_t OPTION_BACKEND_DEQUE_USED = 70;
inline constexpr std::uint32_t OPTION_USB_PACKETS = 71;
inline constexpr std::uint32_t OPTION_SLOT = 72;
inline constexpr std::uint32_t OPTION_POSITION = 73;
inline constexpr std::uint32_t OPTION_AUTOEXPOSURE_PERCENT = 74;
inline constexpr std::uint32_t OPTION_ANTI_SHUTTER_EFFECT = 75;
inline constexpr std::uint32_t OPTION_NETVAL_B = 76;
inline constexpr std::uint32_t OPTION_NETVAL_C = 77;
inline constexpr std::uint32_t OPTION_EXPOSURE_PRE_DELAY = 78;
inline constexpr std::uint32_t OPTION_EXPOSURE_POST_DELAY = 79;
inline constexpr std::uint32_t OPTION_AE_STATE = 80;
inline constexpr std::uint32_t OPTION_AUTOEXPO_TRIGGER = 81;
inline constexpr std::uint32_t OPTION_LINE_PRE_DELAY = 82;
inline constexpr std::uint32_t OPTION_LINE_POST_DELAY = 83;
inline constexpr std::uint32_t OPTION_TEC_VOLTAGE_RANGE = 84;
inline constexpr std::uint32_t OPTION_HIGH_FULLWELL = 85;
inline constexpr std::uint32_t OPTION_DIGITAL_GAIN = 0x1001;
inline constexpr std::uint32_t OPTION_SEQUENCER_EXPOTIME = 0x1000000;  // | step
inline constexpr std::uint32_t OPTION_SEQUENCER_EXPOGAIN = 0x2000000;  // | step
inline constexpr std::uint32_t OPTION_EVENT_HARDWARE = 0x4000000;      // | device event type
inline constexpr std::uint32_t OPTION_BLACKLEVEL_ALT = 0x80000015;

// Results beyond the common set.
inline constexpr HRESULT kHrTimeout = static_cast<HRESULT>(0x8001011FL);  // RPC_E_TIMEOUT

}  // namespace halvec
