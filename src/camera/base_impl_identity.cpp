// BaseImpl: serial number, model name, versions, frame statistics and the store dump.

#include <cstdio>
#include <cstring>

#include "camera/base_impl.h"
#include "camera/pl_base_face.h"
#include "os/tick.h"
#include "runtime/implcfg.h"
#include "transport/cusb.h"
#include "transport/icam.h"

namespace halvec {
namespace {

// The calibration stamp: two letters, then the date as yymmdd.
constexpr std::size_t kStampSize = 32;
constexpr std::size_t kStampDate = 2;
constexpr std::size_t kStampDateDigits = 6;

}  // namespace

HRESULT BaseImpl::get_SerialNumber(char serial[32])
{
    if (serial == nullptr) {
        return E_POINTER;
    }
    return pPlBase->PlbGetSerial(serial);
}

HRESULT BaseImpl::get_ModelName(char* name)
{
    if (name == nullptr) {
        return E_POINTER;
    }
    // The display names are plain ASCII; anything else would not survive the 8-bit text.
    std::size_t i = 0;
    for (const char16_t* p = pModelInfo->name; p != nullptr && *p != 0; ++p) {
        name[i++] = *p < 0x80 ? static_cast<char>(*p) : '?';
    }
    name[i] = 0;
    return S_OK;
}

HRESULT BaseImpl::get_FwVersion(char* text)
{
    return text == nullptr ? E_POINTER : pCam->GetFwVersion(text);
}

HRESULT BaseImpl::get_HwVersion(char* text)
{
    return text == nullptr ? E_POINTER : pCam->GetHwVersion(text);
}

HRESULT BaseImpl::get_Revision(std::uint16_t* revision)
{
    if (revision == nullptr) {
        return E_POINTER;
    }
    *revision = pCam->GetRevision();
    return S_OK;
}

HRESULT BaseImpl::get_ProductionDate(char* text)
{
    if (text == nullptr) {
        return E_POINTER;
    }
    if (isNetwork()) {
        return pCam->GetProductionDate(text);
    }
    char stamp[kStampSize] = {};
    const HRESULT hr = pPlBase->PlbGetSerial(stamp);
    if (hr < 0) {
        return hr;
    }
    text[0] = '2';
    text[1] = '0';
    std::memcpy(text + 2, stamp + kStampDate, kStampDateDigits);
    text[2 + kStampDateDigits] = 0;
    return hr;
}

HRESULT BaseImpl::get_FpgaVersion(char* text)
{
    if (text == nullptr) {
        return E_POINTER;
    }
    if (pUsb == nullptr) {
        return pCam->GetFpgaVersion(text);
    }
    std::uint16_t word = 0;
    const HRESULT hr = pUsb->GetFpgaWord(&word);
    if (hr >= 0) {
        std::snprintf(text, kVersionTextSize, "%hu.%hu", static_cast<unsigned short>(word >> 8),
                      static_cast<unsigned short>(word & 0xFF));
    }
    return hr;
}

HRESULT BaseImpl::get_FrameRate(int* frames, int* ms, int* total)
{
    if (frames == nullptr && ms == nullptr && total == nullptr) {
        return E_POINTER;
    }
    return get_FrameRateEx(frames, ms, total, nullptr, nullptr);
}

HRESULT BaseImpl::get_FrameRateEx(int* frames, int* ms, int* total, int* delivered, int* totalDelivered)
{
    const Rate r = ReadFrameRate(os::tickCount());
    const auto put = [](int* out, std::uint32_t v) {
        if (out != nullptr) {
            *out = static_cast<int>(v);
        }
    };
    put(frames, r.frames);
    put(ms, r.elapsedMs);
    put(total, r.total);
    put(delivered, r.delivered);
    put(totalDelivered, r.totalDelivered);
    return S_OK;
}

HRESULT BaseImpl::DumpCfg(const char* target)
{
    if (!pCfg->hasTree()) {
        return E_NOTIMPL;
    }
    if (target == nullptr) {
        return E_POINTER;
    }
    if (*target == 0) {
        return E_INVALIDARG;
    }
    SaveSizes();
    return *target == '*' ? pCfg->dump_to_eeprom(&eepromFace) : pCfg->dump_to_file(target);
}

}  // namespace halvec
