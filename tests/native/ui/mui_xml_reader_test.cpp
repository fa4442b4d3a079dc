#include "ui/mui_xml_reader.h"

#include <string>

#include <gtest/gtest.h>

namespace halvec {
namespace {

std::vector<MuiXmlElement> read(const std::string& text, bool& ok)
{
    std::vector<MuiXmlElement> children;
    ok = MuiXmlReader::Read(text.data(), text.size(), children);
    return children;
}

TEST(MuiXmlReader, ChildrenOfTheRootWithTheirAttributes)
{
    bool ok = false;
    const auto children = read("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                               "<!-- a comment -->\n"
                               "<mui>\n"
                               "  <str id=\"a\" val='x &amp; y &lt;&gt; &quot;&apos;'/>\n"
                               "  <!-- <str id=\"hidden\" val=\"no\"/> -->\n"
                               "  <str id=\"b\" val=\"&#65;&#x42;&#x1F600;\u00e4\"></str>\n"
                               "  <other><str id=\"nested\" val=\"skipped\"/></other>\n"
                               "  <str val=\"no id\" id = \"c\" />\n"
                               "  text &amp; <![CDATA[ <not a tag> ]]>\n"
                               "</mui>\n<!-- after -->\n",
                               ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(children.size(), 4u);
    EXPECT_EQ(children[0].name, u"str");
    EXPECT_EQ(*children[0].attribute(u"id"), u"a");
    EXPECT_EQ(*children[0].attribute(u"val"), u"x & y <> \"'");
    EXPECT_EQ(*children[1].attribute(u"val"), u"AB\U0001F600\u00e4");
    EXPECT_EQ(children[2].name, u"other");
    EXPECT_EQ(children[2].attribute(u"id"), nullptr);
    EXPECT_EQ(*children[3].attribute(u"id"), u"c");
    EXPECT_EQ(*children[3].attribute(u"val"), u"no id");
}

TEST(MuiXmlReader, LiteralWhiteSpaceInValuesReadsAsBlanks)
{
    bool ok = false;
    const auto children = read("<mui><str id=\"k\" val=\"a\tb\r\nc&#10;d\"/></mui>", ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(*children[0].attribute(u"val"), u"a b c\nd");
}

TEST(MuiXmlReader, RefusesWhatIsNotAWellFormedTable)
{
    const char* documents[] = {
        "",
        "<?xml version=\"1.0\"?>",
        "<root><str id=\"a\" val=\"b\"/></root>",     // another root
        "<mui><str id=\"a\" val=\"b\"/>",             // never closed
        "<mui><str id=\"a\" val=\"b\"></mui></str>",  // crossed tags
        "<mui><str id=\"a\" id=\"b\"/></mui>",        // repeated attribute
        "<mui><str id=\"a\"val=\"b\"/></mui>",        // no space between attributes
        "<mui><str id=a/></mui>",                     // unquoted value
        "<mui><str id=\"a<b\"/></mui>",               // '<' in a value
        "<mui><str id=\"&bogus;\"/></mui>",           // unknown entity
        "<mui><str id=\"&#0;\"/></mui>",              // not an XML character
        "<mui><str id=\"&#xD800;\"/></mui>",          // a lone surrogate
        "<mui><str id=\"&amp\"/></mui>",              // reference without ';'
        "<!DOCTYPE mui [<!ENTITY e \"x\">]><mui/>",   // no document types
        "<mui></mui><mui></mui>",                     // two roots
        "<mui><!-- open comment </mui>",
        "<mui><str id=\"\xC3\"/></mui>",      // cut UTF-8 sequence
        "<mui><str id=\"\xC0\xAF\"/></mui>",  // overlong UTF-8
        "<mui><str id=\"\xFF\"/></mui>",
        "<mui>\x01</mui>",  // control character
    };
    for (const char* doc : documents) {
        std::vector<MuiXmlElement> children = {MuiXmlElement{u"kept", {}}};
        EXPECT_FALSE(MuiXmlReader::Read(doc, std::char_traits<char>::length(doc), children)) << doc;
        ASSERT_EQ(children.size(), 1u) << doc;
        EXPECT_EQ(children[0].name, u"kept");
    }
    std::vector<MuiXmlElement> none;
    EXPECT_FALSE(MuiXmlReader::Read(nullptr, 0, none));
}

TEST(MuiXmlReader, EmptyRootHasNoChildren)
{
    bool ok = false;
    EXPECT_TRUE(read("<mui/>", ok).empty());
    EXPECT_TRUE(ok);
}

}  // namespace
}  // namespace halvec
