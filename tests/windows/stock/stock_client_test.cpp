// The registered filter as a stock DirectShow client uses it: found through the system device
// enumerator, rendered by the capture graph builder into a sample grabber and a null renderer,
// sized through IAMStreamConfig from the stream capabilities, and left at the camera's defaults.
// The suite runs once per simulated model (HALVEC_SIM holds one product id per run).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera/ferrux_interfaces.h"
#include "device_test_support.h"
#include "dshow/base/media_type.h"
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
        if (!simulatedCamera()) GTEST_SKIP() << "needs HALVEC_SIM";
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ax_ = ExeFolder() + L"\\halvec.ax";
        ASSERT_EQ(RegisterServer(ax_, false), 0);
        ForgetStoredSettings();
    }
    void TearDown() override
    {
        if (!simulatedCamera()) return;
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
        for (long length : sink_.Lengths()) EXPECT_EQ(length, frameBytes(wanted.cx, wanted.cy));
        graph_.Release();
    }
}
