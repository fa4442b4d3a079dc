#include "dshow/page_templates.h"

#include "ui/win32/advanced_property_page.h"
#include "ui/win32/color_rgb_property_page.h"
#include "ui/win32/cooling_property_page.h"
#include "ui/win32/exposure_property_page.h"
#include "ui/win32/histogram_property_page.h"
#include "ui/win32/misc2_bit_depth_property_page.h"
#include "ui/win32/misc2_property_page.h"
#include "ui/win32/misc4_ascom_property_page.h"
#include "ui/win32/misc4_bit_depth_ascom_property_page.h"
#include "ui/win32/misc5_ascom_property_page.h"
#include "ui/win32/misc5_bit_depth_ascom_property_page.h"
#include "ui/win32/preset_property_page.h"
#include "ui/win32/roi_property_page.h"
#include "ui/win32/size10_property_page.h"
#include "ui/win32/size20_property_page.h"
#include "ui/win32/size22_property_page.h"
#include "ui/win32/size30_property_page.h"
#include "ui/win32/size33_property_page.h"
#include "ui/win32/size40_property_page.h"
#include "ui/win32/size88_property_page.h"

namespace halvec {

const std::array<PageTemplate, static_cast<std::size_t>(Page::kCount)> g_pageTemplates = {{
    {Page::kSize10,
     L"HalvecSize10Page",
     {0x2D484949, 0x8948, 0x516D, {0x98, 0xF0, 0xD9, 0x19, 0x82, 0xC6, 0xCE, 0x3C}},
     &CSize10PropertyPage::CreateInstance},
    {Page::kSize20,
     L"HalvecSize20Page",
     {0xD68966E4, 0x3710, 0x583B, {0xA6, 0xD5, 0xFA, 0x73, 0x96, 0x99, 0xDF, 0x35}},
     &CSize20PropertyPage::CreateInstance},
    {Page::kSize30,
     L"HalvecSize30Page",
     {0x52028CF6, 0xF820, 0x51AF, {0xBC, 0x36, 0xB6, 0x0A, 0xB8, 0xC0, 0x8F, 0xA1}},
     &CSize30PropertyPage::CreateInstance},
    {Page::kSize40,
     L"HalvecSize40Page",
     {0x999D22FA, 0xC8D8, 0x57D4, {0x98, 0x30, 0x8D, 0x61, 0x4B, 0xB8, 0x46, 0x29}},
     &CSize40PropertyPage::CreateInstance},
    {Page::kSize22,
     L"HalvecSize22Page",
     {0x639A539C, 0x01A3, 0x506F, {0x80, 0x24, 0x6F, 0xAA, 0xF4, 0x80, 0x56, 0xA4}},
     &CSize22PropertyPage::CreateInstance},
    {Page::kSize33,
     L"HalvecSize33Page",
     {0x33ABDE47, 0x32B6, 0x5FAA, {0xA9, 0xE0, 0xC6, 0x5F, 0x3A, 0x0D, 0xF1, 0xEF}},
     &CSize33PropertyPage::CreateInstance},
    {Page::kSize88,
     L"HalvecSize88Page",
     {0x5CDBC9D2, 0x9496, 0x5625, {0xA8, 0x39, 0x11, 0x11, 0xC2, 0xE9, 0xA9, 0xD5}},
     &CSize88PropertyPage::CreateInstance},
    {Page::kHistogram,
     L"HalvecHistogramPage",
     {0x2285BB74, 0x97BD, 0x59C7, {0xB4, 0xF9, 0xD1, 0xB8, 0xB0, 0xAC, 0xB4, 0x61}},
     &CHistogramPropertyPage::CreateInstance},
    {Page::kExposure,
     L"HalvecExposurePage",
     {0xF4B47635, 0x68CE, 0x5C51, {0x87, 0x27, 0x60, 0x8B, 0xE1, 0xA2, 0x1B, 0x02}},
     &CExposurePropertyPage::CreateInstance},
    {Page::kMisc2,
     L"HalvecMisc2Page",
     {0x9B7803D2, 0xACBE, 0x56C1, {0xAF, 0xF4, 0x7A, 0x37, 0x0D, 0xE3, 0x99, 0x4F}},
     &CMisc2PropertyPage::CreateInstance},
    {Page::kMisc2BitDepth,
     L"HalvecMisc2BitDepthPage",
     {0x3A347805, 0x6311, 0x5283, {0xA2, 0xD2, 0xB4, 0xDF, 0xB3, 0xF6, 0xC9, 0xFA}},
     &CMisc2BitDepthPropertyPage::CreateInstance},
    {Page::kColorRgb,
     L"HalvecColorRgbPage",
     {0x9B605446, 0x6B7B, 0x508A, {0xB6, 0x43, 0xAB, 0xC6, 0xE0, 0x2C, 0x1B, 0xDA}},
     &CColorRgbPropertyPage::CreateInstance},
    {Page::kMisc4Ascom,
     L"HalvecMisc4AscomPage",
     {0x338F59EC, 0x237B, 0x5C55, {0xA9, 0x6A, 0x7E, 0x78, 0xEB, 0xE3, 0xD4, 0x92}},
     &CMisc4AscomPropertyPage::CreateInstance},
    {Page::kMisc4BitDepthAscom,
     L"HalvecMisc4BitDepthAscomPage",
     {0xB9CD20BE, 0xD56B, 0x5D72, {0xB4, 0x6C, 0x14, 0xE9, 0x72, 0x48, 0xF6, 0xB7}},
     &CMisc4BitDepthAscomPropertyPage::CreateInstance},
    {Page::kMisc5BitDepthAscom,
     L"HalvecMisc5BitDepthAscomPage",
     {0xDFC6473A, 0x11E3, 0x5B9F, {0x91, 0x8F, 0x70, 0xB3, 0xD6, 0x43, 0x19, 0xC1}},
     &CMisc5BitDepthAscomPropertyPage::CreateInstance},
    {Page::kMisc5Ascom,
     L"HalvecMisc5AscomPage",
     {0xF85A2AA2, 0xCAA3, 0x5590, {0xB1, 0x13, 0x87, 0xBF, 0xFE, 0xDC, 0xCA, 0xFF}},
     &CMisc5AscomPropertyPage::CreateInstance},
    {Page::kAdvanced,
     L"HalvecAdvancedPage",
     {0x9276548A, 0xFF72, 0x5CCD, {0xA4, 0xD6, 0x84, 0xC2, 0x82, 0xC5, 0xE0, 0xEA}},
     &CAdvancedPropertyPage::CreateInstance},
    {Page::kRoi,
     L"HalvecROIPage",
     {0x546ED41D, 0x9856, 0x50CD, {0x9A, 0x7E, 0x13, 0xC6, 0xBC, 0xD0, 0xE6, 0xD3}},
     &CRoiPropertyPage::CreateInstance},
    {Page::kCooling,
     L"HalvecCoolingPage",
     {0xB8E6FB3E, 0xFD68, 0x5E19, {0xBC, 0xC8, 0xA3, 0x32, 0xF8, 0xA1, 0x76, 0xEA}},
     &CCoolingPropertyPage::CreateInstance},
    {Page::kPreset,
     L"HalvecPresetPage",
     {0x71FC73D6, 0x316A, 0x5586, {0xB7, 0x5B, 0x49, 0x82, 0x0A, 0xA2, 0x63, 0x8C}},
     &CPresetPropertyPage::CreateInstance},
}};

const CLSID& PageClsid(Page page) { return g_pageTemplates[static_cast<std::size_t>(page)].clsid; }

}  // namespace halvec
