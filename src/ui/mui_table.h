#pragma once
// The string map of the property pages: key -> (English text, localised text), ordered by key.
// The English table defines the keys; the table of the user's language supplies translations.
// Texts are looked up by their English wording, so a dialog written in English is localised by
// comparing each caption with the English texts.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "ui/mui_xml_reader.h"

namespace halvec {

// Replaces the pairs backslash-r, backslash-n and backslash-t, in that order, by the control
// characters they name.
void MuiUnescape(std::u16string& text);

// True when both texts hold the same printf conversions in the same order. Translations are
// used as format strings, so one with other conversions would read the wrong arguments.
bool MuiSameConversions(std::u16string_view english, std::u16string_view localised);

class MuiTable {
public:
    struct Entry {
        std::u16string english;
        std::u16string localised;  // empty: not translated
    };
    // The bytes of the table resource of a name, or false when there is none.
    using Loader = std::function<bool(const char16_t* name, const char*& bytes, std::size_t& size)>;

    // Once per table: the English table, then the table of the language (0 is not resolved here:
    // the caller passes the user's language). Later calls change nothing.
    void MuiInit(std::uint16_t langId, const Loader& load);

    // One table document; basePass: the English one. False when it is not a table document.
    bool MuiParse(const char* bytes, std::size_t size, bool basePass);
    // One child element of the table.
    void MuiOnStr(const MuiXmlElement& element, bool basePass);

    // The localised text of the first entry (in key order) whose English text is `english`, or
    // null when there is none or translation is off.
    const std::u16string* Translate(std::u16string_view english) const;
    // The caption a control gets: the translation of the caption, or of the caption without a
    // trailing ':' (the colon kept). False when the caption stays.
    bool TranslateCaption(std::u16string_view caption, std::u16string& out) const;

    bool active() const { return m_active; }
    bool done() const { return m_done; }
    const std::map<std::u16string, Entry>& entries() const { return m_map; }

private:
    std::map<std::u16string, Entry> m_map;
    bool m_active = false;
    bool m_done = false;
};

}  // namespace halvec
