// BaseImpl: direct access to the camera below the image path: EEPROM user area, auxiliary
// channels, pipes, flash, I/O lines, guide port, name, vendor pass-through and small queries.

#include <cstring>

#include "camera/base_impl.h"
#include "camera_face/io_controller.h"
#include "camera/io_lines.h"
#include "camera/pl_base_face.h"
#include "os/thread.h"
#include "runtime/implcfg.h"
#include "runtime/log.h"
#include "transport/cusb.h"
#include "transport/icam.h"

namespace halvec {
namespace {

// Firmware-maintenance requests.
constexpr std::uint8_t kReqFwWriteBlock = 0x31;
constexpr std::uint8_t kReqFwReadBlock = 0x32;
constexpr std::uint8_t kReqFwQueryByte = 0x33;
constexpr std::uint8_t kReqFwBusy = 0x34;
constexpr std::uint8_t kReqFwSetByte = 0x35;
constexpr std::uint8_t kReqFwReboot = 0xFE;
// The camera finishes what it was doing before it is told to reboot.
constexpr std::uint32_t kRebootPauseMs = 30;
// Guide-port directions: 0..3 a pulse, 4 stops guiding.
constexpr std::uint32_t kSt4Stop = 4;
// FlashControl types: 4 and 5 move data, 6 needs a length.
constexpr std::uint32_t kFlashTypeMask = 0xFFFFFF;
constexpr std::uint32_t kFlashTypeMax = 6;
// I/O control codes that need the sequencer or the controller's extended controls.
constexpr std::uint32_t kIoSequencerFirst = 41;
constexpr std::uint32_t kIoSequencerLast = 46;
constexpr std::uint32_t kIoExtendedFirst = 47;
constexpr std::uint32_t kIoExtendedLast = 54;
// Code 14 sets the trigger source: refused in video mode, only 5 in software-trigger mode.
constexpr std::uint32_t kIoTriggerSource = 14;
constexpr int kIoTriggerSourceSoftware = 5;
constexpr std::uint32_t kIoExposureCodes[] = {16, 36, 38};

// The arguments of a flash request, as the transport's FlashAccess receives them.
struct FlashParameters {
    std::uint32_t arg;
    std::uint32_t length;
    void* buffer;
};

// A non-negative client address is relative to the user area behind the name block.
std::uint32_t eepromAddress(int address)
{
    return address >= 0 ? static_cast<std::uint32_t>(address) + kNameBlockSize : static_cast<std::uint32_t>(address);
}

// A transfer of the caller's buffer after a lazy open; an empty one is refused.
template <typename Transfer>
HRESULT bufferTransfer(BaseImpl& c, const void* buffer, std::uint32_t length, Transfer transfer)
{
    if (buffer == nullptr) {
        return E_POINTER;
    }
    if (length == 0) {
        return E_INVALIDARG;
    }
    const HRESULT open = c.LazyOpen();
    return open < 0 ? open : transfer();
}

// The auxiliary data channel: the transport's on a camera without I/O lines, else the I/O
// controller's, which needs the sequencer.
template <typename Direct, typename ViaIo>
HRESULT auxData(BaseImpl& c, const void* buffer, std::uint32_t length, Direct direct, ViaIo viaIo)
{
    if (buffer == nullptr) {
        return E_POINTER;
    }
    // The transport takes 16 bits: a longer request would silently become a short one.
    if (length > 0xFFFF) {
        return E_INVALIDARG;
    }
    const HRESULT open = c.LazyOpen();
    if (open < 0) {
        return open;
    }
    if (c.get_ModelInfo()->ioCtrlCount == 0) {
        return direct();
    }
    if (!c.pCam->HasSequencer() || c.pIo == nullptr) {
        return E_NOTIMPL;
    }
    return viaIo(*static_cast<IoController*>(c.pIo));
}

}  // namespace

HRESULT BaseImpl::EepromRead(int address, void* buffer, std::uint32_t length)
{
    return bufferTransfer(*this, buffer, length,
                          [&] { return pCam->ReadEEPROM(eepromAddress(address), buffer, length); });
}

HRESULT BaseImpl::EepromWrite(int address, const void* buffer, std::uint32_t length)
{
    return bufferTransfer(*this, buffer, length,
                          [&] { return pCam->WriteEEPROM(eepromAddress(address), buffer, length); });
}

HRESULT BaseImpl::AuxRegWrite(std::uint32_t a, std::uint32_t b, std::uint32_t value)
{
    const HRESULT open = LazyOpen();
    if (open < 0) {
        return open;
    }
    return pCam->WriteAuxReg(static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(b),
                             static_cast<std::uint16_t>(value));
}

HRESULT BaseImpl::AuxDataRead(void* buffer, std::uint32_t length)
{
    return auxData(
        *this, buffer, length, [&] { return pCam->ReadAuxData(buffer, static_cast<std::uint16_t>(length)); },
        [&](IoController& io) { return io.ReadData(buffer, length); });
}

HRESULT BaseImpl::AuxDataWrite(const void* buffer, std::uint32_t length)
{
    return auxData(
        *this, buffer, length, [&] { return pCam->WriteAuxData(buffer, static_cast<std::uint16_t>(length)); },
        [&](IoController& io) { return io.WriteData(buffer, length); });
}

HRESULT BaseImpl::PipeWrite(std::uint32_t pipe, const void* buffer, std::uint32_t length)
{
    return bufferTransfer(*this, buffer, length,
                          [&] { return pCam->WritePipe(static_cast<std::uint8_t>(pipe), buffer, length); });
}

HRESULT BaseImpl::FlashControl(std::uint32_t type, std::uint32_t arg, std::uint32_t length, void* buffer)
{
    const std::uint32_t kind = type & kFlashTypeMask;
    if (kind > kFlashTypeMax) {
        return E_INVALIDARG;
    }
    if ((kind == 4 || kind == 5) && (length == 0 || buffer == nullptr)) {
        return E_INVALIDARG;
    }
    if (kind == 6 && length == 0) {
        return E_INVALIDARG;
    }
    const HRESULT open = LazyOpen();
    if (open < 0) {
        return open;
    }
    FlashParameters p{arg, length, buffer};
    return pCam->FlashAccess(type, &p);
}

HRESULT BaseImpl::IoControl(std::uint32_t line, std::uint32_t code, int value, int* out)
{
    auto* io = static_cast<IoController*>(pIo);
    if (pModelInfo->ioCtrlCount == 0 || io == nullptr) {
        return E_NOTIMPL;
    }
    if ((code >= kIoSequencerFirst && code <= kIoSequencerLast && !pCam->HasSequencer()) ||
        (code >= kIoExtendedFirst && code <= kIoExtendedLast && !io->HasExtendedControls())) {
        return E_NOTIMPL;
    }
    if (line >= pModelInfo->ioCtrlCount) {
        return E_INVALIDARG;
    }
    if (IoLines::isWholeCamera(code)) {
        line = 0;
    }
    const bool set = (code & 1) == 0;
    const IoLineRow* row = set ? IoLines::find(code) : nullptr;
    if (!set && out == nullptr) {
        return E_POINTER;
    }
    if (set) {
        if (logDebugOn()) {
            log_print("%s: ioLineNumber = %u, nType = %u, outVal = %d", "IoControl", line, code, value);
        }
        const auto v = static_cast<std::uint32_t>(value);
        if (row != nullptr && (v < row->lowest || v > row->highest)) {
            return E_INVALIDARG;
        }
        if (code == kIoTriggerSource &&
            (pCam->triggerMode == 0 || (pCam->triggerMode == 1 && value != kIoTriggerSourceSoftware))) {
            return E_INVALIDARG;
        }
        for (std::uint32_t c : kIoExposureCodes) {
            if (code == c && v > pPlBase->expoMax) {
                return E_INVALIDARG;
            }
        }
    }
    const HRESULT hr = io->Control(line, code, value, out);
    if (hr >= 0 && row != nullptr && row->persisted && pCfg->hasTree()) {
        pCfg->put_int(IoLines::key(line, code), value);
    }
    return hr;
}

HRESULT BaseImpl::ST4Guide(std::uint32_t direction, std::uint32_t ms)
{
    if (direction > kSt4Stop || (direction < kSt4Stop && ms == 0)) {
        return E_INVALIDARG;
    }
    const HRESULT open = LazyOpen();
    if (open < 0) {
        return open;
    }
    return pCam->ST4PlusGuide(direction, ms);
}

HRESULT BaseImpl::ST4GuideState() { return pCam->ST4PlusGuideState(); }

HRESULT BaseImpl::put_Name(const char* name) { return pCam->SetName(name); }

HRESULT BaseImpl::get_Name(char* name) { return pCam->GetName(name); }

HRESULT BaseImpl::get_VidPid(std::uint16_t* vid, std::uint16_t* pid)
{
    if (pUsb == nullptr) {
        return E_NOTIMPL;
    }
    if (vid == nullptr || pid == nullptr) {
        return E_POINTER;
    }
    *vid = pUsb->vid;
    *pid = pUsb->pid;
    return S_OK;
}

HRESULT BaseImpl::get_Stat(FerruxStat* record)
{
    if (record == nullptr) {
        return E_POINTER;
    }
    CamStat stat{};
    std::memcpy(&stat, record->words, sizeof stat);
    if (pUsb != nullptr) {
        stat.ok = grabOk;
        stat.retry = grabRetries;
        stat.err = grabErrors;
        stat.sequenceGap = grabLoop_.sequenceGap();
    }
    const std::uint32_t result = pCam->GetStat(&stat);
    std::memcpy(record->words, &stat, sizeof stat);
    return static_cast<HRESULT>(result);
}

HRESULT BaseImpl::get_HwUsmSupport() { return pCam->HasHwUsm() ? S_OK : S_FALSE; }

HRESULT BaseImpl::get_Cap63() { return pCam->HasCap63() ? S_OK : S_FALSE; }

HRESULT BaseImpl::get_FocusInfo(void* record)
{
    if (!hasFlag(MF_FOCUSPOS)) {
        return E_NOTIMPL;
    }
    if (record == nullptr) {
        return E_POINTER;
    }
    pPlBase->PlbGetFocusInfo(record);
    return S_OK;
}

HRESULT BaseImpl::ResetDevice() { return pCam->DeviceReset(); }

// ---- vendor pass-through (USB transports only, on the handle as it is) ----

HRESULT BaseImpl::FwWriteBlock(const void* data, std::uint32_t length, std::uint16_t value)
{
    if (pUsb == nullptr) {
        return E_NOTIMPL;
    }
    if (data == nullptr && length != 0) {
        return E_POINTER;
    }
    return pUsb->VenReq(VenReqHeader{kVenReqOut, kReqFwWriteBlock, 0, value}, const_cast<void*>(data), length, nullptr,
                        false);
}

HRESULT BaseImpl::FwReadBlock(void* buffer, std::uint32_t length, std::uint16_t value)
{
    if (pUsb == nullptr) {
        return E_NOTIMPL;
    }
    if (buffer == nullptr && length != 0) {
        return 0;
    }
    std::uint32_t received = 0;
    const HRESULT hr = pUsb->VenReq(VenReqHeader{kVenReqIn, kReqFwReadBlock, 0, value}, buffer, length, &received,
                                    false);
    return hr < 0 || received > length ? 0 : static_cast<HRESULT>(received);
}

HRESULT BaseImpl::FwQueryByte(std::uint32_t b)
{
    if (pUsb == nullptr) {
        return E_NOTIMPL;
    }
    std::uint8_t answer = 0;
    return pUsb->VenReq(VenReqHeader{kVenReqIn, kReqFwQueryByte, 0, static_cast<std::uint16_t>(b & 0xFF)}, &answer, 1,
                        nullptr, false);
}

HRESULT BaseImpl::FwBusy()
{
    if (pUsb == nullptr) {
        return E_NOTIMPL;
    }
    // Starts as "busy": a failed request reads as busy too.
    std::uint8_t busy = 0xFF;
    (void)pUsb->VenReq(VenReqHeader{kVenReqIn, kReqFwBusy, 0, 0}, &busy, 1, nullptr, false);
    return busy != 0 ? E_PENDING : S_OK;
}

HRESULT BaseImpl::FwSetByte(std::uint32_t b)
{
    if (pUsb == nullptr) {
        return E_NOTIMPL;
    }
    return pUsb->VenReq(VenReqHeader{kVenReqOut, kReqFwSetByte, 0, static_cast<std::uint16_t>(b & 0xFF)}, nullptr, 0,
                        nullptr, false);
}

HRESULT BaseImpl::FwReboot()
{
    if (pUsb == nullptr) {
        return E_NOTIMPL;
    }
    os::sleepMs(kRebootPauseMs);
    return pUsb->VenReq(VenReqHeader{kVenReqOut, kReqFwReboot, 0, 0}, nullptr, 0, nullptr, false);
}

HRESULT BaseImpl::VendorRequest(std::uint8_t scramble, std::uint8_t request, std::uint8_t direction,
                                std::uint16_t index, std::uint16_t value, void* data, std::uint32_t length,
                                std::uint32_t* transferred)
{
    if (pUsb == nullptr) {
        return E_NOTIMPL;
    }
    if (data == nullptr && length != 0) {
        return E_POINTER;
    }
    if (scramble != 0) {
        const std::uint16_t word = pUsb->ScrambleWord();
        value = static_cast<std::uint16_t>(value ^ word);
        index = static_cast<std::uint16_t>(index ^ word);
    }
    const std::uint8_t dir = direction != 0 ? kVenReqIn : kVenReqOut;
    return pUsb->VenReq(VenReqHeader{dir, request, value, index}, data, length, transferred, false);
}

// ---- the IFerruxST4 companion ----

HRESULT BaseImpl::St4Face::QueryInterface(const IID& iid, void** out) { return owner_->QueryInterface(iid, out); }

ComUlong BaseImpl::St4Face::AddRef() { return owner_->AddRef(); }

ComUlong BaseImpl::St4Face::Release() { return owner_->Release(); }

HRESULT BaseImpl::St4Face::ST4Guide(std::uint32_t direction, std::uint32_t ms)
{
    return owner_->pCam->ST4PlusGuide(direction, ms);
}

HRESULT BaseImpl::St4Face::ST4GuideState() { return owner_->pCam->ST4PlusGuideState() == 1 ? S_OK : S_FALSE; }

}  // namespace halvec
