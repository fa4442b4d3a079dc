// Process start-up: marker files beside the module, the switches under HKLM\SYSTEM (in-memory
// registry), and the start-up lines.
#include "runtime/init_dll.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "os/debug_output.h"
#include "os/module_path.h"
#include "os/registry.h"
#include "runtime/globals.h"
#include "runtime/log.h"
#include "temp_dir.h"

namespace halvec {
namespace {

// Runs the start-up code against a temporary directory, an in-memory registry and captured
// debugger output, then checks the globals, the log file and the messages it leaves. The fixture
// points the module path into the temporary directory; a test places marker files and registry
// values there, calls InitDll() and inspects the result. Inputs must be in place before that call,
// and results must be read before TearDown() resets the globals. Table-driven tests call SetUp()
// and TearDown() by hand for each row, so both have to tolerate running repeatedly within one
// test. The path and computer-text helpers are pure functions and are tested without the fixture.
class InitDllTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        os::resetMemoryRegistry();
        resetProcessGlobals();
        // Marker names are derived from this path, so halvec.ax makes start-up look for
        // halvec.debug.log and its siblings inside dir_.
        os::overrideModulePath(dir_.file("halvec.ax"));
        os::setDebugOutputSink([this](std::string_view s) { debugLines_.emplace_back(s); });
    }
    void TearDown() override
    {
        // The marker loop deletes its files right after TearDown(), and Windows refuses to delete
        // a file that is still open through the C runtime.
        closeLogFileForTests();
        resetProcessGlobals();
        os::overrideModulePath("");
        // The sink captures this, so it must be gone before the fixture object is destroyed.
        os::setDebugOutputSink({});
        os::resetMemoryRegistry();
    }
    os::RegistryKey systemKey()
    {
        // The registry has just been emptied, so the open has to create the key, hence true.
        // EXPECT is used because ASSERT needs a function returning void.
        os::RegistryKey k;
        EXPECT_EQ(k.open(os::Hive::LocalMachine, "SYSTEM", true), ERROR_SUCCESS);
        return k;
    }
    // The messages of the log file, stamps removed.
    std::vector<std::string> fileMessages(const std::string& name)
    {
        // Pushes buffered lines to disk, since the file is read back through a separate stream
        // while the log is still open.
        std::fflush(g_logFile);
        std::vector<std::string> out;
        std::istringstream in(dir_.read(name));
        // Cuts after the second ']': for "[a][b]msg" the brackets are at 2 and 5, so the text from
        // 6 on, "msg", is kept. Later brackets belong to the message. With fewer than two, npos +
        // 1 wraps to 0 and the whole line is kept.
        for (std::string line; std::getline(in, line);)
            out.push_back(line.substr(line.find("]", line.find("]") + 1) + 1));
        return out;
    }

    // Lives as long as the test, so files in it survive a manual TearDown() and must be removed
    // between rows.
    test::TempDir dir_;
    // SetUp() does not clear this, so lines from repeated rounds within one test would accumulate.
    std::vector<std::string> debugLines_;
};

// Masks out the OPT_ bits sharing g_sdkFlags, so that level checks can compare for exact equality.
constexpr std::uint32_t kLevels = LOG_ERROR | LOG_DEBUG | LOG_VERBOSE | LOG_TRACE | LOG_LOCALTIME;

TEST(LogMarkerPath, ReplacesEverythingAfterTheLastDot)
{
    struct Case {
        std::string module;
        const char* suffix;
        std::string expected;
    };
    const std::string dir250(250, 'd');
    const Case cases[] = {
        {"C:\\x\\halvec.ax", "debug.log", "C:\\x\\halvec.debug.log"},
        {"C:\\x\\halvec.ax", "llog", "C:\\x\\halvec.llog"},
        {"/opt/halvec", "qzv.log", "/opt/halvec.qzv.log"},    // no '.' at all: '.' appended
        {"C:\\a.b\\halvec", "error.log", "C:\\a.error.log"},  // the directory's '.' is the last
        {"C:\\" + dir250 + ".ax", "error.llog", ""},          // 264 characters: does not fit
        {"C:\\" + std::string(244, 'd') + ".ax", "debug.log", "C:\\" + std::string(244, 'd') + ".debug.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module.substr(0, 20));
        EXPECT_EQ(logMarkerPath(c.module, c.suffix), c.expected);
    }
    // 3 + 244 + 1 + 9 = 257 characters fit; 3 + 250 + 1 + 10 = 264 do not (limit 259 + terminator).
}

TEST_F(InitDllTest, NoMarkerNoLevelAndStartupLinesGoToTheDebugger)
{
    InitDll();
    EXPECT_EQ(g_logFile, nullptr);
    EXPECT_EQ(g_sdkFlags & kLevels, 0u);
    EXPECT_EQ(g_sdkFlags & (OPT_IPP | OPT_SIMD), OPT_IPP | OPT_SIMD);
    // Stops the test here if too little was captured, because front() and back() are undefined on
    // an empty vector.
    ASSERT_GE(debugLines_.size(), 5u);
    EXPECT_NE(debugLines_.front().find("]sdk: 53.22149.20230223\n"), std::string::npos);
    EXPECT_NE(debugLines_.back().find("]cpu = "), std::string::npos);
}

// LogLevel 1, 2 and 3 select error, debug and verbose, replacing the marker's level but not its
// other bits. With halvec.qzv.log and LogLevel 1, LOG_VERBOSE gives way to LOG_ERROR while
// LOG_TRACE stays. LogLevel also works with no marker, but then no file is opened.
TEST_F(InitDllTest, MarkerPrecedenceAndLogLevelOverride)
{
    struct Case {
        std::vector<std::string> markers;
        DWORD logLevel;  // 0: switch absent
        std::string used;
        std::uint32_t levelBits;
    };
    const Case cases[] = {
        {{"halvec.debug.log", "halvec.llog"}, 0, "halvec.debug.log", LOG_DEBUG},  // first in the table wins
        {{"halvec.llog", "halvec.qzv.llog"}, 0, "halvec.llog", LOG_VERBOSE | LOG_LOCALTIME},
        {{"halvec.qzv.log"}, 0, "halvec.qzv.log", LOG_VERBOSE | LOG_TRACE},
        {{"halvec.error.llog"}, 2, "halvec.error.llog", LOG_DEBUG | LOG_TRACE | LOG_LOCALTIME},
        {{"halvec.qzv.log"}, 1, "halvec.qzv.log", LOG_ERROR | LOG_TRACE},  // trace kept, yet no trace line
        {{"halvec.error.log"}, 3, "halvec.error.log", LOG_VERBOSE | LOG_TRACE},
        {{}, 1, "", LOG_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.used + " level " + std::to_string(c.logLevel));
        // gtest calls SetUp() once per test, not per row, so each row resets the state itself.
        SetUp();
        for (const auto& m : c.markers)
            dir_.write(m, "left alone\n");
        if (c.logLevel)
            systemKey().setDword("LogLevel", c.logLevel);
        InitDll();
        EXPECT_EQ(g_sdkFlags & kLevels, c.levelBits);
        EXPECT_EQ(g_logFile != nullptr, !c.used.empty());
        // The marker in use becomes the log and loses its old text; one that loses on precedence
        // must stay untouched.
        for (const auto& m : c.markers) {
            if (m == c.used)
                EXPECT_EQ(dir_.read(m).find("left alone"), std::string::npos) << "the marker is truncated";
            else
                EXPECT_EQ(dir_.read(m), "left alone\n");
        }
        // Must precede the removal below, which is itself needed: a leftover halvec.debug.log from
        // the first row would win over halvec.llog in the second.
        TearDown();
        for (const auto& m : c.markers)
            std::filesystem::remove(dir_.path() / m);
    }
}

TEST_F(InitDllTest, StartupLinesInTheMarkerFile)
{
    dir_.write("halvec.debug.log", "");
    {
        os::RegistryKey bios;
        ASSERT_EQ(bios.open(os::Hive::LocalMachine, "HARDWARE\\DESCRIPTION\\System\\BIOS", true), ERROR_SUCCESS);
        bios.setString("SystemManufacturer", "ACME");
        bios.setString("SystemProductName", "Box 5");
        bios.setString("SystemFamily", "Tower");
        os::RegistryKey cpu;
        ASSERT_EQ(cpu.open(os::Hive::LocalMachine, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", true),
                  ERROR_SUCCESS);
        cpu.setString("ProcessorNameString", "Test CPU @ 1 GHz");
    }
    // Shows up in the last start-up line as simd = false, while ipp stays true.
    systemKey().setDword("DisableSIMD", kDisableSwitchGuard);
    InitDll();
    const auto lines = fileMessages("halvec.debug.log");
    // Fatal on mismatch, because the checks below index up to lines[6].
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "sdk: 53.22149.20230223");
    EXPECT_EQ(lines[1], "computer: ACME Box 5, Tower");
    EXPECT_EQ(lines[2], "cpu: Test CPU @ 1 GHz");
    // rfind with position 0 is a prefix test; the rest of the line depends on the machine.
    EXPECT_EQ(lines[3].rfind("os: win, ", 0), 0u);
    EXPECT_EQ(lines[4], "arch: x64");
    EXPECT_EQ(lines[5], "log: debug");
    EXPECT_EQ(lines[6], "cpu = " + std::to_string(g_cpuCount) + ", simd = false, ipp = true");
    EXPECT_GE(g_cpuCount, 1u);
}

// A missing product, whether empty or absent, suppresses the whole text, while a missing
// manufacturer or family just drops its part. The family follows a comma unless the text already
// contains it, as "Box" is in "Box 5".
TEST(ComputerLine, ComposedFromTheBiosStrings)
{
    struct Case {
        std::optional<std::string> manufacturer, product, family;
        std::string expected;
    };
    const Case cases[] = {
        {"ACME", "Box 5", "Box", "ACME Box 5"},                                      // the family is already contained
        {"ACME", "Box 5", "Tower", "ACME Box 5, Tower"}, {"ACME", "", "Tower", ""},  // no product, no line
        {"ACME", std::nullopt, std::nullopt, ""},        {std::nullopt, "Box 5", "Tower", "Box 5, Tower"},
        {"ACME", "Box 5", std::nullopt, "ACME Box 5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(computerText(c.manufacturer, c.product, c.family), c.expected);
}

TEST_F(InitDllTest, OverlongBiosStringDoesNotCount)
{
    dir_.write("halvec.error.log", "");
    {
        os::RegistryKey bios;
        ASSERT_EQ(bios.open(os::Hive::LocalMachine, "HARDWARE\\DESCRIPTION\\System\\BIOS", true), ERROR_SUCCESS);
        // The value is treated as absent rather than cut short, so the line starts with the
        // product.
        bios.setString("SystemManufacturer", std::string(128, 'M'));  // 129 UTF-16 units with NUL: 258 bytes
        bios.setString("SystemProductName", "Box 5");
    }
    InitDll();
    const auto lines = fileMessages("halvec.error.log");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "computer: Box 5");
}

// One switch value (with its type) and the global it must leave behind.
struct SwitchCase {
    const char* name;
    // Carries type and raw bytes, so rows can store mistyped or wrongly sized values.
    os::RegValue value;
    // Reads the globals when called, so it must run after InitDll() and before TearDown().
    std::function<bool()> holds;
    const char* what;
};

// Copies the value in native byte order; on x64 dword(8) has the same bytes as {8, 0, 0, 0}.
os::RegValue dword(DWORD v)
{
    os::RegValue r{os::RegType::Dword, std::vector<std::uint8_t>(4)};
    std::memcpy(r.data.data(), &v, 4);
    return r;
}
os::RegValue text(const std::string& s) { return os::RegValue{os::RegType::String, {s.begin(), s.end()}}; }
// Passing RegType::Dword with a vector that is not 4 bytes long builds a malformed DWORD.
os::RegValue bytes(std::vector<std::uint8_t> b, os::RegType t = os::RegType::Binary) { return os::RegValue{t, b}; }

TEST_F(InitDllTest, SwitchTable)
{
    // Rows for ignored values expect the default: 4 for g_frontEnd, -1 for g_slowGrab. FrontEnd is
    // clamped to 2..1024, so 1 becomes 2 and 5000 becomes 1024. SlowGrab is reinterpreted as
    // signed: 0xFFFFFFFE is 4294967294, minus 2^32 gives -2.
    const SwitchCase cases[] = {
        {"DisableSIMD", dword(1), [] { return (g_sdkFlags & OPT_SIMD) != 0; }, "only the guard value counts"},
        {"DisableSIMD", dword(kDisableSwitchGuard), [] { return (g_sdkFlags & OPT_SIMD) == 0; }, "guard clears"},
        {"DisableIPP", dword(kDisableSwitchGuard),
         [] { return (g_sdkFlags & OPT_IPP) == 0 && (g_sdkFlags & OPT_SIMD); }, "guard clears ipp only"},
        {"CpuPolicy", dword(7), [] { return g_cpuPolicy == 2; }, "above 2 taken as 2"},
        {"CpuPolicy", dword(0), [] { return g_cpuPolicy == 0; }, "0 switches it off"},
        {"CpuPolicy", dword(2), [] { return g_cpuPolicy == 2 && g_qpcFrequency > 0; }, "usage needs the counter"},
        {"LogLut", dword(3), [] { return (g_sdkFlags & OPT_LOGLUT) != 0; }, "nonzero sets the dump bit"},
        {"DisableDefect", dword(1), [] { return !g_defectEnable; }, "nonzero disables"},
        {"DisableDefect", dword(0), [] { return g_defectEnable; }, "0 leaves it"},
        {"SlowGrab", dword(0xFFFFFFFEu), [] { return g_slowGrab == -2; }, "signed"},
        {"SlowGrab", dword(5), [] { return g_slowGrab == 5; }, "5 ms"},
        {"SlowGrab", text("5"), [] { return g_slowGrab == -1; }, "mistyped gives -1"},
        {"FrontEnd", dword(0), [] { return g_frontEnd == 2; }, "0 gives 2"},
        {"FrontEnd", dword(1), [] { return g_frontEnd == 2; }, "1 gives 2"},
        {"FrontEnd", dword(5000), [] { return g_frontEnd == 1024; }, "capped at 1024"},
        {"FrontEnd", dword(16), [] { return g_frontEnd == 16; }, "taken"},
        {"FrontEnd", text("8"), [] { return g_frontEnd == 4; }, "REG_SZ ignored"},
        {"FrontEnd", bytes({8, 0, 0, 0}), [] { return g_frontEnd == 4; }, "REG_BINARY ignored"},
        {"FrontEnd", bytes({8, 0, 0}, os::RegType::Dword), [] { return g_frontEnd == 4; }, "3-byte DWORD ignored"},
        {"FrontEnd", bytes({8, 0, 0, 0, 0, 0, 0, 0}, os::RegType::Dword), [] { return g_frontEnd == 4; },
         "8-byte DWORD ignored"},
        {"BackEnd", dword(1), [] { return g_backEnd == 2 && g_frontEnd == 4; }, "back end alone"},
        {"RealTime", dword(9), [] { return g_realTime == 2; }, "above 2 taken as 2"},
        {"RealTime", dword(1), [] { return g_realTime == 1; }, "taken"},
        {"IspGamma", dword(0), [] { return !g_ispGamma && g_ispMatrix && g_ispWB; }, "0 clears"},
        {"IspGamma", dword(5), [] { return g_ispGamma; }, "nonzero leaves"},
        {"IspMatrix", dword(0), [] { return !g_ispMatrix && g_ispGamma; }, "0 clears"},
        {"IspWB", dword(0), [] { return !g_ispWB; }, "0 clears"},
        {"PipelineMatrix", dword(0), [] { return !g_pipelineMatrix && g_pipelineWB; }, "0 clears"},
        {"PipelineMatrix", text("0"), [] { return g_pipelineMatrix; }, "only a DWORD 0 clears"},
        {"PipelineWB", dword(0), [] { return !g_pipelineWB && g_pipelineMatrix; }, "0 clears"},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.what);
        SetUp();
        // A failure here leaves the test body before the manual TearDown(); gtest still runs its
        // own afterwards.
        ASSERT_EQ(systemKey().setValue(c.name, c.value), ERROR_SUCCESS);
        InitDll();
        EXPECT_TRUE(c.holds());
        TearDown();
    }
}

// Pins the baseline that the switch table relies on, for instance when it expects g_backEnd to
// change while g_frontEnd stays 4.
TEST_F(InitDllTest, DefaultsWithoutSwitches)
{
    InitDll();
    EXPECT_EQ(g_cpuPolicy, 1u);
    EXPECT_TRUE(g_defectEnable);
    EXPECT_EQ(g_slowGrab, -1);
    EXPECT_EQ(g_frontEnd, 4u);
    EXPECT_EQ(g_backEnd, 3u);
    EXPECT_EQ(g_realTime, 0u);
    EXPECT_TRUE(g_ispGamma && g_ispMatrix && g_ispWB && g_pipelineMatrix && g_pipelineWB);
    EXPECT_EQ(g_sdkFlags & OPT_LOGLUT, 0u);
}

}  // namespace
}  // namespace halvec
