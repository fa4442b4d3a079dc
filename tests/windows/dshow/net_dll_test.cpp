// halvec.ax as a host process loads it, with one simulated network camera attached through
// HALVEC_SIM_NET (set by the test command): the system device enumerator builds the filter on
// the network camera, and the capture host streams from it over the Winsock loopback.

#include <gtest/gtest.h>

#include <string>

#include "camera_face/ferrux_interfaces.h"
#include "device_test_support.h"
#include "dshow_base/com_ptr.h"
#include "dshow/c_camera.h"

using namespace halvec;
using namespace halvec::test;

namespace {

// The simulated network camera's first mode.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

TEST(NetDll, CaptureHostStreamsFromTheNetworkCamera)
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const std::wstring ax = ExeFolder() + L"\\halvec.ax";
    ASSERT_EQ(RegisterServer(ax, false), 0);
    {
        HRESULT bound = E_FAIL;
        ComPtr<IBaseFilter> filter;
        ASSERT_TRUE(FindVideoInputDevice(kFilterName, &bound, &filter));
        ASSERT_EQ(bound, S_OK) << "the filter opens the network camera";
        ComPtr<IFerrux> cam;
        ASSERT_EQ(filter->QueryInterface(IID_IFerrux, cam.putVoid()), S_OK);
        std::uint32_t index = 0;
        int w = 0;
        int h = 0;
        ASSERT_EQ(cam->get_Res(&index), S_OK);
        ASSERT_EQ(cam->get_ResSize(index, &w, &h), S_OK);
        EXPECT_EQ(w, kWidth);
        EXPECT_EQ(h, kHeight);
    }
    const std::wstring out = MakeTempFolder(L"halvec_net");
    std::string output;
    const int rc = RunProcess(L"\"" + ExeFolder() + L"\\capture_host.exe\" --device Halvec --frames 30 --out \"" + out +
                                  L"\"",
                              &output);
    EXPECT_EQ(rc, 0) << output;
    CaptureSummary summary;
    ASSERT_TRUE(ParseCaptureSummary(output, &summary)) << output;
    EXPECT_EQ(summary.frames, 30);
    EXPECT_EQ(summary.width, kWidth);
    EXPECT_EQ(summary.height, kHeight);
    BmpImage bmp;
    ASSERT_TRUE(ReadBmp(out + L"\\snapshot.bmp", &bmp));
    EXPECT_EQ(bmp.info.biWidth, kWidth);
    EXPECT_EQ(bmp.info.biHeight, kHeight);
    RegisterServer(ax, true);
    CoUninitialize();
}

}  // namespace
