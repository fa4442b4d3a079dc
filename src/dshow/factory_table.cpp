// The class-factory table and the COM server exports over it: DllGetClassObject,
// DllCanUnloadNow, DllRegisterServer and DllUnregisterServer.
#include "dshow/factory_table.h"

#include <vector>

#include "dshow_base/filter_registration.h"
#include "dshow_base/server_registration.h"
#include "dshow/c_camera.h"
#include "dshow/page_templates.h"

namespace halvec {

namespace {

const REGPINTYPES kPinTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24}};
// The structure declares the pin name as a non-const LPWSTR, hence the cast on the literal. The
// flags say not rendered, an output, and neither zero nor many instances.
REGFILTERPINS kSetupPins[] = {
    {const_cast<LPWSTR>(L"Preview"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kPinTypes},
};
const FilterSetup kSetup = {&CLSID_HalvecFilter, kFilterName, kFilterMerit, 1, kSetupPins};

// The filter first, then the pages that have their class.
std::vector<CFactoryTemplate> BuildTemplates()
{
    std::vector<CFactoryTemplate> templates = {
        {kFilterName, &CLSID_HalvecFilter, &CCamera::CreateFromFactory, nullptr, &kSetup, true},
    };
    // By reference for a reason: each entry keeps the address of page.clsid, which would dangle if
    // page were a copy.
    for (const PageTemplate& page : g_pageTemplates) {
        if (page.creator)
            templates.push_back({page.factoryName, &page.clsid, page.creator, nullptr, nullptr, false});
    }
    return templates;
}

const std::vector<CFactoryTemplate>& Templates()
{
    // Built on the first call and constant afterwards, so the pointer and the count handed out by
    // the two accessors stay valid and belong together.
    static const std::vector<CFactoryTemplate> templates = BuildTemplates();
    return templates;
}

const REGFILTERPINS2 kCapturePins[] = {
    {REG_PINFLAG_B_OUTPUT, 1, 1, kPinTypes, 0, nullptr, &PIN_CATEGORY_CAPTURE},
};

}  // namespace

const CFactoryTemplate* FilterTemplates() { return Templates().data(); }
int FilterTemplateCount() { return static_cast<int>(Templates().size()); }

}  // namespace halvec

using namespace halvec;

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    return GetClassObjectFromTable(FilterTemplates(), FilterTemplateCount(), clsid, iid, out);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return CanUnloadNow(); }

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer()
{
    // The class entries come first; a failure here returns before the category is touched.
    HRESULT hr = RegisterServers(FilterTemplates(), FilterTemplateCount(), true);
    if (FAILED(hr))
        return hr;
    REGFILTER2 data = {};
    // Version 2 makes cPins2 and rgPins2 the members in use; version 1 would have the same union
    // read as REGFILTERPINS.
    data.dwVersion = 2;
    data.dwMerit = kFilterMerit;
    data.cPins2 = 1;
    data.rgPins2 = kCapturePins;
    return RegisterFilterInCategory(CLSID_HalvecFilter, kFilterName, CLSID_VideoInputDeviceCategory, kFilterName, data);
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer()
{
    // Same order as registering: if this fails, the category entry is left as it was.
    const HRESULT hr = RegisterServers(FilterTemplates(), FilterTemplateCount(), false);
    if (FAILED(hr))
        return hr;
    return UnregisterFilterFromCategory(CLSID_VideoInputDeviceCategory, kFilterName, CLSID_HalvecFilter);
}
