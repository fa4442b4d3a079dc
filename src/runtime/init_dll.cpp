#include "runtime/init_dll.h"

#include <cstdio>

#include "os/cpu_features.h"
#include "os/module_path.h"
#include "os/registry.h"
#include "runtime/cpu_policy.h"
#include "runtime/globals.h"
#include "runtime/log.h"
#include "runtime/power_scheme_api.h"
#include "runtime/runtime_platform.h"

namespace halvec {

namespace {

constexpr std::uint32_t kLevelBits = LOG_VERBOSE | LOG_DEBUG | LOG_ERROR;
// Buffer limit of the identity strings read for the start-up lines, in bytes of UTF-16 text
// with its terminator; a longer value does not count.
constexpr std::size_t kIdentityValueLimit = 256;
// Largest number of front or pull buffers a switch may ask for.
constexpr DWORD kMaxBuffers = 1024;

std::size_t utf16Units(const std::string& utf8)
{
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        units += len == 4 ? 2 : 1;
        i += len;
    }
    return units;
}

void probeLogMarkers()
{
    const std::string module = os::modulePath();
    if (module.empty())
        return;
    for (const LogMarker& marker : g_logMarkers) {
        const std::string path = logMarkerPath(module, marker.suffix);
        if (path.empty() || !fileExists(path))
            continue;
        std::FILE* file = openSharedTextForWrite(path);
        if (!file)
            continue;
        g_logFile = file;
        g_sdkFlags = (g_sdkFlags & ~(kLevelBits | marker.bits)) | marker.bits;
        return;
    }
}

void readSwitches()
{
    os::RegistryKey key;
    if (key.open(os::Hive::LocalMachine, "SYSTEM", false, false) != ERROR_SUCCESS)
        return;
    const auto read = [&key](const char* name, DWORD& v) { return key.queryDword(name, v) == ERROR_SUCCESS; };
    DWORD v = 0;
    if (read("DisableSIMD", v) && v == kDisableSwitchGuard)
        g_sdkFlags &= ~OPT_SIMD;
    if (read("DisableIPP", v) && v == kDisableSwitchGuard)
        g_sdkFlags &= ~OPT_IPP;
    if (read("CpuPolicy", v))
        g_cpuPolicy = v > 2 ? 2 : v;
    if (read("LogLut", v) && v)
        g_sdkFlags |= OPT_LOGLUT;
    if (read("DisableDefect", v) && v)
        g_defectEnable = false;
    if (read("LogLevel", v) && v) {
        if (v == 1)
            g_sdkFlags = (g_sdkFlags & ~(LOG_DEBUG | LOG_VERBOSE)) | LOG_ERROR;
        else if (v == 2)
            g_sdkFlags = (g_sdkFlags & ~(LOG_ERROR | LOG_VERBOSE)) | LOG_DEBUG | LOG_TRACE;
        else
            g_sdkFlags = (g_sdkFlags & ~(LOG_ERROR | LOG_DEBUG)) | LOG_VERBOSE | LOG_TRACE;
    }
    g_slowGrab = read("SlowGrab", v) ? static_cast<std::int32_t>(v) : -1;
    const auto buffers = [](DWORD n) { return n < 2 ? 2u : (n > kMaxBuffers ? kMaxBuffers : n); };
    if (read("FrontEnd", v))
        g_frontEnd = buffers(v);
    if (read("BackEnd", v))
        g_backEnd = buffers(v);
    if (read("RealTime", v))
        g_realTime = v > 2 ? 2 : v;
    if (read("IspGamma", v) && v == 0)
        g_ispGamma = false;
    if (read("IspMatrix", v) && v == 0)
        g_ispMatrix = false;
    if (read("IspWB", v) && v == 0)
        g_ispWB = false;
    if (read("PipelineMatrix", v) && v == 0)
        g_pipelineMatrix = false;
    if (read("PipelineWB", v) && v == 0)
        g_pipelineWB = false;
}

std::optional<std::string> identityString(const os::RegistryKey& key, const char* name)
{
    std::string s;
    if (key.queryString(name, s) != ERROR_SUCCESS || (utf16Units(s) + 1) * 2 > kIdentityValueLimit)
        return std::nullopt;
    return s;
}

}  // namespace

std::string logMarkerPath(const std::string& modulePath, const char* suffix)
{
    const std::size_t dot = modulePath.rfind('.');
    std::string path = dot == std::string::npos ? modulePath + "." : modulePath.substr(0, dot + 1);
    path += suffix;
    if (utf16Units(path) + 1 > kMaxPath)
        return std::string();
    return path;
}

std::string computerText(const std::optional<std::string>& manufacturer, const std::optional<std::string>& product,
                         const std::optional<std::string>& family)
{
    if (!product || product->empty())
        return std::string();
    std::string text;
    if (manufacturer)
        text = *manufacturer + " ";
    text += *product;
    if (family && text.find(*family) == std::string::npos)
        text += ", " + *family;
    return text;
}

void log_sysinfo()
{
    log_print("sdk: %s", kSdkVersion);
    {
        os::RegistryKey bios;
        if (bios.open(os::Hive::LocalMachine, "HARDWARE\\DESCRIPTION\\System\\BIOS", false, false) == ERROR_SUCCESS) {
            const std::string text = computerText(identityString(bios, "SystemManufacturer"),
                                                  identityString(bios, "SystemProductName"),
                                                  identityString(bios, "SystemFamily"));
            if (!text.empty())
                log_print("computer: %s", text.c_str());
        }
    }
    {
        os::RegistryKey cpu;
        if (cpu.open(os::Hive::LocalMachine, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", false, false) ==
            ERROR_SUCCESS) {
            const std::optional<std::string> name = identityString(cpu, "ProcessorNameString");
            if (name && !name->empty())
                log_print("cpu: %s", name->c_str());
        }
    }
    const OsVersion os = osVersion();
    log_print("os: win, %u.%u.%u", os.major, os.minor, os.build);
    log_print("arch: x64");
    const char* level = (g_sdkFlags & LOG_VERBOSE) ? "verbose"
                        : (g_sdkFlags & LOG_DEBUG) ? "debug"
                        : (g_sdkFlags & LOG_ERROR) ? "error"
                                                   : "none";
    log_print("log: %s", level);
}

void InitDll()
{
    probeLogMarkers();

    const os::CpuFeatures cpu = os::probeCpuFeatures();
    g_hasSSSE3 = cpu.ssse3;
    g_hasSSE41 = cpu.sse41;
    g_hasAVX2 = cpu.avx2;
    g_sdkFlags |= OPT_IPP | OPT_SIMD;

    readSwitches();

    g_cpuCount = os::logicalProcessorCount();
    log_sysinfo();
    log_print("cpu = %u, simd = %s, ipp = %s", g_cpuCount, (g_sdkFlags & OPT_SIMD) ? "true" : "false",
              (g_sdkFlags & OPT_IPP) ? "true" : "false");

    if (g_cpuPolicy == 1) {
        PowerSchemeApi* api = loadPowerSchemeApi();
        setPowerSchemeApi(api);
        if (!api) {
            if (logTraceErrorOn())
                log_print("%s: failed to init powrprof, force cpu policy to usage", "InitDll");
            g_cpuPolicy = 2;
        }
    }
    if (g_cpuPolicy == 2)
        g_qpcFrequency = perfFrequency();
}

}  // namespace halvec
