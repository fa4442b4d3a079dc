// The runtime against the real registry, the real log file and the real power library, and
// halvec.ax loaded the way a host loads it.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "os/module_path.h"
#include "os/registry.h"
#include "runtime/globals.h"
#include "runtime/implcfg.h"
#include "runtime/init_dll.h"
#include "runtime/log.h"
#include "runtime/power_scheme_api.h"
#include "temp_dir.h"

namespace halvec {
namespace {

std::string readFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Sets a DWORD under HKLM\SYSTEM for the life of the object, then puts back what was there.
class SystemSwitch {
public:
    SystemSwitch(const char* name, std::optional<DWORD> value) : name_(name)
    {
        EXPECT_EQ(key_.open(os::Hive::LocalMachine, "SYSTEM", false, true), ERROR_SUCCESS);
        os::RegValue old;
        if (key_.queryValue(name_, old) == ERROR_SUCCESS)
            saved_ = old;
        if (value)
            key_.setDword(name_, *value);
        else
            key_.deleteValue(name_);
    }
    ~SystemSwitch()
    {
        if (saved_)
            key_.setValue(name_, *saved_);
        else
            key_.deleteValue(name_);
    }

private:
    std::string name_;
    os::RegistryKey key_;
    std::optional<os::RegValue> saved_;
};

TEST(WinRegistryBacking, RoundTripThroughTheRegistry)
{
    const std::string subkey = "Software\\HalvecTest\\rt" + std::to_string(GetCurrentProcessId());
    const std::u16string params = u"$id;registry=" + std::u16string(subkey.begin(), subkey.end());
    {
        Implcfg cfg(u"Cam", params.c_str());
        ASSERT_TRUE(cfg.hasTree());
        cfg.put_int("Temp", -150);
        cfg.put_uint("Expo", 4000000000u);
        const std::uint8_t roi[] = {0x10, 0x00, 0xFF};
        cfg.put_binary("Roi", roi, 3);
        EXPECT_EQ(cfg.dump(nullptr), S_OK);
    }
    HKEY key = nullptr;
    const std::wstring wsub(subkey.begin(), subkey.end());
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, wsub.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD type = 0, v = 0, size = sizeof v;
    EXPECT_EQ(RegQueryValueExW(key, L"Temp", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(v, 0xFFFFFF6Au);  // -150 keeps its bits
    BYTE bin[8] = {};
    size = sizeof bin;
    EXPECT_EQ(RegQueryValueExW(key, L"Roi", nullptr, &type, bin, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(bin[2], 0xFF);
    RegCloseKey(key);

    Implcfg back(u"Cam", params.c_str());
    EXPECT_EQ(back.get_int("Temp", 0, -500, 500), -150);
    EXPECT_EQ(back.get_uint("Expo", 0, 0, 0xFFFFFFFFu), 4000000000u);
    EXPECT_EQ(back.get_binary("Roi"), (std::vector<std::uint8_t>{0x10, 0x00, 0xFF}));
    EXPECT_EQ(os::RegistryKey::deleteTree(os::Hive::CurrentUser, subkey), ERROR_SUCCESS);
}

TEST(WinStartup, PowerLibraryFallbackAndStartupLinesInProcess)
{
    test::TempDir dir;
    dir.write("probe.qzv.log", "");
    os::overrideModulePath(dir.file("probe.exe"));
    SystemSwitch policy("CpuPolicy", std::nullopt);  // the default, policy 1
    SystemSwitch level("LogLevel", std::nullopt);
    resetProcessGlobals();
    InitDll();
    const bool powrprofComplete = loadPowerSchemeApi() != nullptr;
    EXPECT_EQ(g_cpuPolicy, powrprofComplete ? 1u : 2u);
    if (g_cpuPolicy == 2) {
        EXPECT_GT(g_qpcFrequency, 0);
    }
    std::fflush(g_logFile);
    const std::string log = readFile(dir.path() / "probe.qzv.log");
    closeLogFileForTests();
    os::overrideModulePath("");
    resetProcessGlobals();
    EXPECT_NE(log.find("]sdk: 53.22149.20230223\r\n"), std::string::npos) << "text stream: CR LF";
    EXPECT_NE(log.find("]arch: x64\r\n"), std::string::npos);
    EXPECT_NE(log.find("]log: verbose\r\n"), std::string::npos);
    EXPECT_EQ(log.find("]InitDll: failed to init powrprof, force cpu policy to usage\r\n") != std::string::npos,
              !powrprofComplete);
}

class WinDllLoad : public ::testing::Test {
protected:
    // A copy of halvec.ax in a directory of its own, so the marker beside it is this test's.
    void SetUp() override
    {
        dll_ = dir_.path() / "halvec.ax";
        std::filesystem::copy_file(HALVEC_AX_PATH, dll_);
    }
    HMODULE load() { return LoadLibraryW(dll_.wstring().c_str()); }
    test::TempDir dir_;
    std::filesystem::path dll_;
};

TEST_F(WinDllLoad, LoadsWithoutMarkerAndUnloads)
{
    HMODULE module = load();
    ASSERT_NE(module, nullptr) << GetLastError();
    EXPECT_NE(GetProcAddress(module, "DllMain"), nullptr);
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_FALSE(dir_.exists("halvec.log"));
}

TEST_F(WinDllLoad, MarkerBesideTheDllReceivesTheStartupLines)
{
    dir_.write("halvec.debug.log", "old text\n");
    dir_.write("halvec.llog", "untouched\n");
    SystemSwitch policy("CpuPolicy", 0);
    std::string log;
    {
        SystemSwitch level("LogLevel", std::nullopt);
        HMODULE module = load();
        ASSERT_NE(module, nullptr) << GetLastError();
        log = readFile(dir_.path() / "halvec.debug.log");
        FreeLibrary(module);
    }
    EXPECT_EQ(log.find("old text"), std::string::npos) << "the marker is truncated at load";
    EXPECT_NE(log.find("]sdk: 53.22149.20230223\r\n"), std::string::npos);
    EXPECT_NE(log.find("]log: debug\r\n"), std::string::npos);
    EXPECT_NE(log.find("]cpu = "), std::string::npos);
    EXPECT_EQ(readFile(dir_.path() / "halvec.llog"), "untouched\n");
    EXPECT_EQ(log.front(), '[');
}

// Only the log level is switched: other suites may load the DLL from the same prefix meanwhile,
// and a level changes nothing but their log lines.
TEST_F(WinDllLoad, SwitchInTheRegistryTakesEffect)
{
    dir_.write("halvec.error.log", "");
    SystemSwitch policy("CpuPolicy", 0);
    std::string log;
    {
        SystemSwitch level("LogLevel", 3);
        HMODULE module = load();
        ASSERT_NE(module, nullptr) << GetLastError();
        log = readFile(dir_.path() / "halvec.error.log");
        FreeLibrary(module);
    }
    EXPECT_NE(log.find("]log: verbose\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("]sdk: 53.22149.20230223\r\n"), std::string::npos) << "the level line is not alone";
}

}  // namespace
}  // namespace halvec
