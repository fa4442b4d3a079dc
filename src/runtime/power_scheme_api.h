#pragma once
// The power-scheme functions CPU policy 1 uses. The Windows build loads them from powrprof.dll
// at run time; natively they are a seam that changes nothing (no active scheme).

#include "os/guid.h"
#include "os/hresult.h"

namespace halvec {

class PowerSchemeApi {
public:
    virtual ~PowerSchemeApi() = default;
    // The active scheme; false when there is none.
    virtual bool getActiveScheme(GUID& scheme) = 0;
    virtual void setActiveScheme(const GUID& scheme) = 0;
    // True only when the read succeeds with a 4-byte REG_DWORD.
    virtual bool readValue(bool ac, const GUID& scheme, const GUID& subgroup, const GUID& setting, DWORD& value) = 0;
    virtual void writeValueIndex(bool ac, const GUID& scheme, const GUID& subgroup, const GUID& setting,
                                 DWORD value) = 0;
};

// Loads the platform's power-scheme functions once; null when any of them is missing.
PowerSchemeApi* loadPowerSchemeApi();

}  // namespace halvec
