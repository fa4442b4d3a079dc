#pragma once
// The language of a property page: the low 16 bits of its site's locale, 0 until a site is set.

#include <cstdint>

namespace halvec {

class CMuiLangID {
public:
    std::uint16_t langId() const { return m_langId; }

protected:
    std::uint16_t m_langId = 0;
};

}  // namespace halvec
