/*
 * Splits the text into the device id and a parameter string, which starts with the defaults its
 * prefix selects and ends with the text's own tail.
 */
#include "camera/open_id.h"

namespace halvec {

std::optional<OpenId> OpenId::parse(const std::u16string& text)
{
    if (text.empty()) {
        return std::nullopt;
    }
    OpenId out;
    std::u16string rest = text;
    out.params = u"wb=temptint;ae=true";
    if (rest[0] == u'$') {
        out.params = u"wb=rgb;ae=false";
        rest.erase(0, 1);
    } else if (rest[0] == u'@') {
        out.params = u"wb=rgb;ae=true";
        rest.erase(0, 1);
    }
    const auto semi = rest.find(u';');
    if (semi != std::u16string::npos) {
        // The tail keeps its ';' as the joint: "@cam;x=1" gives the id "cam" and
        // "wb=rgb;ae=true;x=1".
        out.params += rest.substr(semi);
        rest.erase(semi);
    }
    if (rest.empty()) {
        return std::nullopt;
    }
    out.id = rest;
    return out;
}

}  // namespace halvec
