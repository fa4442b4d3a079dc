#include "ui/win32/exposure_slider_scale.h"

#include <algorithm>
#include <cmath>

namespace halvec {

int ExposureSliderScale::top() const { return static_cast<int>(m_max / 1000); }

int ExposureSliderScale::lower() const
{
    // In double: minimum x maximum x maximum passes 64 bits for hour-long exposures.
    const double product = static_cast<double>(m_min) * m_max * m_max;
    return static_cast<int>(std::cbrt(product) / 1000) + 1;
}

int ExposureSliderScale::ToSlider(std::uint32_t time) const
{
    const int t = top();
    if (t <= 0)
        return 0;
    const int position = static_cast<int>(std::cbrt(time / (t * 1000.0)) * t);
    return std::clamp(position, std::min(lower(), t), t);
}

std::uint32_t ExposureSliderScale::ToTime(int position) const
{
    const int t = top();
    if (position == lower())
        return m_min;
    if (position >= t)
        return m_max;
    if (position <= 0)
        return m_min;
    const double ratio = static_cast<double>(position) / t;
    const double time = std::floor(ratio * ratio * ratio * t * 1000.0);
    if (time < m_min)
        return m_min;
    return static_cast<std::uint32_t>(std::min(time, static_cast<double>(m_max)));
}

int ExpoTimeToSlider(std::uint32_t time, std::uint32_t minimum, std::uint32_t maximum)
{
    return ExposureSliderScale(minimum, maximum).ToSlider(time);
}

}  // namespace halvec
