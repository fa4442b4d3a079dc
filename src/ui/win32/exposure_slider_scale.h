#pragma once
// The exposure slider's cube-root scale: short times get most of the travel. Positions run from
// lower() to top(); the ends give exactly the minimum and maximum time (microseconds).

#include <cstdint>

namespace halvec {

class ExposureSliderScale {
public:
    ExposureSliderScale(std::uint32_t minimum, std::uint32_t maximum) : m_min(minimum), m_max(maximum) {}

    int top() const;
    int lower() const;
    int ToSlider(std::uint32_t time) const;
    std::uint32_t ToTime(int position) const;

private:
    std::uint32_t m_min;
    std::uint32_t m_max;
};

// ExpoTimeToSlider (time, minimum, maximum): the slider position of a time.
int ExpoTimeToSlider(std::uint32_t time, std::uint32_t minimum, std::uint32_t maximum);

}  // namespace halvec
