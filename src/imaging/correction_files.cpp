/*
 * Saves and restores the dark-field frame and the flat-field gains as binary files: a header with
 * a 16-byte kind, the size and the bit depth, followed by one plane, or three for RGB input.
 * Exports check the pipeline's state and hand its planes to writeFile. Imports let readFile verify
 * and stage the whole file, and only then copy it into the pipeline and mark the correction valid.
 * Both work under the correction's own mutex, and the import's state callback is raised after that
 * mutex is released.
 */
#include "imaging/correction_files.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "os/binary_file.h"
#include "imaging/flat_field.h"

namespace halvec {

// Planes are written and read as raw memory, without byte swapping, so a big-endian build would
// produce different files.
static_assert(std::endian::native == std::endian::little, "files hold the samples as they lie in memory");

// {26552A63-9C20-5F6F-9664-2A55095AE54E}
const std::uint8_t kDarkFieldFileKind[16] = {0x63, 0x2A, 0x55, 0x26, 0x20, 0x9C, 0x6F, 0x5F,
                                             0x96, 0x64, 0x2A, 0x55, 0x09, 0x5A, 0xE5, 0x4E};
// {50BB6003-8A79-53F9-AF9B-A264429C6539}
const std::uint8_t kFlatFieldFileKind[16] = {0x03, 0x60, 0xBB, 0x50, 0x79, 0x8A, 0xF9, 0x53,
                                             0xAF, 0x9B, 0xA2, 0x64, 0x42, 0x9C, 0x65, 0x39};

namespace {

// The header starts with the 16 kind bytes; width and height follow as 4 bytes each, then one byte
// of bit depth.
constexpr std::size_t kWidthOffset = 16;
constexpr std::size_t kHeightOffset = 20;
constexpr std::size_t kDepthOffset = 24;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// One plane of a file's data form: where it lives in the pipeline and its sample size.
struct Plane {
    void* data;
    // Counted in samples, not bytes, so it compares directly with w x h.
    std::size_t capacity;  // samples the buffer holds
};

// Stores the low byte first whatever the host's order: 640 (0x280) becomes 80 02 00 00.
void putU32(std::uint8_t* at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t getU32(const std::uint8_t* at)
{
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

bool validSize(std::int32_t w, std::int32_t h) { return w > 0 && h > 0; }

std::size_t pixelsOf(std::int32_t w, std::int32_t h)
{
    // Widened before multiplying, as 50000 x 50000 would overflow a 32-bit int.
    return static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
}

// Zero for a pipeline without a valid size, which makes the callers refuse every file size, since
// a valid w x h is at least 1.
std::size_t pipelinePixels(const PipelineHead& pl)
{
    return validSize(pl.width, pl.height) ? pixelsOf(pl.width, pl.height) : 0;
}

// Writes header and planes; the caller holds the data's lock.
HRESULT writeFile(const std::uint8_t kind[16], const PipelineHead& pl, const char16_t* path, std::int32_t w,
                  std::int32_t h, const std::vector<Plane>& planes, std::size_t sampleBytes)
{
    // Takes the first w x h samples of each plane as they lie; the size does not select a crop
    // from wider rows. The planes are checked before the path is opened, so a missing or short
    // one, such as an empty gain vector, ends the export without touching the file.
    const std::size_t n = pixelsOf(w, h);
    for (const Plane& p : planes)
        if (!p.data || p.capacity < n)
            return E_UNEXPECTED;
    File file(OpenBinaryFile(path, true));
    if (!file)
        return E_INVALIDARG;
    std::uint8_t header[kCorrectionFileHeader];
    std::memcpy(header, kind, 16);
    putU32(header + kWidthOffset, static_cast<std::uint32_t>(w));
    putU32(header + kHeightOffset, static_cast<std::uint32_t>(h));
    header[kDepthOffset] = pl.bitdepth;
    std::size_t written = std::fwrite(header, 1, sizeof header, file.get());
    for (const Plane& p : planes)
        written += std::fwrite(p.data, 1, n * sampleBytes, file.get());
    const bool flushed = std::fflush(file.get()) == 0;
    // Released first so that the file is closed once and the result of closing can be checked,
    // since buffered data may fail to reach the disk only at this point.
    const bool closed = std::fclose(file.release()) == 0;
    // One total covers header and planes. Three gain planes of 640 x 480 must add 3 x 307200 x 4 =
    // 3686400 bytes to the header, and any short write makes the sum miss.
    return flushed && closed && written == kCorrectionFileHeader + planes.size() * n * sampleBytes ? S_OK : E_FAIL;
}

// Reads and checks a file completely into staging memory before anything in the pipeline changes.
// Answers the data of all planes back to back, or an error.
HRESULT readFile(const std::uint8_t kind[16], const PipelineHead& pl, const char16_t* path, std::int32_t w,
                 std::int32_t h, std::size_t planeCount, std::size_t sampleBytes, std::vector<std::uint8_t>& data)
{
    File file(OpenBinaryFile(path, false));
    if (!file)
        return E_INVALIDARG;
    std::uint8_t header[kCorrectionFileHeader];
    if (std::fread(header, 1, sizeof header, file.get()) != sizeof header)
        return E_INVALIDARG;
    // The size and the bit depth must match exactly; nothing is scaled or converted.
    if (std::memcmp(header, kind, 16) != 0 || getU32(header + kWidthOffset) != static_cast<std::uint32_t>(w) ||
        getU32(header + kHeightOffset) != static_cast<std::uint32_t>(h) || header[kDepthOffset] != pl.bitdepth)
        return E_INVALIDARG;
    const std::size_t bytes = planeCount * pixelsOf(w, h) * sampleBytes;
    // Exactly the layout's length: a short file, or one of another form, is refused unread.
    const std::int64_t remaining = RemainingFileBytes(file.get());
    // The header has been consumed, so only plane data may remain. A three-plane file offered
    // where one plane is expected is three times too long and fails here, before any memory is
    // allocated for it.
    if (remaining < 0 || static_cast<std::uint64_t>(remaining) != bytes)
        return E_INVALIDARG;
    try {
        data.resize(bytes);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (std::fread(data.data(), 1, bytes, file.get()) != bytes)
        return E_INVALIDARG;
    return S_OK;
}

// The import's data form by input format: 1 or 3 planes, or 0 for a format no file serves.
std::size_t importPlanes(const PipelineHead& pl)
{
    // An out-of-range format is turned away before it is classified.
    if (pl.pixelFormat >= kPixelFormatCount)
        return 0;
    return IsRgbInputFormat(pl.pixelFormat) ? 3 : 1;
}

template <typename S>
HRESULT exportDark(PipelineT<S>* pl, const char16_t* path, std::int32_t w, std::int32_t h)
{
    // The mutex pointer is tested first because dfcValid may only be read under that lock.
    if (!pl || !pl->mtxDfc)
        return E_UNEXPECTED;
    std::lock_guard<std::mutex> lock(*pl->mtxDfc);
    if (!pl->dfcValid)
        return E_UNEXPECTED;
    if (!validSize(w, h) || pixelsOf(w, h) > pipelinePixels(*pl))
        return E_INVALIDARG;
    const std::size_t pixels = pipelinePixels(*pl);
    // A single-plane dark frame takes precedence; the three colour planes are used only when it
    // does not exist.
    if (pl->dfcDark)
        return writeFile(kDarkFieldFileKind, *pl, path, w, h, {{pl->dfcDark.get(), pixels}}, sizeof(S));
    // The dark planes of RGB input are bytes; only the 8-bit pipeline processes RGB input.
    if (sizeof(S) != 1)
        return E_UNEXPECTED;
    return writeFile(kDarkFieldFileKind, *pl, path, w, h,
                     {{pl->dfcDarkR.data(), pl->dfcDarkR.size()},
                      {pl->dfcDarkG.data(), pl->dfcDarkG.size()},
                      {pl->dfcDarkB.data(), pl->dfcDarkB.size()}},
                     1);
}

template <typename S>
HRESULT importDark(PipelineT<S>* pl, const char16_t* path, std::int32_t w, std::int32_t h)
{
    if (!pl || !pl->mtxDfc)
        return E_UNEXPECTED;
    HRESULT hr = S_OK;
    {
        std::lock_guard<std::mutex> lock(*pl->mtxDfc);
        const std::size_t planes = importPlanes(*pl);
        // RGB dark planes are bytes, so the 16-bit pipeline refuses such a format outright.
        if (planes == 0 || (planes == 3 && sizeof(S) != 1))
            return E_UNEXPECTED;
        const std::size_t pixels = pipelinePixels(*pl);
        if (!validSize(w, h) || pixelsOf(w, h) > pixels)
            return E_INVALIDARG;
        const std::size_t sampleBytes = planes == 3 ? 1 : sizeof(S);
        std::vector<std::uint8_t> data;
        // Reads into staging memory, so a failure up to here leaves the current dark frame and its
        // valid flag as they were.
        hr = readFile(kDarkFieldFileKind, *pl, path, w, h, planes, sampleBytes, data);
        if (FAILED(hr))
            return hr;
        const std::size_t planeBytes = pixelsOf(w, h) * sampleBytes;
        // Written in place: the frame driver reads the dark frame without the lock.
        if (planes == 1) {
            if (!pl->dfcDark) {
                // Allocated for the full pipeline size even if the file is smaller; the zero fill
                // gives the samples beyond the imported ones a defined value.
                pl->dfcDark = os::makeAligned<S>(pixels);
                if (!pl->dfcDark)
                    return E_OUTOFMEMORY;
                std::fill(pl->dfcDark.get(), pl->dfcDark.get() + pixels, S{0});
            }
            std::memcpy(pl->dfcDark.get(), data.data(), planeBytes);
        } else {
            std::vector<std::uint8_t>* dest[3] = {&pl->dfcDarkR, &pl->dfcDarkG, &pl->dfcDarkB};
            for (int k = 0; k < 3; ++k) {
                if (dest[k]->size() < pixels)
                    dest[k]->resize(pixels, 0);
                // The staged planes lie back to back, so plane k starts at k x planeBytes.
                std::memcpy(dest[k]->data(), data.data() + k * planeBytes, planeBytes);
            }
        }
        // S_FALSE tells the caller that a valid dark frame was replaced. The flag is set only
        // after the data is in place.
        hr = pl->dfcValid ? S_FALSE : S_OK;
        pl->dfcValid = 1;
    }
    // Raised only when the correction changes from not valid to valid, and outside the lock: a
    // handler that exports the dark field would otherwise block on the mutex its own thread holds.
    if (hr == S_OK && pl->callbacks.onDfcState)
        pl->callbacks.onDfcState(pl->callbacks.ctx);
    return hr;
}

}  // namespace

HRESULT ExportDfcFile8(Pipeline8* pl, const char16_t* path, std::int32_t w, std::int32_t h)
{
    return exportDark(pl, path, w, h);
}

HRESULT ExportDfcFile16(Pipeline16* pl, const char16_t* path, std::int32_t w, std::int32_t h)
{
    return exportDark(pl, path, w, h);
}

HRESULT ImportDfcFile8(Pipeline8* pl, const char16_t* path, std::int32_t w, std::int32_t h)
{
    return importDark(pl, path, w, h);
}

HRESULT ImportDfcFile16(Pipeline16* pl, const char16_t* path, std::int32_t w, std::int32_t h)
{
    return importDark(pl, path, w, h);
}

HRESULT ExportFfcFile(PipelineHead* pl, const char16_t* path, std::int32_t w, std::int32_t h)
{
    if (!pl || !pl->mtxFfc)
        return E_UNEXPECTED;
    std::lock_guard<std::mutex> lock(*pl->mtxFfc);
    if (!pl->ffcValid)
        return E_UNEXPECTED;
    if (!validSize(w, h) || pixelsOf(w, h) > pipelinePixels(*pl))
        return E_INVALIDARG;
    // Gains are 32-bit whatever the pipeline's sample size, so a sample is 4 bytes here and one
    // function serves both pipelines. A filled ffcGain selects the one-plane form.
    if (!pl->ffcGain.empty())
        return writeFile(kFlatFieldFileKind, *pl, path, w, h, {{pl->ffcGain.data(), pl->ffcGain.size()}}, 4);
    return writeFile(kFlatFieldFileKind, *pl, path, w, h,
                     {{pl->ffcGainR.data(), pl->ffcGainR.size()},
                      {pl->ffcGainG.data(), pl->ffcGainG.size()},
                      {pl->ffcGainB.data(), pl->ffcGainB.size()}},
                     4);
}

HRESULT ImportFfcFile(PipelineHead* pl, const char16_t* path, std::int32_t w, std::int32_t h)
{
    if (!pl || !pl->mtxFfc)
        return E_UNEXPECTED;
    HRESULT hr = S_OK;
    {
        std::lock_guard<std::mutex> lock(*pl->mtxFfc);
        const std::size_t planes = importPlanes(*pl);
        if (planes == 0)
            return E_UNEXPECTED;
        const std::size_t pixels = pipelinePixels(*pl);
        if (!validSize(w, h) || pixelsOf(w, h) > pixels)
            return E_INVALIDARG;
        std::vector<std::uint8_t> data;
        hr = readFile(kFlatFieldFileKind, *pl, path, w, h, planes, 4, data);
        if (FAILED(hr))
            return hr;
        // Gains above the bound would wrap sample x gain; a file can only hold them by corruption.
        const std::uint32_t bound = FfcGainBound(pl->bitdepth);
        const std::size_t n = pixelsOf(w, h);
        // The null entries are never reached with one plane, because the loop below stops at
        // planes.
        std::vector<std::uint32_t>* dest[3] = {&pl->ffcGain, nullptr, nullptr};
        if (planes == 3) {
            dest[0] = &pl->ffcGainR;
            dest[1] = &pl->ffcGainG;
            dest[2] = &pl->ffcGainB;
        }
        for (std::size_t k = 0; k < planes; ++k) {
            if (dest[k]->size() < pixels)
                dest[k]->resize(pixels, kFfcUnity);
            std::uint32_t* out = dest[k]->data();
            const std::uint8_t* in = data.data() + k * n * 4;
            for (std::size_t i = 0; i < n; ++i) {
                std::uint32_t g;
                // The staging buffer holds bytes, so each gain is copied out rather than read
                // through a cast pointer.
                std::memcpy(&g, in + 4 * i, 4);
                // A gain over the bound is lowered to it and the import still succeeds.
                out[i] = std::min(g, bound);
            }
        }
        // As for the dark field, S_FALSE marks a replacement and suppresses the callback.
        hr = pl->ffcValid ? S_FALSE : S_OK;
        pl->ffcValid = 1;
    }
    if (hr == S_OK && pl->callbacks.onFfcState)
        pl->callbacks.onFfcState(pl->callbacks.ctx);
    return hr;
}

}  // namespace halvec
