#pragma once
// The one table of the camera interfaces' slots, in vtable order. The interface declarations, the
// instance's overrides and every forwarder are generated from these lists, so no slot can be
// misplaced. Each entry: X(result type, name, (parameters), (arguments)).
//
// Slot numbers: IFerrux slots 0-2 are IUnknown's, then FERRUX_SLOTS from 3 to 140;
// FerruxImplBase continues with FERRUX_IMPL_SLOTS from 141 to 187. Companions start at 3.

#include <cstdint>

#include "camera_face/ferrux_types.h"

namespace halvec {
struct ModelInfo;
}

#define FERRUX_SLOTS(X) \
    X(HRESULT, put_Size, (int width, int height), (width, height)) \
    X(HRESULT, get_Size, (int* width, int* height), (width, height)) \
    X(HRESULT, SetRes, (std::uint32_t index), (index)) \
    X(HRESULT, get_Res, (std::uint32_t * index), (index)) \
    X(HRESULT, LevelRangeAuto, (), ()) \
    X(HRESULT, GetHistogram, (FerruxHistogramCallback fn, void* ctx), (fn, ctx)) \
    X(HRESULT, put_ExpoCallback, (FerruxExpoCallback fn, void* ctx), (fn, ctx)) \
    X(HRESULT, get_AutoExpoEnable, (int* on), (on)) \
    X(HRESULT, put_AutoExpoEnable, (int on), (on)) \
    X(HRESULT, get_AutoExpoTarget, (std::uint16_t * target), (target)) \
    X(HRESULT, put_AutoExpoTarget, (int target), (target)) \
    X(HRESULT, AwbInit, (FerruxWbGainCallback fn, void* ctx), (fn, ctx)) \
    X(HRESULT, put_AutoRect, (const FerruxRect* rect), (rect)) \
    X(HRESULT, get_AutoRect, (FerruxRect * rect), (rect)) \
    X(HRESULT, put_AERectShow, (int on), (on)) \
    X(HRESULT, get_AERectShow, (int* on), (on)) \
    X(HRESULT, put_VignetEnable, (int on), (on)) \
    X(HRESULT, get_VignetEnable, (int* on), (on)) \
    X(HRESULT, put_VignetAmount, (double amount), (amount)) \
    X(HRESULT, get_VignetAmount, (double* amount), (amount)) \
    X(HRESULT, put_VignetMidPoint, (double midPoint), (midPoint)) \
    X(HRESULT, get_VignetMidPoint, (double* midPoint), (midPoint)) \
    X(HRESULT, put_WhiteBalanceGain, (int gains[3]), (gains)) \
    X(HRESULT, get_WhiteBalanceGain, (int gains[3]), (gains)) \
    X(HRESULT, put_Hue, (int hue), (hue)) \
    X(HRESULT, get_Hue, (int* hue), (hue)) \
    X(HRESULT, put_Saturation, (int saturation), (saturation)) \
    X(HRESULT, get_Saturation, (int* saturation), (saturation)) \
    X(HRESULT, put_Brightness, (int brightness), (brightness)) \
    X(HRESULT, get_Brightness, (int* brightness), (brightness)) \
    X(HRESULT, get_ExpoTime, (std::uint32_t * time), (time)) \
    X(HRESULT, put_ExpoTime, (std::uint32_t time), (time)) \
    X(HRESULT, get_ExpoAGain, (std::uint16_t * gain), (gain)) \
    X(HRESULT, put_ExpoAGain, (int gain), (gain)) \
    X(HRESULT, put_LevelRange, (std::uint16_t low[4], std::uint16_t high[4]), (low, high)) \
    X(HRESULT, get_LevelRange, (std::uint16_t low[4], std::uint16_t high[4]), (low, high)) \
    X(HRESULT, get_Contrast, (int* contrast), (contrast)) \
    X(HRESULT, put_Contrast, (int contrast), (contrast)) \
    X(HRESULT, get_Gamma, (int* gamma), (gamma)) \
    X(HRESULT, put_Gamma, (int gamma), (gamma)) \
    X(HRESULT, get_Chrome, (int* on), (on)) \
    X(HRESULT, put_Chrome, (int on), (on)) \
    X(HRESULT, get_VFlip, (int* on), (on)) \
    X(HRESULT, put_VFlip, (int on), (on)) \
    X(HRESULT, get_HFlip, (int* on), (on)) \
    X(HRESULT, put_HFlip, (int on), (on)) \
    X(HRESULT, put_FrameRateLevel, (int level), (level)) \
    X(HRESULT, get_FrameRateLevel, (std::uint16_t * level), (level)) \
    X(HRESULT, get_MaxFrameRateLevel, (), ()) \
    X(HRESULT, put_HZ, (int mode), (mode)) \
    X(HRESULT, get_HZ, (int* mode), (mode)) \
    X(HRESULT, put_Skip, (int on), (on)) \
    X(HRESULT, get_Skip, (int* on), (on)) \
    X(HRESULT, put_ChromeCallback, (FerruxChromeCallback fn, void* ctx), (fn, ctx)) \
    X(HRESULT, get_ExpoTimeRange, (std::uint32_t * minimum, std::uint32_t * maximum, std::uint32_t * def), \
      (minimum, maximum, def)) \
    X(HRESULT, get_ExpoAGainRange, (std::uint16_t * minimum, std::uint16_t * maximum, std::uint16_t * def), \
      (minimum, maximum, def)) \
    X(HRESULT, get_ResCount, (), ()) \
    X(HRESULT, get_ResSize, (std::uint32_t index, int* width, int* height), (index, width, height)) \
    X(HRESULT, put_TempTint, (int temperature, int tint), (temperature, tint)) \
    X(HRESULT, get_TempTint, (int* temperature, int* tint), (temperature, tint)) \
    X(HRESULT, put_VignetAmountInt, (int amount), (amount)) \
    X(HRESULT, get_VignetAmountInt, (int* amount), (amount)) \
    X(HRESULT, put_VignetMidPointInt, (int midPoint), (midPoint)) \
    X(HRESULT, get_VignetMidPointInt, (int* midPoint), (midPoint)) \
    X(HRESULT, AwbOnce, (FerruxTempTintCallback fn, void* ctx), (fn, ctx)) \
    X(HRESULT, put_AWBRect, (const FerruxRect* rect), (rect)) \
    X(HRESULT, get_AWBRect, (FerruxRect * rect), (rect)) \
    X(HRESULT, put_AERect, (const FerruxRect* rect), (rect)) \
    X(HRESULT, get_AERect, (FerruxRect * rect), (rect)) \
    X(HRESULT, get_Mono, (), ()) \
    X(HRESULT, put_AutoExpoMax, (std::uint32_t time, std::uint16_t gain), (time, gain)) \
    X(HRESULT, get_AntiFlickerExpoTime, (std::uint32_t * time), (time)) \
    X(HRESULT, get_MaxBitDepth, (), ()) \
    X(HRESULT, get_BitDepth, (int* on), (on)) \
    X(HRESULT, put_BitDepth, (int on), (on)) \
    X(HRESULT, get_Temperature, (std::int16_t * tenths), (tenths)) \
    X(HRESULT, put_Temperature, (std::int16_t tenths), (tenths)) \
    X(HRESULT, put_Roi, (std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height), \
      (x, y, width, height)) \
    X(HRESULT, get_Roi, (std::uint32_t * x, std::uint32_t * y, std::uint32_t * width, std::uint32_t * height), \
      (x, y, width, height)) \
    X(HRESULT, get_Fan, (std::uint16_t * level), (level)) \
    X(HRESULT, put_Fan, (int level), (level)) \
    X(HRESULT, get_TEC, (int* on), (on)) \
    X(HRESULT, put_TEC, (int on), (on)) \
    X(HRESULT, get_ResRatio, (std::uint32_t index, int* numerator, int* denominator), (index, numerator, denominator)) \
    X(HRESULT, get_TECTarget, (int* tenths), (tenths)) \
    X(HRESULT, put_TECTarget, (int tenths), (tenths)) \
    X(HRESULT, get_RetryFactor, (), ()) \
    X(HRESULT, get_PixelSize, (std::uint32_t index, float* x, float* y), (index, x, y)) \
    X(HRESULT, get_FanMaxSpeed, (), ()) \
    X(HRESULT, get_FrameRate, (int* frames, int* ms, int* total), (frames, ms, total)) \
    X(HRESULT, put_Option, (std::uint32_t code, int value), (code, value)) \
    X(HRESULT, get_Option, (std::uint32_t code, int* value), (code, value)) \
    X(HRESULT, put_LinearLut, (const std::uint8_t* lut8, const std::uint16_t* lut16), (lut8, lut16)) \
    X(HRESULT, put_CurveLut, (const std::uint8_t* lut8, const std::uint16_t* lut16), (lut8, lut16)) \
    X(HRESULT, put_ColorMatrix, (const double matrix[9]), (matrix)) \
    X(HRESULT, put_BaseWBGain, (const std::uint16_t gains[3]), (gains)) \
    X(HRESULT, put_BlackBalance, (std::uint16_t offsets[3]), (offsets)) \
    X(HRESULT, get_BlackBalance, (std::uint16_t offsets[3]), (offsets)) \
    X(HRESULT, AbbOnce, (FerruxBlackBalanceCallback fn, void* ctx), (fn, ctx)) \
    X(HRESULT, put_ABBRect, (const FerruxRect* rect), (rect)) \
    X(HRESULT, get_ABBRect, (FerruxRect * rect), (rect)) \
    X(HRESULT, get_PixelFormat, (int* format), (format)) \
    X(HRESULT, put_PixelFormat, (int format), (format)) \
    X(HRESULT, FfcOnce, (), ()) \
    X(HRESULT, get_Ffc, (int* status), (status)) \
    X(HRESULT, put_Ffc, (int status), (status)) \
    X(HRESULT, IoControl, (std::uint32_t line, std::uint32_t code, int value, int* out), (line, code, value, out)) \
    X(HRESULT, DfcOnce, (), ()) \
    X(HRESULT, get_Dfc, (int* status), (status)) \
    X(HRESULT, put_Dfc, (int status), (status)) \
    X(HRESULT, put_RealTime, (std::uint32_t mode), (mode)) \
    X(HRESULT, get_RealTime, (std::int32_t * mode), (mode)) \
    X(HRESULT, flush, (), ()) \
    X(HRESULT, put_Negative, (int on), (on)) \
    X(HRESULT, get_Negative, (int* on), (on)) \
    X(HRESULT, AuxRegWrite, (std::uint32_t a, std::uint32_t b, std::uint32_t value), (a, b, value)) \
    X(HRESULT, EepromRead, (int address, void* buffer, std::uint32_t length), (address, buffer, length)) \
    X(HRESULT, EepromWrite, (int address, const void* buffer, std::uint32_t length), (address, buffer, length)) \
    X(HRESULT, AuxDataRead, (void* buffer, std::uint32_t length), (buffer, length)) \
    X(HRESULT, AuxDataWrite, (const void* buffer, std::uint32_t length), (buffer, length)) \
    X(HRESULT, DfcExport, (const char16_t* path), (path)) \
    X(HRESULT, DfcImport, (const char16_t* path), (path)) \
    X(HRESULT, FfcExport, (const char16_t* path), (path)) \
    X(HRESULT, FfcImport, (const char16_t* path), (path)) \
    X(HRESULT, PipeRead, (std::uint32_t pipe, void* buffer, std::uint32_t length), (pipe, buffer, length)) \
    X(HRESULT, PipeWrite, (std::uint32_t pipe, const void* buffer, std::uint32_t length), (pipe, buffer, length)) \
    X(HRESULT, PipeFeed, (std::uint32_t pipe), (pipe)) \
    X(HRESULT, get_AutoExpoMax, (std::uint32_t * time, std::uint16_t * gain), (time, gain)) \
    X(HRESULT, put_AutoExpoMin, (std::uint32_t time, std::uint16_t gain), (time, gain)) \
    X(HRESULT, get_AutoExpoMin, (std::uint32_t * time, std::uint16_t * gain), (time, gain)) \
    X(HRESULT, get_FocusInfo, (void* record), (record)) \
    X(HRESULT, get_FinalSize, (int* width, int* height), (width, height)) \
    X(HRESULT, put_LevelRangeV2, \
      (std::uint16_t mode, const FerruxRect* roi, std::uint16_t low[4], std::uint16_t high[4]), \
      (mode, roi, low, high)) \
    X(HRESULT, get_LevelRangeV2, \
      (std::uint16_t * mode, FerruxRect * roi, std::uint16_t low[4], std::uint16_t high[4]), (mode, roi, low, high)) \
    X(HRESULT, get_FourCC, (std::uint32_t * fourcc, std::uint32_t * bits), (fourcc, bits)) \
    X(HRESULT, trigger, (std::uint16_t frames), (frames)) \
    X(HRESULT, get_ModelFlags, (std::uint64_t * flags), (flags)) \
    X(HRESULT, put_RoiN, \
      (const std::uint32_t* xs, const std::uint32_t* ys, const std::uint32_t* widths, const std::uint32_t* heights, \
       std::uint32_t count), \
      (xs, ys, widths, heights, count))

#define FERRUX_IMPL_SLOTS(X) \
    X(HRESULT, start, \
      (FerruxDataCallbackV1 v1, FerruxDataCallbackV2 v2, FerruxDataCallbackV3 v3, FerruxDataCallbackV4 v4, \
       FerruxBufferProvider provider, void* ctx, FerruxEventCallback eventFn, void* eventCtx, void* hwnd, \
       std::uint32_t hwndMsg, std::int32_t startPaused), \
      (v1, v2, v3, v4, provider, ctx, eventFn, eventCtx, hwnd, hwndMsg, startPaused)) \
    X(void, stop, (), ()) \
    X(void, close, (), ()) \
    X(HRESULT, snap, (std::uint32_t resolution, std::uint32_t count, std::uint8_t camStill, std::uint64_t value), \
      (resolution, count, camStill, value)) \
    X(HRESULT, pause, (std::uint32_t on, std::uint8_t toCamera), (on, toCamera)) \
    X(HRESULT, pullimageV2, (void* buffer, int bits, int rowPitch, FrameInfoV2* info), (buffer, bits, rowPitch, info)) \
    X(HRESULT, pullstillimageV2, (void* buffer, int bits, int rowPitch, FrameInfoV2* info), \
      (buffer, bits, rowPitch, info)) \
    X(HRESULT, pullax, (void* buffer, std::uint32_t length, void* extraHandle, std::uint64_t* timestamp), \
      (buffer, length, extraHandle, timestamp)) \
    X(HRESULT, pullaxstill, (void* buffer, std::uint32_t length, void* abortHandle), (buffer, length, abortHandle)) \
    X(HRESULT, popbuffer, (PullRecord * record), (record)) \
    X(HRESULT, popstillbuffer, (PullRecord * record), (record)) \
    X(HRESULT, returnbuffer, (PullRecord * record), (record)) \
    X(HRESULT, freebuffer, (PullRecord * record), (record)) \
    X(HRESULT, Reserved154, (), ()) \
    X(HRESULT, Reserved155, (), ()) \
    X(void, get_FactoryColorMatrix, (double matrix[9]), (matrix)) \
    X(void, get_FactoryWBGain, (std::int32_t gains[3]), (gains)) \
    X(HRESULT, put_RawFrameCallback, (FerruxRawFrameCallback fn, void* ctx), (fn, ctx)) \
    X(HRESULT, put_HistogramCallback, (FerruxHistogramCountsCallback fn, void* ctx), (fn, ctx)) \
    X(HRESULT, put_DemosaicCallback, (FerruxDemosaicCallback fn, void* ctx), (fn, ctx)) \
    X(HRESULT, ST4Guide, (std::uint32_t direction, std::uint32_t ms), (direction, ms)) \
    X(HRESULT, ST4GuideState, (), ()) \
    X(void, put_NoFrameRateLimit, (std::uint8_t on), (on)) \
    X(HRESULT, get_TriggerTiming, (int* percent, int* addend, int* third), (percent, addend, third)) \
    X(HRESULT, FwWriteBlock, (const void* data, std::uint32_t length, std::uint16_t value), (data, length, value)) \
    X(HRESULT, FwBusy, (), ()) \
    X(HRESULT, FwSetByte, (std::uint32_t b), (b)) \
    X(HRESULT, ResetDevice, (), ()) \
    X(HRESULT, FwReadBlock, (void* buffer, std::uint32_t length, std::uint16_t value), (buffer, length, value)) \
    X(HRESULT, FwQueryByte, (std::uint32_t b), (b)) \
    X(HRESULT, VendorRequest, \
      (std::uint8_t scramble, std::uint8_t request, std::uint8_t direction, std::uint16_t index, std::uint16_t value, \
       void* data, std::uint32_t length, std::uint32_t* transferred), \
      (scramble, request, direction, index, value, data, length, transferred)) \
    X(HRESULT, FwReboot, (), ()) \
    X(HRESULT, get_HwUsmSupport, (), ()) \
    X(HRESULT, get_FrameRateEx, (int* frames, int* ms, int* total, int* delivered, int* totalDelivered), \
      (frames, ms, total, delivered, totalDelivered)) \
    X(HRESULT, get_Cap63, (), ()) \
    X(HRESULT, get_Stat, (FerruxStat * record), (record)) \
    X(HRESULT, get_VidPid, (std::uint16_t * vid, std::uint16_t * pid), (vid, pid)) \
    X(HRESULT, put_Name, (const char* name), (name)) \
    X(HRESULT, get_Name, (char* name), (name)) \
    X(HRESULT, DumpCfg, (const char* target), (target)) \
    X(HRESULT, pullimageV3, (void* buffer, int bits, int rowPitch, FrameInfoV3* info), (buffer, bits, rowPitch, info)) \
    X(HRESULT, pullstillimageV3, (void* buffer, int bits, int rowPitch, FrameInfoV3* info), \
      (buffer, bits, rowPitch, info)) \
    X(const ModelInfo*, get_ModelInfo, (), ()) \
    X(bool, get_Cap73, (), ()) \
    X(void, put_AuxFlag, (std::uint8_t flag), (flag)) \
    X(HRESULT, FlashControl, (std::uint32_t type, std::uint32_t arg, std::uint32_t length, void* buffer), \
      (type, arg, length, buffer)) \
    X(HRESULT, triggersync, (std::uint32_t timeoutMs, void* buffer, int bits, int rowPitch, FrameInfoV3* info), \
      (timeoutMs, buffer, bits, rowPitch, info))

#define FERRUX_STILLIMAGE_SLOTS(X) \
    X(HRESULT, put_StillSize, (int width, int height), (width, height)) \
    X(HRESULT, get_StillSize, (int* width, int* height), (width, height)) \
    X(HRESULT, put_StillRes, (std::uint32_t index), (index)) \
    X(HRESULT, get_StillRes, (std::uint32_t * index), (index)) \
    X(HRESULT, get_StillResCount, (), ()) \
    X(HRESULT, get_StillResSize, (int index, int* width, int* height), (index, width, height))

#define FERRUX_SERIALNUMBER_SLOTS(X) \
    X(HRESULT, get_SerialNumber, (char serial[32]), (serial)) \
    X(HRESULT, get_ModelName, (char* name), (name))

#define FERRUX_INTERNAL_SLOTS(X) \
    X(HRESULT, get_CurResFrameRate, (), ()) \
    X(HRESULT, get_ResFrameRate, (std::uint32_t index), (index)) \
    X(HRESULT, GetHistogramEx, (FerruxHistogramCallback fn, void* ctx, int mode), (fn, ctx, mode)) \
    X(HRESULT, put_ModeExpoTime, (int triggerMode, std::uint32_t time), (triggerMode, time)) \
    X(HRESULT, get_ModeExpoTime, (int triggerMode, std::uint32_t* time), (triggerMode, time)) \
    X(HRESULT, put_PipelineMode, (int mode), (mode)) \
    X(HRESULT, get_PipelineMode, (int* mode), (mode))

#define FERRUX_PRESET_SLOTS(X) \
    X(HRESULT, get_PresetCount, (), ()) \
    X(HRESULT, get_PresetHeaderName, (char16_t* name), (name)) \
    X(HRESULT, get_Preset, (std::uint32_t index, void* record), (index, record)) \
    X(HRESULT, AddPreset, (const char16_t* name), (name)) \
    X(HRESULT, LoadPreset, (int index), (index)) \
    X(HRESULT, SavePreset, (std::uint32_t index), (index)) \
    X(HRESULT, put_Presets, (const void* records, std::uint32_t count), (records, count))

#define FERRUX_VERSION_SLOTS(X) \
    X(HRESULT, get_FwVersion, (char* text), (text)) \
    X(HRESULT, get_HwVersion, (char* text), (text)) \
    X(HRESULT, get_ProductionDate, (char* text), (text)) \
    X(HRESULT, get_FpgaVersion, (char* text), (text)) \
    X(HRESULT, get_Revision, (std::uint16_t * revision), (revision))

#define FERRUX_ST4_SLOTS(X) \
    X(HRESULT, ST4Guide, (std::uint32_t direction, std::uint32_t ms), (direction, ms)) \
    X(HRESULT, ST4GuideState, (), ())

// Helpers for generating from the lists.
#define HALVEC_SLOT_STRIP(...) __VA_ARGS__
#define HALVEC_SLOT_PURE(ret, name, params, args) virtual ret HALVEC_COMCALL name params = 0;
#define HALVEC_SLOT_OVERRIDE(ret, name, params, args) ret HALVEC_COMCALL name params override;
#define HALVEC_SLOT_COUNT(ret, name, params, args) +1
#define HALVEC_SLOT_ENUM(ret, name, params, args) kSlot_##name,
