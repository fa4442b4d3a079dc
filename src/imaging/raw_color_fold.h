#pragma once
// The per-colour corrections of raw samples before the demosaic, in their order: the black offset
// (a saturating subtraction), the white-balance table, the user linear table. Composed into one
// table per colour, they read and write each sample once instead of once per correction, with
// the same result: the table of a colour at v is exactly the corrections applied to v in turn.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace halvec {

template <typename S>
class RawColorFold {
public:
    // Samples 0..tmax are looked up; a sample above it (a camera that sends more bits than it
    // said) takes the corrections one by one, reading the tables where they would have.
    explicit RawColorFold(std::uint32_t tmax) : tmax_(tmax) {}

    // Each correction joins when set; the pointers must stay valid until the last map.
    void setBlackOffsets(const S offsets[3]);
    void setWhiteBalance(const S* red, const S* green, const S* blue);
    void setLinear(const S* table);
    bool empty() const { return !black_ && !wb_[0] && !linear_; }
    // Corrections that joined.
    int count() const { return (black_ ? 1 : 0) + (wb_[0] ? 1 : 0) + (linear_ ? 1 : 0); }
    const S* linear() const { return linear_; }

    // With two or three corrections joined, composes their tables into store, which keeps its
    // size from frame to frame; one correction alone runs as it is.
    void compose(std::vector<S>& store);

    // The corrected sample of colour c (0 red, 1 green, 2 blue).
    S operator()(int c, S v) const { return composed_[0] && v <= tmax_ ? composed_[c][v] : direct(c, v); }

    // rows of w mosaic samples whose first row has the given order (0..3; others are left alone).
    void applyMosaic(std::uint8_t order, std::int32_t w, std::int32_t rows, S* mosaic) const;
    // count samples, all of colour c.
    void applySamples(int c, std::size_t count, S* samples) const;

private:
    S direct(int c, S v) const;

    std::uint32_t tmax_;
    bool black_ = false;
    S offsets_[3] = {};
    const S* wb_[3] = {};
    const S* linear_ = nullptr;
    const S* composed_[3] = {};
};

}  // namespace halvec
