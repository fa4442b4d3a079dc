// Flat- and dark-field files (kind GUID, width, height, bit depth, then the planes), imported into
// the pipelines they serve (8-bit and wide raw input, 8-bit RGB input) and applied to a frame.
//
// Input: one flags byte, then the file. Flags bit 0: the frame size the import is asked for is
// the file's own (else the pipeline's); bits 1-2: which pipeline.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "imaging/correction_files.h"
#include "imaging/dark_field.h"
#include "imaging/flat_field.h"
#include "runtime/implcfg.h"

using namespace halvec;

namespace {

// Size of every pipeline and of the test frame, even when the import is asked for another size.
constexpr std::int32_t kWidth = 16, kHeight = 12;

// Holds what PlNewParams points to: the configuration and the format table. It must outlive the
// pipeline and stay where it is, since params.formatSupport points into the object itself.
struct Rig {
    std::unique_ptr<Implcfg> cfg = Implcfg::inMemory(u"Fuzz Cam");
    std::uint8_t formats[12] = {};
    PlNewParams params;

    Rig(std::uint8_t pixelFormat, bool mono)
    {
        // The table is indexed by pixel format, and the three formats the cases below use are
        // marked as supported.
        formats[PF_RAW8] = formats[PF_RAW12] = formats[PF_RGB888] = 1;
        params.pixelFormat = pixelFormat;
        params.outputFormat = OF_RGB24;
        params.width = params.finalWidth = kWidth;
        params.height = params.finalHeight = kHeight;
        // A mono rig needs both settings: no Bayer order here and the kMono flag below.
        params.bayerOrder = mono ? static_cast<std::uint8_t>(BAYER_NONE) : static_cast<std::uint8_t>(BAYER_RGGB);
        params.formatSupport = formats;
        params.cfg = cfg.get();
        params.multiThread = 0;
        params.modelFacts.flags = mono ? pl_model::kMono : 0;
    }
};

// Reads a little-endian value byte by byte, so alignment does not matter: 10 00 00 00 in hex gives
// 16. The top byte is cast first because 0x80 or more shifted by 24 would overflow an int.
std::uint32_t le32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }

// Offers the same file to both importers, whichever kind it holds, and applies what they accept. S
// must be the sample type of P: std::uint8_t for Pipeline8, std::uint16_t for Pipeline16.
template <typename P, typename S>
void importAndApply(P* pl, const std::u16string& path, std::int32_t w, std::int32_t h, bool rgb)
{
    if (!pl)
        return;
    // Both arms of this plain conditional are compiled for every P, hence the casts; only the arm
    // that fits S runs.
    const HRESULT dark = sizeof(S) == 1 ? ImportDfcFile8(reinterpret_cast<Pipeline8*>(pl), path.c_str(), w, h)
                                        : ImportDfcFile16(reinterpret_cast<Pipeline16*>(pl), path.c_str(), w, h);
    const HRESULT flat = ImportFfcFile(pl, path.c_str(), w, h);
    // Three samples per pixel, 16 * 12 * 3 = 576, so one buffer serves RGB too; the raw cases need
    // only the first 192.
    std::vector<S> frame(static_cast<std::size_t>(kWidth) * kHeight * 3, static_cast<S>(100));
    // Applied only when the import succeeded and the pipeline marks its dark field valid.
    if (SUCCEEDED(dark) && pl->dfcValid) {
        // The RGB branch is chosen at run time, so it must compile for 16-bit samples too; the raw
        // branches use if constexpr because frame.data() has a different type in each.
        if (rgb)
            SubtractDarkBmp(*reinterpret_cast<Pipeline8*>(pl), reinterpret_cast<std::uint8_t*>(frame.data()), kWidth,
                            kHeight);
        else if constexpr (sizeof(S) == 1)
            SubtractDark8(kWidth, kHeight, frame.data(), pl->dfcDark.get(), false);
        else
            SubtractDark16(kWidth, kHeight, frame.data(), pl->dfcDark.get(), false);
    }
    // Comes after the dark step, so the gains work on the frame as that step left it.
    if (SUCCEEDED(flat) && pl->ffcValid) {
        if (rgb)
            ApplyFfcBmp(*reinterpret_cast<Pipeline8*>(pl), reinterpret_cast<std::uint8_t*>(frame.data()), kWidth,
                        kHeight);
        else if constexpr (sizeof(S) == 1)
            ApplyFfc8(kWidth, kHeight, frame.data(), pl->bitdepth, pl->ffcGain.data(), false);
        else
            ApplyFfc16(kWidth, kHeight, frame.data(), pl->bitdepth, pl->ffcGain.data(), false);
    }
}

// Lets unique_ptr release through PL_Delete what PL_New made.
template <typename P>
struct Deleter {
    void operator()(P* p) const { PL_Delete(p); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::quietFullLogging();
    if (size < 1)
        return 0;
    const std::uint8_t flags = data[0];
    // One path for the whole process; each input overwrites the file of the one before.
    static const std::string file = fuzz::scratchPath("correction");
    fuzz::writeFile(file, data + 1, size - 1);
    const std::u16string path = fuzz::widen(file);
    std::int32_t w = kWidth, h = kHeight;
    // The length test keeps both reads inside the input. The added 1 skips the flags byte, and
    // width and height follow the 16-byte GUID. The values pass on unchecked, so FF FF FF FF asks
    // for a width of -1.
    if ((flags & 1) && size - 1 >= kCorrectionFileHeader) {
        w = static_cast<std::int32_t>(le32(data + 1 + 16));
        h = static_cast<std::int32_t>(le32(data + 1 + 20));
    }
    // Flags 5 is binary 101: bit 0 takes the file's own size and the selector is 2, the RGB
    // pipeline. Selector 3 falls to the default, 8-bit mono.
    switch ((flags >> 1) & 3) {
    case 0: {
        Rig rig(PF_RAW8, false);
        // Declared after the rig and so destroyed before it, while the data behind params still
        // exists; the other cases keep the same order. importAndApply returns at once on a null
        // pipeline.
        std::unique_ptr<Pipeline8, Deleter<Pipeline8>> pl(PL_New<Pipeline8>(rig.params));
        importAndApply<Pipeline8, std::uint8_t>(pl.get(), path, w, h, false);
        break;
    }
    case 1: {
        Rig rig(PF_RAW12, false);
        std::unique_ptr<Pipeline16, Deleter<Pipeline16>> pl(PL_New<Pipeline16>(rig.params));
        importAndApply<Pipeline16, std::uint16_t>(pl.get(), path, w, h, false);
        break;
    }
    case 2: {
        Rig rig(PF_RGB888, false);
        std::unique_ptr<Pipeline8, Deleter<Pipeline8>> pl(PL_New<Pipeline8>(rig.params));
        // True selects the Bmp routines, which work on three bytes per pixel.
        importAndApply<Pipeline8, std::uint8_t>(pl.get(), path, w, h, true);
        break;
    }
    default: {
        Rig rig(PF_RAW8, true);
        std::unique_ptr<Pipeline8, Deleter<Pipeline8>> pl(PL_New<Pipeline8>(rig.params));
        importAndApply<Pipeline8, std::uint8_t>(pl.get(), path, w, h, false);
        break;
    }
    }
    return 0;
}
