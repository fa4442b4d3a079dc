#include "os/registry.h"

#include <algorithm>
#include <cstring>

// The typed accessors, shared by both registries: they only shape values for queryValue/setValue.
namespace halvec::os {

LONG RegistryKey::queryDword(const std::string& name, DWORD& out) const
{
    RegValue v;
    const LONG rc = queryValue(name, v);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (v.type != RegType::Dword || v.data.size() != sizeof(DWORD))
        return ERROR_INVALID_PARAMETER;
    std::memcpy(&out, v.data.data(), sizeof(DWORD));
    return ERROR_SUCCESS;
}

LONG RegistryKey::queryString(const std::string& name, std::string& out) const
{
    RegValue v;
    const LONG rc = queryValue(name, v);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (v.type != RegType::String)
        return ERROR_INVALID_PARAMETER;
    out.assign(v.data.begin(), v.data.end());
    out.erase(std::find(out.begin(), out.end(), '\0'), out.end());
    return ERROR_SUCCESS;
}

LONG RegistryKey::setDword(const std::string& name, DWORD value)
{
    RegValue v{RegType::Dword, std::vector<std::uint8_t>(sizeof value)};
    std::memcpy(v.data.data(), &value, sizeof value);
    return setValue(name, v);
}

LONG RegistryKey::setString(const std::string& name, const std::string& value)
{
    return setValue(name, RegValue{RegType::String, std::vector<std::uint8_t>(value.begin(), value.end())});
}

LONG RegistryKey::setBinary(const std::string& name, const void* data, std::size_t size)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    return setValue(name, RegValue{RegType::Binary, std::vector<std::uint8_t>(p, p + size)});
}

}  // namespace halvec::os
