#pragma once
// Filter registration data and the filter mapper calls that enter a filter into a category
// (the legacy DirectShow category from setup data, or any category with a REGFILTER2).

#include "dshow_base/dshow_platform.h"

namespace halvec {

// A filter's setup data: what the legacy category records about it.
struct FilterSetup {
    const CLSID* clsid;
    const wchar_t* name;
    DWORD merit;
    UINT pinCount;
    const REGFILTERPINS* pins;
};

// Registers (or removes) the filter of the setup data in CLSID_LegacyAmFilterCategory under
// its CLSID. Removing a filter that is not registered is not an error.
HRESULT RegisterFilterSetup(const FilterSetup& setup, bool registering);

// IFilterMapper2::RegisterFilter through a mapper created for the call.
HRESULT RegisterFilterInCategory(REFCLSID filter, const wchar_t* name, REFCLSID category, const wchar_t* instance,
                                 const REGFILTER2& data);
// IFilterMapper2::UnregisterFilter through a mapper created for the call.
HRESULT UnregisterFilterFromCategory(REFCLSID category, const wchar_t* instance, REFCLSID filter);

}  // namespace halvec
