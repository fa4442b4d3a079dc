#pragma once
// The image-pipeline object: settings, camera facts, auto-exposure state, locks, workers,
// callbacks and the lookup tables the stages read. Plain data driven by the PL_ functions.
// Pipeline8 processes 8-bit samples with 256-entry tables; Pipeline16 the model's deepest
// format with 65536-entry tables.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "os/aligned_memory.h"
#include "os/hresult.h"
#include "pipeline/pl_callbacks.h"
#include "pipeline/pl_codes.h"
#include "pipeline/pl_new_params.h"
#include "pipeline/pl_settings.h"
#include "pipeline/pl_tables.h"
#include "pipeline/pl_workers.h"

namespace halvec {

struct ModelInfo;
class Implcfg;
class StripeRunner;
class AhdWork;

// A rectangle in pixels (left, top, right, bottom), also the ROI record of a cropped frame.
struct PlRect {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

struct PlHistoCounts {
    const std::uint32_t* counts;
    std::uint32_t word;
};
using PlHistoCountsFn = void (*)(const PlHistoCounts* record, void* ctx);
using PlHistoFn = void (*)(const float* luma, const float* red, const float* green, const float* blue, void* ctx);
using DemosaicCallbackFn = void (*)(std::uint32_t fourcc, std::int32_t width, std::int32_t height, const void* raw,
                                    void* out, std::uint8_t bitdepth, void* ctx);

// The part common to both variants; PlSettings comes first.
struct PlFrameSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const PlFrameSize&) const = default;
};

struct PipelineHead {
    PlSettings settings{};

    PlWorkers workers;
    // The imaging helper threads this pipeline's frames lease (shared with other pipelines; see frame_runner.h).
    std::shared_ptr<StripeRunner> frameHelpers;
    PlCallbacks callbacks{};

    // Format facts.
    std::uint8_t bitdepth = 8;
    std::uint8_t modelDepth = 8;
    std::uint8_t pixelFormat = 0;
    std::uint8_t formatSupport[12] = {};
    std::uint8_t usb3 = 0;
    std::uint8_t ispHasBB = 0;
    std::uint8_t ispGammaFixed = 0;
    std::uint8_t multiThread = 0;
    std::uint8_t TopDown = 0;
    std::uint8_t ColorBGR = 0;
    std::uint8_t hasAePercent = 0;
    std::uint8_t hasAntiShutter = 0;
    std::uint8_t perResExposure = 0;
    std::atomic<std::uint8_t> matrixActive{0};
    std::atomic<std::uint8_t> awbRequest{0};
    std::atomic<std::uint8_t> abbRequest{0};
    std::atomic<std::uint8_t> aeRectShow{0};
    std::atomic<std::uint8_t> histoDue{0};
    std::uint8_t ffcOn = 0;  // flat field, under mtxFfc
    std::uint8_t ffcCapturing = 0;
    std::uint8_t ffcValid = 0;
    std::uint8_t dfcOn = 0;  // dark field, under mtxDfc
    std::uint8_t dfcCapturing = 0;
    std::uint8_t dfcValid = 0;
    std::uint8_t UseIpp = 0;
    std::uint8_t UseSimd = 0;
    std::uint8_t defaultAePolicy = 1;
    std::uint8_t bayerOrder = BAYER_NONE;
    std::uint32_t outputFormat = 0;
    std::uint8_t CfaChannel[4][4] = {};
    std::uint8_t OutChannels = 3;

    // Camera facts.
    const ModelInfo* model = nullptr;
    PlModelFacts modelFacts{};
    Implcfg* cfg = nullptr;
    std::uint32_t resIndex = 0;
    std::int32_t finalWidth = 0;
    std::int32_t finalHeight = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    const std::uint8_t* curveLut8 = nullptr;
    const std::uint16_t* curveLut16 = nullptr;
    double colorMatrix[9] = {};

    // Software unsharp mask (the strength lives in settings.flags).
    std::int32_t usmRadius = 2;
    std::int32_t usmThreshold = 0;

    // Rectangles in pixels of width x height.
    PlRect aeRectPx{};
    PlRect awbRectPx{};
    PlRect abbRectPx{};

    // White balance: user gains (256 = 1.0 in temperature/tint mode, value + 128 in RGB-gain
    // mode) and the factory base gains.
    std::int32_t wbGain[3] = {256, 256, 256};
    std::int32_t baseGain[3] = {256, 256, 256};

    // Exposure, under mtxAe.
    std::uint16_t curGain = 0;
    std::uint16_t aeGainMin = 0;
    std::uint16_t aeGainMax = 0;
    std::uint32_t exposureRange[3] = {};  // minimum, maximum, default
    std::uint32_t aeTimeMin = 0;
    std::uint32_t aeTimeMax = 0;
    std::uint32_t curTime = 0;

    // Auto-exposure state, under mtxAe.
    std::int32_t aeSettle = 0;
    std::int32_t aeStatus = 0;
    std::int32_t aeState = -1;
    std::int32_t aeRefBri[4] = {};
    std::int32_t aeRefExpoTime[4] = {};
    std::int32_t aeRefGain[4] = {};
    std::int32_t aeLastBri = 0;

    std::unique_ptr<std::mutex> mtxAe;
    std::unique_ptr<std::mutex> mtxHisto;
    std::unique_ptr<std::mutex> mtxFfc;
    std::unique_ptr<std::mutex> mtxDfc;

    std::uint32_t histoRequest = 0;
    std::uint32_t overlayCounter = 0;

    PlHistoCountsFn histoCountsCb = nullptr;
    void* histoCountsCtx = nullptr;
    PlHistoFn histoCb = nullptr;
    void* histoCtx = nullptr;
    DemosaicCallbackFn demosaicCb = nullptr;
    void* demosaicCtx = nullptr;

    // The frame being processed, written by the frame driver for its workers.
    const PlRect* frameRoi = nullptr;
    std::uint32_t frameBin = 0;

    // Vignetting tables for width x height (built when the correction is on).
    std::vector<std::int32_t> vignetRadius;
    std::vector<double> vignetGain;
    // Scratch image of the quarter turns, allocated on first use.
    os::AlignedPtr<std::uint8_t> rotateBuffer;

    // Flat field, under mtxFfc: frames a capture averages and frames taken; per-sample sums and
    // 12-bit fixed-point gains (raw input), or one gain plane per colour (RGB input).
    std::uint8_t ffcFrames = 0;
    std::uint8_t ffcTaken = 0;
    std::vector<std::uint32_t> ffcSums;
    std::vector<std::uint32_t> ffcGain;
    std::vector<std::uint32_t> ffcGainR, ffcGainG, ffcGainB;
    // Dark field, under mtxDfc (the raw dark frame is the variant's dfcDark).
    std::uint8_t dfcFrames = 0;
    std::uint8_t dfcTaken = 0;
    std::vector<std::uint32_t> dfcSums;
    std::vector<std::uint8_t> dfcDarkR, dfcDarkG, dfcDarkB;
    std::vector<std::uint16_t> hotPixels;  // column, row pairs found in averaged dark frames
    // The frame size each piece of correction data belongs to: the running captures (their sums
    // are indexed by the capture's own width) and the hot-pixel list. Read only while the data
    // exists (frames taken, a non-empty list).
    PlFrameSize ffcCaptureSize;
    PlFrameSize dfcCaptureSize;
    PlFrameSize hotPixelsSize;

    // Histogram counts of the calling thread and of each worker's stripe: luminance, red,
    // green, blue; and the normalised histogram, under mtxHisto.
    std::uint32_t histoCounts[4][256] = {};
    std::uint32_t histoCountsWorker[kMaxWorkers][4][256] = {};
    float PlHistogram[4][256] = {};

    // The YUV luma scale: studio-range luma to full range.
    std::int32_t yuvLuma[256] = {};

    // Resize buffer, when the raw size differs from the delivered size.
    os::AlignedPtr<std::uint8_t> resizeBuffer;
    std::size_t resizeBufferSize = 0;
    // A band of rows for each helper thread, where a frame's 16-bit image is built and reduced
    // band by band (grown on the first frame that needs more).
    os::AlignedPtr<std::uint8_t> bandRows;
    std::size_t bandRowsSize = 0;
    // Work buffers of the imaging kit's demosaic; never allocated, the kit is not in this build.
    os::AlignedPtr<std::uint8_t> IppScratch;
    os::AlignedPtr<std::uint8_t> IppAhdWork;
    // Working images and maps of the own AHD demosaic (the directional images AhdHorz and AhdVert,
    // their YCbCr images, AhdEpsLum, AhdEpsChroma and the homogeneity maps), made by the frame
    // driver and allocated on the first frame that needs them; shared so that the pipeline needs
    // nothing of the imaging folder to release them.
    std::shared_ptr<AhdWork> ahdWork;

    PlTableSync tableSync;

    bool isMono() const { return (modelFacts.flags & pl_model::kMono) != 0; }
    bool isIsp() const { return (modelFacts.flags & pl_model::kIsp) != 0; }
    std::uint32_t tmax() const { return (1u << bitdepth) - 1u; }
};

template <typename S>
struct PipelineT : PipelineHead {
    using Sample = S;
    static constexpr int kEntries = PlTables<S>::kEntries;

    const S* linearLut = nullptr;  // the user linear table of this variant
    os::AlignedPtr<S> dfcDark;     // averaged dark frame of raw input, width x height samples
    // ACES tone curves, built at creation on models that offer tone mapping.
    std::uint8_t aces8[256] = {};
    std::vector<std::uint16_t> acesNative;  // 2^modelDepth entries

    PlTables<S> tables[2];  // see PlTableSync
    // A frame's colour tables folded into one per sample (six sets of kEntries), sized on the
    // first frame that folds them.
    std::vector<S> colorLuts;
    // The raw corrections of a frame composed into one table per colour (3 x 2^bitdepth), sized
    // on the first frame that composes them.
    std::vector<S> rawLuts;
    double lumaWeight[3][kEntries];  // 0.299 i, 0.587 i, 0.114 i

    PlTableGuard<S> readTables() { return PlTableGuard<S>(tableSync, tables); }
};

using Pipeline8 = PipelineT<std::uint8_t>;
using Pipeline16 = PipelineT<std::uint16_t>;

// Creation and destruction. PL_New answers null for an empty size or when memory runs out.
template <typename P>
P* PL_New(const PlNewParams& params);
template <typename S>
void PL_Delete(PipelineT<S>* pl);
// Starts the workers of a colour pipeline when the machine and the camera allow them.
void PL_Start(PipelineHead* pl);
void PL_Stop(PipelineHead* pl);

// Exposure and auto exposure.
HRESULT PL_SetExpoTime(PipelineHead* pl, std::uint32_t us);
HRESULT PL_SetExpoGain(PipelineHead* pl, std::uint16_t gain);
HRESULT PL_SetAutoExpoEnable(PipelineHead* pl, int enable);
HRESULT PL_SetAutoExpoTarget(PipelineHead* pl, std::uint8_t target);
HRESULT PL_SetAePolicy(PipelineHead* pl, std::uint32_t policy);
HRESULT PL_SetAeThreshold(PipelineHead* pl, int threshold);
HRESULT PL_SetLightFrquency(PipelineHead* pl, std::uint32_t hz);
// The controller's AE limits; a minimum above its maximum is refused.
HRESULT PL_SetAeTimeRange(PipelineHead* pl, std::uint32_t minUs, std::uint32_t maxUs);
HRESULT PL_SetAeGainRange(PipelineHead* pl, std::uint16_t minGain, std::uint16_t maxGain);

// Image settings.
template <typename S>
HRESULT PL_SetHSB(PipelineT<S>* pl, int hue, int saturation, int brightness);
template <typename S>
HRESULT PL_SetContrastGamma(PipelineT<S>* pl, int contrast, int gamma);
HRESULT PL_SetChrome(PipelineHead* pl, bool mono);
HRESULT PL_SetNegative(PipelineHead* pl, bool negative);
HRESULT PL_SetRotate(PipelineHead* pl, int degrees);
template <typename S>
HRESULT PL_SetCurve(PipelineT<S>* pl, int curve);
HRESULT PL_SetCG(PipelineHead* pl, int cg);
HRESULT PL_SetLowNoise(PipelineHead* pl, bool on);
HRESULT PL_SetUSM(PipelineHead* pl, std::uint32_t usm);
template <typename S>
HRESULT PL_SetWhiteBalanceTempTint(PipelineT<S>* pl, int temperature, int tint);
template <typename S>
HRESULT PL_SetWhiteBalanceGain(PipelineT<S>* pl, const int gains[3]);
HRESULT PL_SetBlackBalance(PipelineHead* pl, const std::uint16_t offsets[3]);
HRESULT PL_AwbOnce(PipelineHead* pl);
HRESULT PL_AwbInit(PipelineHead* pl);
HRESULT PL_AbbOnce(PipelineHead* pl);
HRESULT PL_SetFfcStatus(PipelineHead* pl, std::uint32_t value);
HRESULT PL_SetDfcStatus(PipelineHead* pl, std::uint32_t value);
HRESULT PL_SetByteOrder(PipelineHead* pl, bool bgr);

// Where a colour matrix and a level range enter the pipeline: both are checked first.
// A matrix with a non-finite entry or a row summing to zero is refused with E_INVALIDARG.
HRESULT PlCheckColorMatrix(const double matrix[9]);
template <typename S>
HRESULT PlSetColorMatrix(PipelineT<S>* pl, const double matrix[9]);
// Refused with E_INVALIDARG unless low < high in every channel.
HRESULT PlCheckLevelRange(const std::uint8_t low[4], const std::uint8_t high[4]);
template <typename S>
HRESULT PlSetLevelRange(PipelineT<S>* pl, const std::uint8_t low[4], const std::uint8_t high[4]);

// The factory white-balance gains (256 = 1.0) and the mode byte, each rebuilding the tables
// that depend on it.
template <typename S>
HRESULT PlSetBaseGain(PipelineT<S>* pl, const std::int32_t gains[3]);
template <typename S>
HRESULT PlSetPipelineMode(PipelineT<S>* pl, std::uint8_t mode);

// Turns the settings block into the derived state: pixel rectangles, white-balance gains and
// every table. rgbFromBlock: take the RGB gains from the block's white-balance field.
template <typename S>
void PlApplyAll(PipelineT<S>* pl, bool rgbFromBlock);

// Fraction (1e-7 units) <-> pixel conversions of the rectangles.
std::int32_t PlFractionToPixel(std::int32_t fraction, std::int32_t size);
std::int32_t PlPixelToFraction(std::int32_t pixel, std::int32_t size);
void PlRectToPixels(const std::int32_t fraction[4], std::int32_t width, std::int32_t height, PlRect& px);
void PlRectToFractions(const PlRect& px, std::int32_t width, std::int32_t height, std::int32_t fraction[4]);

// Fills the CFA channel table for the byte order.
void PlBuildCfaChannel(std::uint8_t table[4][4], bool bgr);

// The white-balance mode of the camera's store (true: temperature/tint).
bool PlTempTintMode(const PipelineHead* pl);

// The block a new pipeline starts with, for this pipeline's model and mode.
PlSettings PlDefaultSettings(const PipelineHead* pl);
// Brings a block from a store or a preset into the ranges the stages rely on.
void PlCheckSettings(const PipelineHead* pl, PlSettings& s);

// The flags word as the frame thread must read it (setters change it from host threads).
std::uint32_t PlLoadFlags(const PipelineHead* pl);

extern template Pipeline8* PL_New<Pipeline8>(const PlNewParams&);
extern template Pipeline16* PL_New<Pipeline16>(const PlNewParams&);

}  // namespace halvec
