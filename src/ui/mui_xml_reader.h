#pragma once
// Reader of the language-table documents: UTF-8 XML (an optional byte-order mark, declaration,
// comments and processing instructions around one root element) whose root `mui` holds the
// `str` elements. It checks well-formedness as far as these documents need it and resolves the
// predefined entities and character references; a document type declaration is refused, so no
// entity ever expands to more than one character.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace halvec {

struct MuiXmlElement {
    std::u16string name;
    std::vector<std::pair<std::u16string, std::u16string>> attributes;  // in document order

    // The attribute's value, or null when the element has none of that name.
    const std::u16string* attribute(std::u16string_view attributeName) const;
};

class MuiXmlReader {
public:
    // The child elements of the root element `mui`, in document order (their own children are
    // checked and skipped). False, with `children` untouched, when the bytes are not a
    // well-formed document or its root is not `mui`.
    static bool Read(const char* bytes, std::size_t size, std::vector<MuiXmlElement>& children);
};

}  // namespace halvec
