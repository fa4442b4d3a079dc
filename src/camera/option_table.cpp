/*
 * Sets and reads camera options by numeric code through one static table, whose rows hold a put, a
 * get, a gate and the answer for a put that does not exist. A device with the filter-wheel flag is
 * sent to its own pair of functions first; for the others find picks the row, the gate tells
 * whether the model has the option, and the row's lambda works on the BaseImpl. Settings a running
 * stream cannot take over directly are refused while started or changed inside Restart. S_FALSE
 * commonly tells that the value was already in force, so callers must not treat it as a failure.
 */
#include "camera/option_table.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>

#include "camera/base_impl.h"
#include "camera/filter_wheel.h"
#include "camera/pipeline_options.h"
#include "camera/pl_base_face.h"
#include "runtime/implcfg.h"
#include "runtime/log.h"
#include "transport/cusb.h"
#include "transport/icam.h"

namespace halvec {
namespace {

constexpr const char* kPutTag = "putOption";
constexpr std::uint64_t kWideFlags = MF_RAW10 | MF_RAW12 | MF_RAW14 | MF_RAW16 | MF_FMT10;
// The wide pixel formats, in the order BITDEPTH prefers them.
constexpr std::uint8_t kWideFormats[] = {1, 2, 3, 4, 10};
constexpr std::uint8_t kFormatRaw8 = 0;
constexpr std::uint8_t kFormatFmt9 = 9;
// PIXEL_FORMAT uses its value as an index into formatOk, so this bound also keeps the access
// inside the array and must not grow beyond it.
constexpr int kLastPixelFormat = 11;
constexpr int kLastOutputFormat = 5;
constexpr int kBothMethods = PipelineOptions::kVideo | PipelineOptions::kStill;
// NOFRAME_TIMEOUT: 0 off, 1 automatic, else at least this many milliseconds.
constexpr int kNoFrameTimeoutMin = 500;
constexpr int kNoPacketTimeoutMin = 500;
// The same limits as kMinBuffers and kMaxBuffers of the front-buffer pool, so init_frontbuffer has
// nothing to clamp in a length accepted here.
constexpr int kDequeMin = 2;
constexpr int kDequeMax = 1024;
constexpr int kThreadPriorityMax = 3;
constexpr int kSequencerMax = 255;
constexpr std::uint32_t kPercentMax = 100;
constexpr int kHeartbeatMin = 100;
constexpr int kHeartbeatMax = 10000;
// BINNING: factor in the low nibble, mode in the next one.
constexpr int kBinFactorMask = 0x0F;
// For example, 0x83 is mode 0x80, average, with factor 3.
constexpr int kBinModeMask = 0xF0;
constexpr int kBinSum = 0x00;
constexpr int kBinAverage = 0x80;
constexpr int kBinRawColor = 0x40;
constexpr int kBinFactorMax = 8;
// Device event types the camera can report.
constexpr std::uint32_t kHwEventFirst = EV_EXPO_START;
constexpr std::uint32_t kHwEventLast = EV_TRIGGER_IN;
constexpr std::uint32_t kTriggerVideo = 0;
constexpr std::uint32_t kTriggerSoftware = 1;
constexpr std::uint32_t kTriggerExternal = 2;
// Exists only as an option value: the camera's triggerMode then holds 2, and sequencerTrigger
// tells the two apart.
constexpr std::uint32_t kTriggerSequencer = 3;

// An unchecked downcast: it relies on get_ModelInfo pointing at the ModelInfo part of a
// ModelEntryInfo.
const ModelEntryInfo& entryOf(BaseImpl& c) { return *static_cast<const ModelEntryInfo*>(c.get_ModelInfo()); }

// One of the given flags is enough. A mask of several asks for "any of these", not "all of these".
bool has(BaseImpl& c, std::uint64_t flags) { return (c.get_ModelInfo()->flags & flags) != 0; }

bool between(int v, int lo, int hi) { return v >= lo && v <= hi; }

// Accepts the same formats that kWideFormats lists; the two have to be changed together, or
// BITDEPTH would set a format that it does not read back as wide.
bool isWideFormat(std::uint8_t f) { return (f >= 1 && f <= 4) || f == 10; }

void logPut(const char* format, std::uint32_t a)
{
    if (logDebugOn()) {
        log_print(format, kPutTag, a);
    }
}

// Stores a changed value; S_FALSE when it is the one in force.
template <typename T, typename V>
HRESULT storeChanged(std::atomic<T>& slot, V v)
{
    // Converted to the slot's type before the comparison, so what is compared is what would be
    // stored.
    const T value = static_cast<T>(v);
    if (slot.load() == value) {
        return S_FALSE;
    }
    slot = value;
    return S_OK;
}

// The value type of a field that may be atomic.
template <typename T>
struct PlainOf {
    using type = T;
};
// Unwraps std::atomic, so that storeFlag can work on a plain value; an atomic itself cannot be
// copied into a local variable.
template <typename T>
struct PlainOf<std::atomic<T>> {
    using type = T;
};

// A boolean of the controller or the store: unchanged -> S_FALSE, optionally stopped only.
template <typename T>
HRESULT storeFlag(BaseImpl& c, T& slot, int value, bool stoppedOnly)
{
    using V = typename PlainOf<T>::type;
    // A nonzero value counts as 1, so putting 5 on a flag that is already on is no change.
    const V on = static_cast<V>(value != 0 ? 1 : 0);
    // Tested before the started check: repeating the value in force answers S_FALSE even while the
    // camera runs, and only a real change is refused.
    if (slot == on) {
        return S_FALSE;
    }
    if (stoppedOnly && c.started) {
        return E_UNEXPECTED;
    }
    slot = on;
    return S_OK;
}

// A count of the instance: range, unchanged, stopped only.
template <typename T>
HRESULT storeStoppedCount(BaseImpl& c, T& slot, int value)
{
    // The order of the tests decides the answer on a started camera: a bad length gives
    // E_INVALIDARG, the current one S_FALSE, and only another valid length E_UNEXPECTED.
    if (!between(value, kDequeMin, kDequeMax)) {
        return E_INVALIDARG;
    }
    if (static_cast<int>(slot) == value) {
        return S_FALSE;
    }
    if (c.started) {
        return E_UNEXPECTED;
    }
    slot = static_cast<T>(value);
    return S_OK;
}

// The factor of an 8-bit black level on a model whose deepest format is wide.
int blackLevelScale(BaseImpl& c)
{
    // Without a wide format there is nothing to scale, and in a wide format the level is taken as
    // given.
    if (!has(c, kWideFlags) || isWideFormat(c.pPlBase->pixelFormat)) {
        return 1;
    }
    // Each factor is a shift by the bits beyond 8: 4 for 10 bits, 16 for 12, 64 for 14 and 256 for
    // 16. The last return is reached only with MF_RAW16, as the first test has ruled out models
    // with none of the wide flags.
    if (has(c, MF_RAW10)) {
        return 4;
    }
    if (has(c, MF_RAW12 | MF_FMT10)) {
        return 16;
    }
    if (has(c, MF_RAW14)) {
        return 64;
    }
    return 256;
}

// A heater or light-source level: range, unchanged while started, lazy open, the controller.
HRESULT putLevel(BaseImpl& c, int value, std::uint32_t maximum, std::uint16_t inForce,
                 HRESULT (PlBase::*setter)(std::uint16_t))
{
    if (value < 0 || static_cast<std::uint32_t>(value) > maximum) {
        return E_INVALIDARG;
    }
    // The shortcut holds only while started. A stopped camera gets the level even if it equals the
    // one in force, after LazyOpen has succeeded.
    if (c.started && value == inForce) {
        return S_FALSE;
    }
    const HRESULT open = c.LazyOpen();
    if (open < 0) {
        return open;
    }
    // The cast to 16 bits relies on the model's maximum being no more than 65535.
    return (c.pPlBase->*setter)(static_cast<std::uint16_t>(value));
}

// One of the four delays: the camera first, the stored copy on success.
HRESULT putDelay(BaseImpl& c, const char* format, int value, HRESULT (ICam::*setter)(std::uint32_t),
                 std::atomic<std::uint32_t>& stored)
{
    // Logged and checked here because the delay rows set neither putLogged nor putGated; a put on
    // a model without delays therefore still shows in the log.
    logPut(format, static_cast<std::uint32_t>(value));
    if (!c.pCam->HasDelays()) {
        return E_NOTIMPL;
    }
    const HRESULT hr = (c.pCam->*setter)(static_cast<std::uint32_t>(value));
    // The getters of the delays read this copy and not the camera, so it may change only when the
    // camera has accepted the value; after a refusal the last accepted delay is still answered.
    if (hr >= 0) {
        stored = static_cast<std::uint32_t>(value);
    }
    return hr;
}

// A transport getter of a 32-bit value.
HRESULT readCam(BaseImpl& c, int* value, HRESULT (ICam::*getter)(std::int32_t*))
{
    // The value goes through a local, so a failed read leaves the caller's variable untouched.
    std::int32_t v = 0;
    const HRESULT hr = (c.pCam->*getter)(&v);
    if (hr >= 0) {
        *value = v;
    }
    return hr;
}

// One step of the sequencer: entry n-1 of list, n = 0 being the plain exposure or gain.
template <typename T, typename Plain>
HRESULT putSequencerStep(BaseImpl& c, const char* format, std::uint32_t code, int value, std::uint32_t lo,
                         std::uint32_t hi, std::vector<T>& list, HRESULT (ICam::*setter)(std::uint32_t, T), Plain plain)
{
    // The code carries the step in the bits outside the family mask: the family code plus 3 is
    // step 3, kept at list[2].
    const std::uint32_t n = code & ~opt::kFamilyMask;
    if (logDebugOn()) {
        log_print(format, kPutTag, n, static_cast<std::uint32_t>(value));
    }
    const auto v = static_cast<std::uint32_t>(value);
    // The arguments are judged before the model: a bad step or value gives E_INVALIDARG even on a
    // camera without a sequencer. A negative value is compared as a large unsigned one.
    if (n > kSequencerMax || v < lo || v > hi) {
        return E_INVALIDARG;
    }
    if (!c.pCam->HasSequencer()) {
        return E_NOTIMPL;
    }
    // Step 0 is not in the list; it goes the way of the ordinary exposure or gain setter, with
    // that setter's own checks.
    if (n == 0) {
        return plain(v);
    }
    // The list is one shorter than the sequence, as step 0 is kept elsewhere. With a
    // SEQUENCER_NUMBER of 4 it holds three entries: steps 1 to 3 are accepted and step 4 is
    // refused.
    if (n > list.size()) {
        return E_INVALIDARG;
    }
    const HRESULT hr = (c.pCam->*setter)(n, static_cast<T>(v));
    // The list mirrors what the camera accepted, and getSequencerStep answers from it without
    // asking the camera.
    if (hr >= 0) {
        list[n - 1] = static_cast<T>(v);
    }
    return hr;
}

template <typename T>
HRESULT getSequencerStep(std::uint32_t code, int* value, const std::vector<T>& list)
{
    const std::uint32_t n = code & ~opt::kFamilyMask;
    // Step 0 is refused because the rows answer it from the plain exposure or gain before they
    // come here; without the test, n - 1 would wrap around.
    if (n > kSequencerMax || n == 0 || n > list.size()) {
        return E_INVALIDARG;
    }
    *value = static_cast<int>(list[n - 1]);
    return S_OK;
}

// Declared ahead because the table's lambdas call them, while their bodies stand after the
// dispatch functions.
HRESULT putTrigger(BaseImpl& c, int value);
HRESULT putPrecise(BaseImpl& c, int value);

}  // namespace

// ---- the table ----

const OptionRow* OptionTable::rows(std::size_t& count)
{
    using C = BaseImpl;
    using U = std::uint32_t;
    // These constants need no capture inside the lambdas below, which therefore remain
    // capture-free.
    constexpr HRESULT NI = E_NOTIMPL;
    constexpr HRESULT IA = E_INVALIDARG;
    // Closes get for good, but put only where putGated is set too. FACTORY and DEVICE_RESET leave
    // putGated off and so can be written but not read, while SLOT and POSITION are closed both
    // ways and answered only through the filter-wheel functions.
    constexpr OptionRow::Gate kNever = [](C&) { return false; };
    constexpr OptionRow::Gate kNotMono = [](C& c) { return !has(c, MF_MONO); };
    constexpr OptionRow::Gate kTec = [](C& c) { return has(c, MF_TEC); };
    constexpr OptionRow::Gate kSequencer = [](C& c) { return c.pCam->HasSequencer(); };
    constexpr OptionRow::Gate kDelays = [](C& c) { return c.pCam->HasDelays(); };
    constexpr OptionRow::Gate kPrecise = [](C& c) { return has(c, MF_PRECISE_FRAMERATE); };
    constexpr OptionRow::Gate kEvent = [](C& c) { return has(c, MF_EVENT); };
    constexpr OptionRow::Gate kHeat = [](C& c) { return has(c, MF_HEAT); };
    constexpr OptionRow::Gate kLight = [](C& c) { return has(c, MF_LIGHTSOURCE); };
    constexpr OptionRow::Gate kAutofocus = [](C& c) { return has(c, MF_AUTOFOCUS); };
    constexpr OptionRow::Gate kBlackLevel = [](C& c) { return has(c, MF_BLACKLEVEL); };

    // Built once, at the first call. The place of a row does not matter, but its code must be
    // unique, since find stops at the first match. The gate holds for get in any case and for put
    // only with putGated; a row without that flag has to do its own checking in put. Rows without
    // putLogged log in their own form if they log at all.
    static const OptionRow table[] = {
        // ---- settings of the instance ----
        {.code = 1, .name = "NOFRAME_TIMEOUT", .putGated = true, .putLogged = true,
         .put = [](C& c, U, int v) {
             if (v < 0 || (v > 1 && v < kNoFrameTimeoutMin)) {
                 return IA;
             }
             return storeChanged(c.noFrameTimeout, v);
         },
         .get = [](C& c, U, int* v) {
             *v = static_cast<int>(c.noFrameTimeout.load());
             return S_OK;
         },
         .putAbsent = NI},
        {.code = 2, .name = "THREAD_PRIORITY", .putGated = true, .putLogged = true,
         .put = [](C& c, U, int v) {
             if (!between(v, 0, kThreadPriorityMax)) {
                 return IA;
             }
             const HRESULT hr = storeChanged(c.threadPriority, v);
             // Compared with S_OK and not tested for success, because S_FALSE is a success too: an
             // unchanged priority is not applied again.
             if (hr == S_OK) {
                 c.ApplyThreadPriority();
             }
             return hr;
         },
         .get = [](C& c, U, int* v) {
             *v = c.threadPriority;
             return S_OK;
         },
         .putAbsent = NI},
        {.code = 4, .name = "RAW", .putGated = true, .putLogged = true,
         .put = [](C& c, U, int v) -> HRESULT {
             const bool on = v != 0;
             // Comes before the started check, so repeating the present setting on a running
             // camera is not an error.
             if (c.pCfg->bRaw == on) {
                 return S_FALSE;
             }
             if (c.started) {
                 logPut("%s: RAW, failed by started", 0);
                 return E_UNEXPECTED;
             }
             // Colour-preserving binning works on raw output only: it must be changed first.
             if (!on && (c.pCam->binMode & kBinModeMask) == kBinRawColor) {
                 return E_UNEXPECTED;
             }
             c.pCfg->bRaw = on;
             return S_OK;
         },
         .get = [](C& c, U, int* v) {
             *v = c.pCfg->bRaw ? 1 : 0;
             return S_OK;
         },
         .putAbsent = NI},
        {.code = 5, .name = "HISTOGRAM", .putGated = true, .putLogged = true,
         .put = [](C& c, U, int v) {
             c.histogramOn = v != 0;
             return S_OK;
         },
         .get = [](C& c, U, int* v) {
             *v = c.histogramOn ? 1 : 0;
             return S_OK;
         },
         .putAbsent = NI},
        {.code = 17, .name = "FRAMERATE", .putGated = true, .putLogged = true,
         .put = [](C& c, U, int v) {
             if (!between(v, 0, static_cast<int>(CFrameRate::kMaxLimit))) {
                 return IA;
             }
             // There is no test for an unchanged value: putting the same limit again still clears
             // the limiter's history and answers S_OK.
             c.SetFrameRateLimit(static_cast<std::uint32_t>(v));
             return S_OK;
         },
         .get = [](C& c, U, int* v) {
             *v = static_cast<int>(c.FrameRateLimitValue());
             return S_OK;
         },
         .putAbsent = NI},
        {.code = 22, .name = "MULTITHREAD", .putGated = true, .putLogged = true,
         .put = [](C& c, U, int v) { return storeFlag(c, c.pPlBase->multiThread, v, true); },
         .get = [](C& c, U, int* v) {
             *v = c.pPlBase->multiThread;
             return S_OK;
         },
         .putAbsent = NI},
        {.code = 28, .name = "DDR_DEPTH", .gate = [](C& c) { return has(c, MF_SENSOR2 | MF_ROI | MF_MONO); },
         .putGated = true, .putLogged = true,
         .put = [](C& c, U, int v) {
             if (!between(v, -1, 1)) {
                 return IA;
             }
             if (static_cast<int>(c.ddrDepthOpt.load()) == v) {
                 return S_FALSE;
             }
             // The field is unsigned, so -1 is kept as 0xFFFFFFFF; the casts back to int in the
             // comparison and in get turn it into -1 again.
             c.ddrDepthOpt = static_cast<std::uint32_t>(v);
             // On a stopped camera the value is only stored, and S_FALSE tells that nothing was
             // applied yet. The trigger change calls ApplyRealTime as well.
             return c.started ? c.ApplyRealTime() : S_FALSE;
         },
         .get = [](C& c, U, int* v) {
             *v = static_cast<int>(c.ddrDepthOpt.load());
             return S_OK;
         },
         .putAbsent = NI},
        {.code = 48, .name = "CALLBACK_THREAD", .putGated = true, .putLogged = true,
         .put = [](C& c, U, int v) {
             // storeFlag works on a local copy that is written back whatever it answers. After
             // S_FALSE or a refusal the copy still holds the old value, so the write changes
             // nothing.
             bool on = c.callbackThreadOn;
             const HRESULT hr = storeFlag(c, on, v, true);
             c.callbackThreadOn = on;
             return hr;
         },
         .get = [](C& c, U, int* v) {
             *v = c.callbackThreadOn ? 1 : 0;
             return S_OK;
         },
         .putAbsent = NI},
        {.code = 49, .name = "FRONTEND_DEQUE_LENGTH", .putGated = true, .putLogged = true,
         .put = [](C& c, U, int v) { return storeStoppedCount(c, c.count, v); },
         .get = [](C& c, U, int* v) {
             *v = c.count;
             return S_OK;
         },
         .putAbsent = NI},
        {.code = 61, .name = "FLUSH", .putGated = true, .putLogged = true,
         .put = [](C& c, U, int v) { return c.Flush(static_cast<std::uint32_t>(v)); }, .putAbsent = NI},
        {.code = 62, .name = "UNDELIVERED_FRAMES", .putGated = true, .putLogged = true,
         .get = [](C& c, U, int* v) {
             *v = static_cast<int>(c.Undelivered());
             return S_OK;
         },
         .putAbsent = IA},
        {.code = 63, .name = "DUMP_CFG", .gate = [](C& c) { return c.pCfg->hasTree(); }, .putGated = true,
         .putLogged = true,
         .put = [](C& c, U, int v) -> HRESULT {
             // -1 is an action and not a setting: it dumps at once and leaves dumpOnStop as it is,
             // so get still answers 0 or 1.
             if (v == -1) {
                 return c.DumpStoreNow();
             }
             if (v != 0 && v != 1) {
                 return IA;
             }
             return storeChanged(c.dumpOnStop, v == 1);
         },
         .get = [](C& c, U, int* v) {
             *v = c.dumpOnStop ? 1 : 0;
             return S_OK;
         },
         .putAbsent = NI},
        {.code = 65, .name = "BACKEND_DEQUE_LENGTH", .putGated = true, .putLogged = true,
         .put = [](C& c, U, int v) {
             // Goes through a local copy like CALLBACK_THREAD: a refused length leaves n, and with
             // it backendCount, as it was.
             std::uint32_t n = c.backendCount;
             const HRESULT hr = storeStoppedCount(c, n, v);
             c.backendCount = n;
             return hr;
         }, .putAbsent = NI},
        {.code = 69, .name = "FRONTEND_DEQUE_USED", .putGated = true, .putLogged = true,
         .get = [](C& c, U, int* v) {
             *v = static_cast<int>(c.ReadyCount());
             return S_OK;
         },
         .putAbsent = NI},
        {.code = 70, .name = "BACKEND_DEQUE_USED", .putGated = true, .putLogged = true,
         .get = [](C& c, U, int* v) {
             *v = static_cast<int>(c.PullQueueLength());
             return S_OK;
         },
         .putAbsent = NI},
        {.code = opt::kEventHardware, .name = "EVENT_HARDWARE", .gate = kEvent,
         .put = [](C& c, U code, int v) -> HRESULT {
             // The low part of the code names the event type. Type 0 is the switch for all of
             // them, kept in hwEventOn and refused while started; the types from kHwEventFirst to
             // kHwEventLast are switched one by one in the camera, also while it runs.
             const std::uint32_t type = code & ~opt::kFamilyMask;
             if (logDebugOn()) {
                 log_print("%s: EVENT_HARDWARE, type = 0x%x, value = %d", kPutTag, type, v);
             }
             if (!has(c, MF_EVENT)) {
                 return NI;
             }
             if (type == 0) {
                 if (c.started) {
                     return E_UNEXPECTED;
                 }
                 c.hwEventOn = v != 0;
                 return S_OK;
             }
             if (type < kHwEventFirst || type > kHwEventLast) {
                 return IA;
             }
             return c.pCam->SetHwEvent(static_cast<std::uint16_t>(type), v != 0 ? 1 : 0);
         },
         .get = [](C& c, U code, int* v) -> HRESULT {
             const std::uint32_t type = code & ~opt::kFamilyMask;
             if (type == 0) {
                 *v = c.hwEventOn ? 1 : 0;
                 return S_OK;
             }
             if (type < kHwEventFirst || type > kHwEventLast) {
                 return IA;
             }
             // The result carries the state itself: negative is a failure, 0 means off and a
             // positive value on. It therefore must not be handed to the caller as it is, and S_OK
             // is returned instead.
             const HRESULT hr = c.pCam->GetHwEvent(static_cast<std::uint16_t>(type));
             if (hr < 0) {
                 return hr;
             }
             *v = hr != 0 ? 1 : 0;
             return S_OK;
         },
         .putAbsent = NI},

        // ---- pipeline and image ----
        {.code = opt::kBitDepth, .name = "BITDEPTH", .gate = [](C& c) { return has(c, kWideFlags); }, .putGated = true,
         .putLogged = true,
         .put = [](C& c, U, int v) -> HRESULT {
             PlBase& pl = *c.pPlBase;
             int format = -1;
             // 0 asks for an 8-bit format: raw 8 if the model has it, else format 9. A nonzero
             // value takes the first entry of kWideFormats that formatOk allows, so format 10 is
             // chosen only if 1 to 4 are missing. A format still at -1 means that the model has
             // nothing suitable, which answers E_INVALIDARG.
             if (v == 0) {
                 format = has(c, MF_RAW8) ? kFormatRaw8 : has(c, MF_FMT9) ? kFormatFmt9 : -1;
             } else {
                 for (std::uint8_t f : kWideFormats) {
                     if (pl.formatOk[f] != 0) {
                         format = f;
                         break;
                     }
                 }
             }
             if (format < 0) {
                 return IA;
             }
             if (pl.pixelFormat == format) {
                 logPut("%s: BITDEPTH, ignore, %d", static_cast<std::uint32_t>(v));
                 return S_FALSE;
             }
             // The lambda captures by reference, so it counts on Restart running it before
             // returning, and c.started is read at the moment the change is made, not when it is
             // asked for.
             return c.Restart([&] { return pl.SetPixelFormat(static_cast<std::uint8_t>(format), false, c.started); });
         },
         .get = [](C& c, U, int* v) {
             *v = isWideFormat(c.pPlBase->pixelFormat) ? 1 : 0;
             return S_OK;
         },
         .putAbsent = NI},
        {.code = opt::kPixelFormat, .name = "PIXEL_FORMAT", .putGated = true, .putLogged = true,
         .put = [](C& c, U, int v) -> HRESULT {
             PlBase& pl = *c.pPlBase;
             // Must stay ahead of the next test, which uses v as an array index.
             if (!between(v, 0, kLastPixelFormat)) {
                 return IA;
             }
             if (pl.formatOk[v] == 0) {
                 return NI;
             }
             // With a single format, a value that passed the test above can only be the one in
             // use.
             if (pl.pixelFormat == v || pl.formatCount == 1) {
                 return S_FALSE;
             }
             return c.Restart([&] { return pl.SetPixelFormat(static_cast<std::uint8_t>(v), false, c.started); });
         },
         .get = [](C& c, U, int* v) {
             *v = c.pPlBase->pixelFormat;
             return S_OK;
         },
         .putAbsent = NI},
        {.code = 9, .name = "LINEAR", .putGated = true, .putLogged = true,
         .put = [](C& c, U, int v) {
             // The option is bit 2 of the pipeline mode, so the mode is read first and written
             // back with the other bits kept: 3 becomes 7 when switched on, and 7 becomes 3 when
             // switched off. If the read fails nothing is written.
             int mode = 0;
             const HRESULT hr = c.get_PipelineMode(&mode);
             if (hr < 0) {
                 return hr;
             }
             return c.put_PipelineMode(v != 0 ? (mode | 4) : (mode & ~4));
         },
         .get = [](C& c, U, int* v) {
             // A mode that cannot be read is reported as off, with S_OK.
             int mode = 0;
             *v = c.get_PipelineMode(&mode) >= 0 ? (mode >> 2) & 1 : 0;
             return S_OK;
         },
         .putAbsent = NI},
        {.code = 10, .name = "CURVE", .gate = [](C& c) { return entryOf(c).hasCurve != 0; }, .putLogged = true,
         .put = [](C& c, U, int v) -> HRESULT {
             if (!between(v, 0, 2)) {
                 return IA;
             }
             if (c.pPlBase->PlbGetCurve() == v) {
                 return S_FALSE;
             }
             return PipelineOptions::setCurve(*c.pPlBase, v);
         },
         .get = [](C& c, U, int* v) {
             *v = c.pPlBase->PlbGetCurve();
             return S_OK;
         },
         .putAbsent = NI},
        {.code = 12, .name = "RGB", .putGated = true, .putLogged = true,
         .put = [](C& c, U, int v) -> HRESULT {
             if (!between(v, 0, kLastOutputFormat)) {
                 return IA;
             }
             const auto out = static_cast<std::uint32_t>(v);
             // Two conditions meet here: the outputs with 16 bits per sample need a model with a
             // wide raw format, and the grey ones need a monochrome model. kOutputGrey16 is
             // subject to both.
             if (!has(c, kWideFlags) && (out == kOutputRgb48 || out == kOutputGrey16 || out == kOutputRgb64)) {
                 return NI;
             }
             if (!has(c, MF_MONO) && (out == kOutputGrey8 || out == kOutputGrey16)) {
                 return NI;
             }
             // Repeating the format in use is answered before the started check, so only a real
             // change on a running camera is refused.
             if (c.pPlBase->outputFormat == out) {
                 return S_FALSE;
             }
             if (c.started) {
                 return E_UNEXPECTED;
             }
             c.pPlBase->outputFormat = out;
             return S_OK;
         },
         .get = [](C& c, U, int* v) {
             *v = static_cast<int>(c.pPlBase->outputFormat.load());
             return S_OK;
         },
         .putAbsent = NI},
        {.code = 13, .name = "COLORMATIX", .gate = kNotMono, .putGated = true, .putLogged = true,
         .put = [](C& c, U, int v) {
             PlBase& pl = *c.pPlBase;
             const HRESULT hr = storeFlag(c, pl.useFactoryMatrix, v, false);
             // Not a test for failure only: S_FALSE leaves here as well, since an unchanged flag
             // leaves nothing to apply.
             if (hr != S_OK) {
                 return hr;
             }
             // Without a pipeline the flag takes effect when one is created.
             const HRESULT applied = pl.PlbApplyColorMatrix();
             return applied < 0 && applied != E_UNEXPECTED ? applied : S_OK;
         },
         .get = [](C& c, U, int* v) {
             *v = c.pPlBase->useFactoryMatrix;
             return S_OK;
         },
         .putAbsent = NI},
        {.code = 14, .name = "WBGAIN", .gate = kNotMono, .putGated = true, .putLogged = true,
         .put = [](C& c, U, int v) {
             PlBase& pl = *c.pPlBase;
             const HRESULT hr = storeFlag(c, pl.useBaseWbGain, v, false);
             if (hr != S_OK) {
                 return hr;
             }
             pl.PlbApplyWbGainOption();
             return S_OK;
         },
         .get = [](C& c, U, int* v) {
             *v = c.pPlBase->useBaseWbGain;
             return S_OK;
         },
         .putAbsent = NI},
        {.code = 16, .name = "AUTOEXP_POLICY", .putGated = true, .putLogged = true,
         .put = [](C& c, U, int v) {
             if (!between(v, 0, 3)) {
                 return IA;
             }
             return PipelineOptions::setAePolicy(*c.pPlBase, v);
         },
         .get = [](C& c, U, int* v) { return PipelineOptions::aePolicy(*c.pPlBase, v); },
         .putAbsent = NI},
        // Only the low byte of a demosaic value counts.
        {.code = 18, .name = "DEMOSAIC", .gate = kNotMono, .putGated = true, .putLogged = true,
         .put = [](C& c, U, int v) { return PipelineOptions::setDemosaic(*c.pPlBase, v & 0xFF, kBothMethods, true); },
         .get = [](C& c, U, int* v) {
             return PipelineOptions::demosaic(*c.pPlBase, PipelineOptions::kVideo, entryOf(c).stillCount > 0, v);
         },
         .putAbsent = NI},
        {.code = 19, .name = "DEMOSAIC_VIDEO", .gate = kNotMono, .putGated = true, .putLogged = true,
         .put = [](C& c, U, int v) { return PipelineOptions::setDemosaic(*c.pPlBase, v & 0xFF, PipelineOptions::kVideo, false); },
         .get = [](C& c, U, int* v) { return PipelineOptions::demosaic(*c.pPlBase, PipelineOptions::kVideo, false, v); },
         .putAbsent = NI},
        {.code = 20, .name = "DEMOSAIC_STILL", .gate = kNotMono, .putGated = true, .putLogged = true,
         .put = [](C& c, U, int v) { return PipelineOptions::setDemosaic(*c.pPlBase, v & 0xFF, PipelineOptions::kStill, false); },
         .get = [](C& c, U, int* v) { return PipelineOptions::demosaic(*c.pPlBase, PipelineOptions::kStill, false, v); },
         .putAbsent = NI},
        {.code = 23, .name = "BINNING", .putGated = true,
         .put = [](C& c, U, int v) -> HRESULT {
             logPut("%s: BINNING = 0x%08x", static_cast<std::uint32_t>(v));
             // Factor 1 means no binning and drops the mode, so 0x81 is stored as plain 1.
             // Otherwise the factor must be 2 to 8 with a known mode: 0x83 is kept as 0x83, while
             // 0 and 9 are refused.
             const int factor = v & kBinFactorMask;
             const int mode = v & kBinModeMask;
             int bin = 1;
             if (factor != 1) {
                 if (factor < 2 || factor > kBinFactorMax || (mode != kBinSum && mode != kBinAverage && mode != kBinRawColor)) {
                     return IA;
                 }
                 // The counterpart of the check in RAW: this mode can be chosen only with raw
                 // output on, and raw output cannot be switched off while the mode is set. Both
                 // checks are needed to keep the two settings from contradicting each other.
                 if (mode == kBinRawColor && !c.pCfg->bRaw) {
                     return NI;
                 }
                 bin = factor | mode;
             }
             if (c.pCam->binMode == bin) {
                 return S_FALSE;
             }
             return c.Restart([&] {
                 // Keeps the nibble layout that AcquireFrontBuffer splits into mode and factor.
                 // The byte changes inside Restart, together with the fields that depend on it.
                 c.pCam->binMode = static_cast<std::uint8_t>(bin);
                 // Flat and dark fields of another binning no longer fit the frames.
                 (void)c.pPlBase->PlbPutFfc(-1);
                 (void)c.pPlBase->PlbPutDfc(-1);
                 return S_OK;
             });
         },
         .get = [](C& c, U, int* v) {
             *v = c.pCam->binMode;
             return S_OK;
         },
         .putAbsent = NI},
        {.code = 24, .name = "ROTATE", .putGated = true, .putLogged = true,
         .put = [](C& c, U, int v) -> HRESULT {
             if (v != 0 && v != 90 && v != 180 && v != 270) {
                 return IA;
             }
             int current = 0;
             const HRESULT hr = PipelineOptions::rotation(*c.pPlBase, &current);
             if (hr < 0) {
                 return hr;
             }
             const auto rotate = [&] { return c.pPlBase->PlbPutRotate(v); };
             // Only a turn between upright and sideways exchanges width and height. From 0 to 90
             // the remainders by 180 are 0 and 90, so the stream is restarted; from 90 to 270 both
             // are 90, and the rotation is applied directly.
             const bool swaps = (current % 180 != 0) != (v % 180 != 0);
             const HRESULT set = swaps ? c.Restart(rotate) : rotate();
             // Other success codes of the setter are folded into S_OK; failures pass through.
             return set < 0 ? set : S_OK;
         },
         .get = [](C& c, U, int* v) { return PipelineOptions::rotation(*c.pPlBase, v); },
         .putAbsent = NI},
        {.code = 30, .name = "SHARPENING", .putGated = true, .putLogged = true,
         .put = [](C& c, U, int v) { return c.pPlBase->PlbPutUSM(v); },
         .get = [](C& c, U, int* v) {
             PlBase& pl = *c.pPlBase;
             // A camera that sharpens in hardware is answered from the three values kept by the
             // controller, packed into one number; otherwise the pipeline is asked.
             if (c.pCam->HasHwUsm()) {
                 *v = PipelineOptions::packSharpening(pl.usmStrength, pl.usmRadius, pl.usmThreshold);
                 return S_OK;
             }
             return PipelineOptions::sharpening(pl, v);
         },
         .putAbsent = NI},
        {.code = 35, .name = "UPSIDE_DOWN", .putGated = true, .putLogged = true,
         .put = [](C& c, U, int v) {
             // The same local copy as in CALLBACK_THREAD; a refusal while started leaves topDown
             // unchanged.
             std::uint8_t on = c.pPlBase->topDown;
             const HRESULT hr = storeFlag(c, on, v, true);
             c.pPlBase->topDown = on;
             return hr;
         },
         .get = [](C& c, U, int* v) {
             *v = c.pPlBase->topDown;
             return S_OK;
         },
         .putAbsent = NI},
        {.code = 41, .name = "AUTOEXP_THRESHOLD", .putGated = true, .putLogged = true,
         .put = [](C& c, U, int v) {
             if (!between(v, 2, 15)) {
                 return IA;
             }
             return PipelineOptions::setAeThreshold(*c.pPlBase, v);
         },
         .get = [](C& c, U, int* v) { return PipelineOptions::aeThreshold(*c.pPlBase, v); },
         .putAbsent = NI},
        {.code = 42, .name = "BYTEORDER", .gate = kNotMono,
         .put = [](C& c, U, int v) -> HRESULT {
             // The gate does not apply to put here, so a monochrome camera is handled in place:
             // setting the order is accepted without effect, whereas reading it answers E_NOTIMPL.
             if (has(c, MF_MONO)) {
                 return S_FALSE;
             }
             logPut("%s: BYTEORDER = %d", static_cast<std::uint32_t>(v));
             const std::uint8_t bgr = v != 0 ? 1 : 0;
             if (c.pPlBase->bgr == bgr) {
                 return S_FALSE;
             }
             return c.Restart([&] {
                 c.pPlBase->bgr = bgr;
                 const HRESULT hr = PipelineOptions::setByteOrder(*c.pPlBase, bgr != 0);
                 // E_UNEXPECTED counts as success because bgr already holds the choice; other
                 // results reach the caller.
                 return hr == E_UNEXPECTED ? S_OK : hr;
             });
         },
         .get = [](C& c, U, int* v) {
             *v = c.pPlBase->bgr;
             return S_OK;
         },
         .putAbsent = NI},
        {.code = 64, .name = "DEFECT_PIXEL", .putGated = true, .putLogged = true,
         .put = [](C& c, U, int v) { return PipelineOptions::setDefectCorrection(*c.pPlBase, v != 0); },
         .get = [](C& c, U, int* v) { return PipelineOptions::defectCorrection(*c.pPlBase, v); },
         .putAbsent = NI},
        {.code = 80, .name = "AE_STATE", .putGated = true, .putLogged = true,
         .get = [](C& c, U, int* v) { return PipelineOptions::aeState(*c.pPlBase, v); },
         .putAbsent = NI},
        {.code = 81, .name = "AUTOEXPO_TRIGGER", .putGated = true, .putLogged = true,
         .put = [](C& c, U, int v) { return storeFlag(c, c.pPlBase->aeInTrigger, v, false); },
         .get = [](C& c, U, int* v) {
             *v = c.pPlBase->aeInTrigger;
             return S_OK;
         },
         .putAbsent = NI},
        {.code = opt::kFfc, .name = "FFC", .putGated = true,
         .put = [](C& c, U, int v) { return c.pPlBase->PlbPutFfc(v); },
         .get = [](C& c, U, int* v) { return PipelineOptions::ffcState(*c.pPlBase, v); }, .putAbsent = NI},
        {.code = opt::kDfc, .name = "DFC", .putGated = true,
         .put = [](C& c, U, int v) { return c.pPlBase->PlbPutDfc(v); },
         .get = [](C& c, U, int* v) { return PipelineOptions::dfcState(*c.pPlBase, v); }, .putAbsent = NI},

        // ---- camera ----
        {.code = 7, .name = "FAN", .gate = [](C& c) { return has(c, MF_FAN); }, .putLogged = true,
         .put = [](C& c, U, int v) { return c.put_Fan(v); },
         .get = [](C& c, U, int* v) {
             std::uint16_t level = 0;
             const HRESULT hr = c.get_Fan(&level);
             *v = level;
             return hr;
         },
         .putAbsent = NI},
        {.code = 8, .name = "TEC", .gate = kTec, .putLogged = true,
         .put = [](C& c, U, int v) { return c.put_TEC(v != 0 ? 1 : 0); },
         .get = [](C& c, U, int* v) {
             int on = 0;
             const HRESULT hr = c.get_TEC(&on);
             *v = on != 0 ? 1 : 0;
             return hr;
         },
         .putAbsent = NI},
        {.code = 15, .name = "TECTARGET", .gate = kTec, .putGated = true, .putLogged = true,
         .put = [](C& c, U, int v) { return c.put_TECTarget(v); },
         .get = [](C& c, U, int* v) { return c.get_TECTarget(v); }, .putAbsent = NI},
        {.code = 11, .name = "TRIGGER", .putGated = true, .putLogged = true,
         .put = [](C& c, U, int v) { return putTrigger(c, v); },
         .get = [](C& c, U, int* v) {
             // The reverse of the mapping in putTrigger: mode 2 with sequencerTrigger set is
             // reported as 3.
             const std::uint32_t mode = c.pCam->triggerMode;
             *v = static_cast<int>(mode == kTriggerExternal && c.pCam->sequencerTrigger != 0 ? kTriggerSequencer : mode);
             return S_OK;
         },
         .putAbsent = NI},
        {.code = 21, .name = "BLACKLEVEL", .gate = kBlackLevel, .putLogged = true,
         .put = [](C& c, U, int v) -> HRESULT {
             std::uint32_t inForce = 0;
             const HRESULT known = c.pPlBase->PlbGetBlackLevel(&inForce);
             if (known >= 0 && inForce == static_cast<std::uint32_t>(v)) {
                 return S_FALSE;
             }
             if (!has(c, MF_BLACKLEVEL)) {
                 return NI;
             }
             // Scaled in 64 bits: a huge value must not wrap into an accepted one.
             const std::uint64_t level = std::uint64_t(static_cast<std::uint32_t>(v)) * blackLevelScale(c);
             // A level of 10 with factor 16 becomes 160. 0x10000000 with the same factor is
             // 0x100000000, just beyond 32 bits, and is refused, where a 32-bit product would have
             // come out as 0.
             if (v < 0 || level > 0xFFFFFFFFu) {
                 return IA;
             }
             return c.pPlBase->PlbPutBlackLevel(static_cast<std::uint32_t>(level));
         },
         .get = [](C& c, U, int* v) {
             std::uint32_t level = 0;
             const HRESULT hr = c.pPlBase->PlbGetBlackLevel(&level);
             if (hr >= 0) {
                 *v = static_cast<int>(level);
             }
             return hr;
         },
         .putAbsent = NI},
        {.code = opt::kBlackLevelAlt, .name = "BLACKLEVEL_ALT", .gate = kBlackLevel,
         .put = [](C& c, U, int v) -> HRESULT {
             logPut("%s: BLACKLEVEL= %d", static_cast<std::uint32_t>(v));
             // Compares with the kept blackLevel and passes the value on without blackLevelScale,
             // unlike BLACKLEVEL.
             if (has(c, MF_BLACKLEVEL) && v == c.pPlBase->blackLevel) {
                 return S_FALSE;
             }
             return c.pPlBase->PlbPutBlackLevel(static_cast<std::uint32_t>(v));
         },
         .get = [](C& c, U, int* v) {
             *v = c.pPlBase->blackLevel;
             return S_OK;
         },
         .putAbsent = NI},
        {.code = 25, .name = "CG", .gate = [](C& c) { return has(c, MF_CG); }, .putGated = true, .putLogged = true,
         .put = [](C& c, U, int v) -> HRESULT {
             // Models with MF_CG3 have a third setting, 2; the others stop at 1.
             if (!between(v, 0, has(c, MF_CG3) ? 2 : 1)) {
                 return IA;
             }
             if (c.pPlBase->PlbGetCG() == v) {
                 return S_FALSE;
             }
             return c.pPlBase->PlbPutCG(static_cast<std::uint8_t>(v));
         },
         .get = [](C& c, U, int* v) {
             *v = c.pPlBase->PlbGetCG();
             return S_OK;
         },
         .putAbsent = NI},
        {.code = 31, .name = "FACTORY", .gate = kNever, .putLogged = true,
         .put = [](C& c, U, int v) -> HRESULT {
             // An action, not a setting: 0 is refused, and a nonzero value only starts it without
             // being passed on.
             if (v == 0) {
                 return IA;
             }
             // Checked before the preset is loaded, so a call from the wrong thread changes
             // nothing.
             const HRESULT wrong = c.CheckWrongThread();
             if (wrong < 0) {
                 return wrong;
             }
             return c.LoadPreset(-1);
         }, .putAbsent = NI},
        {.code = 32, .name = "TEC_VOLTAGE", .gate = kTec, .putGated = true, .putLogged = true,
         .get = [](C& c, U, int* v) -> HRESULT {
             // The voltage is read from the device and not from a kept value, so the camera is
             // opened first if need be.
             const HRESULT open = c.LazyOpen();
             if (open < 0) {
                 return open;
             }
             std::int32_t volts = 0;
             const HRESULT hr = c.LostAware(c.pCam->GetTecVoltage(&volts));
             if (hr < 0) {
                 return hr;
             }
             // A reading of -1 stands for a failed measurement even when the call itself
             // succeeded.
             if (volts == -1) {
                 return E_FAIL;
             }
             *v = volts;
             return S_OK;
         },
         .putAbsent = NI},
        {.code = 33, .name = "TEC_VOLTAGE_MAX", .gate = kTec, .putGated = true,
         .put = [](C& c, U, int v) -> HRESULT {
             PlBase& pl = *c.pPlBase;
             if (pl.tecVoltMax == v) {
                 return S_FALSE;
             }
             logPut("%s: TEC_VOLTAGE_MAX = %u", static_cast<std::uint32_t>(v));
             const std::uint32_t range = pl.PlbGetTecVoltRange();
             // The range is packed into one number, the minimum in the low 16 bits and the maximum
             // in the high ones: 0x00640014 allows 20 to 100. TEC_VOLTAGE_RANGE hands out the same
             // packed form.
             if (v < static_cast<int>(range & 0xFFFF) || v > static_cast<int>(range >> 16)) {
                 return IA;
             }
             const HRESULT hr = c.pCam->SetTecVoltageMax(v);
             // The kept maximum follows only after the camera has taken the value, as get answers
             // from it.
             if (hr >= 0) {
                 pl.tecVoltMax = static_cast<std::uint16_t>(v);
             }
             return hr;
         },
         .get = [](C& c, U, int* v) {
             *v = c.pPlBase->tecVoltMax;
             return S_OK;
         },
         .putAbsent = NI},
        {.code = 84, .name = "TEC_VOLTAGE_RANGE", .gate = kTec, .putGated = true, .putLogged = true,
         .get = [](C& c, U, int* v) {
             *v = static_cast<int>(c.pPlBase->PlbGetTecVoltRange());
             return S_OK;
         },
         .putAbsent = IA},
        {.code = 34, .name = "DEVICE_RESET", .gate = kNever,
         .put = [](C& c, U, int) -> HRESULT {
             if (logDebugOn()) {
                 log_print("%s: DEVICE_RESET", kPutTag);
             }
             // The value is ignored; the put itself is the request. A reset needs an open device,
             // and a failure to open is returned in its place.
             const HRESULT open = c.LazyOpen();
             return open < 0 ? open : c.pCam->DeviceReset();
         }, .putAbsent = NI},
        {.code = 36, .name = "FOCUSPOS", .gate = [](C& c) { return has(c, MF_FOCUSPOS); }, .putGated = true,
         .putLogged = true,
         .put = [](C& c, U, int v) { return c.pCam->SetFocusPos(v); },
         .get = [](C& c, U, int* v) { return readCam(c, v, &ICam::GetFocusPos); }, .putAbsent = NI},
        {.code = 37, .name = "AFMODE", .gate = kAutofocus, .putGated = true, .putLogged = true,
         .put = [](C& c, U, int v) { return c.pCam->SetAfMode(v); },
         .get = [](C& c, U, int* v) { return readCam(c, v, &ICam::GetAfMode); }, .putAbsent = NI},
        {.code = 38, .name = "AFZONE", .gate = kAutofocus, .putGated = true, .putLogged = true,
         .put = [](C& c, U, int v) { return c.pCam->SetAfZone(v); },
         .get = [](C& c, U, int* v) { return readCam(c, v, &ICam::GetAfZone); }, .putAbsent = NI},
        {.code = 39, .name = "AF_READBACK", .gate = kAutofocus, .putGated = true, .putLogged = true,
         .get = [](C& c, U, int* v) { return readCam(c, v, &ICam::GetAfReadback); }, .putAbsent = NI},
        {.code = 40, .name = "TESTPATTERN", .putGated = true, .putLogged = true,
         .put = [](C& c, U, int v) -> HRESULT {
             PlBase& pl = *c.pPlBase;
             if (pl.testPattern == static_cast<std::uint32_t>(v)) {
                 return S_FALSE;
             }
             pl.testPattern = static_cast<std::uint32_t>(v);
             // A closed camera is not opened for this. The pattern stays in the controller, and
             // S_FALSE tells that nothing was sent.
             return c.pCam->IsOpen() ? c.pCam->SetTestPattern(static_cast<std::uint16_t>(v)) : S_FALSE;
         },
         .get = [](C& c, U, int* v) {
             *v = static_cast<int>(c.pPlBase->testPattern);
             return S_OK;
         },
         .putAbsent = NI},
        {.code = 43, .name = "NOPACKET_TIMEOUT", .putGated = true, .putLogged = true,
         .put = [](C& c, U, int v) {
             if (v < kNoPacketTimeoutMin) {
                 return IA;
             }
             return storeChanged(c.pCam->noPacketTimeout, v);
         },
         .get = [](C& c, U, int* v) {
             *v = c.pCam->noPacketTimeout;
             return S_OK;
         },
         .putAbsent = NI},
        {.code = 44, .name = "PRECISE_FRAMERATE_MAX", .gate = kPrecise, .putGated = true, .putLogged = true,
         .get = [](C& c, U, int* v) -> HRESULT {
             // The upper limit can be read only from a running camera.
             if (!c.started) {
                 return E_UNEXPECTED;
             }
             *v = c.pCam->GetPreciseMax();
             return S_OK;
         },
         .putAbsent = NI},
        {.code = 50, .name = "PRECISE_FRAMERATE_MIN", .gate = kPrecise, .putGated = true, .putLogged = true,
         .get = [](C& c, U, int* v) -> HRESULT {
             if (!c.started) {
                 return E_UNEXPECTED;
             }
             // A reported 0 is shown as 1, the same lowest rate that putPrecise clamps to.
             const std::int32_t lo = c.pCam->GetPreciseMin();
             *v = lo == 0 ? 1 : lo;
             return S_OK;
         },
         .putAbsent = NI},
        {.code = 47, .name = "RELOAD", .gate = [](C& c) { return c.pCam->HasReload(); }, .putGated = true,
         .put = [](C& c, U, int) -> HRESULT {
             if (logDebugOn()) {
                 log_print("%s: RELOAD", kPutTag);
             }
             // Makes sense only with a trigger, so video mode is refused; the value plays no part.
             if (c.pCam->triggerMode == kTriggerVideo) {
                 return E_UNEXPECTED;
             }
             return c.pCam->Reload();
         },
         .get = [](C&, U, int*) { return S_OK; }, .putAbsent = NI, .getTakesNull = true},
        {.code = 51, .name = "SEQUENCER_ONOFF", .gate = kSequencer, .putGated = true, .putLogged = true,
         .put = [](C& c, U, int v) { return c.pCam->SetSequencerOnOff(v != 0 ? 1 : 0); },
         .get = [](C& c, U, int* v) {
             std::uint8_t on = 0;
             const HRESULT hr = c.pCam->GetSequencerOnOff(&on);
             if (hr >= 0) {
                 *v = on != 0 ? 1 : 0;
             }
             return hr;
         },
         .putAbsent = NI},
        {.code = 52, .name = "SEQUENCER_NUMBER", .gate = kSequencer, .putLogged = true,
         .put = [](C& c, U, int v) -> HRESULT {
             // The range comes before the test for a sequencer, as in putSequencerStep, so a bad
             // number answers E_INVALIDARG on any model.
             if (!between(v, 1, kSequencerMax)) {
                 return IA;
             }
             if (!c.pCam->HasSequencer()) {
                 return NI;
             }
             return c.pCam->SetSequencerNumber(static_cast<std::uint32_t>(v));
         },
         .get = [](C& c, U, int* v) {
             *v = static_cast<int>(c.pCam->seqExpoTimes.size() + 1);
             return S_OK;
         },
         .putAbsent = NI},
        {.code = opt::kSequencerExpoTime, .name = "SEQUENCER_EXPOTIME", .gate = kSequencer,
         .put = [](C& c, U code, int v) {
             // The limits are the controller's present exposure range. Step 0 is set through
             // put_ExpoTime, like a plain exposure.
             return putSequencerStep(c, "%s: SEQUENCER_EXPOTIME= %u, %u", code, v, c.pPlBase->expoMin,
                                                    c.pPlBase->expoMax, c.pCam->seqExpoTimes,
                                                    &ICam::SetSequencerExpoTime,
                                    [&](std::uint32_t t) { return c.put_ExpoTime(t); });
         },
         .get = [](C& c, U code, int* v) -> HRESULT {
             // Step 0 is read as the plain exposure time, the others from the kept list.
             if ((code & ~opt::kFamilyMask) == 0) {
                 std::uint32_t t = 0;
                 const HRESULT hr = c.get_ExpoTime(&t);
                 *v = static_cast<int>(t);
                 return hr;
             }
             return getSequencerStep(code, v, c.pCam->seqExpoTimes);
         },
         .putAbsent = NI},
        {.code = opt::kSequencerExpoGain, .name = "SEQUENCER_EXPOGAIN", .gate = kSequencer,
         .put = [](C& c, U code, int v) {
             // The gain limits come from the model entry, whereas those of the exposure steps come
             // from the controller; step 0 is again the plain setter.
             return putSequencerStep(c, "%s: SEQUENCER_EXPOGAIN = %u, %u", code, v, entryOf(c).gainMin,
                                                    entryOf(c).gainMax, c.pCam->seqGains, &ICam::SetSequencerExpoGain,
                                    [&](std::uint32_t g) { return c.put_ExpoAGain(static_cast<int>(g)); });
         },
         .get = [](C& c, U code, int* v) -> HRESULT {
             if ((code & ~opt::kFamilyMask) == 0) {
                 std::uint16_t g = 0;
                 const HRESULT hr = c.get_ExpoAGain(&g);
                 *v = g;
                 return hr;
             }
             return getSequencerStep(code, v, c.pCam->seqGains);
         },
         .putAbsent = NI},
        {.code = 53, .name = "DENOISE", .gate = [](C& c) { return c.pCam->HasDenoise(); }, .putLogged = true,
         .put = [](C& c, U, int v) -> HRESULT {
             // The whole value is compared, so a negative one is not taken for its low byte.
             if (static_cast<std::uint32_t>(v) > kPercentMax) {
                 return IA;
             }
             if (!c.pCam->HasDenoise()) {
                 return NI;
             }
             if (c.pPlBase->denoise == v) {
                 return S_FALSE;
             }
             return c.pPlBase->PlbPutDenoise(static_cast<std::uint8_t>(v));
         },
         .get = [](C& c, U, int* v) {
             *v = c.pPlBase->denoise;
             return S_OK;
         },
         .putAbsent = NI},
        {.code = 54, .name = "HEAT_MAX", .gate = kHeat, .putGated = true, .putLogged = true,
         .get = [](C& c, U, int* v) {
             *v = static_cast<int>(entryOf(c).heatMax);
             return S_OK;
         },
         .putAbsent = IA},
        {.code = 55, .name = "HEAT", .gate = kHeat, .putGated = true, .putLogged = true,
         .put = [](C& c, U, int v) { return putLevel(c, v, entryOf(c).heatMax, c.pPlBase->heat, &PlBase::PlbPutHeat); },
         .get = [](C& c, U, int* v) {
             *v = c.pPlBase->heat;
             return S_OK;
         },
         .putAbsent = NI},
        {.code = 66, .name = "LIGHTSOURCE_MAX", .gate = kLight, .putGated = true, .putLogged = true,
         .get = [](C& c, U, int* v) {
             *v = entryOf(c).lightSourceMax;
             return S_OK;
         },
         .putAbsent = NI},
        {.code = 67, .name = "LIGHTSOURCE", .gate = kLight, .putGated = true, .putLogged = true,
         .put = [](C& c, U, int v) {
             return putLevel(c, v, entryOf(c).lightSourceMax, c.pPlBase->lightSource, &PlBase::PlbPutLightSource);
         },
         .get = [](C& c, U, int* v) {
             *v = c.pPlBase->lightSource;
             return S_OK;
         },
         .putAbsent = NI},
        {.code = 56, .name = "LOW_NOISE", .gate = [](C& c) { return has(c, MF_LOW_NOISE); }, .putGated = true,
         .putLogged = true,
         .put = [](C& c, U, int v) -> HRESULT {
             if (c.pPlBase->PlbGetLowNoise() == (v != 0)) {
                 return S_FALSE;
             }
             return c.pPlBase->PlbPutLowNoise(v != 0);
         },
         .get = [](C& c, U, int* v) {
             *v = c.pPlBase->PlbGetLowNoise() ? 1 : 0;
             return S_OK;
         },
         .putAbsent = NI},
        {.code = 85, .name = "HIGH_FULLWELL", .gate = [](C& c) { return has(c, MF_HIGH_FULLWELL); }, .putGated = true,
         .putLogged = true,
         .put = [](C& c, U, int v) -> HRESULT {
             PlBase& pl = *c.pPlBase;
             const bool on = v != 0;
             // Both sides are reduced to on or off before they are compared.
             if ((pl.highFullwell != 0) == on) {
                 return S_FALSE;
             }
             if ((pl.model->flags & MF_LOW_NOISE) == 0) {
                 return NI;
             }
             pl.highFullwell = on ? 1 : 0;
             // As with TESTPATTERN, a closed camera only has the choice stored, and S_FALSE says
             // so.
             return c.pCam->IsOpen() ? c.pCam->SetHighFullwell() : S_FALSE;
         },
         .get = [](C& c, U, int* v) {
             *v = c.pPlBase->highFullwell ? 1 : 0;
             return S_OK;
         },
         .putAbsent = NI},
        {.code = 45, .name = "PRECISE_FRAMERATE", .gate = kPrecise, .putGated = true, .putLogged = true,
         .put = [](C& c, U, int v) { return putPrecise(c, v); },
         .get = [](C& c, U, int* v) {
             *v = static_cast<int>(c.pPlBase->precise.load());
             return S_OK;
         },
         .putAbsent = NI},
        {.code = 46, .name = "BANDWIDTH", .gate = kPrecise, .putGated = true, .putLogged = true,
         .put = [](C& c, U, int v) -> HRESULT {
             if (!between(v, 1, static_cast<int>(kPercentMax))) {
                 return IA;
             }
             // Leaves before preciseByUser is touched, so repeating the bandwidth in force does
             // not set that mark. putPrecise sets the same mark.
             if (c.pPlBase->bandwidth == v) {
                 return S_FALSE;
             }
             c.pPlBase->preciseByUser = 1;
             return c.pPlBase->SetBandwidthLoose(static_cast<std::uint8_t>(v));
         },
         .get = [](C& c, U, int* v) {
             *v = c.pPlBase->bandwidth;
             return S_OK;
         },
         .putAbsent = NI},
        {.code = 57, .name = "NETVAL_A", .putGated = true, .putLogged = true,
         .get = [](C& c, U, int* v) { return readCam(c, v, &ICam::GetNetValA); },
         .putAbsent = NI},
        {.code = 76, .name = "NETVAL_B", .putGated = true, .putLogged = true,
         .get = [](C& c, U, int* v) { return readCam(c, v, &ICam::GetNetValB); },
         .putAbsent = NI},
        {.code = 77, .name = "NETVAL_C", .putGated = true, .putLogged = true,
         .get = [](C& c, U, int* v) { return readCam(c, v, &ICam::GetNetValC); },
         .putAbsent = NI},
        {.code = 58, .name = "GLOBAL_RESET_MODE",
         .gate = [](C& c) { return has(c, MF_TRIGGER_SOFTWARE | MF_TRIGGER_EXTERNAL); }, .putGated = true,
         .putLogged = true,
         .put = [](C& c, U, int v) -> HRESULT {
             // The mode concerns triggered frames, so it is refused in video mode.
             if (c.pCam->triggerMode == kTriggerVideo) {
                 return E_UNEXPECTED;
             }
             const HRESULT hr = c.pCam->SetGlobalResetMode(static_cast<std::uint8_t>(v));
             // The store gets only a value that the camera accepted, so a refused mode is not
             // kept.
             if (hr >= 0) {
                 c.pCfg->put_int("GlobalResetMode", v);
             }
             return hr;
         },
         .get = [](C& c, U, int* v) {
             // The row sets getTakesNull, so value may be null; the scratch variable lets the
             // camera be asked all the same, and the caller gets just the result code.
             std::int32_t scratch = 0;
             return c.pCam->GetGlobalResetMode(v != nullptr ? v : &scratch);
         },
         .putAbsent = NI, .getTakesNull = true},
        {.code = 59, .name = "OPEN_RESULT", .putGated = true, .putLogged = true,
         .get = [](C& c, U, int* v) {
             *v = c.pCam->HrOpen;
             return S_OK;
         },
         .putAbsent = IA},
        {.code = 68, .name = "HEARTBEAT", .gate = kEvent, .putGated = true, .putLogged = true,
         .put = [](C& c, U, int v) {
             // 0 is let through beside the range: 0 and 100 pass, 50 does not. The upper limit
             // also keeps the cast to 16 bits lossless.
             if (v != 0 && !between(v, kHeartbeatMin, kHeartbeatMax)) {
                 return IA;
             }
             return c.pCam->SetHeartbeat(static_cast<std::uint16_t>(v));
         },
         .get = [](C& c, U, int* v) {
             std::uint32_t period = 0;
             const HRESULT hr = c.pCam->GetHeartbeat(&period);
             if (hr >= 0) {
                 *v = static_cast<int>(period);
             }
             return hr;
         },
         .putAbsent = NI},
        {.code = 71, .name = "USB_PACKETS", .gate = [](C& c) { return c.pUsb != nullptr; }, .putGated = true,
         .putLogged = true,
         .get = [](C& c, U, int* v) {
             *v = static_cast<int>(c.pUsb->packetCount.load());
             return S_OK;
         },
         .putAbsent = NI},
        {.code = opt::kSlot, .name = "SLOT", .gate = kNever, .putGated = true, .putLogged = true, .putAbsent = NI},
        {.code = opt::kPosition, .name = "POSITION", .gate = kNever, .putGated = true, .putLogged = true,
         .putAbsent = NI},
        {.code = 74, .name = "AUTOEXPOSURE_PERCENT", .gate = [](C& c) { return c.pCam->HasAePercent(); },
         .putGated = true,
         .put = [](C& c, U, int v) -> HRESULT {
             // The log shows the low byte only, while the check below sees the whole value: 300 is
             // logged as 44 and refused.
             if (logDebugOn()) {
                 log_print("%s: AUTOEXPOSURE_PERCENT = %hhu", kPutTag, static_cast<unsigned char>(v));
             }
             if (static_cast<std::uint32_t>(v) > kPercentMax) {
                 return IA;
             }
             return c.pPlBase->PlbPutAePercent(static_cast<std::uint8_t>(v));
         },
         .get = [](C& c, U, int* v) { return PipelineOptions::aePercent(*c.pPlBase, v); },
         .putAbsent = NI},
        {.code = 75, .name = "ANTI_SHUTTER_EFFECT", .gate = [](C& c) { return c.pCam->HasAntiShutterEffect(); },
         .putGated = true, .putLogged = true,
         .put = [](C& c, U, int v) { return c.pPlBase->PlbPutAntiShutterEffect(static_cast<std::uint8_t>(v)); },
         .get = [](C& c, U, int* v) { return PipelineOptions::antiShutterEffect(*c.pPlBase, v); },
         .putAbsent = NI},
        {.code = 78, .name = "EXPOSURE_PRE_DELAY", .gate = kDelays,
         .put = [](C& c, U, int v) {
             return putDelay(c, "%s: EXPOSURE_PRE_DELAY = %u", v, &ICam::SetExpoPreDelay, c.pCam->expoPreDelay);
         },
         .get = [](C& c, U, int* v) {
             *v = static_cast<int>(c.pCam->expoPreDelay.load());
             return S_OK;
         },
         .putAbsent = NI},
        {.code = 79, .name = "EXPOSURE_POST_DELAY", .gate = kDelays,
         .put = [](C& c, U, int v) {
             return putDelay(c, "%s: EXPOSURE_POST_DELAY = %u", v, &ICam::SetExpoPostDelay, c.pCam->expoPostDelay);
         },
         .get = [](C& c, U, int* v) {
             *v = static_cast<int>(c.pCam->expoPostDelay.load());
             return S_OK;
         },
         .putAbsent = NI},
        {.code = 82, .name = "LINE_PRE_DELAY", .gate = kDelays,
         .put = [](C& c, U, int v) {
             return putDelay(c, "%s: LINE_PRE_DELAY = %u", v, &ICam::SetLinePreDelay, c.pCam->linePreDelay);
         },
         .get = [](C& c, U, int* v) {
             *v = static_cast<int>(c.pCam->linePreDelay.load());
             return S_OK;
         },
         .putAbsent = NI},
        {.code = 83, .name = "LINE_POST_DELAY", .gate = kDelays,
         .put = [](C& c, U, int v) {
             return putDelay(c, "%s: LINE_POST_DELAY = %u", v, &ICam::SetLinePostDelay, c.pCam->linePostDelay);
         },
         .get = [](C& c, U, int* v) {
             *v = static_cast<int>(c.pCam->linePostDelay.load());
             return S_OK;
         },
         .putAbsent = NI},
        {.code = 0x1001, .name = "DIGITAL_GAIN", .putGated = true, .putLogged = true,
         .put = [](C& c, U, int v) { return c.pCam->SetDigitalGain(v); },
         .get = [](C& c, U, int* v) { return readCam(c, v, &ICam::GetDigitalGain); }, .putAbsent = NI},
    };
    count = sizeof(table) / sizeof(table[0]);
    return table;
}

// ---- dispatch ----

const OptionRow* OptionTable::find(std::uint32_t code)
{
    const std::uint32_t family = code & opt::kFamilyMask;
    // In these three families the low bits are an argument, a step or an event type, so one row
    // serves the whole family and its lambda takes the argument out of the code again.
    const bool isFamily = family == opt::kSequencerExpoTime || family == opt::kSequencerExpoGain ||
                          family == opt::kEventHardware;
    // kBlackLevelAlt has family bits but no argument and is looked up by its full code. Another
    // code with family bits is turned away before the search.
    if (family != 0 && !isFamily && code != opt::kBlackLevelAlt) {
        return nullptr;
    }
    // The family code plus 3 is searched as the bare family code; an ordinary code is searched
    // unchanged.
    const std::uint32_t key = isFamily ? family : code;
    std::size_t n = 0;
    const OptionRow* table = rows(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (table[i].code == key) {
            return &table[i];
        }
    }
    return nullptr;
}

HRESULT OptionTable::put(BaseImpl& c, std::uint32_t code, int value)
{
    // A filter wheel does not use the table at all, so a new row has no effect on such a device.
    if (has(c, MF_FILTERWHEEL)) {
        return putFilterWheel(c, code, value);
    }
    const OptionRow* row = find(code);
    if (row == nullptr) {
        return E_INVALIDARG;
    }
    // Logged ahead of the gate, so a put the model does not support shows up too.
    if (row->putLogged && logDebugOn()) {
        log_print("%s: %s = %d", kPutTag, row->name, value);
    }
    // A null gate means that every model has the option. Without putGated the call goes on, and
    // the row's put has to decide for itself.
    if (row->putGated && row->gate != nullptr && !row->gate(c)) {
        return E_NOTIMPL;
    }
    // A row without a put chooses its own refusal: TEC_VOLTAGE answers E_NOTIMPL,
    // TEC_VOLTAGE_RANGE E_INVALIDARG.
    return row->put != nullptr ? row->put(c, code, value) : row->putAbsent;
}

HRESULT OptionTable::get(BaseImpl& c, std::uint32_t code, int* value)
{
    if (has(c, MF_FILTERWHEEL)) {
        return getFilterWheel(c, code, value);
    }
    const OptionRow* row = find(code);
    if (row == nullptr) {
        return E_INVALIDARG;
    }
    // Tested before the pointer, so an option the model lacks answers E_NOTIMPL even when value is
    // null. Unlike in put, no flag is needed for the gate to count.
    if (row->gate != nullptr && !row->gate(c)) {
        return E_NOTIMPL;
    }
    // Such a get has to cope with null itself: RELOAD does not touch value and only shows by S_OK
    // that the option exists, and GLOBAL_RESET_MODE reads into a variable of its own.
    if (row->getTakesNull) {
        return row->get(c, code, value);
    }
    if (value == nullptr) {
        return E_POINTER;
    }
    // A row that can only be written, such as FLUSH, answers E_INVALIDARG here.
    return row->get != nullptr ? row->get(c, code, value) : E_INVALIDARG;
}

HRESULT OptionTable::putFilterWheel(BaseImpl& c, std::uint32_t code, int value)
{
    auto* wheel = static_cast<FilterWheel*>(c.pFilterWheel);
    // Only the two wheel codes exist on such a device, and without a wheel object they answer
    // E_NOTIMPL as well.
    if ((code != opt::kSlot && code != opt::kPosition) || wheel == nullptr) {
        return E_NOTIMPL;
    }
    if (logDebugOn()) {
        log_print(code == opt::kSlot ? "%s: SLOT = %d" : "%s: POSITION = %d", "putFILTERWHEELOption", value);
    }
    return code == opt::kSlot ? wheel->SetSlotCount(value) : wheel->SetPosition(value);
}

HRESULT OptionTable::getFilterWheel(BaseImpl& c, std::uint32_t code, int* value)
{
    // Comes first here, so a null pointer gives E_POINTER even for a code the wheel does not know;
    // get tests in the other order.
    if (value == nullptr) {
        return E_POINTER;
    }
    auto* wheel = static_cast<FilterWheel*>(c.pFilterWheel);
    if ((code != opt::kSlot && code != opt::kPosition) || wheel == nullptr) {
        return E_NOTIMPL;
    }
    // The wheel answers with one number that is either the value or a negative error. A position
    // of -1 is passed on as a value with S_OK, while -2 and below are returned as the error, as is
    // any negative slot count.
    const int answer = code == opt::kSlot ? wheel->GetSlotCount() : wheel->GetPosition();
    // A slot count below 0 is a failure; a position of -1 means "moving".
    if (answer < (code == opt::kSlot ? 0 : -1)) {
        return answer;
    }
    *value = answer;
    return S_OK;
}

namespace {

// TRIGGER (put): mode 0 video, 1 software, 2 external, 3 external with the sequencer.
HRESULT putTrigger(BaseImpl& c, int value)
{
    const ModelInfo& m = *c.get_ModelInfo();
    std::uint32_t mode = static_cast<std::uint32_t>(value);
    bool sequencer = false;
    // 3 is turned into external mode plus the sequencer mark, and needs both I/O lines and a
    // sequencer in the model.
    if (value == static_cast<int>(kTriggerSequencer)) {
        if (m.ioCtrlCount == 0 || !c.pCam->HasSequencer()) {
            return E_NOTIMPL;
        }
        mode = kTriggerExternal;
        sequencer = true;
    } else if (value < 0 || value > static_cast<int>(kTriggerExternal)) {
        return E_INVALIDARG;
    }
    const bool hwTrigger = has(c, MF_TRIGGER_SOFTWARE | MF_TRIGGER_EXTERNAL);
    if (hwTrigger) {
        // A model with trigger flags must have the flag of the mode it is asked for; mode 0 passes
        // both tests. A model without them takes modes 0 and 1 only.
        if ((mode == kTriggerSoftware && !has(c, MF_TRIGGER_SOFTWARE)) ||
            (mode == kTriggerExternal && !has(c, MF_TRIGGER_EXTERNAL))) {
            return E_NOTIMPL;
        }
    } else if (mode == kTriggerExternal) {
        return E_NOTIMPL;  // software trigger is the instance's own without camera support
    }
    // In external mode the sequencer mark counts as well, so going from 2 to 3 is a change
    // although triggerMode stays 2.
    if (c.pCam->triggerMode == mode && (mode != kTriggerExternal || (c.pCam->sequencerTrigger != 0) == sequencer)) {
        return S_FALSE;
    }
    return c.Restart([&] {
        // The counters, the mode and the sequencer mark change together inside Restart, so the
        // resumed stream does not start with half of the change.
        c.ResetFrameStats();
        c.pCam->triggerMode = static_cast<std::uint8_t>(mode);
        c.pCam->sequencerTrigger = sequencer ? 1 : 0;
        PlBase& pl = *c.pPlBase;
        if (c.pCfg->bQzv && hwTrigger && c.pCfg->hasTree()) {
            // Video and triggered operation each have an exposure time of their own, and the one
            // belonging to the new mode is put back. 0 means that none was kept, and the present
            // exposure then stays.
            const std::uint32_t kept = mode == kTriggerVideo ? pl.videoModeTime : pl.triggerModeTime;
            if (kept != 0) {
                (void)pl.PlbPutExpoTime(kept);
            }
        }
        (void)c.ApplyRealTime();
        // Only a started camera is told of the trigger here; otherwise the mode is just kept in
        // triggerMode.
        if (c.started) {
            (void)c.pCam->ApplyTrigger();
            pl.PlbApplyGlobalResetMode();
        }
        return S_OK;
    });
}

// PRECISE_FRAMERATE (put): within the camera's range; the value in force after clamping answers
// S_FALSE; else the rate and its key.
HRESULT putPrecise(BaseImpl& c, int value)
{
    PlBase& pl = *c.pPlBase;
    const std::int32_t reportedMin = c.pCam->GetPreciseMin();
    const std::int32_t reportedMax = c.pCam->GetPreciseMax();
    // Checked against the range as the camera reports it, before its lower end is raised, so a
    // reported minimum of 0 lets 0 through and the clamp below turns it into 1.
    if (value < reportedMin || value > reportedMax) {
        return E_INVALIDARG;
    }
    const auto v = static_cast<std::uint32_t>(value);
    if (pl.precise == v) {
        return S_FALSE;
    }
    // Set before the clamp, so the mark stays even if the clamped rate proves to be the one in
    // force.
    pl.preciseByUser = 1;
    // The lower end is at least 1 and the upper one at least a step above it. With a reported
    // range of 0 to 500, a request for 0 becomes 1; if 1 is already in force, the answer is
    // S_FALSE and nothing is stored.
    const std::uint32_t lo = reportedMin == 0 ? 1 : static_cast<std::uint32_t>(reportedMin);
    std::uint32_t hi = static_cast<std::uint32_t>(reportedMax);
    if (hi <= lo) {
        hi = lo + 1;
    }
    const std::uint32_t clamped = v < lo ? lo : v > hi ? hi : v;
    if (clamped == pl.precise) {
        if (logDebugOn()) {
            log_print("%s: ignore, %u, min = %u, max = %u", "SetPreciseLoose", clamped, lo, hi);
        }
        return S_FALSE;
    }
    pl.SetPrecise(clamped);
    // The rate is stored along with the resolution index and the pipeline's 16-bit state, after
    // the controller has been given the same clamped value.
    c.pCfg->put_precise(clamped, pl.resIndex, pl.PlbUsesPipeline16());
    return S_OK;
}

}  // namespace

}  // namespace halvec
