#include "ui/mui_table.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "ui/mui_languages.h"

namespace halvec {
namespace {

const std::string kEnglish = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                             "<mui>\n"
                             "  <str id=\"gain\" val=\"Gain\"/>\n"
                             "  <str id=\"bits\" val=\"%u Bits\"/>\n"
                             "  <str id=\"lines\" val=\"one\\r\\ntwo\\tthree\"/>\n"
                             "  <str id=\"empty\" val=\"\"/>\n"
                             "  <str id=\"gain\" val=\"Repeated\"/>\n"
                             "  <str id=\"range\" val=\"Range\"/>\n"
                             "  <str id=\"zzz\" val=\"Gain:\"/>\n"
                             "</mui>\n";

const std::string kGerman = "<mui>\n"
                            "  <str id=\"gain\" val=\"Verstärkung\"/>\n"
                            "  <str id=\"bits\" val=\"%s Bit\"/>\n"  // other conversion: refused
                            "  <str id=\"lines\" val=\"eins\\ntwo\"/>\n"
                            "  <str id=\"range\" val=\"\"/>\n"
                            "  <str id=\"unknown\" val=\"Unbekannt\"/>\n"
                            "</mui>\n";

MuiTable::Loader loaderOf(std::map<std::u16string, std::string> resources)
{
    return [resources = std::move(resources)](const char16_t* name, const char*& bytes, std::size_t& size) {
        const auto it = resources.find(name);
        if (it == resources.end())
            return false;
        bytes = it->second.data();
        size = it->second.size();
        return true;
    };
}

TEST(MuiUnescape, PairsBecomeControlCharacters)
{
    struct Case {
        std::u16string in, out;
    } cases[] = {
        {u"a\\r\\nb\\tc", u"a\r\nb\tc"},
        {u"\\n\\n", u"\n\n"},
        {u"no pairs \\x \\", u"no pairs \\x \\"},
        {u"\\\\n", u"\\\n"},
    };
    for (Case& c : cases) {
        MuiUnescape(c.in);
        EXPECT_EQ(c.in, c.out);
    }
}

TEST(MuiSameConversions, OnlyTheSameArgumentsInTheSameOrder)
{
    struct Case {
        std::u16string english, localised;
        bool same;
    } cases[] = {
        {u"%u Bits", u"%u Bit", true},
        {u"%u Bits", u"Bits: %u", true},
        {u"%u Bits", u"%s Bits", false},
        {u"%u Bits", u"Bits", false},
        {u"[%.1f, %.1f]", u"[%.1f; %.1f]", true},
        {u"[%.1f, %.1f]", u"[%.1f]", false},
        {u"%s: [%%.3f, %%.3f] ms", u"%s : [%%.3f ; %%.3f] ms", true},
        {u"100%% sure", u"100 % sicher", false},  // a stray '%' would start a conversion
        {u"Gain", u"Verstärkung", true},
        {u"%d%s", u"%s%d", false},
        // A '*' width or precision takes an argument of its own.
        {u"%*d of %s", u"%*d von %s", true},
        {u"%-*.*s|", u"|%-*.*s", true},
        {u"%d of %s", u"%*d von %s", false},
        {u"%.1f", u"%.*f", false},
        {u"%.*f", u"%.2f", false},
        {u"%*d", u"%d%d", false},
        // Unknown conversions match only their own text: a '*' in one may still read an argument.
        {u"50%!", u"50%!", true},
        {u"50%!", u"50%*!", false},
        {u"50%!", u"50%?", false},
        {u"%-%d", u"%-%d", true},
        // printf takes a flagged "%-%" as one '%' with its ending character, so a '%' right after
        // it starts a conversion of its own.
        {u"%-%%%", u"%-%%*d>%", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MuiSameConversions(c.english, c.localised), c.same)
            << std::string(c.localised.begin(), c.localised.end());
}

TEST(MuiTable, EnglishDefinesTheKeysTranslationsFillThem)
{
    MuiTable table;
    ASSERT_TRUE(table.MuiParse(kEnglish.data(), kEnglish.size(), true));
    ASSERT_TRUE(table.MuiParse(kGerman.data(), kGerman.size(), false));
    const auto& e = table.entries();
    ASSERT_EQ(e.size(), 5u);                    // the empty value adds no key
    EXPECT_EQ(e.at(u"gain").english, u"Gain");  // the first of a repeated key holds
    EXPECT_EQ(e.at(u"gain").localised, u"Verstärkung");
    EXPECT_EQ(e.at(u"lines").english, u"one\r\ntwo\tthree");
    EXPECT_EQ(e.at(u"lines").localised, u"eins\ntwo");
    EXPECT_EQ(e.at(u"bits").localised, u"");   // refused: it would read a number as a string
    EXPECT_EQ(e.at(u"range").localised, u"");  // an empty value adds nothing
    EXPECT_EQ(e.count(u"unknown"), 0u);
}

TEST(MuiTable, TranslateAndCaptions)
{
    MuiTable table;
    table.MuiInit(0x0407, loaderOf({{u"EN", kEnglish}, {u"DE", kGerman}}));
    ASSERT_TRUE(table.active());
    EXPECT_EQ(*table.Translate(u"Gain"), u"Verstärkung");
    EXPECT_EQ(table.Translate(u"%u Bits"), nullptr);
    EXPECT_EQ(table.Translate(u"gain"), nullptr);  // keys are not texts

    struct Case {
        std::u16string caption;
        bool changed;
        std::u16string out;
    } cases[] = {
        {u"Gain", true, u"Verstärkung"},
        {u"Gain:", true, u"Verstärkung:"},  // the colon stays
        {u"Gain::", false, u""},
        {u"Range", false, u""},  // known but untranslated
        {u"Range:", false, u""},
        {u"Other", false, u""},
        {u"", false, u""},
    };
    for (const Case& c : cases) {
        std::u16string out;
        EXPECT_EQ(table.TranslateCaption(c.caption, out), c.changed) << std::string(c.caption.begin(), c.caption.end());
        if (c.changed) {
            EXPECT_EQ(out, c.out);
        }
    }
}

TEST(MuiTable, WithoutTranslationNothingChanges)
{
    MuiTable table;
    table.MuiInit(0x0409, loaderOf({{u"EN", kEnglish}, {u"DE", kGerman}}));
    EXPECT_FALSE(table.active());
    EXPECT_EQ(table.entries().size(), 5u);
    EXPECT_EQ(table.Translate(u"Gain"), nullptr);
    std::u16string out;
    EXPECT_FALSE(table.TranslateCaption(u"Gain:", out));
}

TEST(MuiTable, LanguageChoice)
{
    const auto resources = loaderOf({{u"EN", kEnglish}, {u"DE", kGerman}, {u"HANS", kGerman}, {u"BAD", "<mui>"}});
    struct Case {
        std::uint16_t lang;
        bool active;
    } cases[] = {
        {0x0407, true},   // German (Germany) through its primary language
        {0x0807, true},   // German (Switzerland) too
        {0x0804, true},   // simplified Chinese by the full identifier
        {0x0409, false},  // English: no row
        {0x0413, false},  // Dutch: a row, no table
    };
    for (const Case& c : cases) {
        MuiTable table;
        table.MuiInit(c.lang, resources);
        EXPECT_EQ(table.active(), c.active) << std::hex << c.lang;
    }
    EXPECT_EQ(std::u16string(MuiLanguageResource(0x0804)), u"HANS");
    EXPECT_EQ(std::u16string(MuiLanguageResource(0x1004)), u"HANS");
    EXPECT_EQ(std::u16string(MuiLanguageResource(0x0404)), u"HANT");
    EXPECT_EQ(std::u16string(MuiLanguageResource(0x0c04)), u"HANT");
    EXPECT_EQ(std::u16string(MuiLanguageResource(0x0416)), u"PT");
    EXPECT_EQ(std::u16string(MuiLanguageResource(0x0422)), u"UK");
    EXPECT_EQ(MuiLanguageResource(0x0409), nullptr);
    EXPECT_EQ(MuiLanguageResource(0), nullptr);
}

TEST(MuiTable, UnreadableTablesLeaveTheEnglishTexts)
{
    MuiTable broken;
    broken.MuiInit(0x0407, loaderOf({{u"EN", kEnglish}, {u"DE", "<mui><str id=\"gain\" val=\"x\">"}}));
    EXPECT_FALSE(broken.active());
    EXPECT_EQ(broken.Translate(u"Gain"), nullptr);

    MuiTable noEnglish;
    noEnglish.MuiInit(0x0407, loaderOf({{u"DE", kGerman}}));
    EXPECT_TRUE(noEnglish.entries().empty());
    EXPECT_EQ(noEnglish.Translate(u"Gain"), nullptr);
}

TEST(MuiTable, FirstLanguageHolds)
{
    MuiTable table;
    const auto resources = loaderOf({{u"EN", kEnglish}, {u"DE", kGerman}});
    table.MuiInit(0x0409, resources);
    table.MuiInit(0x0407, resources);
    EXPECT_TRUE(table.done());
    EXPECT_FALSE(table.active());
}

// The shipped tables: every key one of English's, every translation taken.
std::string readFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(MuiShippedTables, EveryTableLoadsWholly)
{
    const std::filesystem::path dir = HALVEC_UI_RESOURCES;
    const std::string english = readFile(dir / "en.xml");
    MuiTable base;
    ASSERT_TRUE(base.MuiParse(english.data(), english.size(), true));
    EXPECT_EQ(base.entries().size(), 158u);
    std::set<std::u16string> texts;
    for (const auto& [key, entry] : base.entries())
        EXPECT_TRUE(texts.insert(entry.english).second) << "English text used twice";

    const char* languages[] = {"bg", "ca", "de", "es", "fr", "hans", "hant", "hu", "id", "it",
                               "ja", "ko", "ms", "pl", "pt", "ru",   "th",   "tr", "uk"};
    for (const char* code : languages) {
        SCOPED_TRACE(code);
        const std::string text = readFile(dir / (std::string(code) + ".xml"));
        std::vector<MuiXmlElement> strs;
        ASSERT_TRUE(MuiXmlReader::Read(text.data(), text.size(), strs));
        EXPECT_GE(strs.size(), 99u);
        EXPECT_LE(strs.size(), 155u);
        MuiTable table = base;
        ASSERT_TRUE(table.MuiParse(text.data(), text.size(), false));
        for (const MuiXmlElement& s : strs) {
            const std::u16string id = *s.attribute(u"id");
            ASSERT_EQ(table.entries().count(id), 1u) << std::string(id.begin(), id.end());
            std::u16string val = *s.attribute(u"val");
            MuiUnescape(val);
            EXPECT_EQ(table.entries().at(id).localised, val) << std::string(id.begin(), id.end());
        }
    }
}

}  // namespace
}  // namespace halvec
