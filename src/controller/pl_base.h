#pragma once
// PlBase: the camera-side controller of the image pipeline, one per opened camera. It owns the
// pipeline (8-bit or wide, never both), re-creates it when the format or resolution changes,
// keeps the camera-side settings that are not in the pipeline's settings block, sends them to the
// camera through ICam and reads the raw frames on the grab thread (defect pixels, auto exposure).
// The model framework derives from it and supplies the model slots.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>

// The header names the camera's and the pipeline's types without their code headers, whose event
// names overlap: the frame-buffer side lives in pl_base_grab.cpp, the pipeline side in
// pl_base.cpp.

#include "camera_face/model_table_face.h"
#include "os/event.h"
#include "os/hresult.h"
#include "controller/defect_map.h"
#include "pipeline/pl_callbacks.h"
#include "controller/pl_one_shot.h"
#include "transport/icam.h"
#include "preset/preset.h"
#include "preset/preset_clamp.h"

namespace halvec {

class Implcfg;
struct FrontBuffer;
struct StillResult;
struct PipelineHead;
struct PlRect;
struct PlSettings;
template <typename S>
struct PipelineT;
using Pipeline8 = PipelineT<std::uint8_t>;
using Pipeline16 = PipelineT<std::uint16_t>;

// The camera instance's rectangle and callback types (the same declarations as its own).
using FerruxRect = CamRect;
using FerruxHistogramCountsCallback = void (*)(const void* record, void* ctx);
using FerruxDemosaicCallback = void (*)(std::uint32_t fourcc, int width, int height, const void* raw, void* out,
                                        std::uint8_t bitdepth, void* ctx);

// Output formats of the pipeline.
inline constexpr std::uint32_t kOutputRgb24 = 0;
inline constexpr std::uint32_t kOutputRgb48 = 1;
inline constexpr std::uint32_t kOutputRgb32 = 2;
inline constexpr std::uint32_t kOutputGrey8 = 3;
inline constexpr std::uint32_t kOutputGrey16 = 4;
inline constexpr std::uint32_t kOutputRgb64 = 5;
inline constexpr std::uint8_t kPlNoBayer = 4;
inline constexpr std::uint8_t kPlFormatCount = 12;

// Auto-exposure limits the controller starts with (percent and microseconds).
inline constexpr std::uint32_t kAeTimeMaxDefault = 350000;
inline constexpr std::uint32_t kAeTimeMinDefault = 10000;
inline constexpr std::uint16_t kAeGainMaxDefault = 500;
inline constexpr std::uint16_t kAeGainMinDefault = 100;
// Largest values PlbPutAutoExpoMax accepts.
inline constexpr std::uint32_t kAeTimeMaxLimit = 5000000;
inline constexpr std::uint16_t kAeGainMaxLimit = 5000;

// The camera's preset list is its base, built first on the same store.
class PlBase : public Preset {
public:
    using AcquireFn = std::function<FrontBuffer*()>;
    using ReleaseFn = std::function<void(FrontBuffer*, bool)>;

    PlBase(const ModelEntryInfo* model, Implcfg* cfg, std::uint8_t bayerOrder, std::uint32_t defectRows,
           std::uint32_t bufSize);
    virtual ~PlBase();
    PlBase(const PlBase&) = delete;
    PlBase& operator=(const PlBase&) = delete;

    // ---- model slots (the model framework replaces these) ----
    virtual HRESULT PlbSetSpeed(std::uint16_t level, bool force);
    // Opens the camera while its HrOpen is E_UNEXPECTED (closed) and stores the result there.
    virtual void PlbOpen(AcquireFn acquire, ReleaseFn release);
    // One raw frame: 1 a frame, 0 none, negative an error.
    virtual int PlbGrabRaw(FrontBuffer* buffer, std::uint32_t width, std::uint32_t height, const CamRect* window,
                           os::Event* stop);
    virtual HRESULT PlbIspEnable() { return S_OK; }
    virtual bool PlbIs2630() { return false; }
    virtual void PlbApplyHZ(std::uint8_t) {}
    virtual void PlbReserved7() {}
    // 28-byte record; the focus position is the u16 at byte 8.
    virtual void PlbGetFocusInfo(void* record);
    virtual void PlbGetTriggerTiming(int* percent, int* addend, int* third) = 0;
    virtual void PlbFillDefaultPreset(PresetRecord* record) = 0;
    virtual std::uint32_t PlbGetTecVoltRange() = 0;
    virtual const char* PlbPeekSerial() { return stampValid ? stamp : nullptr; }
    virtual HRESULT PlbGetSerial(char* out);

    // ---- settings load and flush, pipeline creation ----
    // First load at open: camera-side settings from the store, the pipeline with its settings.
    virtual void PlbLoadCfg(std::uint32_t previewRes);
    // Puts the controller's and the pipeline's settings into the store.
    virtual void FlushCfg();
    // Re-creates the pipeline for the current resolution and the given format; true when it did.
    bool PlbInit(std::uint8_t format, bool presetLoad);
    // Switches to a pixel format, re-creating the pipeline, and stores it ("PixelFormat");
    // S_FALSE when the format leaves the readout as it is.
    HRESULT SetPixelFormat(std::uint8_t format, bool presetLoad, bool started);
    // Running: re-creates the pipeline and re-runs the start sequence; stopped: the next start.
    void PlbSwitchPipeline(std::uint8_t format, bool presetLoad, bool started);
    // Before the sensor start: the resolution in force, its pipeline, settings pushed from now on.
    HRESULT InitPipeLineStep1(std::uint32_t resolution);
    // Starts the pipeline's workers and re-sends the camera-side settings.
    virtual HRESULT InitPipeLineStep2();
    // Stop: clears the start state and stops the pipeline's workers.
    virtual void PlbStopPipeline();
    std::uint8_t PlbDefaultPixelFormat() const;
    virtual bool PlbUsesPipeline16();

    // ---- defect map ----
    // Reads the factory map once (again at the next start after a failed read).
    void PlbInitDefect();
    // Row of the defect map for a resolution.
    std::uint32_t PlbDefectRow(std::uint32_t res) const;
    // Makes the table of the current resolution the active one.
    void PlbSelectDefectTable();
    DefectMap defects;
    std::uint8_t defectLoaded = 0;
    std::uint32_t skip = 0;  // skip instead of bin (MF_SKIP models)
    std::int32_t defectCount = 0;
    const DefectPoint* defectPoints = nullptr;

    // ---- frame path ----
    void PlbFillFrameInfo(FrontBuffer* buffer);
    // The model's PlbGrabRaw between the frame path's trace lines; its result.
    int PlbGrabFrame(FrontBuffer* buffer, std::uint32_t width, std::uint32_t height, const CamRect* window,
                     os::Event* stop);
    // The preview grab: 1 a frame, 0 none, -3 no packet, -2 device gone, other negative an error.
    virtual int PlbGrabFrameAE(FrontBuffer* buffer, os::Event* wake);
    // The whole pipeline on one raw frame, on the calling thread. roi: null for the whole frame.
    virtual void PlbProcessFrame8(const void* raw, void* destination, const FerruxRect* roi, std::uint32_t binFactor,
                                  bool still);
    // One still read synchronously and processed into `processed` (bits 24/48, 0 = the raw frame)
    // and/or copied raw into `rawCopy`; the raw frame is sensorW x sensorH, the processed one w x h.
    void PlbGrabStillFrame(StillResult* out, void* processed, void* rawCopy, std::uint32_t bits, os::Event* stop,
                           std::uint32_t w, std::uint32_t h, std::uint32_t sensorW, std::uint32_t sensorH,
                           std::uint32_t res);
    virtual void PlbProcessFrame16(const void* raw, void* destination, void* wide, const FerruxRect* roi,
                                   std::uint32_t binFactor, bool still);

    // ---- exposure, gain, speed ----
    HRESULT ExpoProcTime(bool force);
    HRESULT ExpoProcGain(std::uint16_t gain, bool force);
    HRESULT PlbPutExpoTime(std::uint32_t time);
    HRESULT PlbPutExpoGain(std::uint16_t gain);
    HRESULT PlbPutAutoExpoEnable(int on);
    HRESULT PlbPutAutoExpoMax(std::uint32_t time, std::uint16_t gain);
    // Light frequency: 0 60 Hz, 1 50 Hz, 2 DC.
    HRESULT PlbPutHZ(int mode);
    virtual HRESULT PlbGetExpoTime(std::uint32_t* time);
    HRESULT PlbGetExpoGain(std::uint16_t* gain);
    virtual HRESULT PlbGetAutoExpoEnable(int* on);
    // The current resolution's maximum exposure time in microseconds.
    virtual std::uint32_t PlbMaxExpoTime() { return expoMax.load(); }

    // ---- cooling and lighting ----
    HRESULT PlbPutFan(std::uint16_t level);
    HRESULT PlbPutTec(std::uint32_t on);
    HRESULT PlbPutTecTarget(std::int32_t t);
    HRESULT PlbPutHeat(std::uint16_t level);
    HRESULT PlbPutLightSource(std::uint16_t level);
    HRESULT PlbGetTemperature(std::int16_t* t);

    // ---- frame rate: bandwidth and precise frame rate (MF_PRECISE_FRAMERATE models) ----
    HRESULT PlbSetBandwidth(std::uint8_t percent, bool withPrecise);
    // Option BANDWIDTH: S_FALSE when unchanged; stores "Bandwidth" once the camera took it.
    HRESULT SetBandwidthLoose(std::uint8_t percent);
    std::uint32_t PlbMaxPrecise();
    // 0 means 90 % of the maximum; clamped to the camera's range.
    std::uint32_t PlbFixPrecise(std::uint32_t value);
    // Sets the precise value (0 is ignored) and re-sends the exposure for the new line time.
    void SetPrecise(std::uint32_t value);
    HRESULT PlbPutAePercent(std::uint8_t percent);
    HRESULT PlbPutAntiShutterEffect(std::uint8_t level);
    void PlbApplyGlobalResetMode();

    // ---- image settings ----
    // The factory white-balance gains (option WBGAIN, put_BaseWBGain) into the pipeline.
    void PlbApplyWbGainOption();
    // The factory colour matrix (option COLORMATIX, put_ColorMatrix) into the pipeline.
    // S_FALSE without a factory matrix; E_INVALIDARG for a matrix the pipeline refuses.
    HRESULT PlbApplyColorMatrix();
    // RGB-gain mode only; each gain -127..127.
    HRESULT PlbPutWhiteBalanceGain(const std::int32_t gains[3]);
    HRESULT PlbPutBlackBalance(const std::uint16_t offsets[3]);
    HRESULT PlbGetBlackBalance(std::uint16_t offsets[3]);
    // The black offsets stored for a pixel format ("BBR%u", "BBG%u", "BBB%u"; mono "BBG%u").
    void PlbLoadBlackBalance(std::uint16_t offsets[3], std::uint8_t format);
    void PlbSaveBlackBalance(const std::uint16_t offsets[3], std::uint8_t format);
    HRESULT PlbPutVignetEnable(bool on);
    HRESULT PlbPutRotate(int degrees);
    // Conversion gain 0..2; without a pipeline the model's default.
    std::uint8_t PlbGetCG();
    HRESULT PlbPutCG(std::uint8_t cg);
    bool PlbGetLowNoise();
    HRESULT PlbPutLowNoise(bool on);
    // Tone mapping: 0 none, 1 curve, 2 ACES.
    int PlbGetCurve();
    // Strength bits 0-15 (0..500), radius bits 16-23 (1..10, 0 means 2), threshold bits 24-31.
    HRESULT PlbPutUSM(std::uint32_t packed);
    HRESULT PlbPutDenoise(std::uint8_t level);
    // The black level on the scale of the pixel format in force.
    HRESULT PlbGetBlackLevel(std::uint32_t* level);
    // level: on the scale of the model's deepest format.
    HRESULT PlbPutBlackLevel(std::uint32_t level);
    HRESULT PlbPushBlackLevel();
    // Rectangles in raw-frame pixels {left, top, right, bottom}.
    HRESULT PlbPutAutoRect(const CamRect* rect);
    HRESULT PlbPutAERect(const CamRect* rect);
    HRESULT PlbPutAWBRect(const CamRect* rect);
    HRESULT PlbPutABBRect(const CamRect* rect);
    void PlbPushAERect();
    void PlbPushAWBRect();
    void PlbPushABBRect();
    virtual void PlbPushRects();
    // A channel whose low is not below its high gets the full range 0..255.
    HRESULT PlbPutLevelRange(const std::uint8_t low[4], const std::uint8_t high[4]);
    // mode 0 manual, 1 automatic once, 2 automatic, -1 camera command, -2 pipeline only; low and
    // high hold the levels in their low bytes.
    HRESULT SetLevelRangeV2(std::int16_t mode, const CamRect* rect, const std::uint16_t* low,
                            const std::uint16_t* high);
    // A level range from the pipeline's histograms (models without the camera's level range).
    void PlbLevelRangeAuto();
    // Cuts 0.6 % of the pixels at each end of every histogram (grey, then one per colour); the
    // common lowest low and highest high over the channels.
    static void CalcLevelRangeAuto(const float histograms[4][256], std::uint8_t low[4], std::uint8_t high[4], bool bgr);
    // The camera's automatic level range, stored on the second frame after the request.
    void SaveLevelRange(const std::uint8_t low[4], const std::uint8_t high[4]);
    // ISP models: neutral white balance, black balance, matrix and gamma where the output is raw or
    // the switches are off, then the pipeline's own matrix, tone and white balance.
    void PlbIspReset();
    void PlbIspGamma(const void* table, std::uint32_t bits);
    // Bits per sample of the model's deepest format.
    std::uint8_t PlbPixelBits() const;

    // ---- one-shot balance requests: the handler is called once with the result ----
    using TempTintDoneFn = void (*)(int temperature, int tint, void* ctx);
    using WbGainDoneFn = void (*)(const int gains[3], void* ctx);
    using BlackBalanceDoneFn = void (*)(const std::uint16_t offsets[3], void* ctx);
    HRESULT PlbAwbOnce(TempTintDoneFn fn, void* ctx);
    HRESULT PlbAwbInit(WbGainDoneFn fn, void* ctx);
    HRESULT PlbAbbOnce(BlackBalanceDoneFn fn, void* ctx);

    // ---- presets ----
    // Fills a record (zeroed first, name left empty) from the settings in force.
    void PlbSnapshotPreset(PresetRecord* record);
    // Brings a record into this model's ranges in place.
    void PlbClampPreset(PresetRecord* record);
    // Applies record `index`, or the factory record for -1: -1 without a pipeline or a record,
    // else the first step that failed, else 0. A running camera keeps its readout format; the
    // record's is left in presetFormat for the restart.
    HRESULT PlbApplyPreset(int index);
    std::uint8_t presetFormat = 0;

    // ---- the rest of the instance's face ----
    virtual void PlbPutAERectShow(bool on);
    // Flat- and dark-field status; -1 discards the data held.
    virtual HRESULT PlbPutFfc(int status);
    virtual HRESULT PlbPutDfc(int status);
    // Starts a flat- or dark-field capture over the following frames (at least one).
    HRESULT PlbFfcOnce();
    HRESULT PlbDfcOnce();
    // The correction data to and from a file (UTF-16 path) of the frame size in force.
    HRESULT PlbFfcExport(const char16_t* path);
    HRESULT PlbFfcImport(const char16_t* path);
    HRESULT PlbDfcExport(const char16_t* path);
    HRESULT PlbDfcImport(const char16_t* path);
    // The frames the correction files hold: the ROI or the resolution, divided by the binning
    // factor and rounded down to even.
    void PlbFileFrameSize(std::int32_t& w, std::int32_t& h) const;
    virtual bool PlbIsRotated90();
    virtual void PlbPutHistogramCallback(FerruxHistogramCountsCallback fn, void* ctx);
    virtual void PlbPutDemosaicCallback(FerruxDemosaicCallback fn, void* ctx);
    // The caller's tables (null detaches them) and the histogram request: kept here and handed to
    // the pipeline in place and to every one that replaces it (a format switch, a preset).
    // The linear tables of both depths; each pipeline takes the one of its own depth.
    void PlbPutLinearLut(const std::uint8_t* lut8, const std::uint16_t* lut16);
    void PlbPutCurveLut(const std::uint8_t* lut8, const std::uint16_t* lut16);
    // The next processed frame's histogram to fn (mode bit 1: every frame's); E_UNEXPECTED
    // without a pipeline.
    using HistogramDoneFn = void (*)(const float* luma, const float* red, const float* green, const float* blue,
                                     void* ctx);
    HRESULT PlbRequestHistogram(HistogramDoneFn fn, void* ctx, std::uint32_t mode);

    // The size of resolution res as the camera delivers it (the sensor table when there is one).
    void rawSize(std::uint32_t res, std::int32_t& w, std::int32_t& h) const;

    // ---- fields ----
    const ModelEntryInfo* model;
    ICam* cam = nullptr;  // set by the model after construction
    Implcfg* cfg;
    const std::uint32_t bufSize;
    const std::uint32_t defectRows;

    std::atomic<std::uint8_t> pixelFormat{0};
    std::atomic<std::uint32_t> outputFormat{kOutputRgb24};
    std::atomic<std::uint8_t> bayerOrder{kPlNoBayer};
    std::atomic<std::uint8_t> topDown{1};  // option UPSIDE_DOWN
    std::uint8_t formatOk[kPlFormatCount] = {};
    std::uint8_t formatCount = 0;
    std::uint8_t bgr = 1;
    std::uint8_t useBaseWbGain = 1;
    std::uint8_t useFactoryMatrix = 1;
    // Options that host threads set while the frame threads read them.
    std::atomic<std::uint8_t> multiThread{1};
    std::atomic<std::uint8_t> aeInTrigger{0};
    std::atomic<std::uint8_t> started{0};
    std::atomic<std::uint8_t> ispStarted{0};
    // The current preview resolution; the transport's pCurRes points here. Written only while the
    // camera is stopped (open, start), read by the transport and the grab thread after that.
    std::uint8_t resIndex = 0;
    std::uint8_t stampValid = 0;
    char stamp[32] = {};
    std::int32_t baseWbGain[3] = {256, 256, 256};
    double factoryMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

    std::atomic<std::uint32_t> expoMin{100};
    std::atomic<std::uint32_t> expoMax{3600000000u};
    std::atomic<std::uint32_t> expoDefault{10000};
    std::atomic<std::uint32_t> lastExpoTime{0};
    std::atomic<std::uint16_t> lastGain{0};
    std::atomic<std::uint16_t> speed{0};
    std::uint32_t triggerModeTime = 0;
    std::uint32_t videoModeTime = 0;
    std::uint32_t aeMaxTime = kAeTimeMaxDefault;
    std::uint32_t aeMinTime = kAeTimeMinDefault;
    std::uint16_t aeMaxGain = kAeGainMaxDefault;
    std::uint16_t aeMinGain = kAeGainMinDefault;

    std::atomic<std::uint16_t> fan{0};
    std::atomic<std::uint32_t> tec{0};
    std::atomic<std::int32_t> tecTarget{0};
    std::atomic<std::uint16_t> heat{0};
    std::atomic<std::uint16_t> lightSource{0};
    std::atomic<std::uint16_t> tecVoltMax{0};   // option TEC_VOLTAGE_MAX
    std::atomic<std::uint16_t> blackLevel{0};   // in the model's deepest raw scale
    std::atomic<std::uint8_t> highFullwell{0};  // option HIGH_FULLWELL
    std::atomic<std::uint8_t> denoise{0};       // camera denoise 0..100
    std::atomic<std::uint8_t> bandwidth{100};   // USB bandwidth percent 1..100
    std::atomic<std::uint32_t> precise{0};      // precise frame rate; cleared at every stop
    std::uint8_t preciseByUser = 0;             // bandwidth and precise rate set explicitly
    std::uint16_t usmStrength = 0;              // camera sharpening 0..500
    std::uint8_t usmRadius = 2;                 // 1..10
    std::uint8_t usmThreshold = 0;
    std::atomic<std::uint32_t> testPattern{0};  // option TESTPATTERN
    // The camera's level range (MF_LEVELRANGE): mode 0, 1, 2 or -2, the frames counted since
    // the automatic range was asked for, and its rectangle.
    // The conversion gain and low-noise mode in force, for the model driver, which reads them
    // while the grab thread holds the pipeline: kept by pipeline creation and their setters.
    std::atomic<std::uint8_t> cgInForce{0};
    std::atomic<std::uint8_t> lowNoiseInForce{0};
    std::atomic<std::int16_t> levelRangeMode{0};
    std::atomic<std::uint16_t> levelRangeSaves{0};
    CamRect levelRangeRoi{};
    std::atomic_flag tecBusy = ATOMIC_FLAG_INIT;  // a cooler switch or temperature read is under way

    // The pipeline; at most one is set. pipeLock guards the pointers: the frame threads hold it
    // shared while they use the pipeline, re-creation holds it exclusively.
    Pipeline8* pipe8 = nullptr;
    Pipeline16* pipe16 = nullptr;
    mutable std::shared_mutex pipeLock;

    // The callables the instance installs at start, before its threads run.
    std::function<void()> onExpoChanged;
    std::function<void()> onChromeChanged;
    std::function<void()> onFfcDone;
    std::function<void()> onDfcDone;
    std::function<void(std::uint32_t)> onEvent;

protected:
    bool hasFlag(std::uint64_t f) const { return (model->flags & f) != 0; }
    bool hasWideFormat() const;
    // The pipeline or null; callers hold pipeLock.
    PipelineHead* head() const;
    bool cameraOpen() const;

private:
    // A level the camera keeps while stopped (heater, light source): refused past its maximum,
    // stored, and sent only while the camera is open.
    HRESULT putKeptLevel(std::uint64_t flag, std::uint32_t max, std::atomic<std::uint16_t>& kept, std::uint16_t level,
                         HRESULT (ICam::*send)(std::uint16_t));
    void PlbNew(const PlSettings* saved);
    // Auto exposure on a grabbed frame (pipeline side of PlbGrabFrameAE): the pipeline of the
    // frame's depth, window in measuring orientation or null.
    void aeOnFrame(const void* data, bool wideFrame, const CamRect* window);
    // Whether a frame read now may have been exposed, at least in part, before the exposure or
    // gain last sent. The camera goes on delivering what it exposed before a change reached it
    // (frames in its memory and in the host's reads, and the one in progress): until the model's
    // settle frames have been read and the old and the new exposure have both passed since the
    // change, a frame may show the old values, and auto exposure judging the new values by it
    // overshoots. Grab thread only.
    bool frameBeforeExposureChange();
    struct ExposureChange {
        std::uint32_t time = 0;  // exposure and gain last seen sent
        std::uint16_t gain = 0;
        std::uint32_t sinceMs = 0;       // tick of the change
        std::uint32_t settleMs = 0;      // how long frames may still show the old values
        std::uint32_t settleFrames = 0;  // frames still to pass over: the model's settle frames
    };
    ExposureChange exposureChange_;
    // Defect pixels on a grabbed frame of w x h: the active table, or with `row` that row's table
    // prepared for this size (the still path).
    void correctDefects(void* data, bool wideFrame, const CamRect* window, std::int32_t w, std::int32_t h,
                        const std::uint32_t* row);
    // The still driver of the frame's depth; false when none ran or it failed.
    bool processStill(std::uint8_t* frame, std::uint8_t format, void* out, std::uint32_t bits, std::uint32_t outW,
                      std::uint32_t outH, std::uint32_t inW, std::uint32_t inH);
    std::uint8_t* frameBuf_ = nullptr;  // still path's raw buffer, bufSize bytes, at first use
    std::uint32_t frameBufSize_ = 0;
    // ExpoProcTime on a pipeline whose lock the caller holds.
    HRESULT expoProcTimeOn(PipelineHead* h, bool force);
    void deletePipeline();
    // Black offsets of the old pipeline on the new one's scale.
    void rescaleBlackOffsets(std::uint16_t offsets[3], bool fromWide, std::uint8_t oldFormat,
                             std::uint8_t newFormat) const;
    PlCallbacks callbackTable();
    // Holds tecBusy while it lives; waits for it in 10 ms steps.
    class TecGuard;

    static void cbEvent(std::uint32_t code, void* ctx);
    static void cbExpoChanged(std::uint16_t gain, void* ctx);
    static void cbAwbTempTint(int temperature, int tint, void* ctx);
    static void cbAwbGain(const std::int32_t* gains, void* ctx);
    static void cbAbb(const std::uint16_t* offsets, void* ctx);
    static void cbFfcState(void* ctx);
    static void cbDfcState(void* ctx);
    static void cbIspMatrix(const double* matrix, void* ctx);
    static void cbIspWb(std::uint32_t r, std::uint32_t g, std::uint32_t b, void* ctx);
    static void cbIspBb(const std::uint16_t* offsets, void* ctx);
    static void cbIspGamma(const void* table, std::uint32_t bits, void* ctx);

    // Camera output not raw: the camera's processor may be written.
    bool ispWritable() const;
    // A rectangle checked against the pipeline's raw size and scaled to its final size.
    bool scaleRect(const PipelineHead& h, const CamRect* rect, PlRect& out) const;
    // Sends one of the pipeline's rectangles to the camera's processor in window coordinates.
    enum class IspRect { Ae, Awb, Abb };
    void pushRect(IspRect which);
    HRESULT putRect(IspRect which, const CamRect* rect);
    // Bits the black level drops in 8-bit readout of a wide model; 0 on 8-bit models.
    std::uint32_t blackLevelShift() const;
    // The camera-side values of the store, at the first open.
    void loadCameraSide();
    void keepSensorModes(const PipelineHead& h);
    // Sets a sensor mode in the pipeline's flags, then sends it while the camera runs.
    HRESULT putSensorMode(const std::function<HRESULT(PipelineHead&)>& set, const std::function<HRESULT()>& send);
    // A byte of the pipeline's settings block, under its settings lock.
    void storeSetting(std::uint8_t PlSettings::*field, std::uint8_t value);
    // "Precise%s%u": A for the wide pipeline, B for the 8-bit one, and the resolution.
    std::string preciseKey() const;
    // The stored camera level range, sent at start.
    void restoreLevelRange();
    // The factory gains and matrix as the pipeline takes them.
    void baseGainInUse(std::int32_t gains[3]) const;
    void colorMatrixInUse(double matrix[9]) const;
    // The camera-supplied level range behind the pixel data of a mono frame; the caller holds
    // the pipeline.
    void takeCameraLevelRange(const void* raw, std::size_t pixelBytes);
    // Samples of a delivered frame: the ROI's, or the current resolution's.
    std::size_t framePixels(const FerruxRect* roi) const;

    PresetLimits presetLimits() const;
    void fillFactoryPreset(PresetRecord& record, const PipelineHead& h);
    // The record's settings block into the pipeline, checked, with all its tables; stored.
    HRESULT applyPresetBlock(const PresetRecord& record);

    PlOneShot<TempTintDoneFn> awbTempTintDone_;
    PlOneShot<WbGainDoneFn> awbGainDone_;
    PlOneShot<BlackBalanceDoneFn> abbDone_;

    // Under pipeLock, like the pipeline's copies.
    const std::uint8_t* linearLut8_ = nullptr;
    const std::uint16_t* linearLut16_ = nullptr;
    const std::uint8_t* curveLut8_ = nullptr;
    const std::uint16_t* curveLut16_ = nullptr;
    HistogramDoneFn histoDoneFn_ = nullptr;
    void* histoDoneCtx_ = nullptr;
    std::uint32_t histoRequest_ = 0;  // the request as the pipeline last left it

    FerruxHistogramCountsCallback histoFn_ = nullptr;
    void* histoCtx_ = nullptr;
    FerruxDemosaicCallback demosaicFn_ = nullptr;
    void* demosaicCtx_ = nullptr;
    std::uint8_t aeRectShow_ = 0;
};

// The black level at 8 bits; deeper formats scale it by their extra bits.
inline constexpr std::uint32_t kBlackLevelMax8 = 31;

// Bits per sample of a pixel format (8 for the packed colour formats' samples).
std::uint32_t PlFormatDepth(std::uint8_t format);
bool PlIsWideFormat(std::uint8_t format);

}  // namespace halvec
