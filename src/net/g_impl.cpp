#include "net/g_impl.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "camera_face/front_buffer.h"
#include "net/g_eng.h"
#include "net/g_pkt.h"
#include "controller/pl_base.h"
#include "runtime/log.h"
#include "transport/model_info.h"

namespace halvec {
namespace {

constexpr std::uint32_t kBlockBytes = 1024;  // flash blocks and EEPROM chunks
constexpr std::uint32_t kDefectBlockMax = 0x20000;
constexpr std::uint32_t kCmdOpen = 0x10000000;
constexpr std::uint32_t kCmdEepromRead = 0x4010;
constexpr std::uint32_t kCmdEepromWrite = 0x4011;
constexpr std::uint32_t kCmdFlashRead = 0x4004;
constexpr std::uint32_t kCmdFlashWrite = 0x4005;
constexpr std::uint32_t kCmdFlashErase = 0x4006;
constexpr std::uint32_t kCmdFlashBusy = 0x4007;
constexpr std::size_t kVersionTextBytes = 16;
constexpr std::size_t kNameTextBytes = 64;
constexpr std::int32_t kNoTemperature = -2730;

// The arguments of a flash request as the camera instance hands them to FlashAccess.
struct FlashArgs {
    std::uint32_t offset;
    std::uint32_t length;
    void* buffer;
};

// I/O types that address the camera as a whole rather than one line.
bool isGlobalIoType(std::uint32_t type)
{
    static constexpr std::uint32_t kGlobal[] = {9, 10, 17, 18, 19, 20, 21, 22, 29, 30, 39, 40, 47, 48, 51, 52, 53, 54};
    return std::find(std::begin(kGlobal), std::end(kGlobal), type) != std::end(kGlobal);
}

// The command of an I/O type, or 0 when the type has none.
std::uint32_t ioCommand(std::uint32_t type)
{
    const bool read = (type & 1u) != 0;
    if (type == 1) {
        return 8280;
    }
    if (type >= 3 && type <= 22) {
        return 8281 + (type - (read ? 3 : 4)) / 2;
    }
    if (type == 24) {
        return 8291;
    }
    if (type >= 25 && type <= 46) {
        return 8292 + (type - (read ? 25 : 26)) / 2;
    }
    if (type >= 47 && type <= 54) {
        return 8305 + (type - (read ? 47 : 48)) / 2;
    }
    return 0;
}

// Grows [lo, hi) to minSize inside [0, extent), toward the side with more room.
void growToMinimum(std::int32_t& lo, std::int32_t& hi, std::uint32_t minSize, std::uint32_t extent)
{
    const auto size = static_cast<std::int32_t>(minSize);
    const auto end = static_cast<std::int32_t>(extent);
    if (minSize <= 2 || hi - lo >= size) {
        return;
    }
    if (end - hi > lo) {
        hi = lo + size;
    } else {
        lo = hi - size;
    }
    // The window stays on the sensor even when the room on the chosen side is too small.
    if (lo < 0) {
        lo = 0;
        hi = std::min(size, end);
    }
    if (hi > end) {
        hi = end;
        lo = std::max(0, end - size);
    }
}

// Copies at most limit bytes of a camera's answer and answers how many it copied; an empty
// answer copies nothing. A caller is never told of more bytes than its buffer received.
std::int32_t copyAnswer(void* out, const std::vector<std::uint8_t>& answer, std::size_t limit)
{
    const std::size_t n = std::min(limit, answer.size());
    if (n != 0) {
        std::memcpy(out, answer.data(), n);
    }
    return static_cast<std::int32_t>(n);
}

}  // namespace

GImpl::GImpl(std::shared_ptr<GDev> context, const ModelInfo* model, Implcfg* store, std::uint8_t* curRes)
    : ICam(curRes, model, store), info(context ? &context->info : nullptr), dev(std::move(context))
{
}

GImpl::~GImpl() = default;

bool GImpl::modelHas(std::uint64_t flags) const { return pModelInfo != nullptr && (pModelInfo->flags & flags) != 0; }

HRESULT GImpl::post(std::uint32_t id, std::uint32_t value) { return dev ? dev->PostCommand(id, value) : E_UNEXPECTED; }

HRESULT GImpl::postArgs(std::uint32_t id, const GParams& params, bool wait)
{
    return dev ? dev->PostCommandArgs(id, params, wait) : E_UNEXPECTED;
}

HRESULT GImpl::featureCommand(std::uint32_t id, std::uint32_t value, std::uint32_t feature)
{
    if (!has(feature != 0 ? feature : id)) {
        return E_NOTIMPL;
    }
    return post(id, value);
}

HRESULT GImpl::delayCommand(std::uint32_t id, std::uint32_t value) { return HasDelays() ? post(id, value) : E_NOTIMPL; }

HRESULT GImpl::Open(Provider provider_, Done done_)
{
    provider = std::move(provider_);
    done = std::move(done_);
    if (!dev) {
        return E_UNEXPECTED;
    }
    if (logDebugOn()) {
        log_print("%s: ip = %s", "open", info->ip.c_str());
    }
    std::vector<std::uint8_t> answer;
    const HRESULT hr = dev->QueryCommand(kCmdOpen, {}, &answer);
    if (FAILED(hr) && logErrorOn()) {
        log_print("%s: err, hr = 0x%08x, ip = %s", "open", static_cast<unsigned>(hr), info->ip.c_str());
    }
    return hr;
}

void GImpl::Close()
{
    dev.reset();
    info = nullptr;
}

void GImpl::onevent(std::uint32_t code, std::int32_t argument)
{
    if (logDebugOn()) {
        log_print("%s: 0x%x", "EvtCallback", code);
    }
    RaiseEvent(static_cast<std::int32_t>(code));
}

void GImpl::onframe(GPkt* const* packets, std::uint32_t count)
{
    FrontBuffer* buffer = provider ? provider() : nullptr;
    if (buffer == nullptr || info == nullptr) {
        return;
    }
    std::uint64_t got = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        got += packets[i]->length;
    }
    std::uint64_t pixels = 0;
    if (buffer->hasRoi) {
        pixels = std::uint64_t(buffer->roi.right - buffer->roi.left) *
                 std::uint64_t(buffer->roi.bottom - buffer->roi.top);
    } else if (pModelInfo != nullptr) {
        const std::uint8_t res = pCurRes != nullptr ? *pCurRes : 0;
        const ModelResolution& r = pModelInfo->res[res < kModelMaxResolutions ? res : 0];
        pixels = std::uint64_t{r.width} * r.height;
    }
    const std::uint8_t f = buffer->format;
    const std::uint64_t want = pixels * ((f >= 1 && f <= 4) || f == 10 ? 2 : 1) + info->trailerLen;
    // A frame larger than the buffer is refused like a short one rather than overrunning it.
    const std::uint64_t capacity = buffer->size - std::uint64_t(buffer->data - buffer->alloc);
    if (got < want || got > capacity) {
        if (logDebugOn()) {
            log_print("%s: bad length, want(%d) > get(%d)", "onframe", static_cast<int>(want), static_cast<int>(got));
        }
        done(buffer, false);
        return;
    }
    buffer->trailerLen = info->trailerLen;
    std::uint8_t* at = buffer->data;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::memcpy(at, packets[i]->payload, packets[i]->length);
        at += packets[i]->length;
    }
    FrameInfoV3& fi = buffer->info;
    for (const GTrailerItem& item : info->trailerItems) {
        static constexpr std::uint32_t kWidth[] = {4, 8, 4, 2, 2, 4};
        if (item.offset <= 0 || item.kind >= std::size(kWidth)) {
            continue;
        }
        // The value must lie inside the copied bytes.
        const auto offset = static_cast<std::uint64_t>(item.offset);
        if (offset < kWidth[item.kind] || offset > got) {
            continue;
        }
        const std::uint8_t* v = buffer->data + got - offset;
        switch (item.kind) {
        case 0:
            std::memcpy(&fi.seq, v, 4);
            fi.flag |= 0x1;
            break;
        case 1:
            std::memcpy(&fi.timestamp, v, 8);
            fi.flag |= 0x2;
            break;
        case 2:
            std::memcpy(&fi.valueB, v, 4);
            fi.flag |= 0x4;
            break;
        case 3:
            std::memcpy(&fi.valueC, v, 2);
            fi.flag |= 0x8;
            break;
        case 4:
            std::memcpy(&fi.valueD, v, 2);
            fi.flag |= 0x10;
            break;
        case 5:
            std::memcpy(&fi.valueA, v, 4);
            fi.flag |= 0x20;
            break;
        default:
            break;
        }
    }
    done(buffer, true);
}

bool GImpl::wide() { return control != nullptr && control->PlbUsesPipeline16(); }

int GImpl::SetStreaming(bool on)
{
    if (!dev) {
        return E_UNEXPECTED;
    }
    if (!streamOwner) {
        return on ? E_UNEXPECTED : S_FALSE;
    }
    return on ? dev->StartEngine(pCurRes != nullptr ? *pCurRes : 0, wide() ? 1 : 0, window) : dev->StopEngine();
}

HRESULT GImpl::SetSkip(std::uint8_t)
{
    // The controller's own setting goes out: it is the one the frames are laid out by.
    return post(25, control != nullptr ? control->skip : 0);
}

HRESULT GImpl::SetLowNoise()
{
    if (info == nullptr || (info->caps & MF_LOW_NOISE) == 0) {
        return E_NOTIMPL;
    }
    return post(22, control != nullptr && control->PlbGetLowNoise() ? 1 : 0);
}

HRESULT GImpl::SetBandwidth(std::uint8_t percent, bool withPrecise)
{
    if (!modelHas(MF_PRECISE_FRAMERATE)) {
        return E_NOTIMPL;
    }
    const HRESULT hr = post(4112, percent);
    if (FAILED(hr) || !withPrecise) {
        return hr;
    }
    return post(4113, control != nullptr ? control->precise.load() : 0);
}

std::uint32_t GImpl::lineTime(const GMode& m) { return wide() ? m.lineTimeWide : m.lineTime8; }

// A description with a zero line time, bandwidth, clock or frame length has no frame-rate
// limit: both bounds answer 0 instead of dividing by zero.
std::int32_t GImpl::GetPreciseMax()
{
    const GMode* m = currentMode();
    const std::uint32_t bw = control != nullptr ? control->bandwidth.load() : 100;
    if (m == nullptr || bw == 0) {
        return 0;
    }
    std::uint64_t lines = m->frameLines;
    if (lines == 0) {
        lines = (window.isEmpty() ? m->height : static_cast<std::uint32_t>(window.bottom - window.top)) +
                std::uint64_t{info->extraLines};
    }
    std::uint64_t t = std::min<std::uint64_t>(std::uint64_t{lineTime(*m)} * 100 / bw, 0xFFFE);
    t += t & 1;
    const std::uint64_t frame = lines * t;
    return frame != 0 ? static_cast<std::int32_t>(info->clock / frame) : 0;
}

std::int32_t GImpl::GetPreciseMin()
{
    const GMode* m = currentMode();
    if (m == nullptr) {
        return 0;
    }
    const std::uint64_t frame = std::uint64_t{lineTime(*m)} * info->maxFrameLines;
    return frame != 0 ? static_cast<std::int32_t>(info->clock / frame + 1) : 0;
}

HRESULT GImpl::DeviceReset() { return post(3, 1); }
HRESULT GImpl::SetExpoTime(std::uint32_t microseconds) { return post(11, microseconds); }
HRESULT GImpl::SetExpoGain(std::uint16_t percent) { return post(12, percent); }
HRESULT GImpl::SetExpoBoth(std::uint32_t microseconds, std::uint16_t percent)
{
    return postArgs(47, {microseconds, percent, 0, 0});
}
HRESULT GImpl::SetSpeed(std::uint16_t level) { return post(15, level); }

std::uint32_t GImpl::ReadDefect(void* buffer)
{
    auto* out = static_cast<std::uint8_t*>(buffer);
    constexpr std::uint32_t kBank1Read = 1u << 24 | 4;
    if (Flash(kBank1Read, 0, kBlockBytes, out) != static_cast<std::int32_t>(kBlockBytes)) {
        return 0;
    }
    std::uint32_t length = 0;
    std::memcpy(&length, out, 4);
    if (length == 0 || length > kDefectBlockMax) {
        return 0;
    }
    for (std::uint32_t offset = 0; offset < length; offset += kBlockBytes) {
        if (Flash(kBank1Read, offset, kBlockBytes, out + offset) != static_cast<std::int32_t>(kBlockBytes)) {
            return 0;
        }
    }
    return length;
}

std::uint32_t GImpl::GetStat(CamStat* stat)
{
    // The instance fills the record's first four fields; the network counters have no place in it.
    return 0;
}

HRESULT GImpl::ApplyTrigger()
{
    if (!dev) {
        return E_UNEXPECTED;
    }
    dev->PostCommand(kParamWaitPercent, triggerMode.load() != 0 ? kWaitPercentTrigger : kWaitPercentVideo);
    return post(kCmdTriggerMode, triggerMode.load());
}

HRESULT GImpl::Trigger(std::uint16_t frames) { return post(8233, frames); }

const GMode* GImpl::currentMode() const
{
    if (info == nullptr || info->modes.empty()) {
        return nullptr;
    }
    const std::size_t i = pCurRes != nullptr ? *pCurRes : 0;
    return &info->modes[i < info->modes.size() ? i : 0];
}

CamRect* GImpl::AdjustRoi(CamRect* out, const CamRect* in)
{
    *out = *in;
    if (info == nullptr) {
        return out;
    }
    const std::uint16_t* a = info->roiAlign;
    if (a[0] > 2 && out->left % a[0] != 0) {
        out->left -= out->left % a[0];
    }
    if (a[1] > 2 && out->top % a[1] != 0) {
        out->top -= out->top % a[1];
    }
    if (a[2] > 2 && out->right % a[2] != 0) {
        out->right += a[2] - out->right % a[2];
    }
    if (a[3] > 2 && out->bottom % a[3] != 0) {
        out->bottom += a[3] - out->bottom % a[3];
    }
    const GMode* m = currentMode();
    const std::uint32_t width = m != nullptr ? m->width : 0;
    const std::uint32_t height = m != nullptr ? m->height : 0;
    if (out->isEmpty()) {
        out->right = static_cast<std::int32_t>(width);
        out->bottom = static_cast<std::int32_t>(height);
        return out;
    }
    growToMinimum(out->left, out->right, info->roiMin[0], width);
    growToMinimum(out->top, out->bottom, info->roiMin[1], height);
    return out;
}

HRESULT GImpl::WriteAuxReg(std::uint16_t a, std::uint16_t b, std::uint16_t value)
{
    return has(27) ? postArgs(27, {a, b, value, 0}) : E_NOTIMPL;
}

std::int32_t GImpl::ReadEEPROM(std::uint32_t address, void* buffer, std::uint32_t length)
{
    if (info == nullptr || info->eepromSize == 0) {
        return E_NOTIMPL;
    }
    auto* out = static_cast<std::uint8_t*>(buffer);
    for (std::uint32_t offset = 0; offset < length; offset += kBlockBytes) {
        if (out == nullptr) {
            return E_INVALIDARG;
        }
        const std::uint32_t chunk = std::min(kBlockBytes, length - offset);
        std::vector<std::uint8_t> answer;
        const HRESULT hr = dev ? dev->QueryCommand(kCmdEepromRead, {chunk, address + offset, 0, 0}, &answer)
                               : E_UNEXPECTED;
        // A chunk the camera answered short (or long) is reported with the bytes it gave.
        const std::int32_t result = FAILED(hr) ? hr : copyAnswer(out + offset, answer, chunk);
        if (result != static_cast<std::int32_t>(chunk)) {
            if (logErrorOn()) {
                log_print("%s, hr = 0x%08x", "ReadEEPROM", static_cast<unsigned>(result));
            }
            return result;
        }
    }
    return static_cast<std::int32_t>(length);
}

std::int32_t GImpl::WriteEEPROM(std::uint32_t address, const void* data, std::uint32_t length)
{
    if (info == nullptr || info->eepromSize == 0) {
        return E_NOTIMPL;
    }
    const auto* in = static_cast<const std::uint8_t*>(data);
    for (std::uint32_t offset = 0; offset < length; offset += kBlockBytes) {
        if (in == nullptr) {
            return E_INVALIDARG;
        }
        if (!dev) {
            return E_UNEXPECTED;
        }
        const std::uint32_t chunk = std::min(kBlockBytes, length - offset);
        const HRESULT hr = dev->SendCommandData(kCmdEepromWrite, address + offset, in + offset, chunk,
                                                kFlashWriteTimeoutMs);
        if (FAILED(hr)) {
            return hr;
        }
    }
    return static_cast<std::int32_t>(length);
}

HRESULT GImpl::FlashAccess(std::uint32_t type, void* parameters)
{
    if (parameters == nullptr) {
        return E_INVALIDARG;
    }
    const auto* p = static_cast<const FlashArgs*>(parameters);
    return Flash(type, p->offset, p->length, p->buffer);
}

std::int32_t GImpl::Flash(std::uint32_t action, std::uint32_t offset, std::uint32_t length, void* buffer)
{
    if (info == nullptr) {
        return E_UNEXPECTED;
    }
    const std::uint32_t type = action & 0xFFFFFF;
    const std::uint32_t bank = action >> 24;
    const std::uint32_t bankBits = bank << 16;
    const bool bankKnown = bank < info->flashPageSizes.size();
    const bool blockArgsOk = buffer != nullptr && offset % kBlockBytes == 0 && length != 0 && length <= kBlockBytes;
    switch (type) {
    case 0:
        return bankKnown ? static_cast<std::int32_t>(info->flashPageSizes[bank]) : E_INVALIDARG;
    case 1:
        return static_cast<std::int32_t>(info->flashSize);
    case 2:
        return static_cast<std::int32_t>(kBlockBytes);
    case 3: {
        std::int32_t busy = 0;
        const HRESULT hr = ReadValue(dev, bankBits | kCmdFlashBusy, &busy);
        if (FAILED(hr)) {
            return hr;
        }
        return busy != 0 ? E_PENDING : 0;
    }
    case 4: {
        if (!blockArgsOk) {
            return E_INVALIDARG;
        }
        if (!dev) {
            return E_UNEXPECTED;
        }
        std::vector<std::uint8_t> answer;
        const HRESULT hr = dev->QueryCommand(bankBits | kCmdFlashRead, {offset, 0, 0, 0}, &answer);
        if (FAILED(hr)) {
            return hr;
        }
        return copyAnswer(buffer, answer, length);
    }
    case 5:
        if (!blockArgsOk) {
            return E_INVALIDARG;
        }
        return dev ? dev->SendCommandData(bankBits | kCmdFlashWrite, offset, buffer, length, kFlashWriteTimeoutMs)
                   : E_UNEXPECTED;
    case 6: {
        if (!bankKnown) {
            return E_INVALIDARG;
        }
        const std::uint32_t page = info->flashPageSizes[bank];
        if (page == 0 || offset % page != 0 || length % page != 0) {
            return E_INVALIDARG;
        }
        return dev ? dev->PostCommandArgs(bankBits | kCmdFlashErase, {offset, length, 0, 0}, true, kFlashEraseTimeoutMs)
                   : E_UNEXPECTED;
    }
    default:
        return E_INVALIDARG;
    }
}

std::uint16_t GImpl::GetRevision() { return info != nullptr ? info->revision : 0; }

HRESULT GImpl::copyText(const std::string* text, char* out, std::size_t capacity)
{
    if (text == nullptr) {
        return E_UNEXPECTED;
    }
    if (out == nullptr) {
        return E_INVALIDARG;
    }
    // A text longer than the caller's buffer is cut and still terminated.
    const std::size_t n = std::min(text->size(), capacity - 1);
    std::memcpy(out, text->data(), n);
    out[n] = '\0';
    return S_OK;
}

HRESULT GImpl::GetProductionDate(char* text)
{
    return copyText(info ? &info->productionDate : nullptr, text, kVersionTextBytes);
}
HRESULT GImpl::GetFwVersion(char* text) { return copyText(info ? &info->fwVersion : nullptr, text, kVersionTextBytes); }
HRESULT GImpl::GetHwVersion(char* text) { return copyText(info ? &info->hwVersion : nullptr, text, kVersionTextBytes); }
HRESULT GImpl::GetFpgaVersion(char* text)
{
    return copyText(info ? &info->fpgaVersion : nullptr, text, kVersionTextBytes);
}
HRESULT GImpl::GetName(char* name) { return copyText(info ? &info->name : nullptr, name, kNameTextBytes); }

HRESULT GImpl::SetHeat(std::uint16_t level) { return featureCommand(32, level); }

HRESULT GImpl::SetTec(std::uint8_t on)
{
    if (info == nullptr || (info->caps & MF_TEC) == 0) {
        return E_NOTIMPL;
    }
    return post(4125, on);
}

HRESULT GImpl::SetTecTarget(std::int16_t tenthsCelsius)
{
    return featureCommand(4126, static_cast<std::uint32_t>(static_cast<std::int32_t>(tenthsCelsius)));
}

HRESULT GImpl::SetFan(std::uint16_t level) { return featureCommand(4124, level); }

HRESULT GImpl::SetCG(std::uint8_t cg) { return modelHas(MF_CG | MF_CG3) ? post(19, cg) : E_NOTIMPL; }

HRESULT GImpl::SetBlackLevel(std::uint16_t level) { return featureCommand(18, level); }

HRESULT GImpl::GetTemperature(std::int16_t* tenthsCelsius)
{
    if (info == nullptr || (info->caps & MF_GETTEMPERATURE) == 0) {
        return E_NOTIMPL;
    }
    std::int32_t v = 0;
    const HRESULT hr = ReadValue(dev, 4131, &v);
    if (FAILED(hr)) {
        return hr;
    }
    if (v <= kNoTemperature) {
        return E_FAIL;
    }
    *tenthsCelsius = static_cast<std::int16_t>(v);
    return S_OK;
}

HRESULT GImpl::IspSetWB(std::int32_t red, std::int32_t green, std::int32_t blue)
{
    return postArgs(48, {static_cast<std::uint32_t>(red), static_cast<std::uint32_t>(green),
                         static_cast<std::uint32_t>(blue), 0});
}

void GImpl::IspSetBB(std::uint16_t red, std::uint16_t green, std::uint16_t blue)
{
    postArgs(49, {red, green, blue, 0});
}

HRESULT GImpl::IspSetMatrix(const double matrix[9])
{
    if (matrix == nullptr) {
        return E_INVALIDARG;
    }
    return dev ? dev->PostCommandData(50, matrix, 9 * sizeof(double)) : E_UNEXPECTED;
}

HRESULT GImpl::IspSetAWBRect(std::uint16_t x, std::uint16_t width, std::uint16_t y, std::uint16_t height)
{
    return postArgs(44, {x, y, width, height});
}

HRESULT GImpl::IspSetAERect(std::uint16_t x, std::uint16_t width, std::uint16_t y, std::uint16_t height)
{
    return postArgs(45, {x, y, width, height});
}

void GImpl::IspSetABBRect(std::uint16_t x, std::uint16_t width, std::uint16_t y, std::uint16_t height)
{
    postArgs(46, {x, y, width, height});
}

HRESULT GImpl::Pause(std::uint8_t on)
{
    if (!dev) {
        return E_UNEXPECTED;
    }
    dev->PostCommand(kParamPause, on);
    return post(8, on);
}

HRESULT GImpl::DdrFlush()
{
    if (!dev) {
        return E_UNEXPECTED;
    }
    dev->PostCommand(kParamFlush, 0);
    return post(42, 1);
}

HRESULT GImpl::DdrRealtime(std::uint8_t on)
{
    if (!dev) {
        return E_UNEXPECTED;
    }
    dev->PostCommand(kParamWaitPercent, (on & 0xFFu) ^ 1u);
    return post(43, on);
}

HRESULT GImpl::SetHwUsm(std::uint32_t strength, std::uint32_t radius, std::uint32_t threshold)
{
    return featureCommand(20, static_cast<std::uint16_t>(strength));
}

HRESULT GImpl::GetGlobalResetMode(std::int32_t* mode) { return has(23) ? ReadValue(dev, 23, mode) : E_NOTIMPL; }

HRESULT GImpl::GetSequencerOnOff(std::uint8_t* on)
{
    if (!has(8276)) {
        return E_NOTIMPL;
    }
    std::int32_t v = 0;
    const HRESULT hr = ReadValue(dev, 8276, &v);
    if (SUCCEEDED(hr)) {
        *on = v != 0 ? 1 : 0;
    }
    return hr;
}

HRESULT GImpl::SetSequencerNumber(std::uint32_t n)
{
    const HRESULT hr = featureCommand(8277, n, 8276);
    return FAILED(hr) ? hr : ICam::SetSequencerNumber(n);
}

HRESULT GImpl::SetSequencerExpoTime(std::uint32_t index, std::uint32_t microseconds)
{
    return has(8276) ? postArgs(8278, {index, microseconds, 0, 0}) : E_NOTIMPL;
}

HRESULT GImpl::SetSequencerExpoGain(std::uint32_t index, std::uint16_t percent)
{
    return has(8276) ? postArgs(8279, {index, percent, 0, 0}) : E_NOTIMPL;
}

HRESULT GImpl::SetHwEvent(std::uint16_t type, std::uint8_t on)
{
    return modelHas(MF_EVENT) ? postArgs(51, {type, on, 0, 0}) : E_NOTIMPL;
}

HRESULT GImpl::GetTecVoltage(std::int32_t* value)
{
    std::int32_t v = 0;
    const HRESULT hr = ReadValue(dev, 4127, &v);
    *value = SUCCEEDED(hr) && v >= 0 ? v : 0;
    return S_OK;
}

HRESULT GImpl::SetLightSource(std::uint16_t level)
{
    return modelHas(MF_LIGHTSOURCE) ? featureCommand(33, level) : E_NOTIMPL;
}

std::int32_t GImpl::SetName(const char* name)
{
    if (name == nullptr || name[0] == '\0') {
        return E_INVALIDARG;
    }
    return dev ? dev->PostCommandData(2, name, static_cast<std::uint32_t>(std::strlen(name))) : E_UNEXPECTED;
}

std::int32_t GImpl::WriteAuxData(const void* data, std::uint16_t length) { return WriteData(data, length); }
std::int32_t GImpl::ReadAuxData(void* buffer, std::uint16_t length) { return ReadData(buffer, length); }

HRESULT GImpl::WriteData(const void* data, std::uint32_t length)
{
    if (!has(8300)) {
        return E_NOTIMPL;
    }
    if (data == nullptr || length == 0) {
        return E_INVALIDARG;
    }
    return dev ? dev->PostCommandData(8303, data, length) : E_UNEXPECTED;
}

HRESULT GImpl::ReadData(void* buffer, std::uint32_t length)
{
    if (!has(8300)) {
        return E_NOTIMPL;
    }
    if (buffer == nullptr || length == 0) {
        return E_INVALIDARG;
    }
    if (!dev) {
        return E_UNEXPECTED;
    }
    std::vector<std::uint8_t> answer;
    const HRESULT hr = dev->QueryCommand(8304, {}, &answer);
    if (FAILED(hr)) {
        return hr;
    }
    return copyAnswer(buffer, answer, length);
}

void GImpl::IoRestore(std::uint8_t value) { post(8286, value); }

HRESULT GImpl::Control(std::uint32_t line, std::uint32_t type, int value, int* out)
{
    const std::uint32_t cmd = ioCommand(type);
    const bool read = (type & 1u) != 0;
    if (cmd == 0 || (read && out == nullptr)) {
        return E_INVALIDARG;
    }
    if (isGlobalIoType(type)) {
        return read ? ReadValue(dev, cmd, out) : post(cmd, static_cast<std::uint32_t>(value));
    }
    return read ? QueryValue(dev, cmd, line, out) : postArgs(cmd, {line, static_cast<std::uint32_t>(value), 0, 0});
}

}  // namespace halvec
