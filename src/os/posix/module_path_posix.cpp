#include <unistd.h>

#include <string>

namespace halvec::os {

// Natively the module is the executable itself.
std::string platformModulePath(void*)
{
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

void pinModule() {}

}  // namespace halvec::os
