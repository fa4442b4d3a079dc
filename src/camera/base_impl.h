#pragma once
// The camera instance: the one object behind IFerrux and its companions for one opened camera.
// It owns the store, the worker threads, the front-buffer pool, the pull queues, the event
// dispatcher and the per-operation callbacks; it reaches the camera through the model's transport
// (ICam) and the image processing through the pipeline controller (PlBase). The model binding
// derives from it and implements the five model slots after the interface slots.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "camera_face/ferrux_defaults.h"
#include "camera/frame_preparer.h"
#include "camera/front_buffer_impl.h"
#include "camera/grab_loop.h"
#include "camera/stills.h"
#include "camera/data_callbacks.h"
#include "camera_face/model_table_face.h"
#include "camera/user_callback.h"
#include "camera/worker_state.h"
#include "camera/worker_thread.h"
#include "os/event.h"
#include "runtime/user_eeprom.h"

namespace halvec {

class ICam;
class CUsb;
class PlBase;
class Implcfg;

// The plain C trampolines the white- and black-balance operations hand to the pipeline controller,
// with the instance's FerruxImplCallback face as context.
void AwbTempTintTrampoline(int temperature, int tint, void* ctx);
void AwbGainTrampoline(const int gains[3], void* ctx);
void AbbTrampoline(const std::uint16_t offsets[3], void* ctx);

class BaseImpl : public FerruxImplDefaults,
                 public FerruxStillImageDefaults,
                 public FerruxSerialNumberDefaults,
                 public FerruxInternalDefaults,
                 public FerruxPresetDefaults,
                 public FerruxImplCallback,
                 public FerruxVersionDefaults,
                 public FerruxST4Defaults,
                 public FrontBufferImpl {
public:
    // The fill thread's longest wait for a frame before it looks at its state again.
    static constexpr std::uint32_t kFillWaitMs = 1000;
    // Bytes of the device event record read from the event pipe.
    static constexpr std::uint32_t kEventRecordSize = 256;
    // The event pipe of the camera.
    static constexpr std::uint32_t kEventPipe = 2;
    // Sleep before reading the event pipe again after a failed read.
    static constexpr std::uint32_t kEventRetrySleepMs = 2;
    // The pause before asking a device that fails as if gone again: a lost device answers its
    // reads at once, and the camera's events are rare beside it.
    static constexpr std::uint32_t kEventLostRetryMs = 100;

    BaseImpl(std::int32_t eSize, const ModelEntryInfo* modelInfo, Implcfg* store);

    // IUnknown of every face.
    HRESULT HALVEC_COMCALL QueryInterface(const IID& iid, void** out) override;
    ComUlong HALVEC_COMCALL AddRef() override;
    ComUlong HALVEC_COMCALL Release() override;

    // Small accessors.
    HRESULT HALVEC_COMCALL get_ResCount() override;
    HRESULT HALVEC_COMCALL get_StillResCount() override;
    HRESULT HALVEC_COMCALL get_MaxFrameRateLevel() override;
    HRESULT HALVEC_COMCALL get_RealTime(std::int32_t* mode) override;
    const ModelInfo* HALVEC_COMCALL get_ModelInfo() override;
    bool HALVEC_COMCALL get_Cap73() override;
    void HALVEC_COMCALL put_AuxFlag(std::uint8_t flag) override;
    void HALVEC_COMCALL get_FactoryColorMatrix(double matrix[9]) override;
    void HALVEC_COMCALL get_FactoryWBGain(std::int32_t gains[3]) override;
    HRESULT HALVEC_COMCALL put_RawFrameCallback(FerruxRawFrameCallback fn, void* ctx) override;
    HRESULT HALVEC_COMCALL put_HistogramCallback(FerruxHistogramCountsCallback fn, void* ctx) override;
    HRESULT HALVEC_COMCALL put_DemosaicCallback(FerruxDemosaicCallback fn, void* ctx) override;
    void HALVEC_COMCALL put_NoFrameRateLimit(std::uint8_t on) override;

    // Lifecycle.
    HRESULT HALVEC_COMCALL start(FerruxDataCallbackV1 v1, FerruxDataCallbackV2 v2, FerruxDataCallbackV3 v3,
                                 FerruxDataCallbackV4 v4, FerruxBufferProvider provider, void* ctx,
                                 FerruxEventCallback eventFn, void* eventCtx, void* hwnd, std::uint32_t hwndMsg,
                                 std::int32_t startPaused) override;
    void HALVEC_COMCALL stop() override;
    void HALVEC_COMCALL close() override;
    HRESULT HALVEC_COMCALL pause(std::uint32_t on, std::uint8_t toCamera) override;
    HRESULT HALVEC_COMCALL put_RealTime(std::uint32_t mode) override;

    // Delivery.
    HRESULT HALVEC_COMCALL flush() override;
    HRESULT HALVEC_COMCALL pullimageV2(void* buffer, int bits, int rowPitch, FrameInfoV2* info) override;
    HRESULT HALVEC_COMCALL pullstillimageV2(void* buffer, int bits, int rowPitch, FrameInfoV2* info) override;
    HRESULT HALVEC_COMCALL pullimageV3(void* buffer, int bits, int rowPitch, FrameInfoV3* info) override;
    HRESULT HALVEC_COMCALL pullstillimageV3(void* buffer, int bits, int rowPitch, FrameInfoV3* info) override;
    HRESULT HALVEC_COMCALL pullax(void* buffer, std::uint32_t length, void* extraHandle,
                                  std::uint64_t* timestamp) override;
    HRESULT HALVEC_COMCALL popbuffer(PullRecord* record) override;
    HRESULT HALVEC_COMCALL popstillbuffer(PullRecord* record) override;
    HRESULT HALVEC_COMCALL returnbuffer(PullRecord* record) override;
    HRESULT HALVEC_COMCALL freebuffer(PullRecord* record) override;

    // Trigger, snap and still.
    HRESULT HALVEC_COMCALL trigger(std::uint16_t frames) override;
    HRESULT HALVEC_COMCALL triggersync(std::uint32_t timeoutMs, void* buffer, int bits, int rowPitch,
                                       FrameInfoV3* info) override;
    HRESULT HALVEC_COMCALL snap(std::uint32_t resolution, std::uint32_t count, std::uint8_t camStill,
                                std::uint64_t value) override;
    HRESULT HALVEC_COMCALL pullaxstill(void* buffer, std::uint32_t length, void* abortHandle) override;

    // Region of interest.
    HRESULT HALVEC_COMCALL put_Roi(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                   std::uint32_t height) override;
    HRESULT HALVEC_COMCALL get_Roi(std::uint32_t* x, std::uint32_t* y, std::uint32_t* width,
                                   std::uint32_t* height) override;
    HRESULT HALVEC_COMCALL put_RoiN(const std::uint32_t* xs, const std::uint32_t* ys, const std::uint32_t* widths,
                                    const std::uint32_t* heights, std::uint32_t count) override;

    // Device pipes and timing, used by the event thread and the trigger wait.
    HRESULT HALVEC_COMCALL PipeRead(std::uint32_t pipe, void* buffer, std::uint32_t length) override;
    HRESULT HALVEC_COMCALL PipeFeed(std::uint32_t pipe) override;
    HRESULT HALVEC_COMCALL get_TriggerTiming(int* percent, int* addend, int* third) override;

    // Option codes, cooling, device access and identity (base_impl_options.cpp and its neighbours).
    HRESULT HALVEC_COMCALL put_Option(std::uint32_t code, int value) override;
    HRESULT HALVEC_COMCALL get_Option(std::uint32_t code, int* value) override;
    HRESULT HALVEC_COMCALL put_BitDepth(int on) override;
    HRESULT HALVEC_COMCALL put_PixelFormat(int format) override;
    HRESULT HALVEC_COMCALL get_PixelFormat(int* format) override;
    HRESULT HALVEC_COMCALL put_Ffc(int status) override;
    HRESULT HALVEC_COMCALL get_Ffc(int* status) override;
    HRESULT HALVEC_COMCALL put_Dfc(int status) override;
    HRESULT HALVEC_COMCALL get_Dfc(int* status) override;

    HRESULT HALVEC_COMCALL get_Temperature(std::int16_t* tenths) override;
    HRESULT HALVEC_COMCALL put_Temperature(std::int16_t tenths) override;
    HRESULT HALVEC_COMCALL get_TEC(int* on) override;
    HRESULT HALVEC_COMCALL put_TEC(int on) override;
    HRESULT HALVEC_COMCALL get_TECTarget(int* tenths) override;
    HRESULT HALVEC_COMCALL put_TECTarget(int tenths) override;
    HRESULT HALVEC_COMCALL get_Fan(std::uint16_t* level) override;
    HRESULT HALVEC_COMCALL put_Fan(int level) override;
    HRESULT HALVEC_COMCALL get_FanMaxSpeed() override;
    HRESULT HALVEC_COMCALL get_RetryFactor() override;

    HRESULT HALVEC_COMCALL EepromRead(int address, void* buffer, std::uint32_t length) override;
    HRESULT HALVEC_COMCALL EepromWrite(int address, const void* buffer, std::uint32_t length) override;
    HRESULT HALVEC_COMCALL AuxRegWrite(std::uint32_t a, std::uint32_t b, std::uint32_t value) override;
    HRESULT HALVEC_COMCALL AuxDataRead(void* buffer, std::uint32_t length) override;
    HRESULT HALVEC_COMCALL AuxDataWrite(const void* buffer, std::uint32_t length) override;
    HRESULT HALVEC_COMCALL PipeWrite(std::uint32_t pipe, const void* buffer, std::uint32_t length) override;
    HRESULT HALVEC_COMCALL FlashControl(std::uint32_t type, std::uint32_t arg, std::uint32_t length,
                                        void* buffer) override;
    HRESULT HALVEC_COMCALL IoControl(std::uint32_t line, std::uint32_t code, int value, int* out) override;
    // IFerrux's guide port; the IFerruxST4 companion is st4Face_.
    HRESULT HALVEC_COMCALL ST4Guide(std::uint32_t direction, std::uint32_t ms) override;
    HRESULT HALVEC_COMCALL ST4GuideState() override;
    HRESULT HALVEC_COMCALL put_Name(const char* name) override;
    HRESULT HALVEC_COMCALL get_Name(char* name) override;
    HRESULT HALVEC_COMCALL get_VidPid(std::uint16_t* vid, std::uint16_t* pid) override;
    HRESULT HALVEC_COMCALL get_Stat(FerruxStat* record) override;
    HRESULT HALVEC_COMCALL get_HwUsmSupport() override;
    HRESULT HALVEC_COMCALL get_Cap63() override;
    HRESULT HALVEC_COMCALL get_FocusInfo(void* record) override;
    HRESULT HALVEC_COMCALL ResetDevice() override;
    HRESULT HALVEC_COMCALL FwWriteBlock(const void* data, std::uint32_t length, std::uint16_t value) override;
    HRESULT HALVEC_COMCALL FwBusy() override;
    HRESULT HALVEC_COMCALL FwSetByte(std::uint32_t b) override;
    HRESULT HALVEC_COMCALL FwReadBlock(void* buffer, std::uint32_t length, std::uint16_t value) override;
    HRESULT HALVEC_COMCALL FwQueryByte(std::uint32_t b) override;
    HRESULT HALVEC_COMCALL VendorRequest(std::uint8_t scramble, std::uint8_t request, std::uint8_t direction,
                                         std::uint16_t index, std::uint16_t value, void* data, std::uint32_t length,
                                         std::uint32_t* transferred) override;
    HRESULT HALVEC_COMCALL FwReboot() override;

    HRESULT HALVEC_COMCALL get_SerialNumber(char serial[32]) override;
    HRESULT HALVEC_COMCALL get_ModelName(char* name) override;
    HRESULT HALVEC_COMCALL get_FwVersion(char* text) override;
    HRESULT HALVEC_COMCALL get_HwVersion(char* text) override;
    HRESULT HALVEC_COMCALL get_ProductionDate(char* text) override;
    HRESULT HALVEC_COMCALL get_FpgaVersion(char* text) override;
    HRESULT HALVEC_COMCALL get_Revision(std::uint16_t* revision) override;
    HRESULT HALVEC_COMCALL get_FrameRate(int* frames, int* ms, int* total) override;
    HRESULT HALVEC_COMCALL get_FrameRateEx(int* frames, int* ms, int* total, int* delivered,
                                           int* totalDelivered) override;
    HRESULT HALVEC_COMCALL FfcOnce() override;
    HRESULT HALVEC_COMCALL DfcOnce() override;
    HRESULT HALVEC_COMCALL FfcExport(const char16_t* path) override;
    HRESULT HALVEC_COMCALL FfcImport(const char16_t* path) override;
    HRESULT HALVEC_COMCALL DfcExport(const char16_t* path) override;
    HRESULT HALVEC_COMCALL DfcImport(const char16_t* path) override;
    HRESULT HALVEC_COMCALL DumpCfg(const char* target) override;

    // The result of a reading from the camera (temperature, TEC voltage). A transport that
    // failed a request as if the device were gone marks the instance lost; the readings still ask
    // the camera, so that the mark of a transient failure is forgotten once the camera answers,
    // and answer E_UNEXPECTED while it answers nothing.
    HRESULT LostAware(HRESULT reading);
    // The lazy open of the camera options: opens the camera if it is still closed; the
    // transport's open result, negative when the open failed.
    HRESULT LazyOpen();
    // DUMP_CFG -1: the sizes saved and the store written out now (to the EEPROM where it keeps one).
    HRESULT DumpStoreNow();
    // BACKEND_DEQUE_USED: frames in the pull queue that no client has taken yet.
    std::uint32_t PullQueueLength();

    // Exposure, colour, resolution and preset slots (base_impl_exposure.cpp and its neighbours).
    // Resolution, size, format and speed.
    HRESULT HALVEC_COMCALL SetRes(std::uint32_t index) override;
    HRESULT HALVEC_COMCALL put_Size(int width, int height) override;
    HRESULT HALVEC_COMCALL get_Res(std::uint32_t* index) override;
    HRESULT HALVEC_COMCALL get_Size(int* width, int* height) override;
    HRESULT HALVEC_COMCALL get_ResSize(std::uint32_t index, int* width, int* height) override;
    HRESULT HALVEC_COMCALL get_ResRatio(std::uint32_t index, int* numerator, int* denominator) override;
    HRESULT HALVEC_COMCALL get_PixelSize(std::uint32_t index, float* x, float* y) override;
    HRESULT HALVEC_COMCALL get_FinalSize(int* width, int* height) override;
    HRESULT HALVEC_COMCALL put_StillSize(int width, int height) override;
    HRESULT HALVEC_COMCALL get_StillSize(int* width, int* height) override;
    HRESULT HALVEC_COMCALL put_StillRes(std::uint32_t index) override;
    HRESULT HALVEC_COMCALL get_StillRes(std::uint32_t* index) override;
    HRESULT HALVEC_COMCALL get_StillResSize(int index, int* width, int* height) override;
    HRESULT HALVEC_COMCALL get_Mono() override;
    HRESULT HALVEC_COMCALL get_MaxBitDepth() override;
    HRESULT HALVEC_COMCALL get_BitDepth(int* on) override;
    HRESULT HALVEC_COMCALL get_ModelFlags(std::uint64_t* flags) override;
    HRESULT HALVEC_COMCALL get_FourCC(std::uint32_t* fourcc, std::uint32_t* bits) override;
    HRESULT HALVEC_COMCALL get_CurResFrameRate() override;
    HRESULT HALVEC_COMCALL get_ResFrameRate(std::uint32_t index) override;
    HRESULT HALVEC_COMCALL put_FrameRateLevel(int level) override;
    HRESULT HALVEC_COMCALL get_FrameRateLevel(std::uint16_t* level) override;
    HRESULT HALVEC_COMCALL put_Skip(int on) override;
    HRESULT HALVEC_COMCALL get_Skip(int* on) override;
    // Bits per sample of a raw frame of a pixel format.
    static std::uint32_t FormatBits(std::uint8_t format);
    // The optional result pointers of the property getters.
    template <typename T>
    static void WriteIfGiven(T* out, T value)
    {
        if (out != nullptr) {
            *out = value;
        }
    }

    // Exposure, gain and automatic exposure.
    HRESULT HALVEC_COMCALL get_ExpoTime(std::uint32_t* time) override;
    HRESULT HALVEC_COMCALL put_ExpoTime(std::uint32_t time) override;
    HRESULT HALVEC_COMCALL get_ExpoTimeRange(std::uint32_t* minimum, std::uint32_t* maximum,
                                             std::uint32_t* def) override;
    HRESULT HALVEC_COMCALL get_AntiFlickerExpoTime(std::uint32_t* time) override;
    HRESULT HALVEC_COMCALL get_ExpoAGain(std::uint16_t* gain) override;
    HRESULT HALVEC_COMCALL put_ExpoAGain(int gain) override;
    HRESULT HALVEC_COMCALL get_ExpoAGainRange(std::uint16_t* minimum, std::uint16_t* maximum,
                                              std::uint16_t* def) override;
    HRESULT HALVEC_COMCALL get_AutoExpoEnable(int* on) override;
    HRESULT HALVEC_COMCALL put_AutoExpoEnable(int on) override;
    HRESULT HALVEC_COMCALL get_AutoExpoTarget(std::uint16_t* target) override;
    HRESULT HALVEC_COMCALL put_AutoExpoTarget(int target) override;
    HRESULT HALVEC_COMCALL put_AutoExpoMax(std::uint32_t time, std::uint16_t gain) override;
    HRESULT HALVEC_COMCALL get_AutoExpoMax(std::uint32_t* time, std::uint16_t* gain) override;
    HRESULT HALVEC_COMCALL put_AutoExpoMin(std::uint32_t time, std::uint16_t gain) override;
    HRESULT HALVEC_COMCALL get_AutoExpoMin(std::uint32_t* time, std::uint16_t* gain) override;
    HRESULT HALVEC_COMCALL put_HZ(int mode) override;
    HRESULT HALVEC_COMCALL get_HZ(int* mode) override;
    HRESULT HALVEC_COMCALL put_ExpoCallback(FerruxExpoCallback fn, void* ctx) override;
    HRESULT HALVEC_COMCALL put_ModeExpoTime(int triggerMode, std::uint32_t time) override;
    HRESULT HALVEC_COMCALL get_ModeExpoTime(int triggerMode, std::uint32_t* time) override;
    HRESULT HALVEC_COMCALL put_AERectShow(int on) override;
    HRESULT HALVEC_COMCALL get_AERectShow(int* on) override;
    HRESULT HALVEC_COMCALL put_AERect(const FerruxRect* rect) override;
    HRESULT HALVEC_COMCALL get_AERect(FerruxRect* rect) override;
    HRESULT HALVEC_COMCALL put_AWBRect(const FerruxRect* rect) override;
    HRESULT HALVEC_COMCALL get_AWBRect(FerruxRect* rect) override;
    HRESULT HALVEC_COMCALL put_ABBRect(const FerruxRect* rect) override;
    HRESULT HALVEC_COMCALL get_ABBRect(FerruxRect* rect) override;
    HRESULT HALVEC_COMCALL put_AutoRect(const FerruxRect* rect) override;
    HRESULT HALVEC_COMCALL get_AutoRect(FerruxRect* rect) override;

    // Colour and tone.
    HRESULT HALVEC_COMCALL put_Hue(int hue) override;
    HRESULT HALVEC_COMCALL get_Hue(int* hue) override;
    HRESULT HALVEC_COMCALL put_Saturation(int saturation) override;
    HRESULT HALVEC_COMCALL get_Saturation(int* saturation) override;
    HRESULT HALVEC_COMCALL put_Brightness(int brightness) override;
    HRESULT HALVEC_COMCALL get_Brightness(int* brightness) override;
    HRESULT HALVEC_COMCALL put_Contrast(int contrast) override;
    HRESULT HALVEC_COMCALL get_Contrast(int* contrast) override;
    HRESULT HALVEC_COMCALL put_Gamma(int gamma) override;
    HRESULT HALVEC_COMCALL get_Gamma(int* gamma) override;
    HRESULT HALVEC_COMCALL put_Chrome(int on) override;
    HRESULT HALVEC_COMCALL get_Chrome(int* on) override;
    HRESULT HALVEC_COMCALL put_ChromeCallback(FerruxChromeCallback fn, void* ctx) override;
    HRESULT HALVEC_COMCALL put_HFlip(int on) override;
    HRESULT HALVEC_COMCALL get_HFlip(int* on) override;
    HRESULT HALVEC_COMCALL put_VFlip(int on) override;
    HRESULT HALVEC_COMCALL get_VFlip(int* on) override;
    HRESULT HALVEC_COMCALL put_Negative(int on) override;
    HRESULT HALVEC_COMCALL get_Negative(int* on) override;
    HRESULT HALVEC_COMCALL put_TempTint(int temperature, int tint) override;
    HRESULT HALVEC_COMCALL get_TempTint(int* temperature, int* tint) override;
    HRESULT HALVEC_COMCALL put_PipelineMode(int mode) override;
    HRESULT HALVEC_COMCALL get_PipelineMode(int* mode) override;
    HRESULT HALVEC_COMCALL get_VignetEnable(int* on) override;
    HRESULT HALVEC_COMCALL put_VignetAmount(double amount) override;
    HRESULT HALVEC_COMCALL get_VignetAmount(double* amount) override;
    HRESULT HALVEC_COMCALL put_VignetMidPoint(double midPoint) override;
    HRESULT HALVEC_COMCALL get_VignetMidPoint(double* midPoint) override;
    HRESULT HALVEC_COMCALL put_VignetAmountInt(int amount) override;
    HRESULT HALVEC_COMCALL get_VignetAmountInt(int* amount) override;
    HRESULT HALVEC_COMCALL put_VignetMidPointInt(int midPoint) override;
    HRESULT HALVEC_COMCALL get_VignetMidPointInt(int* midPoint) override;
    // White and black balance, factory gains and matrix, level range, vignetting switch.
    HRESULT HALVEC_COMCALL put_WhiteBalanceGain(int gains[3]) override;
    HRESULT HALVEC_COMCALL get_WhiteBalanceGain(int gains[3]) override;
    HRESULT HALVEC_COMCALL AwbOnce(FerruxTempTintCallback fn, void* ctx) override;
    HRESULT HALVEC_COMCALL AwbInit(FerruxWbGainCallback fn, void* ctx) override;
    HRESULT HALVEC_COMCALL AbbOnce(FerruxBlackBalanceCallback fn, void* ctx) override;
    HRESULT HALVEC_COMCALL put_BlackBalance(std::uint16_t offsets[3]) override;
    HRESULT HALVEC_COMCALL get_BlackBalance(std::uint16_t offsets[3]) override;
    HRESULT HALVEC_COMCALL put_BaseWBGain(const std::uint16_t gains[3]) override;
    HRESULT HALVEC_COMCALL put_ColorMatrix(const double matrix[9]) override;
    HRESULT HALVEC_COMCALL put_LevelRange(std::uint16_t low[4], std::uint16_t high[4]) override;
    HRESULT HALVEC_COMCALL get_LevelRange(std::uint16_t low[4], std::uint16_t high[4]) override;
    HRESULT HALVEC_COMCALL put_LevelRangeV2(std::uint16_t mode, const FerruxRect* roi, std::uint16_t low[4],
                                            std::uint16_t high[4]) override;
    HRESULT HALVEC_COMCALL get_LevelRangeV2(std::uint16_t* mode, FerruxRect* roi, std::uint16_t low[4],
                                            std::uint16_t high[4]) override;
    HRESULT HALVEC_COMCALL LevelRangeAuto() override;
    HRESULT HALVEC_COMCALL put_VignetEnable(int on) override;
    HRESULT HALVEC_COMCALL put_LinearLut(const std::uint8_t* lut8, const std::uint16_t* lut16) override;
    HRESULT HALVEC_COMCALL put_CurveLut(const std::uint8_t* lut8, const std::uint16_t* lut16) override;
    HRESULT HALVEC_COMCALL GetHistogram(FerruxHistogramCallback fn, void* ctx) override;
    HRESULT HALVEC_COMCALL GetHistogramEx(FerruxHistogramCallback fn, void* ctx, int mode) override;

    // The preset list.
    HRESULT HALVEC_COMCALL get_PresetCount() override;
    HRESULT HALVEC_COMCALL get_PresetHeaderName(char16_t* name) override;
    HRESULT HALVEC_COMCALL get_Preset(std::uint32_t index, void* record) override;
    HRESULT HALVEC_COMCALL put_Presets(const void* records, std::uint32_t count) override;
    HRESULT HALVEC_COMCALL AddPreset(const char16_t* name) override;
    HRESULT HALVEC_COMCALL SavePreset(std::uint32_t index) override;
    HRESULT HALVEC_COMCALL LoadPreset(int index) override;

    // FerruxImplCallback.
    void OnExpoChanged() override;
    void OnAwbTempTint(std::int32_t temperature, std::int32_t tint) override;
    void OnAwbGain(const int gains[3]) override;
    void OnChromeChanged() override;
    void OnAbbDone(const std::uint16_t offsets[3]) override;
    void OnFfcDone() override;
    void OnDfcDone() override;

    // The model slots, after the interface slots.
    virtual void DeletingDestructor(std::uint32_t flags) = 0;
    virtual HRESULT StartCamera(std::uint32_t resolution) = 0;
    virtual HRESULT StopCamera() = 0;
    virtual HRESULT StillCapture(std::uint32_t resolution, bool toStill, bool camStill) = 0;
    virtual void GrabStillFrame(StillResult* result, void* processed, void* raw, std::uint32_t bits, os::Event* abort,
                                std::uint32_t width, std::uint32_t height, std::uint32_t sensorWidth,
                                std::uint32_t sensorHeight, std::uint32_t resolution) = 0;

    // Instance operations used by the options and properties.
    void FirstOpen();
    void OpenTransport();
    HRESULT ApplyRealTime();
    void SaveSizes();
    HRESULT CheckWrongThread();
    bool interrupt_grab(bool pause);
    void interrupt_fill(bool pause);
    void stopThread();
    // THREAD_PRIORITY on the running grab and fill threads.
    void ApplyThreadPriority();
    void EvtCallback(std::uint32_t code);
    HRESULT Flush(std::uint32_t mode);
    void RestoreRoi();
    // The restart procedure of the options that reshape the stream: refuses a call from the
    // instance's own threads, stops streaming, applies the change and starts again, all under the
    // instance control lock. Answers the change's failure, else the start's failure, else S_OK.
    HRESULT Restart(const std::function<HRESULT()>& apply);
    // The flat and dark fields dropped and DDR_DEPTH back to 0, as the factory record asks.
    void FactoryResetCorrection();
    // triggersync's default time-out in milliseconds: percent of the exposure time plus addend,
    // the microsecond count taken as milliseconds (10,000 us at 102 % + 4000 gives 14,200 ms).
    static std::uint32_t TriggerSyncTimeout(std::uint32_t expoTime, int percent, int addend);
    // The delivered raw FourCC at offset (x, y).
    std::uint32_t DeliveredFourCC(std::int32_t x, std::int32_t y);

    // Members.
    Implcfg* pCfg = nullptr;
    ICam* pCam = nullptr;
    CUsb* pUsb = nullptr;
    PlBase* pPlBase = nullptr;
    void* pIo = nullptr;
    void* pFilterWheel = nullptr;

    std::atomic<bool> started{false};
    std::atomic<bool> callbackRun{false};
    std::atomic<bool> eventRun{false};
    std::atomic<bool> paused{false};
    std::atomic<std::int32_t> swTriggerCount{0};
    std::atomic<bool> instanceLost{false};
    std::atomic<bool> syncWaiting{false};
    std::atomic<bool> callbackThreadOn{false};
    std::atomic<bool> hwEventOn{false};
    std::atomic<bool> dumpOnStop{true};
    std::atomic<std::uint32_t> ddrDepthOpt{0};
    std::atomic<std::uint32_t> noFrameTimeout{0};
    std::atomic<std::uint32_t> realTime{0};
    std::atomic<std::int32_t> errorState{1};
    std::atomic<std::uint32_t> previewRes{0};
    std::atomic<std::uint32_t> stillRes{0};
    // The model switches its readout for a still of another resolution (StillCapture); set once
    // at construction.
    bool stillReadoutSwitch = false;
    os::Event stopEvent{true, false};
    std::atomic<std::int32_t> grabState{kStateExit};
    std::atomic<std::int32_t> fillState{kStateExit};
    std::atomic<std::int32_t> threadPriority{1};
    std::atomic<std::uint32_t> backendCount{3};
    std::unique_ptr<os::Event> triggerEvent;
    std::atomic<bool> histogramOn{false};
    std::atomic<std::uint16_t> focusPos{0};
    std::atomic<std::int16_t> lastTemp{1001};
    std::atomic<std::uint32_t> lastTempTick{0};
    std::atomic<std::uint32_t> grabOk{0};
    std::atomic<std::uint32_t> grabRetries{0};
    std::atomic<std::uint32_t> grabErrors{0};

protected:
    // The destructor is reached only through DeletingDestructor (close).
    ~BaseImpl();

    // The model's record, with the private part.
    const ModelEntryInfo* model() const { return pModelInfo; }
    bool hasFlag(std::uint64_t f) const { return (pModelInfo->flags & f) != 0; }

private:
    struct UserCallbacks {
        UserCallback<FerruxExpoCallback> expo;
        UserCallback<FerruxTempTintCallback> awbTempTint;
        UserCallback<FerruxChromeCallback> chrome;
        UserCallback<FerruxWbGainCallback> awbInit;
        UserCallback<FerruxBlackBalanceCallback> abb;
    };

    // Lifecycle.
    HRESULT startLocked(FerruxDataCallbackV1 v1, FerruxDataCallbackV2 v2, FerruxDataCallbackV3 v3,
                        FerruxDataCallbackV4 v4, FerruxBufferProvider provider, void* ctx, FerruxEventCallback eventFn,
                        void* eventCtx, void* hwnd, std::uint32_t hwndMsg, std::int32_t startPaused);
    HRESULT start_step(bool firstStart);
    void stop_step();
    void stopLocked();
    void writeRoiToCamera();
    bool isOwnThread() const;

    // Threads.
    void FillLoop();
    void CallbackLoop();
    void EventLoop();
    // NOFRAME_TIMEOUT in milliseconds (the automatic setting worked out), 0 none.
    std::uint64_t NoFrameLimitMs();
    void applyPriority(WorkerThread& t);
    bool isNetwork() const;

    // Delivery.
    bool pullMode() const;
    // What preparing a frame of this stream needs to know.
    FrameLayout frameLayout(const FrontBuffer* b);
    void ProcessFrame(const void* raw, std::uint8_t format, void* destination, void* wide, const FerruxRect* roi,
                      std::uint32_t binFactor, bool still);
    void DeliverFrame(FrontBuffer* b, PullRecord& record, void* destination, void* wide, void* rawCopy, bool still,
                      std::uint64_t value);
    bool takeFreePullRecord(PullRecord& out);
    HRESULT pullbuffer(bool still, void* buffer, int bits, int rowPitch, FrameInfoV3* info);
    HRESULT CheckBits(int bits);
    void RecycleBackend();
    void freeAllPullBuffers();
    std::uint64_t pullBufferSize() const;
    std::uint32_t outputBits() const;
    void resolutionSize(std::uint32_t r, std::uint32_t& w, std::uint32_t& h) const;
    void endOfStream();

    // Stills.
    void* TakeStillBuffer();
    void ReturnStillBuffer(void* p);
    void raiseGrabError(int r);

    // ROI.
    bool sensorSizeDiffers() const;
    bool ChangeRoi(const FerruxRect& rect);
    bool ChangeRoiN(const FerruxRect& bounding, const FerruxRect* rects, std::uint32_t n);
    HRESULT applyRoiChange(bool changed);

    // State of the option codes, cooling, device access and identity slots.
    // The IFerruxST4 companion: the same guide port as IFerrux's, with the opposite answer of
    // ST4GuideState. A face of its own, because both interfaces name their slots alike.
    class St4Face : public IFerruxST4 {
    public:
        explicit St4Face(BaseImpl* owner) : owner_(owner) {}
        HRESULT HALVEC_COMCALL QueryInterface(const IID& iid, void** out) override;
        ComUlong HALVEC_COMCALL AddRef() override;
        ComUlong HALVEC_COMCALL Release() override;
        HRESULT HALVEC_COMCALL ST4Guide(std::uint32_t direction, std::uint32_t ms) override;
        HRESULT HALVEC_COMCALL ST4GuideState() override;

    private:
        BaseImpl* owner_;
    };
    St4Face st4Face_{this};

    // State of the exposure, colour, resolution and preset slots.
    // The first preview resolution of that size; a zero side matches any, both zero none.
    HRESULT FindResolution(int width, int height, std::uint32_t& index) const;
    // The resolution table's record of a preview index, or null.
    const ModelRes* ResolutionRecord(std::uint32_t index) const;
    // A measuring rectangle's getter: 0 auto exposure, 1 white balance, 2 black balance.
    HRESULT GetMeasuringRect(int which, FerruxRect* rect);
    // The checks of a one-shot balance in their order (colour, started, white-balance mode,
    // pipeline); then the client's callback is kept and the request made.
    HRESULT OneShotBalance(bool needsTempTint, bool needsRgbGain, const std::function<void()>& keepCallback,
                           const std::function<HRESULT()>& request);
    // The largest black offset of the pixel format in force.
    std::uint32_t BlackOffsetLimit();

    // Events.
    static void HWND_CALLBACK(std::uint32_t code, void* ctx);

    // The user EEPROM area as the configuration store reads and writes it: the instance's own
    // EepromRead and EepromWrite slots.
    class EepromFace : public IUserEeprom {
    public:
        explicit EepromFace(BaseImpl* owner) : owner_(owner) {}
        HRESULT EepromRead(int addr, void* buf, std::uint32_t len) override
        {
            return owner_->EepromRead(addr, buf, len);
        }
        HRESULT EepromWrite(int addr, const void* buf, std::uint32_t len) override
        {
            return owner_->EepromWrite(addr, buf, len);
        }

    private:
        BaseImpl* owner_;
    };
    EepromFace eepromFace_{this};

    // The instance control lock: start, stop, close, pause and every restart run under it, one at
    // a time.
    std::mutex controlLock_;

    // The grab loop's view of the instance.
    class GrabFace : public GrabLoopHost {
    public:
        explicit GrabFace(BaseImpl* owner) : owner_(owner) {}
        FrontBuffer* AcquireGrabBuffer() override;
        void QueueGrabbed(FrontBuffer* b) override;
        void ReturnUnfilled(FrontBuffer* b) override;
        os::Event& BufferFreedEvent() override { return owner_->freeEvent; }
        os::Event* SoftwareTriggerEvent() override { return owner_->triggerEvent.get(); }
        int GrabInto(FrontBuffer* b, os::Event* wake, std::uint32_t waitBoundMs) override;
        bool StreamPaused() override { return owner_->paused; }
        bool Triggered() override;
        std::uint64_t NoFrameLimitMs() override { return owner_->NoFrameLimitMs(); }
        void RaiseEvent(std::uint32_t code) override { owner_->EvtCallback(code); }
        void DeviceAnswered() override { owner_->instanceLost = false; }
        void GrabFailed(int r) override;

    private:
        BaseImpl* owner_;
    };
    GrabFace grabFace_{this};
    GrabLoop grabLoop_{grabFace_, GrabLoop::Words{grabState, swTriggerCount, grabOk, grabRetries, grabErrors},
                       !hasFlag(MF_TRIGGER_SOFTWARE) && !hasFlag(MF_TRIGGER_EXTERNAL)};

    // Still capture's view of the instance.
    class StillFace : public StillsHost {
    public:
        explicit StillFace(BaseImpl* owner) : owner_(owner) {}
        bool Started() override { return owner_->started; }
        bool TriggerMode() override;
        std::uint32_t PreviewResolution() override { return owner_->previewRes; }
        std::uint32_t StillResolution() override { return owner_->stillRes; }
        bool ReadoutSwitches() override { return owner_->stillReadoutSwitch; }
        bool CameraStillPossible() override;
        void ResolutionSize(std::uint32_t resolution, std::uint32_t& width, std::uint32_t& height) override
        {
            owner_->resolutionSize(resolution, width, height);
        }
        bool RawOutput() override;
        std::uint8_t PixelFormat() override;
        std::uint32_t OutputBits() override { return owner_->outputBits(); }
        bool Rotated90() override;
        std::uint32_t RawFourCC() override { return owner_->DeliveredFourCC(0, 0); }
        bool PauseGrab() override { return owner_->interrupt_grab(true); }
        void ResumeGrab() override;
        os::Event& StopEvent() override { return owner_->stopEvent; }
        bool Stopping() override { return owner_->grabState == kStateExit; }
        void GrabFailed(int r) override { owner_->raiseGrabError(r); }
        void SwitchReadout(std::uint32_t resolution, bool toStill, bool camStill) override
        {
            owner_->StillCapture(resolution, toStill, camStill);
        }
        void ReadStill(StillResult* result, void* processed, void* raw, std::uint32_t bits, os::Event* abort,
                       std::uint32_t width, std::uint32_t height, std::uint32_t sensorWidth, std::uint32_t sensorHeight,
                       std::uint32_t resolution) override
        {
            owner_->GrabStillFrame(result, processed, raw, bits, abort, width, height, sensorWidth, sensorHeight,
                                   resolution);
        }
        void RefreshPreviewRoi() override;
        void FlushFrameMemory() override;
        const DataCallbacks& Callbacks() override { return owner_->cb_; }
        bool PullMode() override { return owner_->pullMode(); }
        bool FillRunning() override { return owner_->fillState == kStateRun; }
        PreparedFrame PrepareFrame(FrontBuffer* b, FrameLayout& layout) override;
        void* TakeStillBuffer() override { return owner_->TakeStillBuffer(); }
        void ReturnStillBuffer(void* p) override { owner_->ReturnStillBuffer(p); }
        void QueueStill(const PullRecord& r) override;

    private:
        BaseImpl* owner_;
    };
    StillFace stillFace_{this};
    Stills stills_{stillFace_, pModelInfo};

    WorkerThread grabThread_;
    WorkerThread fillThread_;
    WorkerThread eventThread_;
    WorkerThread callbackThread_;

    void* hwnd_ = nullptr;
    std::uint32_t hwndMsg_ = 0;

    DataCallbacks cb_;
    UserCallback<FerruxRawFrameCallback> rawFrameCallback_;
    UserCallbacks user_;
    // Set by start, read by whatever thread raises an event.
    std::atomic<FerruxEventCallback> eventCallback_{nullptr};
    std::atomic<void*> eventCtx_{nullptr};

    std::uint8_t* pushBuf_ = nullptr;
    std::uint64_t pushBufSize_ = 0;
    FramePreparer framePreparer_;  // the fill thread's, while it runs

    std::mutex syncLock_;
    std::condition_variable syncCond_;
    std::uint64_t syncSignals_ = 0;  // frames queued while triggersync waited, under syncLock_

    std::mutex pullLock_;
    std::condition_variable pullCond_;
    std::deque<void*> stillPool_;
    std::deque<PullRecord> stillQueue_;
    std::deque<PullRecord> freeQueue_;
    std::deque<PullRecord> readyQueue_;
    // Pull and still buffers of this start, and those of them a client took with popbuffer;
    // under pullLock_. A buffer returned after a restart is of another size and is freed.
    std::unordered_set<void*> pullLive_;
    std::unordered_set<void*> clientHeld_;
    std::uint64_t pullSize_ = 0;   // bytes of each pull buffer, under pullLock_
    std::uint64_t stillSize_ = 0;  // bytes of each still buffer, under pullLock_

    std::mutex eventLock_;
    std::deque<std::uint32_t> eventQueue_;
    std::unique_ptr<os::Event> callbackEvent_;
};

}  // namespace halvec
