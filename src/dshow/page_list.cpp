#include "dshow/page_list.h"

#include "dshow/page_templates.h"

namespace halvec {

namespace {

CLSID miscPage(const FilterPageTraits& t)
{
    if (!t.color)
        return t.highBitDepth ? PageClsid(Page::kMisc2BitDepth) : PageClsid(Page::kMisc2);
    if (t.skip)
        return t.highBitDepth ? PageClsid(Page::kMisc5BitDepthAscom) : PageClsid(Page::kMisc5Ascom);
    return t.highBitDepth ? PageClsid(Page::kMisc4BitDepthAscom) : PageClsid(Page::kMisc4Ascom);
}

}  // namespace

std::vector<CLSID> FilterPages(const FilterPageTraits& t)
{
    std::vector<CLSID> pages = {PageClsid(Page::kExposure), PageClsid(Page::kRoi)};
    if (t.color)
        pages.push_back(PageClsid(Page::kColorRgb));
    pages.push_back(PageClsid(Page::kHistogram));
    if (t.cooling)
        pages.push_back(PageClsid(Page::kCooling));
    pages.push_back(PageClsid(Page::kAdvanced));
    pages.push_back(miscPage(t));
    pages.push_back(PageClsid(Page::kPreset));
    return pages;
}

bool PinPage(int previewCount, bool hasStill, bool stillPin, CLSID* page)
{
    if (previewCount < 1)
        return false;
    if (previewCount >= 8) {
        *page = PageClsid(Page::kSize88);
    } else if (previewCount >= 4) {
        *page = PageClsid(Page::kSize40);
    } else if (previewCount == 3) {
        *page = stillPin || hasStill ? PageClsid(Page::kSize33) : PageClsid(Page::kSize30);
    } else if (previewCount == 2) {
        *page = stillPin || hasStill ? PageClsid(Page::kSize22) : PageClsid(Page::kSize20);
    } else {
        // One resolution: the still pin shows the two-list page, which covers a still list.
        *page = stillPin ? PageClsid(Page::kSize22) : PageClsid(Page::kSize10);
    }
    return true;
}

HRESULT FillCauuid(CAUUID* pages, const std::vector<CLSID>& list)
{
    if (!pages)
        return E_POINTER;
    pages->cElems = 0;
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID) * list.size()));
    if (!pages->pElems)
        return E_OUTOFMEMORY;
    for (std::size_t i = 0; i < list.size(); ++i)
        pages->pElems[i] = list[i];
    pages->cElems = static_cast<ULONG>(list.size());
    return S_OK;
}

}  // namespace halvec
