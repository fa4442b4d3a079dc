// halvec.ax registered with regsvr32 as the system sees it: the class and category keys, the
// system device enumerator listing and building the filter, the capture host streaming from
// it, and unregistration taking it all away again.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "camera_face/ferrux_interfaces.h"
#include "dshow_base/com_ptr.h"
#include "device_test_support.h"
#include "dshow/c_camera.h"

using namespace halvec;
using namespace halvec::test;

namespace {

bool simulatedCamera()
{
    char value[64] = {};
    return GetEnvironmentVariableA("HALVEC_SIM", value, sizeof(value)) > 0;
}

class FilterRegistration : public ::testing::Test {
protected:
    void SetUp() override
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ax_ = ExeFolder() + L"\\halvec.ax";
    }
    void TearDown() override
    {
        RegisterServer(ax_, true);  // never left behind in the prefix
        CoUninitialize();
    }
    std::wstring ax_;
};

}  // namespace

TEST_F(FilterRegistration, RegisteredAsVideoInputDeviceUntilUnregistered)
{
    const std::wstring classKey = L"CLSID\\" + GuidText(CLSID_HalvecFilter);
    const std::wstring videoInput = L"CLSID\\" + GuidText(CLSID_VideoInputDeviceCategory) + L"\\Instance\\" +
                                    kFilterName;
    const std::wstring legacy = L"CLSID\\" + GuidText(CLSID_LegacyAmFilterCategory) + L"\\Instance\\" +
                                GuidText(CLSID_HalvecFilter);

    ASSERT_EQ(RegisterServer(ax_, false), 0);
    std::wstring value;
    ASSERT_TRUE(ReadClassString(classKey, nullptr, &value));
    EXPECT_EQ(value, kFilterName);
    ASSERT_TRUE(ReadClassString(classKey + L"\\InprocServer32", nullptr, &value));
    EXPECT_EQ(lstrcmpiW(value.c_str(), ax_.c_str()), 0) << "server path";
    ASSERT_TRUE(ReadClassString(classKey + L"\\InprocServer32", L"ThreadingModel", &value));
    EXPECT_EQ(value, L"Both");
    EXPECT_TRUE(ClassKeyExists(videoInput));
    EXPECT_TRUE(ClassKeyExists(legacy));
    ASSERT_TRUE(ReadClassString(videoInput, L"FriendlyName", &value));
    EXPECT_EQ(value, kFilterName);

    // Listed by the device enumerator; the bind builds the filter when a camera is attached and
    // reports the missing camera otherwise.
    HRESULT bound = E_FAIL;
    ComPtr<IBaseFilter> filter;
    ASSERT_TRUE(FindVideoInputDevice(kFilterName, &bound, &filter));
    if (simulatedCamera()) {
        ASSERT_EQ(bound, S_OK);
        CLSID clsid = CLSID_NULL;
        ASSERT_EQ(filter->GetClassID(&clsid), S_OK);
        EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_HalvecFilter));
    } else {
        EXPECT_EQ(bound, kHrNoCamera);
        EXPECT_FALSE(filter);
    }
    filter.reset();

    ASSERT_EQ(RegisterServer(ax_, true), 0);
    EXPECT_FALSE(ClassKeyExists(classKey));
    EXPECT_FALSE(ClassKeyExists(videoInput));
    EXPECT_FALSE(ClassKeyExists(legacy));
    EXPECT_FALSE(FindVideoInputDevice(kFilterName, nullptr, nullptr));
}

TEST_F(FilterRegistration, CaptureHostStreamsFromTheRegisteredDevice)
{
    if (!simulatedCamera())
        GTEST_SKIP() << "needs HALVEC_SIM";
    ASSERT_EQ(RegisterServer(ax_, false), 0);
    // The size the host must negotiate: the camera's current preview resolution, read from a
    // filter the enumerator builds here and released before the host opens the camera.
    int width = 0, height = 0;
    {
        HRESULT bound = E_FAIL;
        ComPtr<IBaseFilter> filter;
        ASSERT_TRUE(FindVideoInputDevice(kFilterName, &bound, &filter));
        ASSERT_EQ(bound, S_OK);
        ComPtr<IFerrux> cam;
        ASSERT_EQ(filter->QueryInterface(IID_IFerrux, cam.putVoid()), S_OK);
        std::uint32_t index = 0;
        ASSERT_EQ(cam->get_Res(&index), S_OK);
        ASSERT_EQ(cam->get_ResSize(index, &width, &height), S_OK);
    }
    const std::wstring out = MakeTempFolder(L"halvec_filter");
    std::string output;
    const int rc = RunProcess(L"\"" + ExeFolder() + L"\\capture_host.exe\" --device Halvec --frames 30 --out \"" + out +
                                  L"\"",
                              &output);
    EXPECT_EQ(rc, 0) << output;
    CaptureSummary summary;
    ASSERT_TRUE(ParseCaptureSummary(output, &summary)) << output;
    EXPECT_EQ(summary.frames, 30);
    EXPECT_GT(summary.fps, 0.0);
    EXPECT_EQ(summary.width, width);
    EXPECT_EQ(summary.height, height);
    // The host's auto exposure settled on the scene's disc near 15.6 ms at unity gain.
    EXPECT_GT(summary.exposureUs, 14000u);
    EXPECT_LT(summary.exposureUs, 17000u);
    EXPECT_EQ(summary.gain, 100);
    // The simulated boards bound so far have no still resolutions: no still pin, no still.
    EXPECT_EQ(summary.stillWidth, 0);
    EXPECT_EQ(summary.stillHeight, 0);
    EXPECT_EQ(GetFileAttributesW((out + L"\\still.bmp").c_str()), INVALID_FILE_ATTRIBUTES);

    // The snapshot: a bottom-up 24-bit BMP of that size with rows padded to 4 bytes, and an
    // image in it (the simulated sky is neither black nor flat), exposed by the auto exposure
    // the host switched on.
    BmpImage bmp;
    ASSERT_TRUE(ReadBmp(out + L"\\snapshot.bmp", &bmp));
    EXPECT_EQ(bmp.info.biWidth, width);
    EXPECT_EQ(bmp.info.biHeight, height);
    EXPECT_EQ(bmp.info.biBitCount, 24);
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    ASSERT_EQ(bmp.pixels.size(), stride * static_cast<std::size_t>(height));
    BYTE low = 255, high = 0;
    double sum = 0;
    for (BYTE b : bmp.pixels) {
        low = std::min(low, b);
        high = std::max(high, b);
        sum += b;
    }
    EXPECT_LT(low, high) << "a flat image";
    // Settled at about 15.6 ms (1.56 times the scene's 10 ms reference), the disc (4.7 % of a
    // 3:2 frame, its limb-darkened mean about 126) and the colour strip (10 % of the frame, about
    // 85 after vignetting) lift the mean to about 14.5; the dark sky adds next to nothing.
    EXPECT_GT(sum / static_cast<double>(bmp.pixels.size()), 12.0) << "a dark image";
    DeleteFileW((out + L"\\snapshot.bmp").c_str());
    RemoveDirectoryW(out.c_str());
}
