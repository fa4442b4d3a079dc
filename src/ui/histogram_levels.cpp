#include "ui/histogram_levels.h"

#include <algorithm>
#include <utility>

namespace halvec {

void HistogramLevels::Shown(int view, int* low, int* high) const
{
    if (view == kViewRgb) {
        *low = std::min({m_low[0], m_low[1], m_low[2]});
        *high = std::max({m_high[0], m_high[1], m_high[2]});
    } else {
        *low = m_low[view];
        *high = m_high[view];
    }
}

void HistogramLevels::ApplyTyped(int view, bool left, int value)
{
    value = std::clamp(value, 0, kMax);
    if (view == kViewRgb) {
        // The other end of the three channels stays; the typed value may pass it.
        int low = 0;
        int high = 0;
        Shown(view, &low, &high);
        const int other = left ? high : low;
        for (int c = 0; c < 3; ++c) {
            m_low[c] = static_cast<std::uint16_t>(std::min(value, other));
            m_high[c] = static_cast<std::uint16_t>(std::max(value, other));
        }
        return;
    }
    (left ? m_low : m_high)[view] = static_cast<std::uint16_t>(value);
    if (m_low[view] > m_high[view])
        std::swap(m_low[view], m_high[view]);
}

void HistogramLevels::ApplyDrag(int view, bool low, int level)
{
    level = std::clamp(level, 0, kMax);
    if (view == kViewRgb) {
        for (int c = 0; c < 3; ++c)
            (low ? m_low : m_high)[c] = static_cast<std::uint16_t>(level);
        return;
    }
    int l = low ? level : m_low[view];
    int h = low ? m_high[view] : level;
    Order(&l, &h);
    m_low[view] = static_cast<std::uint16_t>(l);
    m_high[view] = static_cast<std::uint16_t>(h);
}

void HistogramLevels::Equalise()
{
    int low = 0;
    int high = 0;
    Shown(kViewRgb, &low, &high);
    for (int c = 0; c < 3; ++c) {
        m_low[c] = static_cast<std::uint16_t>(low);
        m_high[c] = static_cast<std::uint16_t>(high);
    }
}

void HistogramLevels::Order(int* low, int* high)
{
    if (*low > *high)
        std::swap(*low, *high);
    if (*low == *high) {
        *low = std::max(*low - 1, 0);
        *high = std::min(*high + 1, kMax);
    }
}

}  // namespace halvec
