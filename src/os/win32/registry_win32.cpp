/*
 * Reads, writes, deletes and enumerates registry values under the machine or user hive, taking
 * names and strings as UTF-8 and converting them at each call. open stores a key handle in impl_,
 * which the value and enumeration methods then work on; without one they return
 * ERROR_INVALID_HANDLE. deleteTree takes its own hive and path and needs no open key. Results are
 * the system's own LONG codes.
 */
#include "os/registry.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "os/win32/wide_string.h"

namespace halvec::os {

struct RegistryKey::Impl {
    HKEY key = nullptr;
    // close, move assignment and destruction all release the handle through this destructor.
    ~Impl()
    {
        if (key)
            RegCloseKey(key);
    }
};

namespace {
HKEY hiveKey(Hive h) { return h == Hive::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }
}  // namespace

RegistryKey::RegistryKey() = default;
RegistryKey::~RegistryKey() = default;
RegistryKey::RegistryKey(RegistryKey&&) noexcept = default;
RegistryKey& RegistryKey::operator=(RegistryKey&&) noexcept = default;

LONG RegistryKey::open(Hive hive, const std::string& path, bool create, bool writable)
{
    // The old key is closed first, so after a failed open the object holds none.
    close();
    HKEY key = nullptr;
    const std::wstring wpath = toWide(path);
    const REGSAM access = writable ? KEY_READ | KEY_WRITE : KEY_READ;
    LONG rc;
    if (create)
        rc = RegCreateKeyExW(hiveKey(hive), wpath.c_str(), 0, nullptr, 0, access, nullptr, &key, nullptr);
    else
        rc = RegOpenKeyExW(hiveKey(hive), wpath.c_str(), 0, access, &key);
    if (rc != ERROR_SUCCESS)
        return rc;
    // Made only once the system has given a key, so a non-null impl_ means an open key.
    impl_ = std::make_unique<Impl>();
    impl_->key = key;
    return ERROR_SUCCESS;
}

void RegistryKey::close() { impl_.reset(); }

bool RegistryKey::isOpen() const { return impl_ != nullptr; }

LONG RegistryKey::queryValue(const std::string& name, RegValue& out) const
{
    if (!impl_)
        return ERROR_INVALID_HANDLE;
    const std::wstring wname = toWide(name);
    DWORD type = 0, size = 0;
    // The first call passes no buffer and only learns the size; the second fetches the bytes. If
    // the value grows in between, the second call fails and out is left untouched.
    LONG rc = RegQueryValueExW(impl_->key, wname.c_str(), nullptr, &type, nullptr, &size);
    if (rc != ERROR_SUCCESS)
        return rc;
    std::vector<std::uint8_t> data(size);
    rc = RegQueryValueExW(impl_->key, wname.c_str(), nullptr, &type, data.data(), &size);
    if (rc != ERROR_SUCCESS)
        return rc;
    // The second call reports the bytes it really wrote, which can be fewer if the value shrank in
    // between.
    data.resize(size);
    out.type = static_cast<RegType>(type);
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        // Stored strings need not carry their terminator: take the code units up to the first NUL.
        std::wstring w(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
        w.erase(std::find(w.begin(), w.end(), L'\0'), w.end());
        const std::string utf8 = toUtf8(w);
        // An expandable string is reported as String too, with its variables left unexpanded.
        out.type = RegType::String;
        out.data.assign(utf8.begin(), utf8.end());
    } else {
        out.data = std::move(data);
    }
    return ERROR_SUCCESS;
}

LONG RegistryKey::setValue(const std::string& name, const RegValue& value)
{
    if (!impl_)
        return ERROR_INVALID_HANDLE;
    const std::wstring wname = toWide(name);
    if (value.type == RegType::String) {
        const std::wstring w = toWide(std::string(value.data.begin(), value.data.end()));
        // The stored size includes the terminator: "abc" is written as (3 + 1) * 2 = 8 bytes.
        return RegSetValueExW(impl_->key, wname.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(w.c_str()),
                              static_cast<DWORD>((w.size() + 1) * sizeof(wchar_t)));
    }
    return RegSetValueExW(impl_->key, wname.c_str(), 0, static_cast<DWORD>(value.type), value.data.data(),
                          static_cast<DWORD>(value.data.size()));
}

LONG RegistryKey::deleteValue(const std::string& name)
{
    if (!impl_)
        return ERROR_INVALID_HANDLE;
    return RegDeleteValueW(impl_->key, toWide(name).c_str());
}

LONG RegistryKey::enumValueNames(std::vector<std::string>& out) const
{
    if (!impl_)
        return ERROR_INVALID_HANDLE;
    out.clear();
    for (DWORD i = 0;; ++i) {
        wchar_t name[16384];
        // Set anew on each turn, because the call overwrites len with the length of the name.
        // Value names have at most 16383 characters, so one always fits with its terminator.
        DWORD len = 16384;
        const LONG rc = RegEnumValueW(impl_->key, i, name, &len, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS)
            return ERROR_SUCCESS;
        if (rc != ERROR_SUCCESS)
            return rc;
        out.push_back(toUtf8(std::wstring(name, len)));
    }
}

LONG RegistryKey::enumSubkeys(std::vector<std::string>& out) const
{
    if (!impl_)
        return ERROR_INVALID_HANDLE;
    out.clear();
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        // Key names have at most 255 characters, plus the terminator.
        DWORD len = 256;
        const LONG rc = RegEnumKeyExW(impl_->key, i, name, &len, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS)
            return ERROR_SUCCESS;
        if (rc != ERROR_SUCCESS)
            return rc;
        out.push_back(toUtf8(std::wstring(name, len)));
    }
}

LONG RegistryKey::deleteTree(Hive hive, const std::string& path)
{
    // With a subkey named, the subkey itself goes too.
    return RegDeleteTreeW(hiveKey(hive), toWide(path).c_str());
}

void resetMemoryRegistry() {}

}  // namespace halvec::os
