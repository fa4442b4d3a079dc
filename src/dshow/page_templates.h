#pragma once
// The twenty property pages the module publishes after the filter, in the order of its class
// factory table: factory name and CLSID of each, and the page class's creator once the page is
// built (a page without a creator is neither registered nor served by the factory).

#include <array>

#include "dshow_base/class_factory.h"

namespace halvec {

enum class Page {
    kSize10,
    kSize20,
    kSize30,
    kSize40,
    kSize22,
    kSize33,
    kSize88,
    kHistogram,
    kExposure,
    kMisc2,
    kMisc2BitDepth,
    kColorRgb,
    kMisc4Ascom,
    kMisc4BitDepthAscom,
    kMisc5BitDepthAscom,
    kMisc5Ascom,
    kAdvanced,
    kRoi,
    kCooling,
    kPreset,
    kCount
};

struct PageTemplate {
    Page page;
    const wchar_t* factoryName;
    CLSID clsid;
    CreatorFn creator;  // null until the page class exists
};

extern const std::array<PageTemplate, static_cast<std::size_t>(Page::kCount)> g_pageTemplates;

const CLSID& PageClsid(Page page);

}  // namespace halvec
