#pragma once
// Enumeration of the attached cameras and their open by id.

#include <cstdint>
#include <string>

#include "camera_face/enum_entry.h"

namespace halvec {

class BaseImpl;

// The cameras' interface class and its text as device paths end with it.
inline constexpr const char16_t* kCameraInterfaceClass = u"{DCA1222A-3CFA-5DA1-99F0-A3CB2067CD32}";
// Kernel-driver indices searched per product id.
inline constexpr std::uint32_t kDriverIndexCount = 20;

// list: kEnumListSize entries, or null to count only. Answer: the entries found (at most 128).
std::uint32_t EnumDevices(EnumEntry* list);
std::uint32_t EnumDevicesNoWheel(EnumEntry* list);
// EnumDevices with each model pointer replaced by the model's ModelInfoExport.
std::uint32_t EnumForExports(EnumEntry* list);
// Fills a zeroed entry from an interface path of a camera; false when the path is not one.
bool MatchDevicePath(const std::u16string& path, EnumEntry& entry);
// The camera object for an OpenId text, or null.
BaseImpl* OpenInternal(const std::u16string& text);
// Opens the first enumerated camera, with the prefix character when it is not 0.
BaseImpl* OpenFirst(char16_t prefix);

}  // namespace halvec
