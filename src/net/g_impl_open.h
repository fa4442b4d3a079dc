#pragma once
// Opening a network camera by its "~" id.

#include <string>

namespace halvec {

class BaseImpl;

// The camera instance of the network camera the id names ("~" and the camera's name), or null
// when no network-camera manager exists or it knows no such camera.
BaseImpl* GImplOpen(const std::u16string& id, const std::u16string& params);

}  // namespace halvec
