// The registered filter as a stock DirectShow client uses it: found through the system device
// enumerator, rendered by the capture graph builder into a sample grabber and a null renderer,
// sized through IAMStreamConfig from the stream capabilities, and left at the camera's defaults.
// The suite runs once per simulated model (HALVEC_SIM holds one product id per run).

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "camera_face/ferrux_interfaces.h"
#include "device_test_support.h"
#include "dshow_base/media_type.h"
#include "frame_sink.h"
#include "stock_graph.h"

using namespace halvec;
using namespace halvec::test;

namespace {

constexpr const wchar_t* kDevice = L"Halvec";
// Generous: the emulator renders and processes the simulated frames on the CPU.
constexpr DWORD kStreamTimeoutMs = 120000;

bool simulatedCamera()
{
    char value[64] = {};
    return GetEnvironmentVariableA("HALVEC_SIM", value, sizeof(value)) > 0;
}

// Bytes of one bottom-up RGB24 frame: rows of 3 bytes per pixel padded to 4.
long frameBytes(LONG width, LONG height) { return (width * 3 + 3) / 4 * 4 * height; }

class StockClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!simulatedCamera())
            GTEST_SKIP() << "needs HALVEC_SIM";
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ax_ = ExeFolder() + L"\\halvec.ax";
        ASSERT_EQ(RegisterServer(ax_, false), 0);
        ForgetStoredSettings();
    }
    void TearDown() override
    {
        if (!simulatedCamera())
            return;
        graph_.Release();
        RegisterServer(ax_, true);  // never left behind in the prefix
        CoUninitialize();
    }
    // The camera keeps its settings in the registry from one filter to the next: every case
    // starts from the camera's defaults, as a first-time user does.
    void ForgetStoredSettings()
    {
        StockGraph g;
        ASSERT_EQ(g.Open(kDevice), S_OK);
        char name[64] = {};
        ComPtr<IFerruxSerialNumber> serial = g.Face<IFerruxSerialNumber>(IID_IFerruxSerialNumber);
        ASSERT_TRUE(serial);
        ASSERT_EQ(serial->get_ModelName(name), S_OK);
        g.Release();
        const std::string key = std::string("Software\\Korvanta\\dshow\\") + name;
        RegDeleteTreeA(HKEY_CURRENT_USER, key.c_str());
    }

    std::wstring ax_;
    StockGraph graph_;
    FrameSink sink_;
};

}  // namespace

// A client asking for a size by width and height finds exactly one capability whose output
// range holds it, sets a type of that size, and streams frames of that size.
TEST_F(StockClient, EveryPreviewSizeChosenFromTheCapsStreamsAtThatSize)
{
    std::vector<SIZE> sizes;
    {
        ASSERT_EQ(graph_.Open(kDevice), S_OK);
        int count = 0, size = 0;
        ASSERT_EQ(graph_.Config()->GetNumberOfCapabilities(&count, &size), S_OK);
        ASSERT_EQ(size, static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS)));
        ASSERT_GE(count, 1);
        for (int i = 0; i < count; ++i) {
            AM_MEDIA_TYPE* mt = nullptr;
            VIDEO_STREAM_CONFIG_CAPS caps = {};
            ASSERT_EQ(graph_.Config()->GetStreamCaps(i, &mt, reinterpret_cast<BYTE*>(&caps)), S_OK);
            const BITMAPINFOHEADER* bih = VideoBitmapHeader(*mt);
            ASSERT_NE(bih, nullptr);
            EXPECT_EQ(caps.MinOutputSize.cx, bih->biWidth) << i;
            EXPECT_EQ(caps.MinOutputSize.cy, bih->biHeight) << i;
            EXPECT_EQ(caps.MaxOutputSize.cx, bih->biWidth) << i;
            EXPECT_EQ(caps.MaxOutputSize.cy, bih->biHeight) << i;
            EXPECT_EQ(caps.OutputGranularityX, 0) << i;
            EXPECT_EQ(caps.OutputGranularityY, 0) << i;
            sizes.push_back({bih->biWidth, bih->biHeight});
            DeleteMediaType(mt);
        }
        graph_.Release();
    }

    for (const SIZE& wanted : sizes) {
        SCOPED_TRACE(std::to_string(wanted.cx) + "x" + std::to_string(wanted.cy));
        ASSERT_EQ(graph_.Open(kDevice), S_OK);
        IAMStreamConfig* config = graph_.Config();
        int count = 0, size = 0;
        ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
        int match = -1, matches = 0;
        AM_MEDIA_TYPE* chosen = nullptr;
        for (int i = 0; i < count; ++i) {
            AM_MEDIA_TYPE* mt = nullptr;
            VIDEO_STREAM_CONFIG_CAPS caps = {};
            ASSERT_EQ(config->GetStreamCaps(i, &mt, reinterpret_cast<BYTE*>(&caps)), S_OK);
            const bool fits = caps.MinOutputSize.cx <= wanted.cx && wanted.cx <= caps.MaxOutputSize.cx &&
                              caps.MinOutputSize.cy <= wanted.cy && wanted.cy <= caps.MaxOutputSize.cy;
            if (fits && ++matches == 1) {
                match = i;
                chosen = mt;
            } else {
                DeleteMediaType(mt);
            }
        }
        ASSERT_EQ(matches, 1) << "capabilities holding the size";
        // The client writes the size it wants into the capability's type.
        auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(chosen->pbFormat);
        vih->bmiHeader.biWidth = wanted.cx;
        vih->bmiHeader.biHeight = wanted.cy;
        vih->bmiHeader.biSizeImage = static_cast<DWORD>(frameBytes(wanted.cx, wanted.cy));
        EXPECT_EQ(config->SetFormat(chosen), S_OK) << "capability " << match;
        DeleteMediaType(chosen);

        ASSERT_EQ(graph_.Render(&sink_), S_OK);
        const SIZE connected = graph_.ConnectedSize();
        EXPECT_EQ(connected.cx, wanted.cx);
        EXPECT_EQ(connected.cy, wanted.cy);
        sink_.Clear();
        ASSERT_TRUE(SUCCEEDED(graph_.Run()));
        EXPECT_TRUE(sink_.WaitFor(2, graph_.Events(), kStreamTimeoutMs));
        graph_.Stop();
        for (long length : sink_.Lengths())
            EXPECT_EQ(length, frameBytes(wanted.cx, wanted.cy));
        graph_.Release();
    }
}

namespace {

// Mean of all three channels over a rectangle of an RGB24 frame, in fractions of the scene as
// the sensor reads it out (its first row first in memory: the bottom row of the bottom-up
// picture, as the optics' inversion has it).
double meanOf(const std::vector<BYTE>& frame, LONG width, LONG height, double left, double top, double right,
              double bottom)
{
    const long stride = (width * 3 + 3) / 4 * 4;
    double sum = 0;
    long n = 0;
    for (LONG y = static_cast<LONG>(top * height); y < static_cast<LONG>(bottom * height); ++y) {
        const BYTE* row = frame.data() + static_cast<std::size_t>(y) * stride;
        for (LONG x = static_cast<LONG>(left * width); x < static_cast<LONG>(right * width); ++x) {
            sum += row[x * 3] + row[x * 3 + 1] + row[x * 3 + 2];
            n += 3;
        }
    }
    return n ? sum / n : 0;
}

// The colour strip's eight patches each span 0.09 of the width from 0.05 + 0.1 i, and 0.76 to
// 0.90 of the height; their middle halves are measured.
double stripMean(const std::vector<BYTE>& frame, LONG width, LONG height)
{
    double sum = 0;
    for (int i = 0; i < 8; ++i) {
        const double left = 0.05 + 0.1 * i;
        sum += meanOf(frame, width, height, left + 0.0225, 0.795, left + 0.0675, 0.865);
    }
    return sum / 8;
}

}  // namespace

// Left at the camera's defaults (auto exposure off, as the filter leaves it, the opening
// exposure of 10 ms at unity gain), the picture shows its target. In the scene's 10 ms reference
// exposure the strip's channels average 26 % of the full well, 66 of 255 (three strong and three
// weak patches of 45 % and 4.5 %, their mixtures, a 45 % white and a 15 % grey); vignetting
// costs at most 30 % there. Half of what is left, 23, stands well above black (under 1 before
// the scene was calibrated). The disc's middle, 40 % of the well less its limb darkening, 87 of
// 255 on average, is held to the same half: 43.
TEST_F(StockClient, DefaultsShowTheStripAndTheDiscWellAboveBlack)
{
    ASSERT_EQ(graph_.Open(kDevice), S_OK);
    ASSERT_EQ(graph_.Render(&sink_), S_OK);
    const SIZE size = graph_.ConnectedSize();
    ASSERT_TRUE(SUCCEEDED(graph_.Run()));
    ASSERT_TRUE(sink_.WaitFor(2, graph_.Events(), kStreamTimeoutMs));
    graph_.Stop();
    const std::vector<BYTE> frame = sink_.LastFrame();
    ASSERT_EQ(static_cast<long>(frame.size()), frameBytes(size.cx, size.cy));
    const double strip = stripMean(frame, size.cx, size.cy);
    // The disc's middle: within half its radius (0.15 of the height) of the centre, a square.
    const double half = 0.075 * size.cy / size.cx;
    const double disc = meanOf(frame, size.cx, size.cy, 0.5 - half, 0.425, 0.5 + half, 0.575);
    const double sky = meanOf(frame, size.cx, size.cy, 0.02, 0.02, 0.12, 0.12);
    EXPECT_GT(strip, 23.0);
    EXPECT_GT(disc, 43.0);
    EXPECT_LT(sky, 10.0) << "the dark sky stays dark";
}

// A client switching auto exposure on through IAMCameraControl: on the scene's disc it settles
// near 15.6 ms (the disc fills 77 of 255 of the measured middle fifth at 10 ms, the target is
// 120), far below the 350 ms it may take, within 15 frames, and stays there.
TEST_F(StockClient, AutoExposureSettlesFarBelowItsLongestWithinFifteenFrames)
{
    constexpr int kSettleFrames = 15;
    constexpr int kWatchFrames = 10;
    ASSERT_EQ(graph_.Open(kDevice), S_OK);
    // The smallest size keeps the emulator quick; every mode shows the same light.
    int count = 0, size = 0;
    ASSERT_EQ(graph_.Config()->GetNumberOfCapabilities(&count, &size), S_OK);
    AM_MEDIA_TYPE* mt = nullptr;
    ASSERT_EQ(graph_.Config()->GetStreamCaps(count - 1, &mt, nullptr), S_OK);
    ASSERT_EQ(graph_.Config()->SetFormat(mt), S_OK);
    DeleteMediaType(mt);
    ComPtr<IAMCameraControl> control = graph_.Face<IAMCameraControl>(IID_IAMCameraControl);
    ComPtr<IFerrux> cam = graph_.Face<IFerrux>(IID_IFerrux);
    ASSERT_TRUE(control && cam);
    LONG value = 0, flags = 0;
    ASSERT_EQ(control->Get(CameraControl_Exposure, &value, &flags), S_OK);
    EXPECT_EQ(flags, CameraControl_Flags_Manual) << "the filter opens with auto exposure off";
    ASSERT_EQ(control->Set(CameraControl_Exposure, value, CameraControl_Flags_Auto), S_OK);

    std::mutex lock;
    std::vector<std::uint32_t> times;
    sink_.SetProbe([&] {
        std::uint32_t t = 0;
        cam->get_ExpoTime(&t);
        std::lock_guard<std::mutex> guard(lock);
        times.push_back(t);
    });
    ASSERT_EQ(graph_.Render(&sink_), S_OK);
    ASSERT_TRUE(SUCCEEDED(graph_.Run()));
    ASSERT_TRUE(sink_.WaitFor(kSettleFrames + kWatchFrames, graph_.Events(), kStreamTimeoutMs));
    graph_.Stop();
    sink_.SetProbe(nullptr);
    std::lock_guard<std::mutex> guard(lock);
    ASSERT_GE(times.size(), static_cast<std::size_t>(kSettleFrames + kWatchFrames));
    const std::uint32_t settled = times[kSettleFrames - 1];
    for (std::size_t i = kSettleFrames; i < times.size(); ++i)
        EXPECT_EQ(times[i], settled) << "frame " << i;
    // The threshold of 5 around the target of 120: 14.9 to 16.2 ms (16:9 modes measure a little
    // more sky and settle near 18.6 ms).
    EXPECT_GT(settled, 14000u);
    EXPECT_LT(settled, 20000u);
}

namespace {

// The smallest preview size, chosen through the caps: quick frames under the emulator.
SIZE selectSmallest(IAMStreamConfig* config)
{
    int count = 0, size = 0;
    SIZE chosen = {0, 0};
    if (FAILED(config->GetNumberOfCapabilities(&count, &size)) || count < 1)
        return chosen;
    AM_MEDIA_TYPE* mt = nullptr;
    if (config->GetStreamCaps(count - 1, &mt, nullptr) != S_OK)
        return chosen;
    if (const BITMAPINFOHEADER* bih = VideoBitmapHeader(*mt)) {
        if (config->SetFormat(mt) == S_OK)
            chosen = {bih->biWidth, bih->biHeight};
    }
    DeleteMediaType(mt);
    return chosen;
}

// A call on a thread of its own, so a hang shows as a time-out instead of hanging the suite.
class Watched {
public:
    explicit Watched(std::function<HRESULT()> call) : call_(std::move(call))
    {
        thread_ = CreateThread(nullptr, 0, &Watched::Run, this, 0, nullptr);
    }
    ~Watched()
    {
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
    }
    bool Ended(DWORD timeoutMs) { return WaitForSingleObject(thread_, timeoutMs) == WAIT_OBJECT_0; }
    HRESULT Result() const { return result_; }

private:
    static DWORD WINAPI Run(LPVOID self)
    {
        auto* w = static_cast<Watched*>(self);
        w->result_ = w->call_();
        return 0;
    }
    std::function<HRESULT()> call_;
    HRESULT result_ = E_PENDING;
    HANDLE thread_;
};

// Generous bound on a change racing a blocked delivery: the pin waits a fraction of a second
// for its thread, then goes on without it; a hang never ends.
constexpr DWORD kChangeBoundMs = 60000;

}  // namespace

// Settings that change the delivered size, applied while the graph runs: each is either taken
// (the pin offers the downstream filter the new type, the next sample carries it, and the
// frames that follow have the new size) or refused with an error (the frames keep their size).
// Either way the stream goes on; a setting that leaves the size (the bit depth) keeps it.
TEST_F(StockClient, FormatChangesWhileStreamingRenegotiateOrAreRefused)
{
    ASSERT_EQ(graph_.Open(kDevice), S_OK);
    const SIZE base = selectSmallest(graph_.Config());
    ASSERT_GT(base.cx, 0);
    ComPtr<IFerrux> cam = graph_.Face<IFerrux>(IID_IFerrux);
    ASSERT_TRUE(cam);
    int bitDepth = 0;
    ASSERT_EQ(cam->get_BitDepth(&bitDepth), S_OK);
    const SIZE binned = {base.cx / 2 & ~1L, base.cy / 2 & ~1L};
    struct Case {
        const char* name;
        std::function<HRESULT()> apply;
        SIZE size;  // the size frames have when the setting is taken
    };
    const Case cases[] = {
        {"binning 2", [&] { return cam->put_Option(OPTION_BINNING, 2); }, binned},
        {"binning off", [&] { return cam->put_Option(OPTION_BINNING, 1); }, base},
        {"rotation 90", [&] { return cam->put_Option(OPTION_ROTATE, 90); }, {base.cy, base.cx}},
        {"rotation 0", [&] { return cam->put_Option(OPTION_ROTATE, 0); }, base},
        {"the first resolution", [&] { return cam->SetRes(0); }, base},  // refused while streaming
        {"bit depth", [&] { return cam->put_BitDepth(!bitDepth); }, base},
        {"bit depth back", [&] { return cam->put_BitDepth(bitDepth); }, base},
    };
    ASSERT_EQ(graph_.Render(&sink_), S_OK);
    ASSERT_TRUE(SUCCEEDED(graph_.Run()));
    ASSERT_TRUE(sink_.WaitFor(2, graph_.Events(), kStreamTimeoutMs));
    SIZE now = base;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HRESULT hr = c.apply();
        if (SUCCEEDED(hr))
            now = c.size;
        // Frames still in the pipeline may show the old size; the fourth one on shows the new.
        const int seen = sink_.Count();
        ASSERT_TRUE(sink_.WaitFor(seen + 4, graph_.Events(), kStreamTimeoutMs)) << "the stream ended";
        const std::vector<long> lengths = sink_.Lengths();
        EXPECT_EQ(lengths.back(), frameBytes(now.cx, now.cy)) << std::hex << hr;
        int width = 0, height = 0;
        ASSERT_EQ(cam->get_FinalSize(&width, &height), S_OK);
        EXPECT_EQ(width, now.cx);
        EXPECT_EQ(height, now.cy);
        if (now.cx != base.cx || now.cy != base.cy) {
            const SIZE carried = sink_.CarriedSize();
            EXPECT_EQ(carried.cx, now.cx) << "the type the samples carried";
            EXPECT_EQ(carried.cy, now.cy);
        }
    }
    graph_.Stop();
}

// put_BitDepth and LoadPreset park the pins' threads around the change. With the preview's
// thread blocked in its delivery (a downstream filter that holds the sample), each call still
// ends, and once the downstream lets go the stream goes on.
TEST_F(StockClient, ChangesRacingABlockedDeliveryEndAndTheStreamGoesOn)
{
    ASSERT_EQ(graph_.Open(kDevice), S_OK);
    ASSERT_GT(selectSmallest(graph_.Config()).cx, 0);
    ComPtr<IFerrux> cam = graph_.Face<IFerrux>(IID_IFerrux);
    ComPtr<IFerruxPreset> presets = graph_.Face<IFerruxPreset>(IID_IFerruxPreset);
    ASSERT_TRUE(cam && presets);
    ASSERT_GT(cam->get_MaxBitDepth(), 8) << "a camera whose bit depth change parks the pins";
    int bitDepth = 0;
    ASSERT_EQ(cam->get_BitDepth(&bitDepth), S_OK);
    ASSERT_EQ(graph_.Render(&sink_), S_OK);
    sink_.Hold();
    ASSERT_TRUE(SUCCEEDED(graph_.Run()));
    ASSERT_EQ(WaitForSingleObject(sink_.BlockedEvent(), kStreamTimeoutMs), WAIT_OBJECT_0);
    const std::function<HRESULT()> changes[] = {
        [&] { return cam->put_BitDepth(!bitDepth); },
        [&] { return presets->LoadPreset(0); },
    };
    for (const auto& change : changes) {
        Watched call(change);
        const bool ended = call.Ended(kChangeBoundMs);
        EXPECT_TRUE(ended) << "the change waits on the blocked delivery";
        if (!ended)
            sink_.Let();  // lets the hung call end, so the suite can
    }
    const int seen = sink_.Count();
    sink_.Let();
    EXPECT_TRUE(sink_.WaitFor(seen + 3, graph_.Events(), kStreamTimeoutMs)) << "the stream did not go on";
    graph_.Stop();
}
