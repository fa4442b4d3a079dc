/*
 * Turns UTF-8 strings into filesystem paths and tests for regular files, a directory or a failed
 * query counting as absent.
 */
#include "runtime/runtime_platform.h"

namespace halvec {

std::filesystem::path utf8Path(const std::string& path)
{
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
}

bool fileExists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(utf8Path(path), ec);
}

}  // namespace halvec
