/*
 * Turns the bytes of a language table into the list of the root's child elements. Read first
 * decodes the whole input to code points, so that the Parser can index characters instead of
 * bytes. The parser then walks that text once through the shared index m_i, and each parsing step
 * leaves the index just past what it consumed. A failed step does not put the index back, so its
 * callers give up the whole document. The caller's vector is assigned only after the text behind
 * the root has been checked too.
 */
#include "ui/mui_xml_reader.h"

#include <cstdint>
#include <string_view>

namespace halvec {
namespace {

// Also keeps out the surrogate range 0xD800 to 0xDFFF, so code points that pass can go to
// appendUtf16 without making a lone surrogate.
bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// UTF-8 to code points, line ends folded to LF as XML reads them; false on a malformed sequence
// or a character XML does not allow.
bool decodeUtf8(const unsigned char* p, std::size_t n, std::u32string& out)
{
    std::size_t i = 0;
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        i = 3;
    while (i < n) {
        const unsigned char b = p[i];
        char32_t c;
        std::size_t extra;
        if (b < 0x80) {
            c = b;
            extra = 0;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            extra = 3;
        } else {
            return false;
        }
        // The last byte of the sequence sits at i + extra, so that index must be below n. A
        // three-byte lead at n - 2 gives i + 2 == n and is refused before any read past the end.
        if (extra > 0 && i + extra >= n)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (p[i + k] & 0x3F);
        }
        // The least code point that needs each length, indexed by the number of continuation
        // bytes. The overlong pair C0 AF decodes to 0x2F, below 0x80, and is refused.
        static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (c < kLeast[extra] || !isXmlChar(c))
            return false;
        i += extra + 1;
        // The index is already past the CR here, so p[i] is the byte after it. CR LF gives one LF,
        // and so does a lone CR.
        if (c == U'\r') {
            if (i < n && p[i] == '\n')
                ++i;
            c = U'\n';
        }
        out += c;
    }
    return true;
}

void appendUtf16(std::u16string& out, char32_t c)
{
    // Above 0xFFFF a code point becomes a surrogate pair. U+1F600 less 0x10000 is 0xF600: the
    // upper bits 0x3D give 0xD83D, the lower ten bits 0x200 give 0xDE00.
    if (c >= 0x10000) {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
        out += static_cast<char16_t>(c);
    }
}

bool isNameStart(char32_t c)
{
    // All code points from 0x80 up pass, so names are told apart from other characters strictly
    // only within ASCII.
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c == U'_' || c == U':' || c >= 0x80;
}
bool isNameChar(char32_t c) { return isNameStart(c) || (c >= U'0' && c <= U'9') || c == U'-' || c == U'.'; }
bool isSpace(char32_t c) { return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r'; }

class Parser {
public:
    explicit Parser(const std::u32string& text) : m_s(text) {}

    bool document(std::vector<MuiXmlElement>& children)
    {
        if (!misc())
            return false;
        MuiXmlElement root;
        bool empty = false;
        // A document type declaration fails here: misc leaves it unread, and the '!' after '<'
        // cannot start a name.
        if (!startTag(root, empty) || root.name != u"mui")
            return false;
        // An empty root has no end tag to look for; it is accepted and yields no children.
        if (!empty && !content(root.name, children))
            return false;
        return misc() && m_i == m_s.size();
    }

private:
    // At the end of the text the comparison sees an empty string and is false, so callers need no
    // more() check first.
    bool at(std::u32string_view lit) const { return m_s.compare(m_i, lit.size(), lit) == 0; }
    bool more() const { return m_i < m_s.size(); }

    bool skipSpace()
    {
        const std::size_t start = m_i;
        while (more() && isSpace(m_s[m_i]))
            ++m_i;
        return m_i != start;
    }

    // Skips past `end`; false when it never comes.
    bool skipPast(std::u32string_view end)
    {
        const std::size_t found = m_s.find(end, m_i);
        if (found == std::u32string::npos)
            return false;
        m_i = found + end.size();
        return true;
    }

    // One comment or processing instruction at the position, if there is one; false when it is
    // not closed.
    bool skipCommentOrPi(bool& found)
    {
        found = true;
        if (at(U"<!--")) {
            // The opening is stepped over before the search, so the dashes of "<!-->" do not also
            // count as the closing ones.
            m_i += 4;
            return skipPast(U"-->");
        }
        if (at(U"<?")) {
            m_i += 2;
            return skipPast(U"?>");
        }
        found = false;
        return true;
    }

    // Space, comments and processing instructions (the declaration among them).
    bool misc()
    {
        for (;;) {
            skipSpace();
            bool found = false;
            if (!skipCommentOrPi(found))
                return false;
            if (!found)
                return true;
        }
    }

    bool name(std::u16string& out)
    {
        if (!more() || !isNameStart(m_s[m_i]))
            return false;
        out.clear();
        while (more() && isNameChar(m_s[m_i]))
            appendUtf16(out, m_s[m_i++]);
        return true;
    }

    // After the '&': a predefined entity or a character reference, appended to out.
    bool reference(std::u16string& out)
    {
        // The search is not limited to nearby text: a bare '&' takes everything up to the next
        // ';', which then matches no entity and fails.
        const std::size_t semi = m_s.find(U';', m_i);
        if (semi == std::u32string::npos)
            return false;
        const std::u32string_view ref(m_s.data() + m_i, semi - m_i);
        m_i = semi + 1;
        static constexpr std::pair<std::u32string_view, char16_t> kEntities[] = {
            {U"lt", u'<'}, {U"gt", u'>'}, {U"amp", u'&'}, {U"quot", u'"'}, {U"apos", u'\''}};
        for (const auto& [entity, c] : kEntities) {
            if (ref == entity) {
                out += c;
                return true;
            }
        }
        if (ref.size() < 2 || ref[0] != U'#')
            return false;
        const bool hex = ref[1] == U'x';
        const std::u32string_view digits = ref.substr(hex ? 2 : 1);
        // Eight digits at most keep the value within 32 bits, since even FFFFFFFF fits, so it
        // cannot wrap round into a valid character. Leading zeros count towards the eight.
        if (digits.empty() || digits.size() > 8)
            return false;
        char32_t value = 0;
        for (char32_t d : digits) {
            int v;
            if (d >= U'0' && d <= U'9')
                v = static_cast<int>(d - U'0');
            else if (hex && d >= U'a' && d <= U'f')
                v = static_cast<int>(d - U'a' + 10);
            else if (hex && d >= U'A' && d <= U'F')
                v = static_cast<int>(d - U'A' + 10);
            else
                return false;
            value = value * (hex ? 16 : 10) + static_cast<char32_t>(v);
        }
        // Refuses references such as `&#0;` or `&#xD800;`, which decodeUtf8 would not let through
        // as raw bytes either.
        if (!isXmlChar(value))
            return false;
        appendUtf16(out, value);
        return true;
    }

    bool attributeValue(std::u16string& out)
    {
        if (!more() || (m_s[m_i] != U'"' && m_s[m_i] != U'\''))
            return false;
        const char32_t quote = m_s[m_i++];
        out.clear();
        while (more() && m_s[m_i] != quote) {
            const char32_t c = m_s[m_i++];
            if (c == U'<')
                return false;
            // What a reference yields is appended unchanged, so `&#10;` gives a real line feed
            // where a typed line break becomes a blank.
            if (c == U'&') {
                if (!reference(out))
                    return false;
            } else {
                // Literal white space in an attribute reads as a blank.
                appendUtf16(out, c == U'\t' || c == U'\n' ? U' ' : c);
            }
        }
        // The loop ends at the closing quote or at the end of the text; only the quote completes
        // the value.
        if (!more())
            return false;
        ++m_i;
        return true;
    }

    // At '<' of a start tag.
    bool startTag(MuiXmlElement& element, bool& empty)
    {
        if (!at(U"<"))
            return false;
        ++m_i;
        if (!name(element.name))
            return false;
        for (;;) {
            // Space is optional before the tag's end but required before an attribute, so
            // `a="1"b="2"` is refused.
            const bool spaced = skipSpace();
            if (at(U"/>")) {
                m_i += 2;
                empty = true;
                return true;
            }
            if (at(U">")) {
                ++m_i;
                empty = false;
                return true;
            }
            std::u16string attr, value;
            if (!spaced || !name(attr))
                return false;
            skipSpace();
            if (!at(U"="))
                return false;
            ++m_i;
            skipSpace();
            // A second attribute of the same name fails the document, so a lookup in a parsed
            // element has at most one match.
            if (!attributeValue(value) || element.attribute(attr))
                return false;
            element.attributes.emplace_back(std::move(attr), std::move(value));
        }
    }

    // The content of the root up to and with its end tag; the root's child elements are kept.
    bool content(const std::u16string& rootName, std::vector<MuiXmlElement>& children)
    {
        // Names of the elements still open, the root at the bottom. An end tag must match the top
        // one, so `<a><b></a>` fails, and the loop is over once the root itself is popped.
        std::vector<std::u16string> open = {rootName};
        while (!open.empty()) {
            if (!more())
                return false;
            bool found = false;
            if (!skipCommentOrPi(found))
                return false;
            if (found)
                continue;
            // Has to come before the "<!" test below, which refuses whatever else starts that way.
            // Comments were already taken above.
            if (at(U"<![CDATA[")) {
                m_i += 9;
                if (!skipPast(U"]]>"))
                    return false;
            } else if (at(U"</")) {
                m_i += 2;
                std::u16string closing;
                if (!name(closing))
                    return false;
                skipSpace();
                if (!at(U">") || closing != open.back())
                    return false;
                ++m_i;
                open.pop_back();
            } else if (at(U"<!")) {
                return false;
            } else if (at(U"<")) {
                MuiXmlElement element;
                bool empty = false;
                if (!startTag(element, empty))
                    return false;
                // Taken before the push, which would raise the depth to 2 for a child that has
                // content of its own. The push also copies the name before the element is moved
                // into the list.
                const bool childOfRoot = open.size() == 1;
                if (!empty)
                    open.push_back(element.name);
                if (childOfRoot)
                    children.push_back(std::move(element));
            } else if (m_s[m_i] == U'&') {
                ++m_i;
                // Text content is not kept, but its references must still be valid ones.
                std::u16string ignored;
                if (!reference(ignored))
                    return false;
            } else {
                ++m_i;
            }
        }
        return true;
    }

    // A reference, not a copy: the decoded text must outlive the parser, as the local in Read
    // does.
    const std::u32string& m_s;
    // The next unread code point. It never passes the size of the text, as it moves only over
    // characters already matched; at() relies on that, since compare throws for a position beyond
    // the end.
    std::size_t m_i = 0;
};

}  // namespace

// The pointer leads into the element's own vector, so it holds only while the element lives and
// its attributes do not change.
const std::u16string* MuiXmlElement::attribute(std::u16string_view attributeName) const
{
    for (const auto& [key, value] : attributes)
        if (key == attributeName)
            return &value;
    return nullptr;
}

bool MuiXmlReader::Read(const char* bytes, std::size_t size, std::vector<MuiXmlElement>& children)
{
    if (!bytes)
        return false;
    std::u32string text;
    if (!decodeUtf8(reinterpret_cast<const unsigned char*>(bytes), size, text))
        return false;
    std::vector<MuiXmlElement> found;
    Parser parser(text);
    if (!parser.document(found))
        return false;
    // Replaces what the caller's vector held; nothing is appended to it.
    children = std::move(found);
    return true;
}

}  // namespace halvec
