/*
 * Reaches the Windows power-scheme functions through pointers looked up in powrprof.dll at run
 * time. loadPowerSchemeApi runs load() on one shared object and hands that object out when every
 * function was found. The other methods call through the stored pointers without testing them, so
 * they depend on a load() that succeeded.
 */
#include "runtime/power_scheme_api.h"

#include <windows.h>

#include <mutex>

#include "runtime/runtime_platform.h"

namespace halvec {

namespace {

// Power management arrived with Windows Vista (6.0).
constexpr std::uint32_t kFirstPowerSchemeMajor = 6;

using GetActiveFn = DWORD(WINAPI*)(HKEY, GUID**);
using SetActiveFn = DWORD(WINAPI*)(HKEY, const GUID*);
using ReadValueFn = DWORD(WINAPI*)(HKEY, const GUID*, const GUID*, const GUID*, ULONG*, UCHAR*, DWORD*);
using WriteIndexFn = DWORD(WINAPI*)(HKEY, const GUID*, const GUID*, const GUID*, DWORD);

class PowrprofSchemes final : public PowerSchemeApi {
public:
    bool load()
    {
        if (osVersion().major < kFirstPowerSchemeMajor)
            return false;
        HMODULE lib = LoadLibraryW(L"powrprof.dll");  // stays loaded for the process
        if (!lib)
            return false;
        // The step through void* keeps GCC from warning about a cast between unrelated function
        // types.
        const auto find = [lib](const char* name) { return reinterpret_cast<void*>(GetProcAddress(lib, name)); };
        setActive_ = reinterpret_cast<SetActiveFn>(find("PowerSetActiveScheme"));
        getActive_ = reinterpret_cast<GetActiveFn>(find("PowerGetActiveScheme"));
        writeAc_ = reinterpret_cast<WriteIndexFn>(find("PowerWriteACValueIndex"));
        writeDc_ = reinterpret_cast<WriteIndexFn>(find("PowerWriteDCValueIndex"));
        readAc_ = reinterpret_cast<ReadValueFn>(find("PowerReadACValue"));
        readDc_ = reinterpret_cast<ReadValueFn>(find("PowerReadDCValue"));
        // One missing function fails the whole load, even though the pointers already found stay
        // set.
        return setActive_ && getActive_ && writeAc_ && writeDc_ && readAc_ && readDc_;
    }

    bool getActiveScheme(GUID& scheme) override
    {
        GUID* active = nullptr;
        if (getActive_(nullptr, &active) != ERROR_SUCCESS || !active)
            return false;
        scheme = *active;
        // Windows allocates the GUID and leaves it to the caller to free, so it is copied out
        // first.
        LocalFree(active);
        return true;
    }

    void setActiveScheme(const GUID& scheme) override { setActive_(nullptr, &scheme); }

    bool readValue(bool ac, const GUID& scheme, const GUID& subgroup, const GUID& setting, DWORD& value) override
    {
        ULONG type = 0;
        // size goes in as the buffer's capacity and comes back as the number of bytes stored,
        // which is why it is tested again below. On failure value keeps what the caller had in it.
        DWORD data = 0, size = sizeof data;
        const DWORD rc = (ac ? readAc_ : readDc_)(nullptr, &scheme, &subgroup, &setting, &type,
                                                  reinterpret_cast<UCHAR*>(&data), &size);
        if (rc != ERROR_SUCCESS || type != REG_DWORD || size != sizeof data)
            return false;
        value = data;
        return true;
    }

    // A value written to the scheme that is already active takes effect once setActiveScheme is
    // called for it again.
    void writeValueIndex(bool ac, const GUID& scheme, const GUID& subgroup, const GUID& setting, DWORD value) override
    {
        (ac ? writeAc_ : writeDc_)(nullptr, &scheme, &subgroup, &setting, value);
    }

private:
    GetActiveFn getActive_ = nullptr;
    SetActiveFn setActive_ = nullptr;
    ReadValueFn readAc_ = nullptr, readDc_ = nullptr;
    WriteIndexFn writeAc_ = nullptr, writeDc_ = nullptr;
};

}  // namespace

PowerSchemeApi* loadPowerSchemeApi()
{
    static PowrprofSchemes api;
    // The static initialiser runs once even when threads race to the first call, and a failed load
    // is remembered, not retried.
    static const bool loaded = api.load();
    return loaded ? &api : nullptr;
}

}  // namespace halvec
