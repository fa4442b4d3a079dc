// The test DLL registered with regsvr32 as a video-input device: the class and category keys,
// the system device enumerator, the class factory's aggregation rule, object counting, the
// capture host run against it, and unregistration.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "dshow/base/com_ptr.h"
#include "test_source_filter.h"

using namespace halvec;
using namespace halvec::test;

namespace {

constexpr DWORD kProcessTimeoutMs = 120000;

std::wstring exeFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s = path;
    return s.substr(0, s.find_last_of(L"\\/"));
}

// Runs a command line, collects its standard output, returns its exit code (-1 on failure).
int runProcess(const std::wstring& commandLine, std::string* output)
{
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) return -1;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writeEnd;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi = {};
    std::wstring cmd = commandLine;
    const BOOL started = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        return -1;
    }
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
        if (output) output->append(buffer, got);
    }
    CloseHandle(readEnd);
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(pi.hProcess, kProcessTimeoutMs) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return static_cast<int>(code);
}

std::wstring guidText(REFGUID g)
{
    wchar_t text[40] = {};
    StringFromGUID2(g, text, 40);
    return text;
}

bool readString(HKEY root, const std::wstring& path, const wchar_t* name, std::wstring* value)
{
    wchar_t buffer[1024] = {};
    DWORD bytes = sizeof(buffer) - sizeof(wchar_t);
    if (RegGetValueW(root, path.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &bytes) != ERROR_SUCCESS) return false;
    if (value) *value = buffer;
    return true;
}

bool keyExists(HKEY root, const std::wstring& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// Friendly names of the video-input devices, and the filter of the one named `bindName`.
std::vector<std::wstring> videoInputDevices(const wchar_t* bindName, ComPtr<IBaseFilter>* bound)
{
    std::vector<std::wstring> names;
    ComPtr<ICreateDevEnum> devEnum;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                devEnum.putVoid()))) {
        return names;
    }
    ComPtr<IEnumMoniker> monikers;
    if (devEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.put(), 0) != S_OK) return names;
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.put(), nullptr) == S_OK) {
        ComPtr<IPropertyBag> bag;
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.putVoid()))) continue;
        VARIANT v;
        VariantInit(&v);
        if (SUCCEEDED(bag->Read(L"FriendlyName", &v, nullptr)) && v.vt == VT_BSTR) {
            names.emplace_back(v.bstrVal);
            if (bound && bindName && names.back() == bindName) {
                moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, bound->putVoid());
            }
        }
        VariantClear(&v);
    }
    return names;
}

bool contains(const std::vector<std::wstring>& names, const wchar_t* name)
{
    for (const std::wstring& n : names) {
        if (n == name) return true;
    }
    return false;
}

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
        dll_ = exeFolder() + L"\\halvec_test_source.dll";
        host_ = exeFolder() + L"\\capture_host.exe";
    }
    void TearDown() override
    {
        // Never leave the test device behind in the shared prefix.
        runProcess(L"regsvr32 /s /u \"" + dll_ + L"\"", nullptr);
        CoUninitialize();
    }
    std::wstring dll_;
    std::wstring host_;
};

}  // namespace

TEST_F(DeviceTest, RegisteredFilterIsAVideoInputDeviceUntilUnregistered)
{
    const std::wstring classKey = L"CLSID\\" + guidText(CLSID_TestSource);
    const std::wstring captureInstance = L"CLSID\\" + guidText(CLSID_VideoInputDeviceCategory) + L"\\Instance\\" +
                                         kTestSourceName;
    const std::wstring legacyInstance = L"CLSID\\" + guidText(CLSID_LegacyAmFilterCategory) + L"\\Instance\\" +
                                        guidText(CLSID_TestSource);

    ASSERT_EQ(runProcess(L"regsvr32 /s \"" + dll_ + L"\"", nullptr), 0);

    std::wstring value;
    ASSERT_TRUE(readString(HKEY_CLASSES_ROOT, classKey, nullptr, &value));
    EXPECT_EQ(value, kTestSourceName);
    ASSERT_TRUE(readString(HKEY_CLASSES_ROOT, classKey + L"\\InprocServer32", nullptr, &value));
    EXPECT_EQ(lstrcmpiW(value.c_str(), dll_.c_str()), 0) << "server path";
    ASSERT_TRUE(readString(HKEY_CLASSES_ROOT, classKey + L"\\InprocServer32", L"ThreadingModel", &value));
    EXPECT_EQ(value, L"Both");
    EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, captureInstance));
    EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, legacyInstance));

    // The device enumerator lists it under its friendly name and builds it.
    {
        ComPtr<IBaseFilter> filter;
        const std::vector<std::wstring> names = videoInputDevices(kTestSourceName, &filter);
        ASSERT_TRUE(contains(names, kTestSourceName));
        ASSERT_TRUE(filter);
        CLSID clsid = CLSID_NULL;
        ASSERT_EQ(filter->GetClassID(&clsid), S_OK);
        EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_TestSource));
        // While an object lives the DLL must stay.
        auto canUnload = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"halvec_test_source.dll"), "DllCanUnloadNow")));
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
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring out = std::wstring(temp) + L"halvec_capture_" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(out.c_str(), nullptr);
    std::string output;
    ASSERT_EQ(runProcess(L"\"" + host_ + L"\" --device \"test source\" --frames 60 --out \"" + out + L"\"", &output), 0)
        << output;
    std::smatch m;
    const std::regex line(R"(^frames=(\d+) fps=(\d+\.\d+) size=(\d+)x(\d+) still=(\d+)x(\d+)\r?\n$)");
    ASSERT_TRUE(std::regex_match(output, m, line)) << output;
    EXPECT_EQ(m[1], "60");
    EXPECT_GT(std::stod(m[2]), 0.0);
    EXPECT_EQ(m[3], "64");
    EXPECT_EQ(m[4], "48");
    EXPECT_EQ(m[5], "128");
    EXPECT_EQ(m[6], "96");

    // The snapshot is the 60th frame: a 64x48 24-bit bottom-up BMP of the pattern.
    FILE* f = _wfopen((out + L"\\snapshot.bmp").c_str(), L"rb");
    ASSERT_NE(f, nullptr);
    std::vector<BYTE> bmp(1 << 16);
    bmp.resize(std::fread(bmp.data(), 1, bmp.size(), f));
    std::fclose(f);
    ASSERT_EQ(bmp.size(), 54u + 64 * 3 * 48);
    BITMAPINFOHEADER info;
    std::memcpy(&info, bmp.data() + 14, sizeof(info));
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(info.biWidth, 64);
    EXPECT_EQ(info.biHeight, 48);
    EXPECT_EQ(info.biBitCount, 24);
    const BYTE* pixels = bmp.data() + 54;
    const int row = 7, x = 5;
    EXPECT_EQ(pixels[row * 192 + x * 3 + 0], x);
    EXPECT_EQ(pixels[row * 192 + x * 3 + 1], row);
    EXPECT_EQ(pixels[row * 192 + x * 3 + 2], 59);
    f = _wfopen((out + L"\\still.bmp").c_str(), L"rb");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 0, SEEK_END);
    EXPECT_EQ(std::ftell(f), 54 + 128 * 3 * 96);
    std::fclose(f);
    DeleteFileW((out + L"\\snapshot.bmp").c_str());
    DeleteFileW((out + L"\\still.bmp").c_str());

    // A device without a still pin: no still, and the line says 0x0.
    SetEnvironmentVariableW(kNoStillVariable, L"1");
    output.clear();
    const int rc = runProcess(L"\"" + host_ + L"\" --device \"test source\" --frames 5 --out \"" + out + L"\"", &output);
    SetEnvironmentVariableW(kNoStillVariable, nullptr);
    EXPECT_EQ(rc, 0) << output;
    ASSERT_TRUE(std::regex_match(output, m, line)) << output;
    EXPECT_EQ(m[1], "5");
    EXPECT_EQ(m[5], "0");
    EXPECT_EQ(m[6], "0");
    EXPECT_EQ(GetFileAttributesW((out + L"\\still.bmp").c_str()), INVALID_FILE_ATTRIBUTES);
    DeleteFileW((out + L"\\snapshot.bmp").c_str());
    RemoveDirectoryW(out.c_str());

    // Unregistration takes everything away again.
    ASSERT_EQ(runProcess(L"regsvr32 /s /u \"" + dll_ + L"\"", nullptr), 0);
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, classKey));
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, captureInstance));
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, legacyInstance));
    EXPECT_FALSE(contains(videoInputDevices(nullptr, nullptr), kTestSourceName));
}

TEST_F(DeviceTest, CaptureHostFailsClearlyWithoutTheDevice)
{
    std::string output;
    EXPECT_EQ(runProcess(L"\"" + host_ + L"\" --device \"no such device\" --frames 5", &output), 2);
    EXPECT_TRUE(output.empty()) << "no summary line without a device: " << output;
    EXPECT_EQ(runProcess(L"\"" + host_ + L"\" --frames 0", &output), 2);
}
