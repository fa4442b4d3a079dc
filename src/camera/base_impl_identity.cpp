// BaseImpl: serial number, model name, versions, frame statistics and the store dump.

#include <cstdio>
#include <cstring>
#include <string>

#include "camera/base_impl.h"
#include "camera/pl_base_face.h"
#include "os/tick.h"
#include "runtime/implcfg.h"
#include "runtime/log.h"
#include "transport/cusb.h"
#include "transport/icam.h"

namespace halvec {
namespace {

// The calibration stamp: two letters, then the date as yymmdd.
constexpr std::size_t kStampSize = 32;
// Skips the two letters in front of the date.
constexpr std::size_t kStampDate = 2;
constexpr std::size_t kStampDateDigits = 6;

// 8-bit text of a UTF-16 text: the names and paths logged here are ASCII; anything else shows
// as '?'.
std::string narrowText(const char16_t* text)
{
    // A null text gives an empty string. A character outside the basic plane is two UTF-16 units
    // and so shows as two '?'.
    std::string out;
    for (const char16_t* p = text; p != nullptr && *p != 0; ++p) {
        out.push_back(*p < 0x80 ? static_cast<char>(*p) : '?');
    }
    return out;
}

// A correction file read in: logged with its path first.
template <typename Import>
HRESULT importFile(const char* tag, const char16_t* path, Import import)
{
    // narrowText would accept a null path, but the import must not get one, so it is refused
    // before both.
    if (path == nullptr) {
        return E_POINTER;
    }
    if (logDebugOn()) {
        log_print("%s: %s", tag, narrowText(path).c_str());
    }
    return import();
}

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
    const std::string text = narrowText(pModelInfo->name);
    // size() + 1 copies the closing zero too. No size is passed in, so the caller's buffer must
    // hold the whole model name and that zero.
    std::memcpy(name, text.c_str(), text.size() + 1);
    return S_OK;
}

HRESULT BaseImpl::get_FwVersion(char* text) { return text == nullptr ? E_POINTER : pCam->GetFwVersion(text); }

HRESULT BaseImpl::get_HwVersion(char* text) { return text == nullptr ? E_POINTER : pCam->GetHwVersion(text); }

HRESULT BaseImpl::get_Revision(std::uint16_t* revision)
{
    if (revision == nullptr) {
        return E_POINTER;
    }
    *revision = pCam->GetRevision();
    return S_OK;
}

// A network camera reports its date itself. For the others the date is cut out of the serial
// number: "AByymmdd" becomes "20yymmdd".
HRESULT BaseImpl::get_ProductionDate(char* text)
{
    if (text == nullptr) {
        return E_POINTER;
    }
    if (isNetwork()) {
        return pCam->GetProductionDate(text);
    }
    // Zeroed and as large as the 32-character buffer get_SerialNumber takes, since the same call
    // fills it.
    char stamp[kStampSize] = {};
    const HRESULT hr = pPlBase->PlbGetSerial(stamp);
    if (hr < 0) {
        return hr;
    }
    text[0] = '2';
    text[1] = '0';
    std::memcpy(text + 2, stamp + kStampDate, kStampDateDigits);
    // The closing zero lands at index 8, so the caller's buffer needs at least 9 characters.
    text[2 + kStampDateDigits] = 0;
    return hr;
}

HRESULT BaseImpl::get_FpgaVersion(char* text)
{
    if (text == nullptr) {
        return E_POINTER;
    }
    // Without a USB transport the camera object supplies the text; with one, the version is built
    // here from a single word.
    if (pUsb == nullptr) {
        return pCam->GetFpgaVersion(text);
    }
    std::uint16_t word = 0;
    const HRESULT hr = pUsb->GetFpgaWord(&word);
    if (hr >= 0) {
        // High byte first, then low byte, both decimal: 0x0102 gives "1.2". The buffer must hold
        // kVersionTextSize characters, and it is left untouched when the read fails.
        std::snprintf(text, kVersionTextSize, "%hu.%hu", static_cast<unsigned short>(word >> 8),
                      static_cast<unsigned short>(word & 0xFF));
    }
    return hr;
}

HRESULT BaseImpl::get_FrameRate(int* frames, int* ms, int* total)
{
    // This form refuses a call with nowhere to write, while get_FrameRateEx accepts nulls
    // throughout.
    if (frames == nullptr && ms == nullptr && total == nullptr) {
        return E_POINTER;
    }
    return get_FrameRateEx(frames, ms, total, nullptr, nullptr);
}

HRESULT BaseImpl::get_FrameRateEx(int* frames, int* ms, int* total, int* delivered, int* totalDelivered)
{
    // One reading serves all five outputs, so the frame count and the milliseconds belong to the
    // same interval and can be divided by each other.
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

// The one-shot corrections are refused with E_UNEXPECTED while the camera is not started.
HRESULT BaseImpl::FfcOnce() { return started ? pPlBase->PlbFfcOnce() : E_UNEXPECTED; }

HRESULT BaseImpl::DfcOnce() { return started ? pPlBase->PlbDfcOnce() : E_UNEXPECTED; }

// The flat- and dark-field files; a null path is refused here, before it reaches a file call.
HRESULT BaseImpl::FfcExport(const char16_t* path) { return path == nullptr ? E_POINTER : pPlBase->PlbFfcExport(path); }

HRESULT BaseImpl::FfcImport(const char16_t* path)
{
    // importFile runs the lambda before it returns, so capturing path by reference is enough.
    return importFile("FfcImport", path, [&] { return pPlBase->PlbFfcImport(path); });
}

HRESULT BaseImpl::DfcExport(const char16_t* path) { return path == nullptr ? E_POINTER : pPlBase->PlbDfcExport(path); }

HRESULT BaseImpl::DfcImport(const char16_t* path)
{
    return importFile("DfcImport", path, [&] { return pPlBase->PlbDfcImport(path); });
}

HRESULT BaseImpl::DumpCfg(const char* target)
{
    // Tested first, so without a store tree even a null target gives E_NOTIMPL.
    if (!pCfg->hasTree()) {
        return E_NOTIMPL;
    }
    if (target == nullptr) {
        return E_POINTER;
    }
    if (*target == 0) {
        return E_INVALIDARG;
    }
    // Puts the current preview and still sizes into the store before it is written out, so the
    // dump carries them.
    SaveSizes();
    // Only the first character decides: a target starting with '*' goes to the EEPROM, anything
    // else is taken as a file name.
    return *target == '*' ? pCfg->dump_to_eeprom(&eepromFace_) : pCfg->dump_to_file(target);
}

}  // namespace halvec
