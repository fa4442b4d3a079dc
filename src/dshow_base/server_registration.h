#pragma once
// Registration of a template table: each class's in-process server under
// HKEY_CLASSES_ROOT\CLSID (default value the name, InprocServer32 the module path with
// ThreadingModel "Both"), and each filter with setup data in the legacy filter category.

#include "dshow_base/class_factory.h"

namespace halvec {

// Registers every class of the table (registering true) or removes them (false). Registering
// stops at the first failure and returns it; removing goes on past failures and returns the
// first one. Classes or filters that were not registered are not a failure when removing.
HRESULT RegisterServers(const CFactoryTemplate* table, int count, bool registering);

// One class's HKCR entries for the given module file.
HRESULT RegisterClassServer(REFCLSID clsid, const wchar_t* name, const wchar_t* modulePath);
HRESULT UnregisterClassServer(REFCLSID clsid);

}  // namespace halvec
