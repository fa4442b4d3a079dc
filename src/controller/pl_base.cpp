/*
 * Joins the camera object to the image pipeline: it keeps the wanted settings, builds the 8-bit or
 * the 16-bit pipeline for the pixel format, and sends camera-side values. PlbLoadCfg restores
 * stored values and builds a first pipeline; InitPipeLineStep1 marks the start and rebuilds if
 * needed, InitPipeLineStep2 starts the pipeline and pushes the settings, and PlbStopPipeline ends
 * the run. Frames use the pipeline under a shared pipeLock, while code that replaces it or its
 * tables takes the lock exclusively. The pipeline's own mtxAe guards its settings and is taken
 * inside pipeLock. Setters record a value even when the camera cannot take it yet, and the next
 * start sends it.
 */
#include "controller/pl_base.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "imaging/defect_correction.h"
#include "imaging/frame_driver.h"
#include "pipeline/pipeline.h"
#include "imaging/frame_driver_mono.h"
#include "os/aligned_memory.h"
#include "os/thread.h"
#include "pipeline/auto_exposure.h"
#include "controller/pl_base_access.h"
#include "pipeline/pl_persistence.h"
#include "runtime/implcfg.h"
#include "runtime/log.h"
#include "transport/icam.h"
#include "transport/model_info.h"

namespace halvec {

namespace {

// PixelFormat code -> the ModelFlags bit that offers it.
constexpr std::uint64_t kFormatFlag[kPlFormatCount] = {MF_RAW8, MF_RAW10, MF_RAW12,  MF_RAW14, MF_RAW16, MF_Y411,
                                                       MF_VUYY, MF_Y444,  MF_RGB888, MF_FMT9,  MF_FMT10, MF_UYVY};
// Must name the same formats as PlIsWideFormat: pipeline choice and frame processing test both.
constexpr std::uint64_t kWideFlags = MF_RAW10 | MF_RAW12 | MF_RAW14 | MF_RAW16 | MF_FMT10;
// Sensor-kind bits: only these models take a gain register.
constexpr std::uint64_t kSensorKindFlags = MF_SENSOR0 | MF_SENSOR1 | MF_SENSOR2;
constexpr std::size_t kFocusInfoBytes = 28;
// How long a cooler switch or temperature read waits between looks at the busy mark.
constexpr std::uint32_t kTecBusyPollMs = 10;
// So the accepted targets run from -30.0 to 40.0 degrees.
constexpr std::int32_t kTecTargetMin = -300;  // tenths of a degree
constexpr std::int32_t kTecTargetMax = 400;

PlRect toPl(const CamRect& r) { return PlRect{r.left, r.top, r.right, r.bottom}; }

}  // namespace

std::uint32_t PlFormatDepth(std::uint8_t format) { return PixelBits(format); }

bool PlIsWideFormat(std::uint8_t format) { return (format >= PF_RAW10 && format <= PF_RAW16) || format == PF_FMT10; }

// Holds the cooler's busy mark for one scope. It is not recursive: a thread that already holds it
// would wait for itself forever.
class PlBase::TecGuard {
public:
    explicit TecGuard(PlBase& pl) : pl_(pl)
    {
        // The mark is polled with sleeps. The acquire here pairs with the release in the
        // destructor, so the next holder sees what the previous one wrote.
        while (pl_.tecBusy.test_and_set(std::memory_order_acquire))
            os::sleepMs(kTecBusyPollMs);
    }
    ~TecGuard() { pl_.tecBusy.clear(std::memory_order_release); }
    TecGuard(const TecGuard&) = delete;
    TecGuard& operator=(const TecGuard&) = delete;

private:
    PlBase& pl_;
};

PlBase::PlBase(const ModelEntryInfo* m, Implcfg* store, std::uint8_t bayer, std::uint32_t rows, std::uint32_t size)
    : Preset(store), defects(rows), model(m), cfg(store), bufSize(size), defectRows(rows)
{
    bayerOrder = bayer;
    // The count decides how SetPixelFormat works: with one format nothing can switch, with two a
    // change of depth switches, with more the format itself does.
    for (int i = 0; i < kPlFormatCount; ++i) {
        formatOk[i] = (m->flags & kFormatFlag[i]) != 0 ? 1 : 0;
        formatCount = static_cast<std::uint8_t>(formatCount + formatOk[i]);
    }
    // Needs formatOk filled by the loop above.
    pixelFormat = PlbDefaultPixelFormat();
    resIndex = static_cast<std::uint8_t>(m->defaultRes);
    speed = m->defaultSpeed;
    fan = static_cast<std::uint16_t>(m->defaultFan);
    tec = hasFlag(MF_TEC) ? 1 : 0;
    skip = hasFlag(MF_SKIP) ? 1 : 0;
    tecTarget = m->defaultTecTarget;
    highFullwell = m->defaultHighFullwell;
    cgInForce = m->defaultCG;
    lowNoiseInForce = m->defaultLowNoise;
    denoise = m->defaultDenoise;
    usmStrength = m->defaultSharpening;
    preciseByUser = hasFlag(MF_PRECISE_FRAMERATE) ? 1 : 0;
    // Each channel falls back to 256 on its own, so a zero in the model record never becomes a
    // base gain.
    for (int i = 0; i < 3; ++i)
        baseWbGain[i] = m->factoryWBGain[i] != 0 ? m->factoryWBGain[i] : 256;
    // A first element of zero marks a record without a matrix; the member's initial value then
    // stays.
    if (m->factoryMatrix[0] != 0)
        std::copy(m->factoryMatrix, m->factoryMatrix + 9, factoryMatrix);
}

PlBase::~PlBase()
{
    deletePipeline();
    os::alignedFree(frameBuf_);
}

void PlBase::deletePipeline()
{
    if (pipe8)
        PL_Delete(pipe8);
    if (pipe16)
        PL_Delete(pipe16);
    pipe8 = nullptr;
    pipe16 = nullptr;
}

// PlbInit and PlbLoadCfg delete both pipelines before building one, so this finds the one in use,
// or null when none was built. Callers hold pipeLock for as long as they use the result.
PipelineHead* PlBase::head() const { return pipe8 ? static_cast<PipelineHead*>(pipe8) : pipe16; }

bool PlBase::hasWideFormat() const { return (model->flags & kWideFlags) != 0; }

bool PlBase::cameraOpen() const { return cam != nullptr && cam->IsOpen(); }

std::uint8_t PlBase::PlbDefaultPixelFormat() const
{
    // Deepest first: a model offering RAW8 and RAW12 starts with RAW12 if it prefers high depth.
    // If it offers no wide format, the search below still runs.
    if (model->defaultHighDepth != 0)
        for (std::uint8_t f : {PF_RAW16, PF_RAW14, PF_RAW12, PF_FMT10, PF_RAW10})
            if (formatOk[f])
                return f;
    for (std::uint8_t f = 0; f < kPlFormatCount; ++f)
        if (formatOk[f] && !PlIsWideFormat(f))
            return f;
    return PF_RAW8;
}

// Answers for the format asked for, not for the pipeline that exists. The two can differ while
// stopped, since a switch then only records the format.
bool PlBase::PlbUsesPipeline16() { return hasWideFormat() && PlIsWideFormat(pixelFormat.load()); }

void PlBase::rawSize(std::uint32_t res, std::int32_t& w, std::int32_t& h) const
{
    // An index beyond the table is read as entry 0. The sensor table, when the model has one,
    // gives the size of the raw frame, which may differ from the public resolution.
    if (res >= kModelMaxResolutions)
        res = 0;
    if (model->sensorResTable) {
        w = static_cast<std::int32_t>(model->sensorResTable[res].width);
        h = static_cast<std::int32_t>(model->sensorResTable[res].height);
    } else {
        w = static_cast<std::int32_t>(model->res[res].width);
        h = static_cast<std::int32_t>(model->res[res].height);
    }
}

// ---- model slots ----

HRESULT PlBase::PlbSetSpeed(std::uint16_t level, bool force)
{
    if (!force && level == speed.load())
        return S_FALSE;
    // Recorded before anything is sent, so a level set while stopped is kept for the next start.
    speed = level;
    if (hasFlag(MF_PRECISE_FRAMERATE)) {
        // The level becomes a share of the bandwidth: with maxSpeed 3, level 1 gives 2 x 100 / 4 =
        // 50 and level 3 gives 100. An unchanged bandwidth returns S_FALSE, which is no failure,
        // so the precise rate is still set.
        const HRESULT hr = SetBandwidthLoose(static_cast<std::uint8_t>((level + 1u) * 100u / (model->maxSpeed + 1u)));
        if (FAILED(hr))
            return hr;
        SetPrecise(PlbMaxPrecise());
    } else if (started.load() && cam) {
        const HRESULT hr = cam->SetSpeed(level);
        if (FAILED(hr))
            return hr;
    }
    // Forced, because the rounded time may equal the last one and would otherwise not be sent
    // again.
    return ExpoProcTime(true);
}

void PlBase::PlbOpen(AcquireFn, ReleaseFn)
{
    // E_UNEXPECTED serves as the mark for "not opened yet". Any other result, good or bad, is
    // kept, so a later call does not open again.
    if (cam && cam->HrOpen.load() == E_UNEXPECTED)
        cam->HrOpen = cam->Open();
}

int PlBase::PlbGrabRaw(FrontBuffer*, std::uint32_t, std::uint32_t, const CamRect*, os::Event*) { return -1; }

// The caller must give at least 28 writable bytes.
void PlBase::PlbGetFocusInfo(void* record) { std::memset(record, 0, kFocusInfoBytes); }

HRESULT PlBase::PlbGetSerial(char* out)
{
    if (!out)
        return E_POINTER;
    // The stamp is known only after PlbInitDefect has read a valid one. It is copied with its
    // terminator.
    if (!stampValid)
        return E_NOTIMPL;
    std::memcpy(out, stamp, sizeof stamp);
    return S_OK;
}

// ---- pipeline creation ----

void PlBase::cbEvent(std::uint32_t code, void* ctx)
{
    auto* self = static_cast<PlBase*>(ctx);
    if (self && self->onEvent)
        self->onEvent(code);
}

void PlBase::cbExpoChanged(std::uint16_t gain, void* ctx)
{
    // Runs on the grab thread inside PL_AutoExposure, with pipeLock already held shared there.
    auto* self = static_cast<PlBase*>(ctx);
    if (!self)
        return;
    // Uses the variant that takes the pipeline as an argument: ExpoProcTime would lock pipeLock a
    // second time on this thread, which a shared mutex does not allow and which can hang while a
    // writer waits.
    self->expoProcTimeOn(self->head(), false);
    // Needs no pipeline and no lock; a gain equal to the last one is not sent again.
    self->ExpoProcGain(gain, false);
    if (self->onExpoChanged)
        self->onExpoChanged();
}

void PlBase::cbFfcState(void* ctx)
{
    auto* self = static_cast<PlBase*>(ctx);
    if (self && self->onFfcDone)
        self->onFfcDone();
}

void PlBase::cbDfcState(void* ctx)
{
    auto* self = static_cast<PlBase*>(ctx);
    if (self && self->onDfcDone)
        self->onDfcDone();
}

PlCallbacks PlBase::callbackTable()
{
    PlCallbacks c{};
    c.onEvent = &PlBase::cbEvent;
    c.onExpoChanged = &PlBase::cbExpoChanged;
    c.onAwbTempTint = &PlBase::cbAwbTempTint;
    c.onAwbGain = &PlBase::cbAwbGain;
    c.onAbb = &PlBase::cbAbb;
    c.onFfcState = &PlBase::cbFfcState;
    c.onDfcState = &PlBase::cbDfcState;
    c.onIspMatrix = &PlBase::cbIspMatrix;
    c.onIspWb = &PlBase::cbIspWb;
    c.onIspBb = &PlBase::cbIspBb;
    c.onIspGamma = &PlBase::cbIspGamma;
    // The pipeline keeps this object's address for its callbacks, so it must be deleted before the
    // object is gone; the destructor does that first.
    c.ctx = this;
    return c;
}

void PlBase::PlbNew(const PlSettings* saved)
{
    // Builds the pipeline from the members alone, so resIndex, pixelFormat and the output settings
    // must be set before the call. The caller holds pipeLock exclusively and has deleted the old
    // pipeline. Without saved settings the pipeline starts from its own.
    const std::uint8_t fmt = pixelFormat.load();
    const std::uint32_t res = resIndex;
    PlNewParams np;
    np.callbacks = callbackTable();
    np.pixelFormat = fmt;
    np.outputFormat = outputFormat.load();
    np.multiThread = multiThread;
    np.TopDown = topDown.load();
    np.resIndex = res;
    // The final size comes from the public table, the working size from rawSize; on models with a
    // sensor table the two can differ.
    np.finalWidth = static_cast<std::int32_t>(model->res[res < kModelMaxResolutions ? res : 0].width);
    np.finalHeight = static_cast<std::int32_t>(model->res[res < kModelMaxResolutions ? res : 0].height);
    rawSize(res, np.width, np.height);
    np.usb3 = hasFlag(MF_USB30) ? 1 : 0;
    np.bgr = bgr;
    np.bayerOrder = bayerOrder.load();
    baseGainInUse(np.baseGain);
    // A bad factory matrix never reaches the pipeline: the identity stays.
    double m[9];
    colorMatrixInUse(m);
    if (PlCheckColorMatrix(m) == S_OK)
        std::copy(m, m + 9, np.colorMatrix);
    const std::uint32_t range[3] = {expoMin.load(), expoMax.load(), expoDefault.load()};
    np.exposureRange = range;
    np.saved = saved;
    np.formatSupport = formatOk;
    np.model = model;
    np.cfg = cfg;
    np.modelFacts = PlModelFacts::fromModel(*model);
    // This record and the range array above live only until PlbNew returns, so the pointers to
    // them must not be used after that.
    const PlAeLimits limits{aeMinTime, aeMaxTime, aeMinGain, aeMaxGain};
    np.aeLimits = &limits;
    np.linearLut8 = linearLut8_;
    np.linearLut16 = linearLut16_;

    PipelineHead* h = nullptr;
    if (hasWideFormat() && PlIsWideFormat(fmt)) {
        pipe16 = PL_New<Pipeline16>(np);
        h = pipe16;
    } else {
        pipe8 = PL_New<Pipeline8>(np);
        h = pipe8;
    }
    // Both pointers are null here, so head() returns null and later calls find no pipeline.
    if (!h) {
        log_print("%s: no pipeline for %d x %d", "PlbNew", np.width, np.height);
        return;
    }
    // Callbacks and tables are kept in this object as well, because a rebuilt pipeline starts
    // without them.
    h->histoCountsCb = reinterpret_cast<PlHistoCountsFn>(histoFn_);
    h->histoCountsCtx = histoCtx_;
    h->demosaicCb = reinterpret_cast<DemosaicCallbackFn>(demosaicFn_);
    h->demosaicCtx = demosaicCtx_;
    h->aeRectShow = aeRectShow_;
    h->curveLut8 = curveLut8_;
    h->curveLut16 = curveLut16_;
    h->histoCb = histoDoneFn_;
    h->histoCtx = histoDoneCtx_;
    h->histoRequest = histoRequest_;
    keepSensorModes(*h);
    // Forgets the last values sent, so the next exposure and gain are not skipped as unchanged.
    lastExpoTime = 0;
    lastGain = 0;
}

bool PlBase::PlbInit(std::uint8_t format, bool presetLoad)
{
    log_print("%s: newformat = %hhu, bPrestLoad = %s", "PlbInit", format, presetLoad ? "true" : "false");
    // The frame threads hold the lock shared while they use the pipeline: it is never deleted
    // under a running grab or processing step.
    std::unique_lock lock(pipeLock);
    PipelineHead* old = head();
    // The pipeline is kept when format, output format, threading, colour order, orientation and
    // resolution all match. False tells PlbSwitchPipeline that nothing was rebuilt and the start
    // sequence need not run again.
    if (old && old->pixelFormat == format && old->outputFormat == outputFormat.load() &&
        old->multiThread == multiThread && old->ColorBGR == bgr && old->TopDown == topDown.load() &&
        old->resIndex == resIndex)
        return false;
    PlSettings saved{};
    std::uint16_t offsets[3] = {0, 0, 0};
    std::uint8_t keptShow = aeRectShow_;
    if (old) {
        {
            // The settings are copied under mtxAe so that an auto-exposure step cannot change them
            // halfway.
            std::lock_guard ae(*old->mtxAe);
            saved = old->settings;
            // Rectangles are carried over as shares of the frame because the new pipeline may have
            // another size: one that starts a quarter of the way across should still do so.
            PlRectToFractions(old->aeRectPx, old->width, old->height, saved.AERect);
            PlRectToFractions(old->awbRectPx, old->width, old->height, saved.AWBRect);
            PlRectToFractions(old->abbRectPx, old->width, old->height, saved.ABBRect);
            // Outside temperature/tint mode the gains in force live in wbGain, so they are copied
            // into the saved settings; otherwise a rebuild would lose them.
            if (!PlTempTintMode(old))
                for (int c = 0; c < 3; ++c)
                    saved.setRgbGain(c, static_cast<std::uint16_t>(old->wbGain[c]));
        }
        keptShow = old->aeRectShow.load();
        // A preset load takes the offsets stored for the new format. Any other switch saves the
        // current ones under the old format and converts them to the new depth.
        if (presetLoad) {
            PlbLoadBlackBalance(offsets, format);
        } else {
            const std::uint8_t oldFormat = old->pixelFormat;
            for (int c = 0; c < 3; ++c)
                offsets[c] = std::atomic_ref<std::uint16_t>(old->settings.blackOffset[c]).load();
            PlbSaveBlackBalance(offsets, oldFormat);
            rescaleBlackOffsets(offsets, old == pipe16, oldFormat, format);
        }
        // Stands after the block above because it takes mtxAe itself.
        PlSaveSettings(old);
        // A one-shot request not served yet goes on to the new pipeline; a served one does not.
        histoRequest_ = std::atomic_ref<std::uint32_t>(old->histoRequest).load();
    }
    // From here to the end of PlbNew the order matters: PlbNew reads pixelFormat, and head() would
    // prefer an 8-bit pipeline left over from before.
    deletePipeline();
    pixelFormat = format;
    PlbNew(old ? &saved : nullptr);
    PipelineHead* h = head();
    // Even without a new pipeline, true reports that the old one is gone.
    if (!h)
        return old != nullptr;
    if (old) {
        log_print("%s: %d, %d, %d", "PL_SetBlackBalance", offsets[0], offsets[1], offsets[2]);
        // The saved settings still carry the offsets on the old scale; the converted or loaded
        // ones replace them here.
        PL_SetBlackBalance(h, offsets);
        h->aeRectShow = keptShow;
    }
    return true;
}

void PlBase::rescaleBlackOffsets(std::uint16_t offsets[3], bool fromWide, std::uint8_t oldFormat,
                                 std::uint8_t newFormat) const
{
    const int newDepth = static_cast<int>(PlFormatDepth(newFormat));
    const bool toWide = hasWideFormat() && PlIsWideFormat(newFormat);
    // Offsets live on the scale of the pipeline's depth: 8 bits for the 8-bit pipeline.
    const int from = fromWide ? static_cast<int>(PlFormatDepth(oldFormat)) : 8;
    const int to = toWide ? newDepth : 8;
    for (int c = 0; c < 3; ++c) {
        std::uint32_t v = offsets[c];
        // From 8 bits to a 12-bit format an offset of 12 becomes 12 << 4 = 192, and 192 >> 4 gives
        // 12 again. Going down drops the low bits, so 200 also returns as 12.
        v = to >= from ? v << (to - from) : v >> (from - to);
        offsets[c] = static_cast<std::uint16_t>(std::min<std::uint32_t>(v, 0xFFFF));
    }
}

HRESULT PlBase::SetPixelFormat(std::uint8_t format, bool presetLoad, bool running)
{
    log_print("%s: newformat = %hhu, bPrestLoad = %s", "SetPixelFormat", format, presetLoad ? "true" : "false");
    // Only formats the model offers are accepted. S_FALSE below means nothing had to change.
    if (format >= kPlFormatCount || !formatOk[format])
        return E_INVALIDARG;
    if (formatCount == 2) {
        // An 8-bit and a wide readout: only a change of depth switches. The depth is the one the
        // format in force asks for: while stopped a switch records only the format, and the
        // pipeline of the old depth stays until the next start.
        if (PlIsWideFormat(format) == PlIsWideFormat(pixelFormat.load()))
            return S_FALSE;
        PlbSwitchPipeline(format, presetLoad, running);
        if (running && cam)
            cam->SetBitDepth();
    } else if (formatCount > 2) {
        if (format == pixelFormat.load())
            return S_FALSE;
        PlbSwitchPipeline(format, presetLoad, running);
        if (running && cam)
            cam->SetFormat(format);
    } else {
        return S_FALSE;
    }
    if (running)
        PlbPushBlackLevel();  // the black level follows the new depth
    return S_OK;
}

void PlBase::PlbSwitchPipeline(std::uint8_t format, bool presetLoad, bool running)
{
    log_print("%s: newformat = %hhu, bPrestLoad = %s, bStarted = %s", "PlbSwitchPipeline", format,
              presetLoad ? "true" : "false", running ? "true" : "false");
    // The choice is stored even while stopped, so it survives without a later start.
    if (cfg)
        cfg->put_uchar("PixelFormat", format);
    if (!running) {
        pixelFormat = format;  // the next start builds the pipeline
        return;
    }
    if (hasFlag(MF_PRECISE_FRAMERATE) && cfg) {
        // The precise rate is stored per depth and resolution, so it must be saved while pipe16
        // still tells the old depth. The shared lock ends with this block; PlbInit takes the same
        // lock exclusively and would otherwise wait for it forever.
        std::shared_lock lock(pipeLock);
        cfg->put_precise(precise.load(), resIndex, pipe16 != nullptr);
    }
    // A rebuilt pipeline is not started and has sent nothing yet, so the second start step runs
    // again.
    if (PlbInit(format, presetLoad))
        InitPipeLineStep2();
}

namespace {

// A stored binning byte as the camera takes it: bit 7 (average) keeps its factor 1..8, else 0x81;
// a plain factor 1..8 stays, anything else is 1.
std::uint8_t normaliseBinning(std::int32_t v)
{
    // For example 0x84 (average, factor 4) stays, 0x80 becomes 0x81 because its factor is 0, and a
    // plain 9 becomes 1.
    const std::int32_t factor = v & 0x7F;
    if (v & 0x80)
        return static_cast<std::uint8_t>(factor >= 1 && factor <= 8 ? v : 0x81);
    return static_cast<std::uint8_t>(v >= 1 && v <= 8 ? v : 1);
}

}  // namespace

void PlBase::PlbLoadCfg(std::uint32_t previewRes)
{
    log_print("%s: %u", "First", previewRes);
    // Reading the defect image here makes the stamp available before the first start. Models for
    // which PlbIs2630 holds read it in InitPipeLineStep2.
    if (!PlbIs2630())
        PlbInitDefect();
    const bool tree = cfg && cfg->hasTree();
    if (tree)
        loadCameraSide();
    if (cfg && formatCount > 1) {
        const std::uint8_t fmt = cfg->get_uchar("PixelFormat", pixelFormat.load(), 0, kPlFormatCount - 1);
        // The stored code is within range but may name a format this model does not offer; the
        // default then stays.
        if (formatOk[fmt])
            pixelFormat = fmt;
    }
    resIndex = static_cast<std::uint8_t>(previewRes);
    // Held to the end, so no frame can use the new pipeline before its black balance is set.
    // Nothing called below may take pipeLock again.
    std::unique_lock lock(pipeLock);
    deletePipeline();
    PlbNew(nullptr);
    // Without stored settings the pipeline's own black offsets stay.
    if (!tree)
        return;
    std::uint16_t offsets[3];
    PlbLoadBlackBalance(offsets, pixelFormat.load());
    log_print("%s: %d, %d, %d", "PL_SetBlackBalance", offsets[0], offsets[1], offsets[2]);
    if (PipelineHead* h = head())
        PL_SetBlackBalance(h, offsets);
}

void PlBase::loadCameraSide()
{
    // Called only when cfg exists and has a tree, so cfg is used unchecked here.
    if (hasFlag(MF_TRIGGER_SOFTWARE) || hasFlag(MF_TRIGGER_EXTERNAL)) {
        const std::uint32_t lo = expoMin.load(), hi = expoMax.load();
        if (cfg->bHiddenMode) {
            // In hidden mode a missing time falls back to a default; otherwise it leaves the
            // member as it is.
            videoModeTime = cfg->get_uint("VideoModeTime", expoDefault.load(), lo, hi);
            triggerModeTime = cfg->get_uint("TriggerModeTime", 5000000, lo, hi);
        } else {
            std::uint32_t v = 0;
            if (cfg->try_get_uint("VideoModeTime", v, lo, hi))
                videoModeTime = v;
            if (cfg->try_get_uint("TriggerModeTime", v, lo, hi))
                triggerModeTime = v;
        }
    }
    speed = cfg->get_ushort("FrameRate", speed.load(), 0, static_cast<std::uint16_t>(model->maxSpeed));
    if (hasFlag(MF_SKIP))
        skip = static_cast<std::uint32_t>(cfg->get_int("Skip", static_cast<std::int32_t>(skip), 0, 1));
    if (cam)
        cam->binMode = normaliseBinning(cfg->get_int("Binning", 1, 1, 255));
    if (hasFlag(MF_FAN))
        fan = cfg->get_ushort("Fan", fan.load(), 0, static_cast<std::uint16_t>(model->maxFanSpeed));
    if (hasFlag(MF_TEC)) {
        tec = static_cast<std::uint32_t>(cfg->get_int("TEC", static_cast<std::int32_t>(tec.load()), 0, 1));
        tecTarget = cfg->get_int("TECTarget", tecTarget.load(), kTecTargetMin, kTecTargetMax);
    }
    if (hasFlag(MF_HEAT))
        heat = static_cast<std::uint16_t>(
            cfg->get_heat(static_cast<std::int16_t>(heat.load()), static_cast<std::int16_t>(model->heatMax)));
    if (hasFlag(MF_LIGHTSOURCE))
        lightSource = cfg->get_ushort("LightSource", lightSource.load(), 0, model->lightSourceMax);
    if (hasFlag(MF_BLACKLEVEL))
        blackLevel = cfg->get_ushort("BlackLevel", blackLevel.load(), 0,
                                     static_cast<std::uint16_t>(kBlackLevelMax8 << blackLevelShift()));
    if (hasFlag(MF_HIGH_FULLWELL))
        highFullwell = cfg->get_uint("HighFullwell", highFullwell.load(), 0, 1) != 0 ? 1 : 0;
}

void PlBase::FlushCfg()
{
    log_print("%s", "FlushCfg");
    // Camera-side values go out only when there is a store; the pipeline part below runs in either
    // case.
    if (cfg) {
        if (cam)
            cfg->put_uchar("Binning", cam->binMode.load());
        if (hasFlag(MF_SKIP))
            cfg->put_int("Skip", static_cast<std::int32_t>(skip));
        cfg->put_ushort("FrameRate", speed.load());
        cfg->put_uchar("PixelFormat", pixelFormat.load());
        if (hasFlag(MF_PRECISE_FRAMERATE)) {
            cfg->put_precise(precise.load(), resIndex, pipe16 != nullptr);
            cfg->put_uchar("Bandwidth", bandwidth.load());
        }
        if (hasFlag(MF_FAN))
            cfg->put_ushort("Fan", fan.load());
        if (hasFlag(MF_TEC)) {
            cfg->put_int("TEC", static_cast<std::int32_t>(tec.load()));
            cfg->put_int("TECTarget", tecTarget.load());
        }
        if (hasFlag(MF_HEAT))
            cfg->put_ushort("Heat", heat.load());
        if (hasFlag(MF_LIGHTSOURCE))
            cfg->put_ushort("LightSource", lightSource.load());
        if (hasFlag(MF_BLACKLEVEL))
            cfg->put_ushort("BlackLevel", blackLevel.load());
        if (hasFlag(MF_HIGH_FULLWELL))
            cfg->put_int("HighFullwell", highFullwell.load() != 0 ? 1 : 0);
    }
    std::shared_lock lock(pipeLock);
    if (PipelineHead* h = head()) {
        PlSaveSettings(h);  // takes mtxAe itself
        std::uint16_t offsets[3];
        // Each channel is read atomically.
        for (int c = 0; c < 3; ++c)
            offsets[c] = std::atomic_ref<std::uint16_t>(h->settings.blackOffset[c]).load();
        PlbSaveBlackBalance(offsets, pixelFormat.load());
    }
}

HRESULT PlBase::InitPipeLineStep1(std::uint32_t resolution)
{
    log_print("%s, res = %hhu", "InitPipeLineStep1", static_cast<std::uint8_t>(resolution));
    // Set first, so everything that follows may talk to the camera. resIndex too must be in place
    // before PlbInit, which compares it with the old pipeline's resolution to decide on a rebuild.
    started = 1;
    resIndex = static_cast<std::uint8_t>(resolution);
    PlbInit(pixelFormat.load(), false);
    if (hasFlag(MF_ISP))
        PlbIspEnable();
    if (cam && cam->HasAntiShutterEffect()) {
        // The level is kept in the pipeline's settings, so it can be sent only now that the
        // pipeline exists. PlbInit has released its exclusive lock by this point.
        std::shared_lock lock(pipeLock);
        if (PipelineHead* h = head())
            cam->SetAntiShutterEffect(h->settings.AntiShutterEffect);
    }
    return S_OK;
}

HRESULT PlBase::InitPipeLineStep2()
{
    // Must be called without pipeLock, since several steps below take it. It runs at each start
    // and again after a rebuild while running, so each step has to bear repetition.
    log_print("%s", "InitPipeLineStep2");
    if (hasFlag(MF_ISP))
        ispStarted = 1;
    const bool tree = cfg && cfg->hasTree();
    if (hasFlag(MF_PRECISE_FRAMERATE)) {
        if (preciseByUser) {
            if (tree) {
                // The stored rate is read without bounds; PlbFixPrecise below brings it into the
                // camera's range.
                precise = cfg->read_uint(preciseKey(), precise.load());
                bandwidth = cfg->get_uchar("Bandwidth", bandwidth.load(), 1, 100);
            }
            // The bandwidth goes first, and the limits of the precise rate are then read from the
            // camera afresh. SetPrecise ends by sending the exposure.
            PlbSetBandwidth(bandwidth.load(), false);
            SetPrecise(PlbFixPrecise(precise.load()));
        } else {
            // With maxSpeed 4 and speed 2 this is 3 x 100 / 5 = 60 percent.
            PlbSetBandwidth(static_cast<std::uint8_t>((speed.load() + 1u) * 100u / (model->maxSpeed + 1u)), false);
            SetPrecise(PlbMaxPrecise());
        }
    }
    if (cam && cam->HasDenoise()) {
        if (tree)
            denoise = cfg->get_uchar("Denoise", denoise.load(), 0, 100);
        if (denoise.load() != 0 && started.load())
            cam->SetDenoise(denoise.load());
    }
    if (cam && cam->HasHwUsm()) {
        if (tree) {
            usmStrength = cfg->get_ushort("UsmStrength", usmStrength, 0, 500);
            usmRadius = cfg->get_uchar("UsmRadius", usmRadius, 1, 10);
            usmThreshold = cfg->get_uchar("UsmThreshold", usmThreshold, 0, 255);
        }
        // Clamped again because without stored settings the strength comes from the model record,
        // which was not checked.
        usmStrength = std::min<std::uint16_t>(usmStrength, 500);
        usmRadius = std::clamp<std::uint8_t>(usmRadius, 1, 10);
        if (usmStrength != 0 && started.load())
            cam->SetHwUsm(usmStrength, usmRadius, usmThreshold);
    }
    int autoExposure = 0;
    // Above 100, so without a pipeline no percentage is sent below.
    std::uint8_t aePercent = 0xFF;
    std::uint16_t gain = 0;
    bool havePipeline = false;
    {
        // The values are copied out under the locks and used after both are released, because
        // PlbPutAutoExpoEnable and the exposure calls lock again.
        std::shared_lock lock(pipeLock);
        if (PipelineHead* h = head()) {
            havePipeline = true;
            PL_Start(h);
            std::lock_guard ae(*h->mtxAe);
            autoExposure = h->settings.AutoExposureEnable;
            aePercent = h->settings.AePercent;
            gain = h->settings.ExposureAGain;
        }
    }
    if (autoExposure != 0)
        PlbPutAutoExpoEnable(autoExposure);
    if (cam && cam->HasAePercent() && aePercent <= 100 && started.load())
        cam->SetAePercent(aePercent);
    if (testPattern != 0 && cam)
        cam->SetTestPattern(static_cast<std::uint16_t>(testPattern));
    PlbIspReset();
    // Both values are forced, since a time or gain recorded while stopped never reached the camera
    // yet would count as unchanged. The gain is sent only if the time went through, and this
    // result is what the method returns; later steps do not alter it.
    HRESULT hr = ExpoProcTime(true);
    if (SUCCEEDED(hr) && havePipeline)
        hr = ExpoProcGain(gain, true);
    // Does nothing once a map is loaded. The table is then chosen anew, as the resolution may have
    // changed.
    PlbInitDefect();
    PlbSelectDefectTable();
    // Camera-side values stored while the camera was stopped or closed.
    if (hasFlag(MF_BLACKLEVEL))
        PlbPutBlackLevel(blackLevel.load());
    PlbPutTecTarget(tecTarget.load());
    // The fan goes before the cooler: on a model with a switchable cooler, a stored fan level of 0
    // clears tec first, so the next line switches the cooler off even if it was stored as on.
    PlbPutFan(fan.load());
    PlbPutTec(tec.load());
    PlbPutHeat(heat.load());
    PlbPutLightSource(lightSource.load());
    if (hasFlag(MF_CG) && cam && started.load())
        cam->SetCG(PlbGetCG());
    if (hasFlag(MF_ISP)) {
        PlbPushAERect();
        if (!hasFlag(MF_MONO)) {
            PlbPushAWBRect();
            PlbPushABBRect();
        }
    }
    if (hasFlag(MF_LEVELRANGE) && tree)
        restoreLevelRange();
    PlbApplyGlobalResetMode();
    return hr;
}

std::string PlBase::preciseKey() const
{
    // Kept per readout depth and resolution.
    return std::string("Precise") + (pipe16 ? "A" : "B") + std::to_string(unsigned(resIndex));
}

void PlBase::restoreLevelRange()
{
    const std::uint16_t stored = cfg->get_ushort("LevelRange", 0, 0, 0xFFFF);
    // The mode -2 is stored as 0xFFFE; everything but 2 and that value counts as 0.
    const std::int16_t mode = stored == 2 ? 2 : stored == 0xFFFE ? -2 : 0;
    levelRangeMode = mode;
    // Stored as signed words: a high byte of 255 in channel 3 makes them negative.
    const auto low = static_cast<std::uint32_t>(cfg->read_int("LevelRangeLow", 0));
    // Missing values give low 0 and high -1, which unpack to 0 and 255 in each channel, the fully
    // open range.
    const auto high = static_cast<std::uint32_t>(cfg->read_int("LevelRangeHigh", -1));
    std::uint16_t lo[4], hi[4];
    bool open = true;
    for (int c = 0; c < 4; ++c) {
        // One byte per channel, lowest first: a low word of 0x00100000 gives channel 2 a lower
        // bound of 16 and the others 0.
        lo[c] = static_cast<std::uint16_t>((low >> (8 * c)) & 0xFFu);
        hi[c] = static_cast<std::uint16_t>((high >> (8 * c)) & 0xFFu);
        open = open && lo[c] == 0 && hi[c] == 255;
    }
    // A fully open range is not applied, but the mode above has been recorded.
    if (open)
        return;
    log_print("%s: levelrange = %hu, low = (%hu, %hu, %hu, %hu), high = (%hu, %hu, %hu, %hu)", "InitPipeLineStep2",
              static_cast<std::uint16_t>(mode), lo[0], lo[1], lo[2], lo[3], hi[0], hi[1], hi[2], hi[3]);
    SetLevelRangeV2(mode, nullptr, lo, hi);
}

void PlBase::PlbStopPipeline()
{
    // Cleared before the pipeline stops, so setters that test started record values from now on
    // instead of sending them. The pipeline itself is kept with its settings for the next start.
    started = 0;
    ispStarted = 0;
    std::shared_lock lock(pipeLock);
    if (PipelineHead* h = head())
        PL_Stop(h);
}

// ---- defect map ----

namespace {
constexpr std::uint32_t kDefectImageBytes = 0x20000;
}  // namespace

void PlBase::PlbInitDefect()
{
    // After a failed read each later call tries again; after a success the image is not read
    // twice.
    if (defectLoaded || !cam)
        return;
    std::vector<std::uint8_t> image(kDefectImageBytes, 0);
    // The count is capped to the buffer's 131072 bytes so that load never looks beyond it.
    const std::uint32_t n = std::min(cam->ReadDefect(image.data()), kDefectImageBytes);
    log_print("%s: %u", "PlbInitDefect", n);
    // On network models load is told not to look for a stamp.
    if (n != 0 && defects.load(image.data(), n, !hasFlag(MF_GIGE))) {
        defectLoaded = 1;
    }
    // Copied whether or not the tables loaded, because a stamp can be valid on its own.
    stampValid = defects.stampValid ? 1 : 0;
    std::memcpy(stamp, defects.stamp, sizeof stamp);
    PlbReserved7();
}

std::uint32_t PlBase::PlbDefectRow(std::uint32_t res) const
{
    // Models with a skip mode have two tables per resolution above the first: resolution 1 uses
    // row 2 with skip and row 1 without, resolution 2 uses row 4 or 3.
    if (!hasFlag(MF_SKIP) || res == 0)
        return res;
    return skip ? res * 2 : res * 2 - 1;
}

void PlBase::PlbSelectDefectTable()
{
    const std::uint32_t row = PlbDefectRow(resIndex);
    std::int32_t w = 0, h = 0;
    rawSize(resIndex, w, h);
    // The grab thread reads the active table under the lock: a restart of the start sequence
    // while it runs must not change it under a frame.
    std::unique_lock lock(pipeLock);
    // The points must be prepared before they are fetched, since preparing replaces the list. The
    // pointer kept below refers to the map's own storage and is not a copy.
    defects.prepare(row, w, h);
    const std::vector<DefectPoint>* pts = defects.points(row);
    defectCount = pts ? static_cast<std::int32_t>(pts->size()) : 0;
    defectPoints = pts && !pts->empty() ? pts->data() : nullptr;
}

void PlBase::correctDefects(void* data, bool wideFrame, const CamRect* window, std::int32_t w, std::int32_t h,
                            const std::uint32_t* row)
{
    FrameWindow fw{};
    // Without a window the whole frame is taken, and a null window is passed on below.
    if (window)
        fw = FrameWindow{window->left, window->top, window->right, window->bottom};
    std::unique_lock prepareLock(pipeLock, std::defer_lock);
    if (row) {
        // The still's own table, prepared for its size.
        prepareLock.lock();
        defects.prepare(*row, w, h);
        prepareLock.unlock();
    }
    std::shared_lock lock(pipeLock);
    std::int32_t count = defectCount;
    const DefectPoint* points = defectPoints;
    // With a row given, that table replaces the active one for this frame only; defectPoints is
    // left alone.
    if (row) {
        const std::vector<DefectPoint>* pts = defects.points(*row);
        count = pts ? static_cast<std::int32_t>(pts->size()) : 0;
        points = pts && !pts->empty() ? pts->data() : nullptr;
    }
    if (count <= 0 || !points)
        return;
    // The frame is corrected in place, and only if the pipeline of its own depth exists. A frame
    // left over from before a switch passes unchanged.
    if (wideFrame && hasWideFormat() && pipe16)
        DefectCorrect16(*pipe16, count, points, w, h, static_cast<std::uint16_t*>(data), window ? &fw : nullptr);
    else if (!wideFrame && pipe8)
        DefectCorrect8(*pipe8, count, points, w, h, static_cast<std::uint8_t*>(data), window ? &fw : nullptr);
}

// ---- frame path: the pipeline side ----

void PlBase::aeOnFrame(const void* data, bool wideFrame, const CamRect* window)
{
    // Held through the whole step, so the pipeline cannot be deleted while PL_AutoExposure runs or
    // calls back.
    std::shared_lock lock(pipeLock);
    PipelineHead* pl = nullptr;
    if (wideFrame && hasWideFormat())
        pl = pipe16;
    else if (!wideFrame)
        pl = pipe8;
    if (!pl)
        return;
    {
        // Released before PL_AutoExposure, whose exposure callback locks mtxAe again through
        // expoProcTimeOn.
        std::lock_guard ae(*pl->mtxAe);
        if (pl->settings.AutoExposureEnable == 0)
            return;
    }
    PlRect rc{};
    if (window)
        rc = toPl(*window);
    PlAeFrame frame;
    // The step is given the time and gain last recorded for the camera, which are rounded and
    // clamped, rather than the values in the settings.
    frame.expoTime = lastExpoTime.load();
    frame.gain = lastGain.load();
    // PL_AutoExposure pushes a changed exposure (callback 1) and raises its events itself.
    PL_AutoExposure(pl, data, window ? &rc : nullptr, frame);
}

bool PlBase::processStill(std::uint8_t* frame, std::uint8_t format, void* out, std::uint32_t bits, std::uint32_t outW,
                          std::uint32_t outH, std::uint32_t inW, std::uint32_t inH)
{
    std::shared_lock lock(pipeLock);
    const auto ow = static_cast<std::int32_t>(outW), oh = static_cast<std::int32_t>(outH);
    const auto iw = static_cast<std::int32_t>(inW), ih = static_cast<std::int32_t>(inH);
    // The frame's own format picks the pipeline, not the one in force. False also covers a frame
    // whose pipeline no longer exists.
    if (PlIsWideFormat(format)) {
        return pipe16 && ProcessGrab16(pipe16, reinterpret_cast<std::uint16_t*>(frame), out, static_cast<int>(bits), ow,
                                       oh, iw, ih);
    }
    return pipe8 && ProcessGrab8(pipe8, frame, out, static_cast<int>(bits), ow, oh, iw, ih);
}

std::size_t PlBase::framePixels(const FerruxRect* roi) const
{
    // A rectangle from (100, 50) to (740, 530) gives 640 x 480 = 307200. An inverted one counts as
    // 0 instead of wrapping to a huge size.
    if (roi)
        return std::size_t(std::max(0, roi->right - roi->left)) * std::size_t(std::max(0, roi->bottom - roi->top));
    std::int32_t w = 0, h = 0;
    rawSize(resIndex, w, h);
    return std::size_t(w) * std::size_t(h);
}

void PlBase::PlbProcessFrame8(const void* raw, void* destination, const FerruxRect* roi, std::uint32_t binFactor,
                              bool still)
{
    std::shared_lock lock(pipeLock);
    // Without a matching pipeline the destination is left untouched, and the caller is not told.
    if (!pipe8 || !raw || !destination)
        return;
    PlRect rc{};
    const PlRect* r = nullptr;
    if (roi) {
        rc = toPl(*roi);
        r = &rc;
    }
    auto* in = static_cast<std::uint8_t*>(const_cast<void*>(raw));  // the raw stages work in place
    auto* out = static_cast<std::uint8_t*>(destination);
    const auto bin = static_cast<std::uint8_t>(binFactor);
    // The camera's level block lies right behind the pixels, so the pixel count is its byte offset
    // for 8-bit frames. The buffer must reach past the pixels on these models.
    if (hasFlag(MF_MONO) && hasFlag(MF_LEVELRANGE))
        takeCameraLevelRange(raw, framePixels(roi));
    if (hasFlag(MF_MONO))
        ProcessMono8(pipe8, in, out, nullptr, r, bin);
    else
        ProcessRaw8(pipe8, in, out, nullptr, r, bin, still ? 1 : 0);
}

void PlBase::PlbProcessFrame16(const void* raw, void* destination, void* wide, const FerruxRect* roi,
                               std::uint32_t binFactor, bool still)
{
    std::shared_lock lock(pipeLock);
    if (!hasWideFormat() || !pipe16 || !raw || !destination)
        return;
    PlRect rc{};
    const PlRect* r = nullptr;
    if (roi) {
        rc = toPl(*roi);
        r = &rc;
    }
    auto* in = static_cast<std::uint16_t*>(const_cast<void*>(raw));
    auto* wideOut = static_cast<std::uint16_t*>(wide);
    const auto bin = static_cast<std::uint8_t>(binFactor);
    // Two bytes per pixel here: 640 x 480 pixels put the block at byte 614400.
    if (hasFlag(MF_MONO) && hasFlag(MF_LEVELRANGE))
        takeCameraLevelRange(raw, framePixels(roi) * sizeof(std::uint16_t));
    if (hasFlag(MF_MONO))
        ProcessMono16(pipe16, in, destination, wideOut, r, bin);
    else
        ProcessRaw16(pipe16, in, destination, wideOut, r, bin, still ? 1 : 0);
}

// ---- exposure and gain ----

HRESULT PlBase::ExpoProcTime(bool force)
{
    // For callers that do not hold pipeLock; those that do use expoProcTimeOn.
    std::shared_lock lock(pipeLock);
    return expoProcTimeOn(head(), force);
}

HRESULT PlBase::expoProcTimeOn(PipelineHead* h, bool force)
{
    if (!h)
        return E_UNEXPECTED;
    std::uint32_t cur = 0;
    {
        std::lock_guard ae(*h->mtxAe);
        cur = h->settings.ExposureTime;
    }
    std::uint32_t t = RoundExpoTime(h, cur);
    // The inner max keeps the upper bound from falling below the lower one, for which std::clamp
    // is undefined.
    t = std::clamp(t, expoMin.load(), std::max(expoMin.load(), expoMax.load()));
    if (!force && t == lastExpoTime.load())
        return S_OK;
    // Recorded even if nothing is sent below. This is why a start has to force the exposure.
    lastExpoTime = t;
    if (!hasFlag(kSensorKindFlags))
        return S_OK;
    // The line time is unknown until the precise rate is set: nothing to time the exposure by.
    if (hasFlag(MF_PRECISE_FRAMERATE) && precise.load() == 0) {
        log_print("%s: ignore, precise is zero", "PlbSetExpoTime");
        return S_FALSE;
    }
    if (started.load() && cam) {
        const HRESULT hr = cam->SetExpoTime(t);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT PlBase::ExpoProcGain(std::uint16_t gain, bool force)
{
    // Unlike PlbPutExpoGain, which refuses a gain outside the model's range, this clamps it: with
    // limits 100 and 1600, a gain of 2000 is sent as 1600.
    gain = std::clamp(gain, model->gainMin, std::max(model->gainMin, model->gainMax));
    if (!force && gain == lastGain.load())
        return S_OK;
    lastGain = gain;
    if (started.load() && cam && hasFlag(kSensorKindFlags)) {
        const HRESULT hr = cam->SetExpoGain(gain);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT PlBase::PlbPutExpoTime(std::uint32_t time)
{
    // Refused rather than clamped, so the settings and the stored times stay as they were.
    if (time < expoMin.load() || time > expoMax.load())
        return E_INVALIDARG;
    const HRESULT hr = withSettings(*this, [&](PipelineHead& h) {
        log_print("%s: %u", "PL_SetExpoTime", time);
        // A manual exposure keeps the value asked for within the model's range: the auto-exposure
        // bounds limit only what auto exposure chooses (a 30 s exposure stays 30 s).
        h.settings.ExposureTime = time;
        h.aeState = -1;
        h.aeStatus = 0;
        return S_OK;
    });
    if (FAILED(hr))
        return hr;
    // Trigger and video mode each remember their own time, and only the current mode's one is
    // changed.
    if (cam && cam->triggerMode.load() != 0)
        triggerModeTime = time;
    else
        videoModeTime = time;
    // Called after withSettings has returned, since it takes pipeLock and mtxAe itself.
    return ExpoProcTime(false);
}

HRESULT PlBase::PlbPutExpoGain(std::uint16_t gain)
{
    if (gain < model->gainMin || gain > model->gainMax)
        return E_INVALIDARG;
    const HRESULT hr = withSettings(*this, [&](PipelineHead& h) {
        log_print("%s: %hu", "PL_SetExpoGain", gain);
        h.settings.ExposureAGain = gain;
        h.aeSettle = 0;
        return S_OK;
    });
    return FAILED(hr) ? hr : ExpoProcGain(gain, false);
}

HRESULT PlBase::PlbPutAutoExpoEnable(int on)
{
    const HRESULT hr = withSettings(*this, [&](PipelineHead& h) {
        log_print("%s: %d", "PL_SetAutoExpoEnable", on);
        // Only a change from off to on resets the state, so the repeated call in InitPipeLineStep2
        // does not disturb a running auto exposure. With an interval of 3 the settle counter
        // starts at 2.
        if (on != 0 && h.settings.AutoExposureEnable == 0) {
            h.aeState = -1;
            h.aeStatus = 0;
            h.aeSettle = static_cast<std::int32_t>(model->aeInterval) - 1;
        }
        h.settings.AutoExposureEnable = on;
        return S_OK;
    });
    return FAILED(hr) ? hr : ExpoProcTime(false);
}

HRESULT PlBase::PlbPutAutoExpoMax(std::uint32_t time, std::uint16_t gain)
{
    if (time > kAeTimeMaxLimit || gain > kAeGainMaxLimit)
        return E_INVALIDARG;
    // Zero, or a value below the model's minimum, asks for the default, which is then still capped
    // by the model's maximum.
    if (time == 0 || time < expoMin.load())
        time = kAeTimeMaxDefault;
    time = std::min(time, expoMax.load());
    if (gain == 0 || gain < model->gainMin)
        gain = kAeGainMaxDefault;
    gain = std::min(gain, model->gainMax);
    // Kept here so that PlbNew can hand the limits to a later pipeline.
    aeMaxTime = time;
    aeMaxGain = gain;
    std::shared_lock lock(pipeLock);
    if (PipelineHead* h = head()) {
        // The lower bound is pulled down to the new maximum for the pipeline only: with aeMinTime
        // 500 and a new maximum of 200 it gets 200 to 200, while aeMinTime keeps 500 for when the
        // maximum rises again.
        PL_SetAeTimeRange(h, std::min(aeMinTime, time), time);
        PL_SetAeGainRange(h, std::min(aeMinGain, gain), gain);
    }
    return S_OK;
}

HRESULT PlBase::PlbPutHZ(int mode)
{
    // Only the low byte counts, so 0x102 is taken as 2. Values 0 to 2 are accepted.
    const auto hz = static_cast<std::uint32_t>(mode) & 0xFFu;
    if (hz >= 3)
        return E_INVALIDARG;
    log_print("%s: %u", "PL_SetLightFrquency", hz);
    bool aeOff = false;
    {
        std::shared_lock lock(pipeLock);
        PipelineHead* h = head();
        if (!h)
            return S_OK;
        bool changed = false;
        {
            std::lock_guard ae(*h->mtxAe);
            changed = h->settings.HZ50 != hz;
            aeOff = h->settings.AutoExposureEnable == 0;
        }
        if (!changed)
            return S_OK;
        PL_SetLightFrquency(h, hz);
    }
    // Stands outside the lock because ExpoProcTime takes it. With auto exposure off nothing else
    // would round the exposure again, and it is sent only if the result differs from the last one.
    return aeOff ? ExpoProcTime(false) : S_OK;
}

HRESULT PlBase::PlbGetExpoTime(std::uint32_t* time)
{
    // Gives the time held in the settings; the rounded and clamped one is in lastExpoTime.
    if (!time)
        return E_POINTER;
    return withSettings(*this, [&](PipelineHead& h) {
        *time = h.settings.ExposureTime;
        return S_OK;
    });
}

HRESULT PlBase::PlbGetExpoGain(std::uint16_t* gain)
{
    if (!gain)
        return E_POINTER;
    return withSettings(*this, [&](PipelineHead& h) {
        *gain = h.settings.ExposureAGain;
        return S_OK;
    });
}

HRESULT PlBase::PlbGetAutoExpoEnable(int* on)
{
    if (!on)
        return E_POINTER;
    return withSettings(*this, [&](PipelineHead& h) {
        *on = h.settings.AutoExposureEnable;
        return S_OK;
    });
}

// ---- bandwidth and precise frame rate ----

namespace {

constexpr std::uint8_t kBandwidthMin = 1;
constexpr std::uint8_t kBandwidthMax = 100;
// A precise value of 0 asks for this share of the maximum.
constexpr std::uint32_t kPreciseDefaultPercent = 90;
constexpr std::uint8_t kAePercentMax = 100;
constexpr std::uint8_t kAntiShutterMax = 100;

std::uint8_t clampBandwidth(std::uint8_t percent) { return std::clamp(percent, kBandwidthMin, kBandwidthMax); }

}  // namespace

HRESULT PlBase::PlbSetBandwidth(std::uint8_t percent, bool withPrecise)
{
    log_print("%s: %u, precise = %s", "PlbSetBandwidth", unsigned(percent), withPrecise ? "true" : "false");
    // A percentage of 0 becomes 1 and 150 becomes 100. The result is remembered even without a
    // camera, but unlike SetBandwidthLoose this does not write it to the store.
    percent = clampBandwidth(percent);
    bandwidth = percent;
    return cam ? cam->SetBandwidth(percent, withPrecise) : E_UNEXPECTED;
}

HRESULT PlBase::SetBandwidthLoose(std::uint8_t percent)
{
    log_print("%s: %u", "SetBandwidthLoose", unsigned(percent));
    // Compared before clamping, so a request of 0 is still sent as 1 even if 1 is already in
    // force.
    if (percent == bandwidth.load()) {
        log_print("%s: ignore, %u", "SetBandwidthLoose", unsigned(percent));
        return S_FALSE;
    }
    log_print("%s: %u, precise = %s", "PlbSetBandwidth", unsigned(percent), "true");
    percent = clampBandwidth(percent);
    bandwidth = percent;
    const HRESULT hr = cam ? cam->SetBandwidth(percent, true) : E_UNEXPECTED;
    // Stored only after the camera accepted it; the member has changed either way.
    if (SUCCEEDED(hr) && cfg)
        cfg->put_uchar("Bandwidth", percent);
    return hr;
}

namespace {

struct PreciseRange {
    std::uint32_t min;
    std::uint32_t max;
};

PreciseRange preciseRange(ICam* cam)
{
    const std::int32_t lo = cam ? cam->GetPreciseMin() : 0;
    const std::int32_t hi = cam ? cam->GetPreciseMax() : 0;
    // Makes any answer usable for std::clamp: the minimum is at least 1 and the maximum lies above
    // it. Without a camera the range is 1 to 2.
    PreciseRange r{lo > 0 ? static_cast<std::uint32_t>(lo) : 1u, hi > 0 ? static_cast<std::uint32_t>(hi) : 0u};
    if (r.max <= r.min)
        r.max = r.min + 1;
    return r;
}

}  // namespace

std::uint32_t PlBase::PlbMaxPrecise() { return preciseRange(cam).max; }

std::uint32_t PlBase::PlbFixPrecise(std::uint32_t value)
{
    const PreciseRange r = preciseRange(cam);
    log_print("%s: %u, min = %u, max = %u", "PlbFixPrecise", value, r.min, r.max);
    // Zero means 90 percent of the maximum: a maximum of 300 gives 270. The product is formed in
    // 64 bits because 90 times a large rate does not fit in 32.
    if (value == 0)
        value = static_cast<std::uint32_t>(std::uint64_t(r.max) * kPreciseDefaultPercent / 100);
    value = std::clamp(value, r.min, r.max);
    log_print("%s: %u", "PlbFixPrecise", value);
    return value;
}

void PlBase::SetPrecise(std::uint32_t value)
{
    // Ignored so that precise never goes back to zero, which expoProcTimeOn reads as "rate not
    // known yet".
    if (value == 0)
        return;
    const PreciseRange r = preciseRange(cam);
    log_print("%s: %u, min = %u, max = %u", "SetPrecise", value, r.min, r.max);
    precise = std::clamp(value, r.min, r.max);
    ExpoProcTime(true);  // the line time changed
}

void PlBase::storeSetting(std::uint8_t PlSettings::*field, std::uint8_t value)
{
    // The result of withSettings is dropped, so callers do not learn whether the value was kept.
    withSettings(*this, [&](PipelineHead& h) {
        h.settings.*field = value;
        return S_OK;
    });
}

HRESULT PlBase::PlbPutAePercent(std::uint8_t percent)
{
    if (percent > kAePercentMax)
        return E_INVALIDARG;
    storeSetting(&PlSettings::AePercent, percent);
    // S_FALSE says the value was not sent; InitPipeLineStep2 sends the one held in the settings at
    // the next start.
    if (!started.load() || !cam)
        return S_FALSE;
    return cam->SetAePercent(percent);
}

HRESULT PlBase::PlbPutAntiShutterEffect(std::uint8_t level)
{
    // Larger values go to the camera but are not kept.
    if (level <= kAntiShutterMax)
        storeSetting(&PlSettings::AntiShutterEffect, level);
    if (!started.load() || !cam)
        return S_FALSE;
    return cam->SetAntiShutterEffect(level);
}

void PlBase::PlbApplyGlobalResetMode()
{
    if (!cfg || !cfg->hasTree() || !cam || cam->triggerMode.load() == 0)
        return;
    std::int32_t mode = 0;
    // The read only tests whether the camera has this mode; the value it returns is not used.
    if (FAILED(cam->GetGlobalResetMode(&mode)))
        return;
    cam->SetGlobalResetMode(static_cast<std::uint8_t>(cfg->get_int("GlobalResetMode", 0, 0, 1)));
}

// ---- cooling and lighting: sent whenever the camera is open ----

HRESULT PlBase::PlbPutFan(std::uint16_t level)
{
    if (!hasFlag(MF_FAN))
        return E_NOTIMPL;
    if (level > model->maxFanSpeed)
        return E_INVALIDARG;
    fan = level;
    // The cooler must not run without its fan. This cannot loop: switching the cooler off does not
    // touch the fan again.
    if (level == 0 && hasFlag(MF_TEC) && hasFlag(MF_TEC_ONOFF))
        PlbPutTec(0);
    if (!cameraOpen())
        return S_FALSE;
    return cam->SetFan(level);
}

HRESULT PlBase::PlbPutTec(std::uint32_t on)
{
    if (!hasFlag(MF_TEC) || !hasFlag(MF_TEC_ONOFF))
        return E_NOTIMPL;
    on = on != 0 ? 1 : 0;
    tec = on;
    // The counterpart of the rule in PlbPutFan: switching the cooler on brings a stopped fan to
    // full speed first.
    if (on && fan.load() == 0 && hasFlag(MF_FAN))
        PlbPutFan(static_cast<std::uint16_t>(model->maxFanSpeed));
    // Taken only after the fan call, because PlbPutFan with level 0 comes back into this method
    // and would wait for the mark held by its own thread.
    TecGuard busy(*this);
    if (!cameraOpen())
        return S_FALSE;
    return cam->SetTec(static_cast<std::uint8_t>(on));
}

HRESULT PlBase::PlbPutTecTarget(std::int32_t t)
{
    if (!hasFlag(MF_TEC) || !hasFlag(MF_TEC_ONOFF))
        return E_NOTIMPL;
    // An out-of-range target is refused and the former one stays, in the member and in the camera.
    if (t < kTecTargetMin || t > kTecTargetMax)
        return E_INVALIDARG;
    tecTarget = t;
    if (!cameraOpen())
        return S_FALSE;
    return cam->SetTecTarget(static_cast<std::int16_t>(t));
}

HRESULT PlBase::putKeptLevel(std::uint64_t flag, std::uint32_t max, std::atomic<std::uint16_t>& kept,
                             std::uint16_t level, HRESULT (ICam::*send)(std::uint16_t))
{
    // Shared by heat and light source. A level above the maximum is refused before it is kept:
    // with a maximum of 3, a 4 leaves the old level in force. A closed camera gives S_FALSE, and
    // the kept level goes out at the next start.
    if (!hasFlag(flag))
        return E_NOTIMPL;
    if (level > max)
        return E_INVALIDARG;
    kept = level;
    if (!cameraOpen())
        return S_FALSE;
    return (cam->*send)(level);
}

HRESULT PlBase::PlbPutHeat(std::uint16_t level)
{
    return putKeptLevel(MF_HEAT, model->heatMax, heat, level, &ICam::SetHeat);
}

HRESULT PlBase::PlbPutLightSource(std::uint16_t level)
{
    return putKeptLevel(MF_LIGHTSOURCE, model->lightSourceMax, lightSource, level, &ICam::SetLightSource);
}

HRESULT PlBase::PlbGetTemperature(std::int16_t* t)
{
    if (!t)
        return E_POINTER;
    // With S_FALSE, *t is not written, so the caller must not use it.
    if (!cameraOpen())
        return S_FALSE;
    if (hasFlag(MF_TEC) && hasFlag(MF_TEC_ONOFF)) {
        // Keeps the read from overlapping a cooler switch in PlbPutTec. Models without a
        // switchable cooler never take the mark there and need no guard.
        TecGuard busy(*this);
        return cam->GetTemperature(t);
    }
    return cam->GetTemperature(t);
}

// ---- the rest of the instance's face ----

void PlBase::PlbPutAERectShow(bool on)
{
    // Kept in the member as well, since PlbNew copies it into each new pipeline.
    aeRectShow_ = on ? 1 : 0;
    std::shared_lock lock(pipeLock);
    if (PipelineHead* h = head())
        h->aeRectShow = aeRectShow_;
}

bool PlBase::PlbIsRotated90()
{
    std::shared_lock lock(pipeLock);
    PipelineHead* h = head();
    if (!h)
        return false;
    const std::uint32_t f = PlLoadFlags(h);
    // A quarter turn in either direction counts. The 270 bit counts only while the 180 bit is
    // clear; the 90 bit counts by itself.
    return (f & pl_flags::kRotate90) != 0 || ((f & pl_flags::kRotate270) != 0 && (f & pl_flags::kRotate180) == 0);
}

void PlBase::PlbPutHistogramCallback(FerruxHistogramCountsCallback fn, void* ctx)
{
    std::unique_lock lock(pipeLock);  // the frame threads read the pair
    histoFn_ = fn;
    histoCtx_ = ctx;
    if (PipelineHead* h = head()) {
        h->histoCountsCb = reinterpret_cast<PlHistoCountsFn>(fn);
        h->histoCountsCtx = ctx;
    }
}

void PlBase::PlbPutLinearLut(const std::uint8_t* lut8, const std::uint16_t* lut16)
{
    // The tables are kept by pointer and not copied, so they must live until they are replaced
    // here. The exclusive lock waits for frames in progress, so none of them sees a changed pair.
    std::unique_lock lock(pipeLock);
    linearLut8_ = lut8;
    linearLut16_ = lut16;
    if (pipe8)
        pipe8->linearLut = lut8;
    if (pipe16)
        pipe16->linearLut = lut16;
}

void PlBase::PlbPutCurveLut(const std::uint8_t* lut8, const std::uint16_t* lut16)
{
    std::unique_lock lock(pipeLock);
    curveLut8_ = lut8;
    curveLut16_ = lut16;
    // Both depths get both curve tables, whereas the linear tables above go only to the pipeline
    // of their own depth.
    if (PipelineHead* h = head()) {
        h->curveLut8 = lut8;
        h->curveLut16 = lut16;
    }
}

HRESULT PlBase::PlbRequestHistogram(HistogramDoneFn fn, void* ctx, std::uint32_t mode)
{
    std::unique_lock lock(pipeLock);
    PipelineHead* h = head();
    // Refused before anything is recorded, so a request without a pipeline does not show up later.
    if (!h)
        return E_UNEXPECTED;
    // Recorded twice: in this object so that a rebuild can pass the request on, and in the
    // pipeline that serves it. PlbInit reads the pipeline's copy back to learn whether it was
    // still open.
    histoDoneFn_ = fn;
    histoDoneCtx_ = ctx;
    histoRequest_ = mode;
    h->histoCb = fn;
    h->histoCtx = ctx;
    // Written last, after the callback and its context are in place.
    std::atomic_ref<std::uint32_t>(h->histoRequest).store(mode);
    return S_OK;
}

void PlBase::PlbPutDemosaicCallback(FerruxDemosaicCallback fn, void* ctx)
{
    // Waits until no frame is being processed, so a callback is never called with the context of
    // another. The pair is kept for pipelines built later.
    std::unique_lock lock(pipeLock);
    demosaicFn_ = fn;
    demosaicCtx_ = ctx;
    if (PipelineHead* h = head()) {
        h->demosaicCb = reinterpret_cast<DemosaicCallbackFn>(fn);
        h->demosaicCtx = ctx;
    }
}

}  // namespace halvec
