/*
 * Opens files by UTF-16 path in binary mode and tells how many bytes lie between the current
 * position and the end.
 */
#include "os/binary_file.h"

#include <cwchar>

namespace halvec {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide characters are UTF-16 units");

std::FILE* OpenBinaryFile(const char16_t* path, bool forWriting)
{
    if (!path || !*path)
        return nullptr;
    return _wfopen(reinterpret_cast<const wchar_t*>(path), forWriting ? L"wb" : L"rb");
}

std::int64_t RemainingFileBytes(std::FILE* file)
{
    const std::int64_t here = _ftelli64(file);
    if (here < 0 || _fseeki64(file, 0, SEEK_END) != 0)
        return -1;
    const std::int64_t end = _ftelli64(file);
    // The position is put back before the result is given, so a caller can go on reading.
    if (_fseeki64(file, here, SEEK_SET) != 0 || end < here)
        return -1;
    return end - here;
}

}  // namespace halvec
