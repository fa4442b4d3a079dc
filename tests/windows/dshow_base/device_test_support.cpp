#include "device_test_support.h"

#include <cstdio>
#include <cstring>
#include <regex>

#include "dshow_base/video_input_devices.h"

namespace halvec::test {

std::wstring ExeFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s = path;
    return s.substr(0, s.find_last_of(L"\\/"));
}

int RunProcess(const std::wstring& commandLine, std::string* output, DWORD timeoutMs)
{
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &sa, 0))
        return -1;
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
        if (output)
            output->append(buffer, got);
    }
    CloseHandle(readEnd);
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(pi.hProcess, timeoutMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return static_cast<int>(code);
}

int RegisterServer(const std::wstring& path, bool unregister)
{
    return RunProcess(std::wstring(L"regsvr32 /s ") + (unregister ? L"/u " : L"") + L"\"" + path + L"\"", nullptr);
}

std::wstring GuidText(REFGUID guid)
{
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

bool ReadClassString(const std::wstring& path, const wchar_t* name, std::wstring* value)
{
    wchar_t buffer[1024] = {};
    DWORD bytes = sizeof(buffer) - sizeof(wchar_t);
    if (RegGetValueW(HKEY_CLASSES_ROOT, path.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &bytes) != ERROR_SUCCESS) {
        return false;
    }
    if (value)
        *value = buffer;
    return true;
}

bool ClassKeyExists(const std::wstring& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

bool FindVideoInputDevice(const wchar_t* name, HRESULT* bound, ComPtr<IBaseFilter>* filter)
{
    bool found = false;
    VisitVideoInputDevices([&](const std::wstring& friendly, IMoniker* moniker) {
        if (friendly != name)
            return false;
        found = true;
        if (bound || filter) {
            ComPtr<IBaseFilter> f;
            const HRESULT hr = moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, f.putVoid());
            if (bound)
                *bound = hr;
            if (filter)
                *filter = f;
        }
        return true;
    });
    return found;
}

std::wstring MakeTempFolder(const wchar_t* tag)
{
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + tag + L"_" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

bool ParseCaptureSummary(const std::string& output, CaptureSummary* summary)
{
    static const std::regex line(
        R"(^frames=(\d+) fps=(\d+\.\d+) size=(\d+)x(\d+) still=(\d+)x(\d+) exposure=(\d+) gain=(\d+)\r?\n$)");
    std::smatch m;
    if (!std::regex_match(output, m, line))
        return false;
    summary->frames = std::stoi(m[1]);
    summary->fps = std::stod(m[2]);
    summary->width = std::stoi(m[3]);
    summary->height = std::stoi(m[4]);
    summary->stillWidth = std::stoi(m[5]);
    summary->stillHeight = std::stoi(m[6]);
    summary->exposureUs = std::stoul(m[7]);
    summary->gain = std::stoi(m[8]);
    return true;
}

bool ReadBmp(const std::wstring& path, BmpImage* image)
{
    constexpr std::size_t kHeaderBytes = 54;  // file header and info header
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f)
        return false;
    std::vector<BYTE> bytes;
    BYTE chunk[65536];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof(chunk), f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(f);
    if (bytes.size() < kHeaderBytes || bytes[0] != 'B' || bytes[1] != 'M')
        return false;
    std::memcpy(&image->info, bytes.data() + 14, sizeof(image->info));
    image->fileSize = bytes.size();
    image->pixels.assign(bytes.begin() + kHeaderBytes, bytes.end());
    return true;
}

}  // namespace halvec::test
