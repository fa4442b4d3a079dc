#include "ui/mui_table.h"

#include <algorithm>
#include <vector>

#include "ui/mui_languages.h"

namespace halvec {
namespace {

bool contains(std::u16string_view set, char16_t c) { return set.find(c) != std::u16string_view::npos; }

// The conversions of a printf format in order; "%%" is none. A '%' that starts no valid
// conversion counts by its text up to and including the character that ends it: it never matches
// a real one, and two such only match when they are the same, as a '*' in one may still take an
// argument.
std::vector<std::u16string> conversions(std::u16string_view text)
{
    std::vector<std::u16string> out;
    std::size_t i = 0;
    while ((i = text.find(u'%', i)) != std::u16string_view::npos) {
        const std::size_t start = i++;
        if (i < text.size() && text[i] == u'%') {
            ++i;
            continue;
        }
        while (i < text.size() && contains(u"-+ #0'", text[i]))
            ++i;
        while (i < text.size() && (contains(u"0123456789*", text[i])))
            ++i;
        if (i < text.size() && text[i] == u'.') {
            ++i;
            while (i < text.size() && contains(u"0123456789*", text[i]))
                ++i;
        }
        while (i < text.size() && contains(u"hlLIjztw3264", text[i]))
            ++i;
        if (i < text.size() && contains(u"diouxXeEfFgGaAcCsSpn", text[i])) {
            ++i;
            out.emplace_back(text.substr(start, i - start));
        } else {
            // The ending character belongs to it: printf takes "%-%" as one '%', so the next
            // conversion starts after it.
            i = std::min(i + 1, text.size());
            out.emplace_back(text.substr(start, i - start));
        }
    }
    return out;
}

}  // namespace

void MuiUnescape(std::u16string& text)
{
    static constexpr std::pair<char16_t, char16_t> kPairs[] = {{u'r', u'\r'}, {u'n', u'\n'}, {u't', u'\t'}};
    for (const auto& [letter, control] : kPairs) {
        const char16_t pair[] = {u'\\', letter, u'\0'};
        std::size_t at = 0;
        while ((at = text.find(pair, at)) != std::u16string::npos) {
            text.replace(at, 2, 1, control);
            ++at;
        }
    }
}

bool MuiSameConversions(std::u16string_view english, std::u16string_view localised)
{
    return conversions(english) == conversions(localised);
}

void MuiTable::MuiInit(std::uint16_t langId, const Loader& load)
{
    if (m_done)
        return;
    m_done = true;
    const char* bytes = nullptr;
    std::size_t size = 0;
    if (load(u"EN", bytes, size))
        MuiParse(bytes, size, true);
    const char16_t* resource = MuiLanguageResource(langId);
    if (!resource || !load(resource, bytes, size))
        return;
    m_active = MuiParse(bytes, size, false);
}

bool MuiTable::MuiParse(const char* bytes, std::size_t size, bool basePass)
{
    std::vector<MuiXmlElement> children;
    if (!MuiXmlReader::Read(bytes, size, children))
        return false;
    for (const MuiXmlElement& element : children)
        MuiOnStr(element, basePass);
    return true;
}

void MuiTable::MuiOnStr(const MuiXmlElement& element, bool basePass)
{
    const std::u16string* id = element.attribute(u"id");
    if (!id)
        return;
    const auto found = m_map.find(*id);
    if (basePass == (found != m_map.end()))
        return;  // a repeated English key, or a translation of a key English lacks
    const std::u16string* val = element.attribute(u"val");
    if (!val || val->empty())
        return;
    std::u16string text = *val;
    MuiUnescape(text);
    if (basePass) {
        m_map.emplace(*id, Entry{std::move(text), {}});
    } else if (MuiSameConversions(found->second.english, text)) {
        found->second.localised = std::move(text);
    }
}

const std::u16string* MuiTable::Translate(std::u16string_view english) const
{
    if (!m_active)
        return nullptr;
    for (const auto& [key, entry] : m_map)
        if (entry.english == english)
            return entry.localised.empty() ? nullptr : &entry.localised;
    return nullptr;
}

bool MuiTable::TranslateCaption(std::u16string_view caption, std::u16string& out) const
{
    if (caption.empty())
        return false;
    for (const auto& [key, entry] : m_map) {
        if (caption == entry.english) {
            if (entry.localised.empty())
                return false;
            out = entry.localised;
            return true;
        }
        if (!entry.localised.empty() && caption.size() == entry.english.size() + 1 && caption.back() == u':' &&
            caption.starts_with(entry.english)) {
            out = entry.localised + u':';
            return true;
        }
    }
    return false;
}

}  // namespace halvec
