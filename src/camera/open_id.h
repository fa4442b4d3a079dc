#pragma once
// The text given to OpenInternal: an optional prefix character choosing the store's parameters,
// the device id, and an optional parameter tail from the first ';'.

#include <optional>
#include <string>

namespace halvec {

struct OpenId {
    std::u16string id;
    std::u16string params;

    // Empty when the text or its id is empty.
    static std::optional<OpenId> parse(const std::u16string& text);
};

}  // namespace halvec
