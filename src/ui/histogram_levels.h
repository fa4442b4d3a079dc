#pragma once
// The level range as the histogram page edits it: the input black and white points (0..255)
// of the blue, green and red channels (entries 0..2) and of grey (entry 3), seen through one
// view channel at a time, where view 4 takes the three colour channels together.

#include <cstdint>

namespace halvec {

class HistogramLevels {
public:
    static constexpr int kViewGrey = 3;
    static constexpr int kViewRgb = 4;
    static constexpr int kMax = 255;

    HistogramLevels(std::uint16_t low[4], std::uint16_t high[4]) : m_low(low), m_high(high) {}

    // The pair the view shows: view 4 the smallest colour low and the largest colour high.
    void Shown(int view, int* low, int* high) const;
    // A typed black (left) or white point, clamped to 0..255.
    void ApplyTyped(int view, bool left, int value);
    // A handle dropped at a level.
    void ApplyDrag(int view, bool low, int level);
    // The three colour channels set to the RGB view's pair.
    void Equalise();
    // A pair put in order, and spread apart by one when equal, as handles are drawn and set.
    static void Order(int* low, int* high);

private:
    std::uint16_t* m_low;
    std::uint16_t* m_high;
};

}  // namespace halvec
