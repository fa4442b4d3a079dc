// Every model class of the catalogue, attached as a simulated camera through HALVEC_SIM, is the
// video-input device the system device enumerator lists and streams through the registered
// filter in a stock graph. The suite's own run registers the filter and starts one child run of
// itself per model class with HALVEC_SIM set to that class's product id (the DLL reads it when it
// loads); the child finds the device, checks it is that camera and streams its smallest size.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "camera_face/ferrux_interfaces.h"
#include "device_test_support.h"
#include "dshow_base/media_type.h"
#include "frame_sink.h"
#include "models/builtin_models.h"
#include "stock_graph.h"

using namespace halvec;
using namespace halvec::test;

namespace {

constexpr const wchar_t* kDevice = L"Halvec";
constexpr const char* kSimVariable = "HALVEC_SIM";
// Generous: the emulator renders and processes the simulated frames on the CPU.
constexpr DWORD kStreamTimeoutMs = 120000;
constexpr DWORD kChildTimeoutMs = 300000;
constexpr int kFrames = 2;

std::string simVariable()
{
    char value[64] = {};
    const DWORD n = GetEnvironmentVariableA(kSimVariable, value, sizeof(value));
    return n > 0 && n < sizeof(value) ? std::string(value, n) : std::string();
}

long frameBytes(LONG width, LONG height) { return (width * 3 + 3) / 4 * 4 * height; }

}  // namespace

// The parent run: one child per model class, on its USB3 entry.
TEST(AllModels, EveryModelClassStreamsThroughTheEnumeratedDevice)
{
    if (!simVariable().empty())
        GTEST_SKIP() << "a child run";
    const std::wstring ax = ExeFolder() + L"\\halvec.ax";
    ASSERT_EQ(RegisterServer(ax, false), 0);
    const std::wstring self = ExeFolder() + L"\\all_models_test.exe";
    int classes = 0;
    for (const ModelRow& row : BuiltinModels::rows()) {
        SCOPED_TRACE(row.key);
        ++classes;
        char pid[8];
        std::snprintf(pid, sizeof pid, "%04x", row.pid);
        SetEnvironmentVariableA(kSimVariable, pid);
        std::string output;
        const int rc = RunProcess(L"\"" + self + L"\" --gtest_filter=AllModels.TheSimulatedCamera*", &output,
                                  kChildTimeoutMs);
        SetEnvironmentVariableA(kSimVariable, nullptr);
        EXPECT_EQ(rc, 0) << output;
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    }
    EXPECT_EQ(classes, 21);
    RegisterServer(ax, true);  // never left behind in the prefix
}

// A child run: the camera of HALVEC_SIM behind the enumerated device, streaming its smallest
// preview size at the camera's defaults.
TEST(AllModels, TheSimulatedCameraIsTheDeviceAndStreams)
{
    const std::string sim = simVariable();
    if (sim.empty())
        GTEST_SKIP() << "the parent run starts this one per model";
    const auto pid = static_cast<std::uint16_t>(std::stoul(sim, nullptr, 16));
    BuiltinModels::ensureRegistered();
    const ModelEntry* entry = ModelTable::findByPid(pid);
    ASSERT_NE(entry, nullptr);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        StockGraph graph;
        ASSERT_EQ(graph.Open(kDevice), S_OK) << "the enumerator lists the device and it binds";
        ComPtr<IFerrux> cam = graph.Face<IFerrux>(IID_IFerrux);
        ASSERT_TRUE(cam);
        // The model of that product id (its USB3 entry): its capability word and its name.
        std::uint64_t flags = 0;
        ASSERT_EQ(cam->get_ModelFlags(&flags), S_OK);
        EXPECT_EQ(flags, entry->info.flags);
        ComPtr<IFerruxSerialNumber> serial = graph.Face<IFerruxSerialNumber>(IID_IFerruxSerialNumber);
        ASSERT_TRUE(serial);
        char name[64] = {};
        ASSERT_EQ(serial->get_ModelName(name), S_OK);
        const std::u16string wide(entry->info.name);
        EXPECT_EQ(std::string(name), std::string(wide.begin(), wide.end()));
        // The capabilities are the model's preview sizes, largest first.
        IAMStreamConfig* config = graph.Config();
        int count = 0, size = 0;
        ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
        ASSERT_EQ(count, static_cast<int>(entry->info.previewCount));
        AM_MEDIA_TYPE* smallest = nullptr;
        for (int i = 0; i < count; ++i) {
            AM_MEDIA_TYPE* mt = nullptr;
            ASSERT_EQ(config->GetStreamCaps(i, &mt, nullptr), S_OK);
            const BITMAPINFOHEADER* bih = VideoBitmapHeader(*mt);
            ASSERT_NE(bih, nullptr);
            EXPECT_EQ(bih->biWidth, static_cast<LONG>(entry->info.res[i].width)) << i;
            EXPECT_EQ(bih->biHeight, static_cast<LONG>(entry->info.res[i].height)) << i;
            if (i + 1 == count) {
                smallest = mt;
            } else {
                DeleteMediaType(mt);
            }
        }
        ASSERT_EQ(config->SetFormat(smallest), S_OK);
        DeleteMediaType(smallest);
        FrameSink sink;
        ASSERT_EQ(graph.Render(&sink), S_OK);
        const SIZE connected = graph.ConnectedSize();
        const ModelResolution last = entry->info.res[count - 1];
        EXPECT_EQ(connected.cx, static_cast<LONG>(last.width));
        EXPECT_EQ(connected.cy, static_cast<LONG>(last.height));
        ASSERT_TRUE(SUCCEEDED(graph.Run()));
        EXPECT_TRUE(sink.WaitFor(kFrames, graph.Events(), kStreamTimeoutMs));
        graph.Stop();
        for (long length : sink.Lengths())
            EXPECT_EQ(length, frameBytes(connected.cx, connected.cy));
        graph.Release();
    }
    CoUninitialize();
}
