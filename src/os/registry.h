#pragma once
// Registry access: the real registry in the Windows build, an in-memory registry with the same
// semantics natively. Results are Win32 error codes (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND...).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "os/hresult.h"

namespace halvec::os {

enum class Hive { LocalMachine, CurrentUser };

enum class RegType : std::uint32_t { None = 0, String = 1, Binary = 3, Dword = 4 };

struct RegValue {
    RegType type = RegType::None;
    std::vector<std::uint8_t> data;  // strings: UTF-8 without terminator
};

class RegistryKey {
public:
    RegistryKey();
    ~RegistryKey();
    RegistryKey(RegistryKey&&) noexcept;
    RegistryKey& operator=(RegistryKey&&) noexcept;

    // Path components separated by '\'. create=false fails with ERROR_FILE_NOT_FOUND when absent.
    LONG open(Hive hive, const std::string& path, bool create, bool writable = true);
    void close();
    bool isOpen() const;

    LONG queryValue(const std::string& name, RegValue& out) const;
    LONG queryDword(const std::string& name, DWORD& out) const;  // ERROR_INVALID_PARAMETER on a wrong type/size
    LONG queryString(const std::string& name, std::string& out) const;
    LONG setValue(const std::string& name, const RegValue& value);
    LONG setDword(const std::string& name, DWORD value);
    LONG setString(const std::string& name, const std::string& value);
    LONG setBinary(const std::string& name, const void* data, std::size_t size);
    LONG deleteValue(const std::string& name);
    LONG enumValueNames(std::vector<std::string>& out) const;
    LONG enumSubkeys(std::vector<std::string>& out) const;

    // Deletes a subkey and everything below it.
    static LONG deleteTree(Hive hive, const std::string& path);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// Natively: empties the in-memory registry (tests). No effect in the Windows build.
void resetMemoryRegistry();

}  // namespace halvec::os
