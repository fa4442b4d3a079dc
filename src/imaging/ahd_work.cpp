/*
 * Grows the buffers on demand and reuses them while requests fit. The recorded pixel count and
 * sample width are the capacity, set only after an allocation succeeds. Replacing a buffer drops
 * its contents.
 */
#include "imaging/ahd_work.h"

#include <new>

namespace halvec {

bool AhdWork::ensure(std::size_t pixels, int sampleBytes)
{
    // Both limits must hold: going from 100 two-byte pixels to 200 one-byte ones reallocates,
    // because the threshold and count maps depend on pixels alone.
    if (pixels <= pixels_ && sampleBytes <= sampleBytes_)
        return true;
    const std::size_t image = pixels * 3 * static_cast<std::size_t>(sampleBytes);
    horz_ = os::makeAligned<unsigned char>(image);
    vert_ = os::makeAligned<unsigned char>(image);
    horzYcc_ = os::makeAligned<unsigned char>(image);
    vertYcc_ = os::makeAligned<unsigned char>(image);
    epsLum_ = os::makeAligned<std::uint32_t>(pixels);
    epsChroma_ = os::makeAligned<std::uint32_t>(pixels);
    homoH_ = os::makeAligned<std::uint8_t>(pixels);
    homoV_ = os::makeAligned<std::uint8_t>(pixels);
    if (!horz_ || !vert_ || !horzYcc_ || !vertYcc_ || !epsLum_ || !epsChroma_ || !homoH_ || !homoV_) {
        // Some buffers may be null now; zero capacity makes the next nonempty request allocate all
        // eight again.
        pixels_ = 0;
        sampleBytes_ = 0;
        return false;
    }
    pixels_ = pixels;
    sampleBytes_ = sampleBytes;
    return true;
}

bool AhdWork::ensureChosen(std::size_t pixels, int sampleBytes, int bands)
{
    if (pixels > chosenPixels_ || sampleBytes > chosenBytes_) {
        chosen_ = os::makeAligned<unsigned char>(pixels * 3 * static_cast<std::size_t>(sampleBytes));
        chosenPixels_ = chosen_ ? pixels : 0;
        chosenBytes_ = chosen_ ? sampleBytes : 0;
        if (!chosen_)
            return false;
    }
    // Reused counters keep their last values; nothing here resets them.
    if (bands > progressCount_) {
        progress_.reset(new (std::nothrow) AhdProgress[static_cast<std::size_t>(bands)]);
        progressCount_ = progress_ ? bands : 0;
        if (!progress_)
            return false;
    }
    return true;
}

}  // namespace halvec
