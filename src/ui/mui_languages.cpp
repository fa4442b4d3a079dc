#include "ui/mui_languages.h"

namespace halvec {
namespace {

struct MuiLang {
    std::uint16_t value;
    const char16_t* resource;
};

// The first five rows are full identifiers (the Chinese scripts differ by region), the others
// primary languages. English has no row: its table is always loaded.
constexpr MuiLang g_muiLangs[] = {
    {0x804, u"HANS"}, {0x1004, u"HANS"}, {0xc04, u"HANT"}, {0x1404, u"HANT"}, {0x404, u"HANT"}, {0x1, u"AR"},
    {0x2, u"BG"},     {0x3, u"CA"},      {0x5, u"CS"},     {0x6, u"DA"},      {0x7, u"DE"},     {0x8, u"EL"},
    {0xa, u"ES"},     {0xb, u"FI"},      {0xc, u"FR"},     {0xd, u"HE"},      {0xe, u"HU"},     {0xf, u"IS"},
    {0x10, u"IT"},    {0x11, u"JA"},     {0x12, u"KO"},    {0x13, u"NL"},     {0x214, u"NN"},   {0x14, u"NO"},
    {0x15, u"PL"},    {0x16, u"PT"},     {0x18, u"RO"},    {0x19, u"RU"},     {0x1a, u"HR"},    {0x1b, u"SK"},
    {0x1c, u"SQ"},    {0x1d, u"SV"},     {0x1e, u"TH"},    {0x1f, u"TR"},     {0x21, u"ID"},    {0x22, u"UK"},
    {0x23, u"BE"},    {0x24, u"SL"},     {0x25, u"ET"},    {0x26, u"LV"},     {0x27, u"LT"},    {0x29, u"FA"},
    {0x2a, u"VI"},    {0x2b, u"HY"},     {0x2c, u"AZ"},    {0x2f, u"MK"},     {0x36, u"AF"},    {0x37, u"KA"},
    {0x39, u"HI"},    {0x3e, u"MS"},     {0x3f, u"KK"},    {0x43, u"UZ"},     {0x44, u"TT"},    {0x45, u"BN"},
    {0x47, u"GU"},    {0x4e, u"MR"},     {0x50, u"MN"},    {0x5b, u"SI"},     {0x61, u"NE"},    {0x63, u"PS"},
};
static_assert(sizeof g_muiLangs / sizeof g_muiLangs[0] == 60);

constexpr std::uint16_t kPrimaryLanguageMask = 0x3FF;

}  // namespace

const char16_t* MuiLanguageResource(std::uint16_t langId)
{
    for (const MuiLang& row : g_muiLangs)
        if (row.value == langId)
            return row.resource;
    for (const MuiLang& row : g_muiLangs)
        if (row.value == (langId & kPrimaryLanguageMask))
            return row.resource;
    return nullptr;
}

}  // namespace halvec
