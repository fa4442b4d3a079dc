// The test DLL registered with regsvr32 as a video-input device: the class and category keys,
// the system device enumerator, the class factory's aggregation rule, object counting, the
// capture host run against it, and unregistration.

#include <gtest/gtest.h>

#include <string>

#include "dshow_base/com_ptr.h"
#include "device_test_support.h"
#include "test_source_filter.h"

using namespace halvec;
using namespace halvec::test;

namespace {

// An aggregating object reduced to its identity and reference count.
class CountingOuter : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (IsEqualIID(iid, IID_IUnknown)) {
            *out = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    ULONG refs = 1;
};

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        dll_ = ExeFolder() + L"\\halvec_test_source.dll";
        host_ = ExeFolder() + L"\\capture_host.exe";
    }
    void TearDown() override
    {
        // Never leave the test device behind in the shared prefix.
        RegisterServer(dll_, true);
        CoUninitialize();
    }
    std::wstring dll_;
    std::wstring host_;
};

}  // namespace

TEST_F(DeviceTest, RegisteredFilterIsAVideoInputDeviceUntilUnregistered)
{
    const std::wstring classKey = L"CLSID\\" + GuidText(CLSID_TestSource);
    const std::wstring captureInstance = L"CLSID\\" + GuidText(CLSID_VideoInputDeviceCategory) + L"\\Instance\\" +
                                         kTestSourceName;
    const std::wstring legacyInstance = L"CLSID\\" + GuidText(CLSID_LegacyAmFilterCategory) + L"\\Instance\\" +
                                        GuidText(CLSID_TestSource);

    ASSERT_EQ(RegisterServer(dll_, false), 0);

    std::wstring value;
    ASSERT_TRUE(ReadClassString(classKey, nullptr, &value));
    EXPECT_EQ(value, kTestSourceName);
    ASSERT_TRUE(ReadClassString(classKey + L"\\InprocServer32", nullptr, &value));
    EXPECT_EQ(lstrcmpiW(value.c_str(), dll_.c_str()), 0) << "server path";
    ASSERT_TRUE(ReadClassString(classKey + L"\\InprocServer32", L"ThreadingModel", &value));
    EXPECT_EQ(value, L"Both");
    EXPECT_TRUE(ClassKeyExists(captureInstance));
    EXPECT_TRUE(ClassKeyExists(legacyInstance));

    // The device enumerator lists it under its friendly name and builds it.
    {
        ComPtr<IBaseFilter> filter;
        ASSERT_TRUE(FindVideoInputDevice(kTestSourceName, nullptr, &filter));
        ASSERT_TRUE(filter);
        CLSID clsid = CLSID_NULL;
        ASSERT_EQ(filter->GetClassID(&clsid), S_OK);
        EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_TestSource));
        // While an object lives the DLL must stay.
        auto canUnload = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"halvec_test_source.dll"), "DllCanUnloadNow")));
        ASSERT_NE(canUnload, nullptr);
        EXPECT_EQ(canUnload(), S_FALSE);
        filter.reset();
        EXPECT_EQ(canUnload(), S_OK);
    }

    // Through the registered factory: an outer object may ask only for the inner IUnknown.
    {
        CountingOuter outer;
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(CoCreateInstance(CLSID_TestSource, &outer, CLSCTX_INPROC_SERVER, IID_IBaseFilter, &out),
                  CLASS_E_NOAGGREGATION);
        EXPECT_EQ(out, nullptr);
        IUnknown* inner = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_TestSource, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<void**>(&inner)),
                  S_OK);
        IBaseFilter* face = nullptr;
        ASSERT_EQ(inner->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&face)), S_OK);
        EXPECT_EQ(outer.refs, 2u);  // the face's reference belongs to the outer object
        // A face's QueryInterface is the outer object's: IUnknown is the outer identity.
        IUnknown* identity = nullptr;
        ASSERT_EQ(face->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
        EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
        identity->Release();
        face->Release();
        EXPECT_EQ(outer.refs, 1u);
        EXPECT_EQ(inner->Release(), 0u);
    }

    // The capture host finds the device by part of its name and streams from it.
    const std::wstring out = MakeTempFolder(L"halvec_capture");
    std::string output;
    ASSERT_EQ(RunProcess(L"\"" + host_ + L"\" --device \"test source\" --frames 60 --out \"" + out + L"\"", &output), 0)
        << output;
    CaptureSummary summary;
    ASSERT_TRUE(ParseCaptureSummary(output, &summary)) << output;
    EXPECT_EQ(summary.frames, 60);
    EXPECT_GT(summary.fps, 0.0);
    EXPECT_EQ(summary.width, 64);
    EXPECT_EQ(summary.height, 48);
    EXPECT_EQ(summary.stillWidth, 128);
    EXPECT_EQ(summary.stillHeight, 96);

    // The snapshot is the 60th frame: a 64x48 24-bit bottom-up BMP of the pattern.
    BmpImage bmp;
    ASSERT_TRUE(ReadBmp(out + L"\\snapshot.bmp", &bmp));
    ASSERT_EQ(bmp.fileSize, 54u + 64 * 3 * 48);
    EXPECT_EQ(bmp.info.biWidth, 64);
    EXPECT_EQ(bmp.info.biHeight, 48);
    EXPECT_EQ(bmp.info.biBitCount, 24);
    const BYTE* pixels = bmp.pixels.data();
    const int row = 7, x = 5;
    EXPECT_EQ(pixels[row * 192 + x * 3 + 0], x);
    EXPECT_EQ(pixels[row * 192 + x * 3 + 1], row);
    EXPECT_EQ(pixels[row * 192 + x * 3 + 2], 59);
    ASSERT_TRUE(ReadBmp(out + L"\\still.bmp", &bmp));
    EXPECT_EQ(bmp.fileSize, 54u + 128 * 3 * 96);
    DeleteFileW((out + L"\\snapshot.bmp").c_str());
    DeleteFileW((out + L"\\still.bmp").c_str());

    // A device without a still pin: no still, and the line says 0x0.
    SetEnvironmentVariableW(kNoStillVariable, L"1");
    output.clear();
    const int rc = RunProcess(L"\"" + host_ + L"\" --device \"test source\" --frames 5 --out \"" + out + L"\"",
                              &output);
    SetEnvironmentVariableW(kNoStillVariable, nullptr);
    EXPECT_EQ(rc, 0) << output;
    ASSERT_TRUE(ParseCaptureSummary(output, &summary)) << output;
    EXPECT_EQ(summary.frames, 5);
    EXPECT_EQ(summary.stillWidth, 0);
    EXPECT_EQ(summary.stillHeight, 0);
    EXPECT_EQ(GetFileAttributesW((out + L"\\still.bmp").c_str()), INVALID_FILE_ATTRIBUTES);
    DeleteFileW((out + L"\\snapshot.bmp").c_str());
    RemoveDirectoryW(out.c_str());

    // Unregistration takes everything away again.
    ASSERT_EQ(RegisterServer(dll_, true), 0);
    EXPECT_FALSE(ClassKeyExists(classKey));
    EXPECT_FALSE(ClassKeyExists(captureInstance));
    EXPECT_FALSE(ClassKeyExists(legacyInstance));
    EXPECT_FALSE(FindVideoInputDevice(kTestSourceName, nullptr, nullptr));
}

TEST_F(DeviceTest, CaptureHostFailsClearlyWithoutTheDevice)
{
    std::string output;
    EXPECT_EQ(RunProcess(L"\"" + host_ + L"\" --device \"no such device\" --frames 5", &output), 2);
    EXPECT_TRUE(output.empty()) << "no summary line without a device: " << output;
    EXPECT_EQ(RunProcess(L"\"" + host_ + L"\" --frames 0", &output), 2);
}
