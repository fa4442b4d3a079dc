// Output geometry: quarter and half turns, mirror, negative, 16-to-8 reduction and resize, checked
// in picture coordinates against what a turn or a flip means, on sizes whose row padding differs
// between the two orientations.

#include "imaging/geometry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace halvec {
namespace {

// An image in the output layout, addressed by picture coordinates (bottom-up rows).
template <typename T>
struct Image {
    int w, h, n;
    std::vector<T> data;
    Image(int w_, int h_, int n_, std::size_t capacitySamples = 0) : w(w_), h(h_), n(n_)
    {
        const std::size_t need = stride() * h;
        data.assign(std::max(need, capacitySamples), T{0});
    }
    std::size_t stride() const { return sizeof(T) == 1 ? rowBytes8(w, n) : rowSamples16(w, n); }
    T* px(int x, int y) { return data.data() + stride() * (h - 1 - y) + static_cast<std::size_t>(x) * n; }
    void fillRandom(unsigned seed, int max)
    {
        std::mt19937 rng(seed);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < n; ++c)
                    px(x, y)[c] = static_cast<T>(rng() % (max + 1));
    }
    // Reinterprets the buffer as w2 x h2 (after a quarter turn).
    Image reshaped(int w2, int h2) const
    {
        Image r(w2, h2, n);
        std::memcpy(r.data.data(), data.data(), r.data.size() * sizeof(T));
        return r;
    }
};

template <typename T>
bool samePicture(Image<T>& a, Image<T>& b)
{
    if (a.w != b.w || a.h != b.h)
        return false;
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x)
            for (int c = 0; c < a.n; ++c)
                if (a.px(x, y)[c] != b.px(x, y)[c])
                    return false;
    return true;
}

struct Shape {
    int w, h, n;
};
// Widths and heights whose padded strides differ between the orientations (5 x 3 x 3 bytes is 15
// -> 16 per row, 3 x 3 is 9 -> 12), single pixels, and 1- and 4-sample pixels.
const Shape kShapes[] = {{4, 2, 3}, {5, 3, 3}, {7, 2, 1}, {3, 6, 4}, {1, 1, 3}, {6, 1, 1}, {130, 67, 3}};

template <typename T>
void turn(bool clockwise, Image<T>& img, std::vector<T>& scratch)
{
    const std::size_t cap = img.data.size() * sizeof(T);
    bool ok;
    if constexpr (sizeof(T) == 1)
        ok = clockwise ? Rotate90_8(img.data.data(), scratch.data(), img.w, img.h, img.n, cap)
                       : Rotate270_8(img.data.data(), scratch.data(), img.w, img.h, img.n, cap);
    else
        ok = clockwise ? Rotate90_16(img.data.data(), scratch.data(), img.w, img.h, img.n, cap)
                       : Rotate270_16(img.data.data(), scratch.data(), img.w, img.h, img.n, cap);
    ASSERT_TRUE(ok);
    img = img.reshaped(img.h, img.w);
    // Room for either orientation again, as the drivers' buffers have.
    img.data.resize(turnableBytes(img.w, img.h, img.n, sizeof(T)) / sizeof(T));
}

template <typename T>
void checkTurns()
{
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << "x" << s.n << " " << sizeof(T) * 8 << " bit");
        const std::size_t cap = turnableBytes(s.w, s.h, s.n, sizeof(T)) / sizeof(T);
        Image<T> orig(s.w, s.h, s.n, cap);
        orig.fillRandom(7, sizeof(T) == 1 ? 255 : 4095);
        std::vector<T> scratch(cap);

        // A clockwise quarter turn of the picture: new (h - 1 - y, x) = old (x, y).
        Image<T> cw = orig;
        turn(true, cw, scratch);
        ASSERT_EQ(cw.w, s.h);
        ASSERT_EQ(cw.h, s.w);
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x)
                for (int c = 0; c < s.n; ++c)
                    ASSERT_EQ(cw.px(s.h - 1 - y, x)[c], orig.px(x, y)[c]) << x << "," << y;

        // 90 then 270 restores it, and so do four quarter turns.
        Image<T> back = cw;
        turn(false, back, scratch);
        EXPECT_TRUE(samePicture(back, orig));
        Image<T> four = orig;
        for (int k = 0; k < 4; ++k)
            turn(true, four, scratch);
        EXPECT_TRUE(samePicture(four, orig));

        // Two clockwise turns are a half turn, and a half turn is both mirrors.
        Image<T> twice = cw;
        turn(true, twice, scratch);
        Image<T> half = orig;
        if constexpr (sizeof(T) == 1)
            Rotate180_8(half.data.data(), s.w, s.h, s.n);
        else
            Rotate180_16(half.data.data(), s.w, s.h, s.n);
        EXPECT_TRUE(samePicture(half, twice));
        Image<T> mirrored = orig;
        if constexpr (sizeof(T) == 1)
            MirrorFrame8(3, s.w, s.h, mirrored.data.data(), s.n, false);
        else
            MirrorFrame16(3, s.w, s.h, mirrored.data.data(), s.n, false);
        EXPECT_TRUE(samePicture(half, mirrored));
    }
}

TEST(Rotation, QuarterTurnsComposeAsTurnsOfThePicture8) { checkTurns<std::uint8_t>(); }
TEST(Rotation, QuarterTurnsComposeAsTurnsOfThePicture16) { checkTurns<std::uint16_t>(); }

// A 4 x 2 image of 3 bytes per pixel: the turn writes 2 x 4 with rows of 8 bytes (6 padded), 32
// bytes, within the 24 bytes the unturned image needs plus the room a caller gives; a buffer of
// just the unturned size is refused rather than overrun, and the image stays as it was.
TEST(Rotation, QuarterTurnStaysWithinTheBuffer)
{
    // 5 wide, 2 high, 3 samples: unturned rows 16 bytes (32 bytes), turned rows 8 bytes x 5 = 40.
    std::vector<std::uint8_t> buf(32 + 16, 0xEE);
    for (int k = 0; k < 32; ++k)
        buf[k] = static_cast<std::uint8_t>(k);
    std::vector<std::uint8_t> scratch(64);
    const std::vector<std::uint8_t> before = buf;
    EXPECT_FALSE(Rotate90_8(buf.data(), scratch.data(), 5, 2, 3, 32));
    EXPECT_EQ(buf, before);
    EXPECT_TRUE(Rotate90_8(buf.data(), scratch.data(), 5, 2, 3, 40));
    for (std::size_t k = 40; k < buf.size(); ++k)
        EXPECT_EQ(buf[k], 0xEE) << "byte " << k << " past the turned image was written";
    EXPECT_EQ(turnableBytes(5, 2, 3, 1), 40u);
    EXPECT_EQ(turnableBytes(1920, 1082, 3, 1), 6236160u);  // 3248 x 1920 beats 5760 x 1082
}

TEST(Mirror, DirectionsAreFlipsOfThePicture)
{
    for (const Shape& s : kShapes) {
        Image<std::uint8_t> orig(s.w, s.h, s.n);
        orig.fillRandom(3, 255);
        Image<std::uint8_t> lr = orig, ud = orig, both = orig;
        MirrorFrame8(kMirrorLeftRight, s.w, s.h, lr.data.data(), s.n, false);
        MirrorFrame8(kMirrorUpsideDown, s.w, s.h, ud.data.data(), s.n, false);
        MirrorFrame8(kMirrorLeftRight | kMirrorUpsideDown, s.w, s.h, both.data.data(), s.n, false);
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x)
                for (int c = 0; c < s.n; ++c) {
                    ASSERT_EQ(lr.px(s.w - 1 - x, y)[c], orig.px(x, y)[c]);
                    ASSERT_EQ(ud.px(x, s.h - 1 - y)[c], orig.px(x, y)[c]);
                    ASSERT_EQ(both.px(s.w - 1 - x, s.h - 1 - y)[c], orig.px(x, y)[c]);
                }
        MirrorFrame8(kMirrorLeftRight, s.w, s.h, lr.data.data(), s.n, false);
        EXPECT_TRUE(samePicture(lr, orig));
    }
}

TEST(Negative, InvertsEverySampleAndTwiceIsIdentity)
{
    for (bool simd : {false, true}) {
        Image<std::uint16_t> img(5, 3, 4);
        img.fillRandom(11, 4095);
        Image<std::uint16_t> orig = img;
        img.px(0, 0)[0] = 0;
        img.px(1, 0)[0] = 4095;
        Negative16(img.data.data(), 5, 3, 4, 12, simd);
        EXPECT_EQ(img.px(0, 0)[0], 4095);  // max - v at 12 bits, the fourth sample too
        EXPECT_EQ(img.px(1, 0)[0], 0);
        EXPECT_EQ(img.px(2, 1)[3], 4095 - orig.px(2, 1)[3]);
        Negative16(img.data.data(), 5, 3, 4, 12, simd);
        img.px(0, 0)[0] = orig.px(0, 0)[0];
        img.px(1, 0)[0] = orig.px(1, 0)[0];
        EXPECT_TRUE(samePicture(img, orig));

        Image<std::uint8_t> b(7, 2, 3);
        b.fillRandom(5, 255);
        Image<std::uint8_t> bo = b;
        Negative8(b.data.data(), 7, 2, 3, simd);
        EXPECT_EQ(b.px(6, 1)[2], 255 - bo.px(6, 1)[2]);
    }
}

TEST(Shift16To8, KeepsTheTopEightBitsInPlaceAndOut)
{
    Image<std::uint16_t> src(5, 3, 3);
    src.fillRandom(2, 4095);
    src.px(0, 0)[0] = 4095;
    src.px(1, 0)[0] = 16;
    src.px(2, 0)[0] = 15;
    for (bool simd : {false, true}) {
        std::vector<std::uint8_t> out(imageBytes(5, 3, 3, 1));
        Shift16To8(src.data.data(), out.data(), 5, 3, 3, 12, simd);
        Image<std::uint16_t> inPlace = src;
        Shift16To8(inPlace.data.data(), reinterpret_cast<std::uint8_t*>(inPlace.data.data()), 5, 3, 3, 12, simd);
        const std::size_t stride = rowBytes8(5, 3);
        for (int i = 0; i < 3; ++i)  // the pixels of every row; padding bytes are not the image
            EXPECT_EQ(0, std::memcmp(out.data() + stride * i,
                                     reinterpret_cast<const std::uint8_t*>(inPlace.data.data()) + stride * i, 15));
        const std::uint8_t* row0 = out.data() + stride * 2;  // picture row 0 is stored last
        EXPECT_EQ(row0[0], 255);
        EXPECT_EQ(row0[3], 1);
        EXPECT_EQ(row0[6], 0);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(out[stride * (2 - y) + x * 3 + c], src.px(x, y)[c] >> 4);
    }
}

// Resize cases: width shrinks average k neighbours of a centred run, height grows by copying
// every k-th row and averaging the rows between; the last row repeats itself.
TEST(Resize, ShrinksWidthAndEnlargesHeight)
{
    // 10 -> 4 wide: k = 2, one pixel skipped at the left.
    std::vector<std::uint8_t> in(rowBytes8(10, 3) * 1), out(rowBytes8(4, 3));
    for (int x = 0; x < 10; ++x)
        for (int c = 0; c < 3; ++c)
            in[x * 3 + c] = static_cast<std::uint8_t>(10 * x + c);
    ResizeFrame(4, 1, 10, 1, out.data(), in.data(), 3);
    for (int j = 0; j < 4; ++j)
        for (int c = 0; c < 3; ++c)  // mean of pixels 1 + 2j and 2 + 2j
            EXPECT_EQ(out[j * 3 + c], (10 * (1 + 2 * j) + c + 10 * (2 + 2 * j) + c) / 2);

    // 2 -> 4 rows of one pixel: rows 0 and 2 copy, row 1 averages, row 3 copies the last.
    const std::size_t st = rowBytes8(1, 3);
    std::vector<std::uint8_t> tall(st * 4, 0), rows(st * 2);
    rows[0] = 10;
    rows[st] = 21;
    std::vector<std::uint8_t> inPlace(st * 4, 0);
    std::memcpy(inPlace.data(), rows.data(), rows.size());
    ResizeFrame(1, 4, 1, 2, tall.data(), rows.data(), 3);
    EXPECT_EQ(tall[0], 10);
    EXPECT_EQ(tall[st], 15);
    EXPECT_EQ(tall[2 * st], 21);
    EXPECT_EQ(tall[3 * st], 21);
    ResizeFrame(1, 4, 1, 2, inPlace.data(), inPlace.data(), 3);
    EXPECT_EQ(inPlace, tall);

    // 3 rows to 8 (not a multiple): every row stays inside the input.
    std::vector<std::uint8_t> three(st * 8, 0), eight(st * 8, 0);
    three[0] = 0;
    three[st] = 100;
    three[2 * st] = 200;
    ResizeFrame(1, 8, 1, 3, eight.data(), three.data(), 3);
    EXPECT_EQ(eight[7 * st], 200);
}

}  // namespace
}  // namespace halvec
