/*
 * Takes dark-field and flat-field corrections through real files: capture in one pipeline, export,
 * inspect the bytes, then import into a second pipeline and compare. A file is a 25-byte header
 * followed by the data; the header holds a 16-byte identifier, width and height as 32-bit
 * little-endian numbers, and the bit depth. An import must match all of that as well as the exact
 * length, or it leaves the pipeline as it was. The fixture gives each test its own temporary
 * directory and removes it afterwards.
 */
#include "imaging/correction_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/dark_field.h"
#include "imaging/flat_field.h"
#include "stage_fixture.h"

namespace halvec {
namespace {

using test::makeStagePipeline;
using test::StageRig;
using test::StageSetup;

namespace fs = std::filesystem;

// A GUID string to its in-memory bytes: the first three groups little-endian, the rest as written.
std::vector<std::uint8_t> guidBytes(const std::string& s)
{
    // Reads n bytes as pairs of hex digits, starting at character position at.
    auto hex = [&](std::size_t at, int n) {
        std::vector<std::uint8_t> b;
        for (int i = 0; i < n; ++i)
            b.push_back(static_cast<std::uint8_t>(std::stoi(s.substr(at + 2 * i, 2), nullptr, 16)));
        return b;
    };
    std::vector<std::uint8_t> out;
    // The positions count the opening brace, so the string must be in braced form. The first
    // group, 26552A63, comes out as 63 2A 55 26.
    for (auto [at, n] : {std::pair{1, 4}, {10, 2}, {15, 2}}) {
        auto g = hex(at, n);
        out.insert(out.end(), g.rbegin(), g.rend());
    }
    // The last two groups keep their written order: 9664 gives 96 64.
    for (auto [at, n] : {std::pair{20, 2}, {25, 6}}) {
        auto g = hex(at, n);
        out.insert(out.end(), g.begin(), g.end());
    }
    return out;
}

// Shared ground for the file tests: a scratch directory plus helpers to name, read and write files
// in it.
class CorrectionFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The current test's name is part of the directory name, so tests of this fixture do not
        // see each other's files.
        dir_ = fs::temp_directory_path() /
               ("halvec-files-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    // Removes the directory with everything in it, so tests need not delete what they export.
    void TearDown() override { fs::remove_all(dir_); }

    // A path with a non-ASCII name, as UTF-16.
    std::u16string path(const std::string& name) const
    {
        // The characters of name are copied one by one into UTF-8 units, so name must be plain
        // ASCII. The non-ASCII letter is written as an escape and does not depend on the encoding
        // of the source file.
        const std::u8string p =
            (dir_ / fs::path(u8"d\u00e4mpfer-" + std::u8string(name.begin(), name.end()))).u8string();
        return fs::path(p).u16string();
    }
    static std::vector<std::uint8_t> read(const std::u16string& p)
    {
        // Binary mode matters: text mode on Windows would alter line-end bytes and shift the
        // offsets. A file that cannot be opened yields an empty vector, which the size checks then
        // catch.
        std::ifstream in(fs::path(p), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void write(const std::u16string& p, const std::vector<std::uint8_t>& bytes)
    {
        // Opening for output discards the old content, so bad.dfc can be rewritten for each case
        // without leftovers from a longer one.
        std::ofstream out(fs::path(p), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    fs::path dir_;
};

// Runs once with 8-bit and once with 12-bit samples. The second pipeline has captured nothing, so
// what it holds after the import can only come from the file.
TEST_F(CorrectionFiles, DarkFieldRoundTripsWithItsHeader)
{
    constexpr int W = 16, H = 12;
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "12-bit" : "8-bit");
        StageRig rig(StageSetup{.wide = wide, .width = W, .height = H});
        StageRig rig2(StageSetup{.wide = wide, .width = W, .height = H});
        const std::u16string file = path(wide ? "dark16.dfc" : "dark8.dfc");
        auto roundTrip = [&](auto pl, auto pl2, auto sample) {
            using S = decltype(sample);
            ASSERT_TRUE(pl && pl2);
            std::vector<S> dark(W * H);
            for (int i = 0; i < W * H; ++i)
                dark[i] = static_cast<S>(i * 3 % 200);
            // Capture has to be started before a frame counts. One frame is enough here, and the
            // stored dark field then equals that frame, which is why the import is compared with
            // dark directly.
            ASSERT_EQ(DfcCaptureStart(pl.get()), S_OK);
            // The if constexpr drops the branch for the other sample width, so each instantiation
            // calls just the functions that fit its pipeline type.
            if constexpr (sizeof(S) == 1) {
                CaptureDfc8(*pl, dark.data(), W, H);
                ASSERT_EQ(ExportDfcFile8(pl.get(), file.c_str(), W, H), S_OK);
            } else {
                CaptureDfc16(*pl, dark.data(), W, H);
                ASSERT_EQ(ExportDfcFile16(pl.get(), file.c_str(), W, H), S_OK);
            }
            const auto bytes = read(file);
            // 16 x 12 samples make 25 + 192 = 217 bytes at 8 bits and 25 + 384 = 409 bytes at 12
            // bits, where each sample takes two.
            ASSERT_EQ(bytes.size(), 25u + W * H * sizeof(S));
            EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 16),
                      guidBytes("{26552A63-9C20-5F6F-9664-2A55095AE54E}"));
            // Putting the number together byte by byte checks the stored little-endian order
            // whatever the byte order of the host.
            EXPECT_EQ(bytes[16] | bytes[17] << 8 | bytes[18] << 16 | bytes[19] << 24, W);
            EXPECT_EQ(bytes[20] | bytes[21] << 8 | bytes[22] << 16 | bytes[23] << 24, H);
            // The depth byte holds the significant bits, 12, and not the 16 bits of storage.
            EXPECT_EQ(bytes[24], wide ? 12 : 8);

            auto import = [&] {
                if constexpr (sizeof(S) == 1)
                    return ImportDfcFile8(pl2.get(), file.c_str(), W, H);
                else
                    return ImportDfcFile16(pl2.get(), file.c_str(), W, H);
            };
            EXPECT_EQ(import(), S_OK);
            // The import reports through the same event counter as a capture, exactly once.
            EXPECT_EQ(rig2.events.dfc, 1);
            ASSERT_TRUE(pl2->dfcValid);
            EXPECT_EQ(std::vector<S>(pl2->dfcDark.get(), pl2->dfcDark.get() + W * H), dark);
            // The second import finds the data valid already: S_FALSE, no callback.
            EXPECT_EQ(import(), S_FALSE);
            EXPECT_EQ(rig2.events.dfc, 1);
            // An import neither switches the correction on nor touches the hot-pixel list.
            EXPECT_FALSE(pl2->dfcOn);
            EXPECT_TRUE(pl2->hotPixels.empty());
        };
        if (wide)
            roundTrip(makeStagePipeline<Pipeline16>(rig), makeStagePipeline<Pipeline16>(rig2), std::uint16_t{});
        else
            roundTrip(makeStagePipeline<Pipeline8>(rig), makeStagePipeline<Pipeline8>(rig2), std::uint8_t{});
    }
}

// Raw input yields one gain plane and RGB input three, and each shape must survive export and
// import.
TEST_F(CorrectionFiles, FlatFieldRoundTripsInOneAndThreePlanes)
{
    constexpr int W = 8, H = 6;
    for (bool rgb : {false, true}) {
        SCOPED_TRACE(rgb ? "RGB input, three planes" : "raw, one plane");
        const StageSetup setup{.pixelFormat = rgb ? std::uint8_t{PF_RGB888} : std::uint8_t{PF_RAW8},
                               .width = W,
                               .height = H};
        StageRig rig(setup), rig2(setup);
        auto pl = makeStagePipeline<Pipeline8>(rig);
        auto pl2 = makeStagePipeline<Pipeline8>(rig2);
        ASSERT_TRUE(pl && pl2);
        ASSERT_EQ(FfcCaptureStart(pl.get()), S_OK);
        std::vector<std::uint8_t> f(rgb ? 24 * H : W * H);  // RGB rows: 24 bytes, no padding needed
        // Values run from 40 to 129, so the frame is uneven and has no zero samples.
        for (std::size_t i = 0; i < f.size(); ++i)
            f[i] = static_cast<std::uint8_t>(40 + i % 90);
        if (rgb)
            CaptureFfcBmp(*pl, f.data(), W, H);
        else
            CaptureFfc8(*pl, f.data(), W, H);
        ASSERT_TRUE(pl->ffcValid);
        const std::u16string file = path(rgb ? "flat-rgb.ffc" : "flat-raw.ffc");
        ASSERT_EQ(ExportFfcFile(pl.get(), file.c_str(), W, H), S_OK);
        const auto bytes = read(file);
        // Each gain takes 4 bytes, so a plane of 8 x 6 is 192 bytes: 217 in total for raw and 601
        // for RGB.
        EXPECT_EQ(bytes.size(), 25u + (rgb ? 3 : 1) * 4 * W * H);
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 16),
                  guidBytes("{50BB6003-8A79-53F9-AF9B-A264429C6539}"));
        EXPECT_EQ(ImportFfcFile(pl2.get(), file.c_str(), W, H), S_OK);
        EXPECT_EQ(rig2.events.ffc, 1);
        // RGB input keeps its gains in three separate members and raw input in ffcGain. They are
        // compared exactly, with no tolerance.
        if (rgb) {
            EXPECT_EQ(pl2->ffcGainR, pl->ffcGainR);
            EXPECT_EQ(pl2->ffcGainG, pl->ffcGainG);
            EXPECT_EQ(pl2->ffcGainB, pl->ffcGainB);
        } else {
            EXPECT_EQ(pl2->ffcGain, pl->ffcGain);
        }
    }
}

// Sets up valid corrections, then offers one unsuitable file after another. Each must give
// E_INVALIDARG and leave the stored data and the valid flag alone.
TEST_F(CorrectionFiles, BadFilesAreRefusedAndChangeNothing)
{
    constexpr int W = 16, H = 12;
    StageRig rig(StageSetup{.width = W, .height = H});
    auto pl = makeStagePipeline<Pipeline8>(rig);
    ASSERT_TRUE(pl);
    // A valid dark field and flat field to keep.
    std::vector<std::uint8_t> dark(W * H);
    for (int i = 0; i < W * H; ++i)
        dark[i] = static_cast<std::uint8_t>(i % 7);
    ASSERT_EQ(DfcCaptureStart(pl.get()), S_OK);
    CaptureDfc8(*pl, dark.data(), W, H);
    const std::u16string good = path("good.dfc");
    ASSERT_EQ(ExportDfcFile8(pl.get(), good.c_str(), W, H), S_OK);
    ASSERT_EQ(FfcCaptureStart(pl.get()), S_OK);
    std::vector<std::uint8_t> flat(W * H, 100);
    // One darker pixel makes the flat field uneven.
    flat[3] = 90;
    CaptureFfc8(*pl, flat.data(), W, H);
    const std::u16string goodFlat = path("good.ffc");
    ASSERT_EQ(ExportFfcFile(pl.get(), goodFlat.c_str(), W, H), S_OK);
    const auto goodBytes = read(good);

    // Every refused file is a copy of the good one, changed so that it no longer fits. The
    // pipeline's dark frame is first overwritten with other values, so that a partial read shows.
    std::vector<std::uint8_t> planted(W * H, 0xAB);
    // The captured values lie between 0 and 6, so any sample copied from the file stands out
    // against 0xAB.
    std::copy(planted.begin(), planted.end(), pl->dfcDark.get());
    const auto gainsBefore = pl->ffcGain;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        int w, h;
    };
    ASSERT_EQ(goodBytes.size(), 25u + W * H);
    const std::vector<std::uint8_t> truncated(goodBytes.begin(), goodBytes.end() - 1);
    auto longer = goodBytes;
    longer.push_back(0);
    auto deeper = goodBytes;
    // Byte 24 is the depth. The data length still fits an 8-bit file, so the depth check has to
    // refuse this one by itself.
    deeper[24] = 12;
    // The sizes in each row are what the caller asks for. The two ROI rows use the good file
    // unchanged and alter just the request, which then disagrees with the 16 x 12 in the header.
    const Case cases[] = {
        {"one byte short", truncated, W, H},
        {"header only", {goodBytes.begin(), goodBytes.begin() + 25}, W, H},
        {"short header", {goodBytes.begin(), goodBytes.begin() + 10}, W, H},
        {"empty", {}, W, H},
        {"bytes after the data", longer, W, H},
        {"another bit depth", deeper, W, H},
        {"another ROI width", goodBytes, W / 2, H},
        {"another ROI height", goodBytes, W, H / 2},
        {"a flat-field file", read(goodFlat), W, H},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::u16string bad = path("bad.dfc");
        write(bad, c.bytes);
        EXPECT_EQ(ImportDfcFile8(pl.get(), bad.c_str(), c.w, c.h), E_INVALIDARG);
        // The whole dark frame is compared, so a read that fails halfway through must not have
        // written into it.
        EXPECT_EQ(std::vector<std::uint8_t>(pl->dfcDark.get(), pl->dfcDark.get() + W * H), planted);
        EXPECT_TRUE(pl->dfcValid);
    }
    // A dark-field file is no flat field.
    EXPECT_EQ(ImportFfcFile(pl.get(), good.c_str(), W, H), E_INVALIDARG);
    // Refusing the file must leave the gains from the earlier capture in place.
    EXPECT_EQ(pl->ffcGain, gainsBefore);
    // A file that is not there.
    EXPECT_EQ(ImportDfcFile8(pl.get(), path("missing.dfc").c_str(), W, H), E_INVALIDARG);
    EXPECT_EQ(rig.events.dfc, 1);  // only the capture reported
}

// E_UNEXPECTED stands for a pipeline that is null or in no state to serve the call, and
// E_INVALIDARG for a file or path that does not work.
TEST_F(CorrectionFiles, NothingToExportOrNoPipeline)
{
    StageRig rig(StageSetup{.width = 8, .height = 6});
    auto pl = makeStagePipeline<Pipeline8>(rig);
    ASSERT_TRUE(pl);
    const std::u16string file = path("none");
    EXPECT_EQ(ExportDfcFile8(pl.get(), file.c_str(), 8, 6), E_UNEXPECTED);
    EXPECT_EQ(ExportFfcFile(pl.get(), file.c_str(), 8, 6), E_UNEXPECTED);
    // An export with nothing to save must fail before it creates the file, so no empty file is
    // left behind.
    EXPECT_FALSE(fs::exists(fs::path(file)));
    EXPECT_EQ(ExportDfcFile8(nullptr, file.c_str(), 8, 6), E_UNEXPECTED);
    EXPECT_EQ(ImportDfcFile8(nullptr, file.c_str(), 8, 6), E_UNEXPECTED);
    EXPECT_EQ(ImportFfcFile(nullptr, file.c_str(), 8, 6), E_UNEXPECTED);
    // An input format no file serves.
    pl->pixelFormat = 12;
    // The file does not exist either, and a missing file alone gives E_INVALIDARG. E_UNEXPECTED
    // therefore shows that the format is checked before the file.
    EXPECT_EQ(ImportDfcFile8(pl.get(), file.c_str(), 8, 6), E_UNEXPECTED);
    // A path that cannot be created.
    pl->pixelFormat = PF_RAW8;
    ASSERT_EQ(DfcCaptureStart(pl.get()), S_OK);
    std::vector<std::uint8_t> dark(48, 1);
    CaptureDfc8(*pl, dark.data(), 8, 6);
    // The parent directory is not created, so the file cannot be opened for writing.
    const std::u16string nowhere = path("no-such-dir") + u"/x.dfc";
    EXPECT_EQ(ExportDfcFile8(pl.get(), nowhere.c_str(), 8, 6), E_INVALIDARG);
}

}  // namespace
}  // namespace halvec
