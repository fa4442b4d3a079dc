// The configuration store: open-string syntax, typed getters over the tree and the registry
// backing, setters, byte strings, and dumps to INI, JSON and the (in-memory) registry.
#include "runtime/implcfg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "os/debug_output.h"
#include "os/registry.h"
#include "runtime/globals.h"
#include "temp_dir.h"

namespace halvec {
namespace {

const char16_t* const kModel = u"Cam X";

// Widens byte by byte, which is correct for ASCII only; the open strings and temporary paths used
// here must stay within it.
std::u16string u16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

class ImplcfgTest : public ::testing::Test {
protected:
    // The in-memory registry is shared by the whole process, so it is emptied on both sides of a
    // test to keep values from leaking into the next one.
    void SetUp() override { os::resetMemoryRegistry(); }
    void TearDown() override { os::resetMemoryRegistry(); }
    // Builds a store for the fixed model name from a narrow open string. File and registry
    // backings are usable straight away, without the init call that an EEPROM store needs.
    std::unique_ptr<Implcfg> open(const std::string& params)
    {
        const std::u16string w = u16(params);
        return std::make_unique<Implcfg>(kModel, w.c_str());
    }
    static os::RegistryKey key(const std::string& path)
    {
        os::RegistryKey k;
        // An ASSERT cannot be used in a function that returns a value, so a failed open is only
        // recorded and the test goes on.
        EXPECT_EQ(k.open(os::Hive::CurrentUser, path, true), ERROR_SUCCESS);
        return k;
    }
    test::TempDir dir_;
};

TEST_F(ImplcfgTest, OpenStringSyntax)
{
    // The expected state after parsing. A kind of 0 means that no backing was named, and tree
    // tells whether the store holds values at all.
    struct Case {
        std::string params;
        char kind;
        std::string value;
        bool tree, tempTint, ae, updateFw, qzv;
    };
    // An empty value is fine for the registry, which has a default key, but leaves ini and json
    // without a store. Asking for a firmware update also drops the tree, although the registry
    // backing is still recorded as the kind.
    const Case cases[] = {
        {"$id;registry=", 'r', "", true, true, true, false, false},
        {"$id;registry=Software\\Lab\\cam1", 'r', "Software\\Lab\\cam1", true, true, true, false, false},
        {"$id;ini=", 'i', "", false, true, true, false, false},  // no file named: store absent
        {"$id;json=", 'j', "", false, true, true, false, false},
        {"$id;registry=;updatefw=1", 'r', "", false, true, true, true, false},
        {"$id;wb=rgb;ae=false;registry=", 'r', "", true, false, false, false, false},
        {"$id;wb=foo;ae=true", 0, "", false, true, true, false, false},
        {"$id;qzv", 0, "", false, true, true, false, false},  // a keyword needs a value
        {"$id;qzv=1", 0, "", false, true, true, false, true},
        {"$id;registry;ini=a.ini", 'i', "a.ini", true, true, true, false, false},  // last backing wins
        {"$id;ini=C:\\a=b.ini", 0, "", false, true, true, false, false},           // three parts: ignored
        {"$id;eeprom=100", 'e', "100", true, true, true, false, false},
        {"$id;Registry=", 0, "", false, true, true, false, false},  // names are case-sensitive
        {"", 0, "", false, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        auto cfg = open(c.params);
        EXPECT_EQ(cfg->kind, c.kind);
        EXPECT_EQ(cfg->value, c.value);
        EXPECT_EQ(cfg->hasTree(), c.tree);
        EXPECT_EQ(cfg->bTempTint, c.tempTint);
        EXPECT_EQ(cfg->bAe, c.ae);
        EXPECT_EQ(cfg->bUpdateFw, c.updateFw);
        EXPECT_EQ(cfg->bQzv, c.qzv);
        // The hidden mode has no keyword of its own in these strings and follows qzv.
        EXPECT_EQ(cfg->bHiddenMode, c.qzv);
        // None of the strings above affects these two, so they keep their defaults of false and
        // true.
        EXPECT_FALSE(cfg->bRaw);
        EXPECT_TRUE(cfg->bAux);
    }
}

TEST_F(ImplcfgTest, RegistryBackingKeys)
{
    auto cfg = open("$id;registry=");
    cfg->put_uint("Expo", 1000);
    EXPECT_EQ(cfg->dump(nullptr), S_OK);
    os::RegistryKey k;
    // With an empty registry value the key is built from a fixed path plus the model name, here
    // "Cam X".
    ASSERT_EQ(k.open(os::Hive::CurrentUser, "Software\\Korvanta\\dshow\\Cam X", false), ERROR_SUCCESS);
    DWORD v = 0;
    EXPECT_EQ(k.queryDword("Expo", v), ERROR_SUCCESS);
    EXPECT_EQ(v, 1000u);

    // A path given in the open string is used as it stands, with no model name added.
    auto lab = open("$id;registry=Software\\Lab\\cam1");
    lab->put_uint("Expo", 5);
    EXPECT_EQ(lab->dump(nullptr), S_OK);
    EXPECT_EQ(key("Software\\Lab\\cam1").queryDword("Expo", v), ERROR_SUCCESS);
    EXPECT_EQ(v, 5u);
}

TEST_F(ImplcfgTest, AbsentStoreAnswersDefaults)
{
    for (const char* params : {"$id;ini=", "$id;registry=;updatefw=1", "$id"}) {
        SCOPED_TRACE(params);
        auto cfg = open(params);
        // Puts on an absent store are dropped without an error. The value 9 lies within 0 to 100,
        // so the default 3 read below shows that it was not kept.
        cfg->put_uint("k", 9);
        const std::uint8_t b[] = {1};
        cfg->put_binary("b", b, 1);
        EXPECT_EQ(cfg->get_uint("k", 3, 0, 100), 3u);
        EXPECT_TRUE(cfg->get_binary("b").empty());
        EXPECT_EQ(cfg->dump(nullptr), E_INVALIDARG);
    }
}

// Getters over tree text (an INI file holding "k=<text>"), with hand-worked results.
TEST_F(ImplcfgTest, GettersOverTreeText)
{
    using Get = std::function<std::int64_t(Implcfg&)>;
    // Results are widened to 64 bits so that one table can hold both 4294967295 and negative
    // numbers.
    struct Case {
        const char* text;  // null: key absent
        Get get;
        std::int64_t expected;
        const char* why;
        const char* name = "k";
    };
    // Two steps decide the result. Text that does not parse as the getter's type gives the
    // default, which is returned unclamped; a parsed number is then limited to the range. So "300"
    // read as 8 bits gives 7, not 255, while "5" in the range 10 to 20 gives 10.
    const Case cases[] = {
        {"200", [](Implcfg& c) { return c.get_uchar("k", 7, 0, 255); }, 200, "in range"},
        {"300", [](Implcfg& c) { return c.get_uchar("k", 7, 0, 255); }, 7, "not an 8-bit value: default"},
        {"abc", [](Implcfg& c) { return c.get_uchar("k", 7, 0, 255); }, 7, "not a number: default"},
        {nullptr, [](Implcfg& c) { return c.get_uchar("k", 50, 0, 10); }, 50, "default is not clamped"},
        {"5", [](Implcfg& c) { return c.get_uchar("k", 15, 10, 20); }, 10, "clamped up"},
        {"25", [](Implcfg& c) { return c.get_ushort("k", 15, 10, 20); }, 20, "clamped down"},
        {" 42 ", [](Implcfg& c) { return c.get_uint("k", 1, 0, 100); }, 42, "blanks allowed"},
        {"-1", [](Implcfg& c) { return c.get_uint("k", 1, 0, 100); }, 1, "negative is not unsigned"},
        {"4294967295", [](Implcfg& c) { return c.get_ulong("k", 1, 0, 0xFFFFFFFFu); }, 4294967295LL, "full range"},
        {"-20", [](Implcfg& c) { return c.get_int("k", 0, -10, 10); }, -10, "signed compare"},
        {"2147483648", [](Implcfg& c) { return c.get_int("k", 3, -10, 10); }, 3, "beyond 32 bits: default"},
        {"-5", [](Implcfg& c) { return c.get_heat(3, 50); }, 0, "negative heat reads 0", "Heat"},
        {"80", [](Implcfg& c) { return c.get_heat(3, 50); }, 50, "above max reads max", "Heat"},
        {nullptr, [](Implcfg& c) { return c.get_heat(3, 50); }, 3, "default"},
        {"9", [](Implcfg& c) { return c.read_uchar("k"); }, 9, "unranged"},
        {nullptr, [](Implcfg& c) { return c.read_uchar("k"); }, 0, "absent reads 0"},
        {"123456", [](Implcfg& c) { return c.read_uint("k", 5); }, 123456, "unranged"},
        {"-7", [](Implcfg& c) { return c.read_int("k", 1); }, -7, "signed"},
        {"-5", [](Implcfg& c) { return c.read_long("k", 9); }, 0, "fraction below 0"},
        {"20000000", [](Implcfg& c) { return c.read_long("k", 9); }, 10000000, "fraction above 1.0"},
        {nullptr, [](Implcfg& c) { return c.read_long("k", -9); }, -9, "default is not limited"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text ? c.text : "(absent)") + ": " + c.why);
        // For an absent key the file is still written, with another key in it, so the case tests a
        // missing value and not a missing file. The name differs for heat because get_heat takes
        // no key and reads "Heat".
        dir_.write("t.ini", c.text ? std::string(c.name) + "=" + c.text + "\n" : "other=1\n");
        auto cfg = open("$id;ini=" + dir_.file("t.ini"));
        EXPECT_EQ(c.get(*cfg), c.expected);
    }
}

TEST_F(ImplcfgTest, TryGetUintLeavesOutOfRangeUntouched)
{
    dir_.write("t.ini", "in=50\nout=500\n");
    auto cfg = open("$id;ini=" + dir_.file("t.ini"));
    std::uint32_t v = 77;
    EXPECT_TRUE(cfg->try_get_uint("in", v, 0, 100));
    EXPECT_EQ(v, 50u);
    // The marker is set again so that the two refused reads, one out of range and one absent, can
    // be seen to leave the caller's variable alone.
    v = 77;
    EXPECT_FALSE(cfg->try_get_uint("out", v, 0, 100));
    EXPECT_FALSE(cfg->try_get_uint("none", v, 0, 100));
    EXPECT_EQ(v, 77u);
}

// Getters over the registry backing: only a 4-byte REG_DWORD counts; values are clamped in
// 32 bits before they are narrowed, then cached in the tree (so the next dump writes them).
TEST_F(ImplcfgTest, GettersOverTheRegistry)
{
    using Get = std::function<std::int64_t(Implcfg&)>;
    struct Case {
        os::RegValue value;
        Get get;
        std::int64_t expected;
        // Empty when the registry value is of the wrong type or size; such a value must not reach
        // the tree.
        std::optional<DWORD> cached;  // the DWORD a dump writes back after the value was deleted
        const char* why;
        const char* name = "k";
    };
    // Builds a well-formed DWORD from the number's own four bytes; the malformed cases below spell
    // out their type and data instead.
    const auto dw = [](DWORD v) {
        os::RegValue r{os::RegType::Dword, std::vector<std::uint8_t>(4)};
        std::memcpy(r.data.data(), &v, 4);
        return r;
    };
    // Clamping before narrowing matters: 65537 cut to 16 bits would be 1, which passes the range 0
    // to 100, where the right answer is 100. For signed reads, 0xFFFFFFEC is -20, is limited to
    // -10, and goes back as 0xFFFFFFF6.
    const Case cases[] = {
        {dw(70000), [](Implcfg& c) { return c.get_ushort("k", 1, 0, 100); }, 100, 100, "clamped, cached as 100"},
        {dw(65537), [](Implcfg& c) { return c.get_ushort("k", 1, 0, 100); }, 100, 100, "not cut to its low 16 bits"},
        {dw(300), [](Implcfg& c) { return c.get_uchar("k", 1, 0, 255); }, 255, 255, "not cut to 44"},
        {dw(300), [](Implcfg& c) { return c.read_uchar("k"); }, 255, 255, "unranged 8-bit read saturates"},
        {dw(0xFFFFFFECu), [](Implcfg& c) { return c.get_int("k", 0, -10, 10); }, -10, 0xFFFFFFF6u, "signed -20"},
        {dw(0xFFFFFFFBu), [](Implcfg& c) { return c.get_heat(3, 50); }, 0, 0, "heat -5 reads 0", "Heat"},
        {dw(20000000), [](Implcfg& c) { return c.read_long("k", 9); }, 10000000, 10000000, "fraction limit"},
        {dw(123), [](Implcfg& c) { return c.read_uint("k", 9); }, 123, 123, "as read"},
        {os::RegValue{os::RegType::String, {'5'}}, [](Implcfg& c) { return c.get_uint("k", 4, 0, 9); }, 4, std::nullopt,
         "REG_SZ does not count"},
        {os::RegValue{os::RegType::Dword, {5, 0, 0}}, [](Implcfg& c) { return c.get_uint("k", 4, 0, 9); }, 4,
         std::nullopt, "3-byte DWORD does not count"},
        {os::RegValue{os::RegType::Binary, {5, 0, 0, 0}}, [](Implcfg& c) { return c.get_uint("k", 4, 0, 9); }, 4,
         std::nullopt, "REG_BINARY does not count"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case uses the same key path, so values left by the previous one have to go before
        // the store is opened.
        os::resetMemoryRegistry();
        auto cfg = open("$id;registry=Software\\T");
        auto k = key("Software\\T");
        const std::string name = c.name;
        // The value is set after the store was opened, so the getter has to ask the registry at
        // the time of the call.
        ASSERT_EQ(k.setValue(name, c.value), ERROR_SUCCESS);
        EXPECT_EQ(c.get(*cfg), c.expected);
        // Deleting the value before the dump leaves the tree as its only possible source, so
        // whatever the key holds afterwards was cached by the getter.
        ASSERT_EQ(k.deleteValue(name), ERROR_SUCCESS);
        EXPECT_EQ(cfg->dump(nullptr), S_OK);
        DWORD back = 0;
        const LONG rc = k.queryDword(name, back);
        if (c.cached) {
            EXPECT_EQ(rc, ERROR_SUCCESS);
            EXPECT_EQ(back, *c.cached);
        } else {
            EXPECT_NE(rc, ERROR_SUCCESS) << "nothing found, nothing cached";
        }
    }
}

TEST_F(ImplcfgTest, TryGetUintCachesAnOutOfRangeRegistryValue)
{
    auto cfg = open("$id;registry=Software\\T");
    auto k = key("Software\\T");
    k.setDword("k", 500);
    std::uint32_t v = 7;
    // The out-of-range value is refused but still cached as read. The dump below therefore writes
    // back 500, not the limit of 100 that a clamping getter would leave.
    EXPECT_FALSE(cfg->try_get_uint("k", v, 0, 100));
    EXPECT_EQ(v, 7u);
    k.deleteValue("k");
    EXPECT_EQ(cfg->dump(nullptr), S_OK);
    DWORD back = 0;
    EXPECT_EQ(k.queryDword("k", back), ERROR_SUCCESS);
    EXPECT_EQ(back, 500u);
}

TEST_F(ImplcfgTest, TreeTextThatIsNotANumberFallsBackToTheRegistry)
{
    auto cfg = open("$id;registry=Software\\T");
    const std::uint8_t b[] = {1, 2};
    cfg->put_binary("k", b, 2);  // "x0102": not a number
    key("Software\\T").setDword("k", 7);
    // The tree is asked first, but its text does not parse, so the registry value 7 wins over the
    // default 3. The key k2 is in neither place and gets the default.
    EXPECT_EQ(cfg->get_uint("k", 3, 0, 100), 7u);
    EXPECT_EQ(cfg->get_uint("k2", 3, 0, 100), 3u);
}

TEST(Hex, UnhexTable)
{
    using B = std::vector<std::uint8_t>;
    // The leading x is optional and both letter cases are accepted. An odd digit count or a
    // foreign character empties the whole result, so "0a f" gives nothing rather than a lone 0x0A.
    const std::pair<const char*, B> cases[] = {
        {"x0aff", {0x0A, 0xFF}},
        {"x0AFF", {0x0A, 0xFF}},
        {"0aff", {0x0A, 0xFF}},
        {"x0af", {}},
        {"x", {}},
        {"xg0", {}},
        {"", {}},
        {"0A", {0x0A}},
        {"x00", {0}},
        {"0a f", {}},
    };
    for (const auto& [text, bytes] : cases)
        EXPECT_EQ(cfg_unhex(text), bytes) << text;
}

TEST_F(ImplcfgTest, SettersAndByteStringsAsStoredText)
{
    auto cfg = Implcfg::inMemory(kModel);
    const std::uint8_t b[] = {0x0A, 0xFF};
    cfg->put_binary("bin", b, 2);
    // A length of 0 stores a bare "x", which keeps an empty byte string distinct from a key that
    // was not set.
    cfg->put_binary("none", b, 0);
    cfg->put_int("neg", -5);
    cfg->put_uchar("u8", 200);
    // The second argument becomes the digit in the key and the flag chooses the letter, so this
    // call writes PreciseA3 and the next one PreciseB0.
    cfg->put_precise(77, 3, true);
    cfg->put_precise(5, 0, false);
    // Level 0 is 0x100: only its low byte (0) goes in, channel 1 keeps its own 2.
    const std::uint16_t low[4] = {0x100, 2, 3, 4}, high[4] = {255, 255, 255, 255};
    // Channel i goes into bits 8i to 8i + 7, so the lows 0, 2, 3, 4 pack to 0x04030200 = 67305984.
    // The highs fill all 32 bits, which are stored as a signed number and so read -1.
    cfg->put_level_range(3, low, high);
    EXPECT_EQ(cfg->dump(nullptr), E_INVALIDARG) << "no backing to write to";
    ASSERT_EQ(cfg->dump_to_file(dir_.file("out")), S_OK);
    // The entries come out in the order they were put, and the comparison covers the entire file,
    // so a change to the order or the number format breaks it.
    EXPECT_EQ(dir_.read("out"),
              "bin=x0aff\nnone=x\nneg=-5\nu8=200\nPreciseA3=77\nPreciseB0=5\nLevelRange=3\n"
              "LevelRangeLow=67305984\nLevelRangeHigh=-1\n");  // 0x04030200 and 0xFFFFFFFF
    EXPECT_EQ(cfg->get_binary("bin"), (std::vector<std::uint8_t>{0x0A, 0xFF}));
    // The output starts with a byte in it, to show that reading an empty value clears the vector
    // instead of leaving it.
    std::vector<std::uint8_t> out{9};
    cfg->get_binary("none", out);
    EXPECT_TRUE(out.empty());
    // With one array missing only the mode is updated, from 3 to 1, and the packed levels keep the
    // values of the earlier call.
    cfg->put_level_range(1, nullptr, high);
    EXPECT_EQ(cfg->get_ushort("LevelRange", 0, 0, 10), 1);
    EXPECT_EQ(cfg->get_int("LevelRangeLow", 0, INT32_MIN, INT32_MAX), 67305984) << "left without both arrays";
}

TEST_F(ImplcfgTest, GetBinaryFromTheRegistryOfAnyType)
{
    auto cfg = open("$id;registry=Software\\T");
    auto k = key("Software\\T");
    const std::uint8_t b[] = {1, 2, 3};
    k.setBinary("bin", b, 3);
    // The bytes of a DWORD are returned lowest first, so 0x04030201 reads as 1, 2, 3, 4.
    k.setDword("dw", 0x04030201);
    k.setBinary("empty", b, 0);
    EXPECT_EQ(cfg->get_binary("bin"), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(cfg->get_binary("dw"), (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_TRUE(cfg->get_binary("empty").empty());
    EXPECT_TRUE(cfg->get_binary("missing").empty());
    // No put was made, so each line of this dump comes from a value that get_binary cached while
    // reading. The missing key left no line, while the empty one left "x".
    ASSERT_EQ(cfg->dump_to_file(dir_.file("c.ini")), S_OK);
    EXPECT_EQ(dir_.read("c.ini"), "bin=x010203\ndw=x01020304\nempty=x\n");
}

TEST_F(ImplcfgTest, RoundTripsThroughEachFileBacking)
{
    for (const char* kind : {"ini", "json"}) {
        SCOPED_TRACE(kind);
        const std::string path = dir_.file(std::string("cam.") + kind);
        {
            auto cfg = open(std::string("$id;") + kind + "=" + path);
            ASSERT_TRUE(cfg->hasTree()) << "a missing file starts an empty store";
            cfg->put_uint("Expo", 30000);
            cfg->put_int("Temp", -150);
            const std::uint8_t b[] = {0xDE, 0xAD};
            cfg->put_binary("Roi", b, 2);
            // A file backing writes to its own path, so no EEPROM has to be passed.
            EXPECT_EQ(cfg->dump(nullptr), S_OK);
        }
        // A new store on the same path can know the values only from the file, and the inner scope
        // has closed the first store by then.
        auto back = open(std::string("$id;") + kind + "=" + path);
        EXPECT_EQ(back->get_uint("Expo", 0, 0, 0xFFFFFFFFu), 30000u);
        EXPECT_EQ(back->get_int("Temp", 0, -500, 500), -150);
        EXPECT_EQ(back->get_binary("Roi"), (std::vector<std::uint8_t>{0xDE, 0xAD}));
    }
}

TEST_F(ImplcfgTest, RegistryRoundTripKeepsTypes)
{
    {
        auto cfg = open("$id;registry=Software\\T");
        cfg->put_int("neg", -5);
        // This number is above the signed 32-bit maximum, so it survives only if both the write
        // and the later read treat it as unsigned.
        cfg->put_uint("big", 4000000000u);
        const std::uint8_t b[] = {0x0A, 0xFF};
        cfg->put_binary("bin", b, 2);
        EXPECT_EQ(cfg->dump(nullptr), S_OK);
    }
    auto k = key("Software\\T");
    DWORD v = 0;
    EXPECT_EQ(k.queryDword("neg", v), ERROR_SUCCESS);
    EXPECT_EQ(v, 0xFFFFFFFBu) << "a negative value keeps its bits";
    os::RegValue raw;
    ASSERT_EQ(k.queryValue("bin", raw), ERROR_SUCCESS);
    // The tree holds this value as the text "x0aff", but the dump must turn it back into real
    // bytes, not write a string.
    EXPECT_EQ(raw.type, os::RegType::Binary);
    EXPECT_EQ(raw.data, (std::vector<std::uint8_t>{0x0A, 0xFF}));
    auto back = open("$id;registry=Software\\T");
    EXPECT_EQ(back->get_int("neg", 0, -10, 10), -5);
    EXPECT_EQ(back->get_uint("big", 0, 0, 0xFFFFFFFFu), 4000000000u);
    EXPECT_EQ(back->get_binary("bin"), (std::vector<std::uint8_t>{0x0A, 0xFF}));
}

TEST_F(ImplcfgTest, FailedRegistryWriteIsAFailure)
{
    auto cfg = open("$id;registry=Software\\Gone");
    cfg->put_uint("k", 1);
    // The key vanishes while the store is open. The dump must then report a failure, since
    // returning S_OK would tell the caller that the settings were saved.
    ASSERT_EQ(os::RegistryKey::deleteTree(os::Hive::CurrentUser, "Software\\Gone"), ERROR_SUCCESS);
    EXPECT_TRUE(FAILED(cfg->dump(nullptr)));
}

TEST_F(ImplcfgTest, FileThatDoesNotLoadIsNeverOverwritten)
{
    // The flags are a process-wide global, so they are saved here and put back at the end; debug
    // logging is switched on for the message checked below.
    const std::uint32_t savedFlags = g_sdkFlags;
    g_sdkFlags = LOG_DEBUG;
    std::vector<std::string> lines;
    // The sink holds a reference to the local vector, so it has to be removed before the test
    // returns.
    os::setDebugOutputSink([&lines](std::string_view s) { lines.emplace_back(s); });
    struct Case {
        const char* kind;
        const char* content;
    };
    const Case cases[] = {
        {"ini", "[section\nk=1\n"},  // unterminated section
        {"ini", "k=1\nk=2\n"},       // duplicate key
        {"json", "{\"k\": 1,"},      // cut short
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        lines.clear();
        dir_.write("user.cfg", c.content);
        auto cfg = open(std::string("$id;") + c.kind + "=" + dir_.file("user.cfg"));
        ASSERT_TRUE(cfg->hasTree());
        // Two of the files do contain k=1, so the default 9 shows that nothing is taken from a
        // file that fails part way.
        EXPECT_EQ(cfg->get_uint("k", 9, 0, 100), 9u) << "works from defaults";
        cfg->put_uint("k", 5);
        // The store remembers that its file did not load and refuses to save over it, so a user's
        // typing error does not cost the rest of the settings.
        EXPECT_TRUE(FAILED(cfg->dump(nullptr)));
        EXPECT_EQ(dir_.read("user.cfg"), c.content);
        bool logged = false;
        for (const auto& l : lines)
            logged |= l.find("]Implcfg: ex = ") != std::string::npos;
        EXPECT_TRUE(logged);
    }
    os::setDebugOutputSink({});
    g_sdkFlags = savedFlags;
}

// A JSON file nested deeper than the reader's limit (64 levels) is refused before it is parsed:
// the reader, the tree's copy and its writer recurse per level and would overflow the stack.
TEST_F(ImplcfgTest, DeeplyNestedJsonIsRefusedAndTheStoreKeepsWorking)
{
    const std::uint32_t savedFlags = g_sdkFlags;
    g_sdkFlags = LOG_DEBUG;
    std::vector<std::string> lines;
    os::setDebugOutputSink([&lines](std::string_view s) { lines.emplace_back(s); });
    // An object with the key "k" and, under "d", levels - 1 more objects or arrays around a value.
    const auto nested = [](std::size_t levels, char open, char close) {
        // The outer object is level 1, so the loop starts at 1 and adds levels - 1 more. For two
        // levels with braces the text is {"k": 7, "d": {"a": 1}}.
        std::string text = "{\"k\": 7, \"d\": ";
        for (std::size_t i = 1; i < levels; ++i)
            text += open == '{' ? "{\"a\": " : "[";
        text += "1";
        text.append(levels - 1, close);
        return text + "}";
    };
    // The cases meet at the limit, with 64 levels accepted and 65 refused. The last one has 1000
    // brackets inside a string, which the depth count has to skip.
    struct Case {
        std::string content;
        bool loads;
    } cases[] = {
        {nested(64, '{', '}'), true},  // the outer object and 63 inside it: at the limit
        {nested(64, '[', ']'), true},
        {nested(65, '{', '}'), false},
        {nested(200000, '{', '}'), false},  // would overflow any thread's stack
        {nested(200000, '[', ']'), false},
        {"{\"k\": 7, \"s\": \"" + std::string(1000, '[') + "\"}", true},  // brackets in a string
    };
    for (const Case& c : cases) {
        // Only the start of the text goes into the trace, because the deepest cases run to
        // hundreds of thousands of characters.
        SCOPED_TRACE(c.content.substr(0, 40));
        lines.clear();
        dir_.write("deep.json", c.content);
        auto cfg = open("$id;json=" + dir_.file("deep.json"));
        ASSERT_TRUE(cfg->hasTree());
        // The key k comes before the nesting in the text, yet a refused file must give the default
        // 9: no part of it may be loaded.
        EXPECT_EQ(cfg->get_uint("k", 9, 0, 100), c.loads ? 7u : 9u);
        cfg->put_uint("n", 5);
        EXPECT_EQ(cfg->get_uint("n", 0, 0, 100), 5u);
        if (c.loads) {
            EXPECT_EQ(cfg->dump(nullptr), S_OK);
            continue;
        }
        EXPECT_TRUE(FAILED(cfg->dump(nullptr))) << "the user's file is kept";
        EXPECT_EQ(dir_.read("deep.json"), c.content);
        // The refusal protects only the file that failed to load. Writing the current values to
        // another path must still work.
        EXPECT_EQ(cfg->dump_to_file(dir_.file("copy.json")), S_OK);
        bool refused = false;
        for (const auto& l : lines)
            refused |= l.find("nested deeper than 64 levels") != std::string::npos;
        EXPECT_TRUE(refused);
    }
    os::setDebugOutputSink({});
    g_sdkFlags = savedFlags;
}

TEST_F(ImplcfgTest, DumpToFileChoosesTheWriterByExtension)
{
    auto cfg = Implcfg::inMemory(kModel);
    cfg->put_uint("k", 1);
    // The extension is compared without regard to case, and a leading brace identifies the JSON
    // writer's output.
    for (const char* name : {"a.json", "b.JSON"}) {
        ASSERT_EQ(cfg->dump_to_file(dir_.file(name)), S_OK);
        EXPECT_EQ(dir_.read(name).front(), '{') << name;
    }
    // Only the last extension counts, so "d.json.bak" is written as INI, as is a name with no
    // extension.
    for (const char* name : {"c.ini", "noext", "d.json.bak"}) {
        ASSERT_EQ(cfg->dump_to_file(dir_.file(name)), S_OK);
        EXPECT_EQ(dir_.read(name), "k=1\n") << name;
    }
    EXPECT_EQ(cfg->dump_to_file(dir_.file("no/such/dir.ini")), E_FAIL);
}

TEST_F(ImplcfgTest, IniDumpToAnUnwritablePathIsInvalidArg)
{
    // Opening does not fail on a missing directory: the store starts empty and the problem appears
    // only when it is saved.
    auto cfg = open("$id;ini=" + dir_.file("missing/dir/cam.ini"));
    cfg->put_uint("k", 1);
    // The same cause gives different codes: dump to the store's own file returns E_INVALIDARG,
    // while dump_to_file returns E_FAIL.
    EXPECT_EQ(cfg->dump(nullptr), E_INVALIDARG);
}

}  // namespace
}  // namespace halvec
