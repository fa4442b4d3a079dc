#include "dshow_base/server_registration.h"

#include <cwchar>
#include <string>

#include "dshow_base/filter_registration.h"

namespace halvec {

namespace {

// A GUID in registry form, {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}, plus the terminator.
constexpr int kGuidTextChars = 39;
// Long enough for any module path the loader can give us.
constexpr DWORD kModulePathChars = 32768;

std::wstring clsidKeyPath(REFCLSID clsid)
{
    wchar_t text[kGuidTextChars + 1] = {};
    StringFromGUID2(clsid, text, kGuidTextChars + 1);
    return std::wstring(L"CLSID\\") + text;
}

HRESULT setString(HKEY key, const wchar_t* valueName, const wchar_t* value)
{
    const DWORD bytes = static_cast<DWORD>((std::wcslen(value) + 1) * sizeof(wchar_t));
    const LONG rc = RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), bytes);
    return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(rc);
}

HRESULT createKey(HKEY parent, const std::wstring& path, HKEY* key)
{
    const LONG rc = RegCreateKeyExW(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, key,
                                    nullptr);
    return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(rc);
}

bool isNotRegistered(HRESULT hr)
{
    return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
}

}  // namespace

HRESULT RegisterClassServer(REFCLSID clsid, const wchar_t* name, const wchar_t* modulePath)
{
    const std::wstring path = clsidKeyPath(clsid);
    HKEY classKey = nullptr;
    HRESULT hr = createKey(HKEY_CLASSES_ROOT, path, &classKey);
    if (FAILED(hr))
        return hr;
    hr = setString(classKey, nullptr, name ? name : L"");
    HKEY serverKey = nullptr;
    if (SUCCEEDED(hr))
        hr = createKey(classKey, L"InprocServer32", &serverKey);
    if (SUCCEEDED(hr))
        hr = setString(serverKey, nullptr, modulePath);
    // The objects take their own locks and may be called from any apartment.
    if (SUCCEEDED(hr))
        hr = setString(serverKey, L"ThreadingModel", L"Both");
    if (serverKey)
        RegCloseKey(serverKey);
    RegCloseKey(classKey);
    return hr;
}

HRESULT UnregisterClassServer(REFCLSID clsid)
{
    const LONG rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, clsidKeyPath(clsid).c_str());
    if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND)
        return S_OK;
    return HRESULT_FROM_WIN32(rc);
}

HRESULT RegisterServers(const CFactoryTemplate* table, int count, bool registering)
{
    if (registering) {
        std::wstring modulePath(kModulePathChars, L'\0');
        const DWORD n = GetModuleFileNameW(ShellModule(), modulePath.data(), kModulePathChars);
        if (n == 0 || n >= kModulePathChars)
            return HRESULT_FROM_WIN32(GetLastError());
        modulePath.resize(n);
        for (int i = 0; i < count; ++i) {
            if (!table[i].m_ClsID)
                continue;
            HRESULT hr = RegisterClassServer(*table[i].m_ClsID, table[i].m_Name, modulePath.c_str());
            if (FAILED(hr))
                return hr;
            if (table[i].m_pAMovieSetup_Filter) {
                hr = RegisterFilterSetup(*table[i].m_pAMovieSetup_Filter, true);
                if (FAILED(hr))
                    return hr;
            }
        }
        return S_OK;
    }
    HRESULT first = S_OK;
    for (int i = 0; i < count; ++i) {
        if (!table[i].m_ClsID)
            continue;
        if (table[i].m_pAMovieSetup_Filter) {
            const HRESULT hr = RegisterFilterSetup(*table[i].m_pAMovieSetup_Filter, false);
            if (FAILED(hr) && !isNotRegistered(hr) && SUCCEEDED(first))
                first = hr;
        }
        const HRESULT hr = UnregisterClassServer(*table[i].m_ClsID);
        if (FAILED(hr) && SUCCEEDED(first))
            first = hr;
    }
    return first;
}

}  // namespace halvec
