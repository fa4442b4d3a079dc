/*
 * Converts packed two-pixel groups to 3-byte pixels by table lookup and integer addition, so no
 * floating point runs per pixel. InitYuvTables fills one shared set of tables, triggered at load
 * by a static object, and both converters read that set.
 */
#include "imaging/yuv_tables.h"

#include <cstddef>

namespace halvec {

namespace {

YuvTables g_tables;

struct LoadInit {
    LoadInit() { InitYuvTables(); }
};
const LoadInit g_loadInit;

// Needed because the sums leave the byte range: the y table alone runs from -18 to 278.
inline std::uint8_t clampByte(int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

inline void pixel(std::uint8_t* d, int y, int r, int g, int b)
{
    d[0] = clampByte(y + r);
    d[1] = clampByte(y - g);
    d[2] = clampByte(y + b);
}

}  // namespace

void InitYuvTables()
{
    for (int i = 0; i < 256; ++i) {
        const float a = static_cast<float>(i - 128);
        // Single precision, truncated toward zero.
        g_tables.y[i] = static_cast<std::int32_t>((a + 112.0f) * 1.164f);
        // The chroma tables are zero at index 128, and truncation keeps them symmetric around it.
        g_tables.r[i] = static_cast<std::int32_t>(a * 1.596f);
        g_tables.gv[i] = static_cast<std::int32_t>(a * 0.813f);
        g_tables.gu[i] = static_cast<std::int32_t>(a * 0.391f);
        g_tables.b[i] = static_cast<std::int32_t>(a * 2.018f);
    }
}

const YuvTables& yuvTables() { return g_tables; }

void VuyyToRgb24(const std::uint8_t* src, std::uint8_t* dst, int w, int h)
{
    const YuvTables& t = g_tables;
    // Groups run on across row ends. If w x h is odd, the last pixel is not written.
    const std::size_t groups = static_cast<std::size_t>(w) * h / 2;
    for (std::size_t k = 0; k < groups; ++k, src += 4, dst += 6) {
        const int r = t.r[src[1]], g = t.gv[src[0]] + t.gu[src[1]], b = t.b[src[0]];
        pixel(dst, t.y[src[3]], r, g, b);
        pixel(dst + 3, t.y[src[2]], r, g, b);
    }
}

void UyvyToRgb24(const std::uint8_t* src, std::uint8_t* dst, int w, int h)
{
    const YuvTables& t = g_tables;
    const std::size_t groups = static_cast<std::size_t>(w) * h / 2;
    // The output advances 6 bytes for every 4 read, so converting in place would overwrite source
    // bytes not yet read.
    for (std::size_t k = 0; k < groups; ++k, src += 4, dst += 6) {
        const int r = t.r[src[0]], g = t.gu[src[0]] + t.gv[src[2]], b = t.b[src[2]];
        pixel(dst, t.y[src[1]], r, g, b);
        pixel(dst + 3, t.y[src[3]], r, g, b);
    }
}

}  // namespace halvec
