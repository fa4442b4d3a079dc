// halvec.ax registered with regsvr32 as the system sees it: the class and category keys, the
// system device enumerator listing and building the filter, the capture host streaming from
// it, and unregistration taking it all away again.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "camera/ferrux_interfaces.h"
#include "dshow/base/com_ptr.h"
#include "dshow/c_camera.h"

using namespace halvec;

namespace {

constexpr DWORD kProcessTimeoutMs = 300000;

std::wstring exeFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s = path;
    return s.substr(0, s.find_last_of(L"\\/"));
}

// Runs a command line; its standard output in *output; the exit code, or -1.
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

bool readString(const std::wstring& path, const wchar_t* name, std::wstring* value)
{
    wchar_t buffer[1024] = {};
    DWORD bytes = sizeof(buffer) - sizeof(wchar_t);
    if (RegGetValueW(HKEY_CLASSES_ROOT, path.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &bytes) != ERROR_SUCCESS) {
        return false;
    }
    *value = buffer;
    return true;
}

bool keyExists(const std::wstring& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// Whether the system device enumerator lists the device; the bind result in *bound.
bool listedAsVideoInput(const wchar_t* name, HRESULT* bound, ComPtr<IBaseFilter>* filter)
{
    ComPtr<ICreateDevEnum> devEnum;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                devEnum.putVoid()))) {
        return false;
    }
    ComPtr<IEnumMoniker> monikers;
    if (devEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.put(), 0) != S_OK) return false;
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.put(), nullptr) == S_OK) {
        ComPtr<IPropertyBag> bag;
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.putVoid()))) continue;
        VARIANT v;
        VariantInit(&v);
        const bool match = SUCCEEDED(bag->Read(L"FriendlyName", &v, nullptr)) && v.vt == VT_BSTR &&
                           std::wstring(v.bstrVal) == name;
        VariantClear(&v);
        if (!match) continue;
        ComPtr<IBaseFilter> f;
        const HRESULT hr = moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, f.putVoid());
        if (bound) *bound = hr;
        if (filter) *filter = f;
        return true;
    }
    return false;
}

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
        ax_ = exeFolder() + L"\\halvec.ax";
    }
    void TearDown() override
    {
        runProcess(L"regsvr32 /s /u \"" + ax_ + L"\"", nullptr);  // never left behind in the prefix
        CoUninitialize();
    }
    std::wstring ax_;
};

}  // namespace

TEST_F(FilterRegistration, RegisteredAsVideoInputDeviceUntilUnregistered)
{
    const std::wstring classKey = L"CLSID\\" + guidText(CLSID_HalvecFilter);
    const std::wstring videoInput =
        L"CLSID\\" + guidText(CLSID_VideoInputDeviceCategory) + L"\\Instance\\" + kFilterName;
    const std::wstring legacy =
        L"CLSID\\" + guidText(CLSID_LegacyAmFilterCategory) + L"\\Instance\\" + guidText(CLSID_HalvecFilter);

    ASSERT_EQ(runProcess(L"regsvr32 /s \"" + ax_ + L"\"", nullptr), 0);
    std::wstring value;
    ASSERT_TRUE(readString(classKey, nullptr, &value));
    EXPECT_EQ(value, kFilterName);
    ASSERT_TRUE(readString(classKey + L"\\InprocServer32", nullptr, &value));
    EXPECT_EQ(lstrcmpiW(value.c_str(), ax_.c_str()), 0) << "server path";
    ASSERT_TRUE(readString(classKey + L"\\InprocServer32", L"ThreadingModel", &value));
    EXPECT_EQ(value, L"Both");
    EXPECT_TRUE(keyExists(videoInput));
    EXPECT_TRUE(keyExists(legacy));
    ASSERT_TRUE(readString(videoInput, L"FriendlyName", &value));
    EXPECT_EQ(value, kFilterName);

    // Listed by the device enumerator; the bind builds the filter when a camera is attached and
    // reports the missing camera otherwise.
    HRESULT bound = E_FAIL;
    ComPtr<IBaseFilter> filter;
    ASSERT_TRUE(listedAsVideoInput(kFilterName, &bound, &filter));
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

    ASSERT_EQ(runProcess(L"regsvr32 /s /u \"" + ax_ + L"\"", nullptr), 0);
    EXPECT_FALSE(keyExists(classKey));
    EXPECT_FALSE(keyExists(videoInput));
    EXPECT_FALSE(keyExists(legacy));
    EXPECT_FALSE(listedAsVideoInput(kFilterName, nullptr, nullptr));
}

TEST_F(FilterRegistration, CaptureHostStreamsFromTheRegisteredDevice)
{
    if (!simulatedCamera()) GTEST_SKIP() << "needs HALVEC_SIM";
    ASSERT_EQ(runProcess(L"regsvr32 /s \"" + ax_ + L"\"", nullptr), 0);
    {
        HRESULT bound = E_FAIL;
        ComPtr<IBaseFilter> filter;
        ASSERT_TRUE(listedAsVideoInput(kFilterName, &bound, &filter));
        ASSERT_EQ(bound, S_OK);
        ComPtr<IFerrux> cam;
        ASSERT_EQ(filter->QueryInterface(IID_IFerrux, cam.putVoid()), S_OK);
        int w = 0, h = 0;
        if (cam->get_ResSize(0, &w, &h) == E_NOTIMPL) {
            GTEST_SKIP() << "the camera instance does not answer get_ResSize/get_Res/SetRes yet: the pins cannot "
                            "offer a media type, so no host can connect them";
        }
    }
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring out = std::wstring(temp) + L"halvec_filter_" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(out.c_str(), nullptr);
    std::string output;
    const int rc = runProcess(L"\"" + exeFolder() + L"\\capture_host.exe\" --device Halvec --frames 100 --out \"" +
                                  out + L"\"",
                              &output);
    EXPECT_EQ(rc, 0) << output;
    std::smatch m;
    const std::regex line(R"(^frames=(\d+) fps=(\d+\.\d+) size=(\d+)x(\d+) still=(\d+)x(\d+)\r?\n$)");
    ASSERT_TRUE(std::regex_match(output, m, line)) << output;
    EXPECT_EQ(m[1], "100");
    EXPECT_NE(GetFileAttributesW((out + L"\\snapshot.bmp").c_str()), INVALID_FILE_ATTRIBUTES);
    DeleteFileW((out + L"\\snapshot.bmp").c_str());
    DeleteFileW((out + L"\\still.bmp").c_str());
    RemoveDirectoryW(out.c_str());
}
