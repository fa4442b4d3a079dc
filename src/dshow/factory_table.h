#pragma once
// The module's class-factory table: the capture filter and the property pages that have their
// class, with the filter's registration data.

#include "dshow_base/class_factory.h"

namespace halvec {

const CFactoryTemplate* FilterTemplates();
int FilterTemplateCount();

// Merit of the filter in both the legacy and the video-input category.
inline constexpr DWORD kFilterMerit = 0x200000;

}  // namespace halvec
