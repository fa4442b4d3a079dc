// The test filter as an in-process COM server: what regsvr32, the system device enumerator and
// the capture host see.

#include "dshow_base/class_factory.h"
#include "dshow_base/filter_registration.h"
#include "dshow_base/server_registration.h"
#include "test_source_filter.h"

using namespace halvec;
using namespace halvec::test;

namespace {

// Above "do not use" so the device enumerator lists it, as a capture device would be.
constexpr DWORD kTestMerit = MERIT_DO_NOT_USE + 0x100000;

const REGPINTYPES kPinTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24}};
REGFILTERPINS kSetupPins[] = {
    {const_cast<LPWSTR>(L"Capture"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kPinTypes},
};
const FilterSetup kSetup = {&CLSID_TestSource, kTestSourceName, kTestMerit, 1, kSetupPins};

const CFactoryTemplate kTemplates[] = {
    {kTestSourceName, &CLSID_TestSource, &TestSourceFilter::CreateInstance, nullptr, &kSetup},
};
constexpr int kTemplateCount = 1;

const REGFILTERPINS2 kCapturePins[] = {
    {REG_PINFLAG_B_OUTPUT, 1, 1, kPinTypes, 0, nullptr, &PIN_CATEGORY_CAPTURE},
};

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID)
{
    return DllEntryPoint(kTemplates, kTemplateCount, module, reason);
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    return GetClassObjectFromTable(kTemplates, kTemplateCount, clsid, iid, out);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return CanUnloadNow(); }

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer()
{
    HRESULT hr = RegisterServers(kTemplates, kTemplateCount, true);
    if (FAILED(hr))
        return hr;
    REGFILTER2 data = {};
    data.dwVersion = 2;
    data.dwMerit = kTestMerit;
    data.cPins2 = 1;
    data.rgPins2 = kCapturePins;
    return RegisterFilterInCategory(CLSID_TestSource, kTestSourceName, CLSID_VideoInputDeviceCategory, kTestSourceName,
                                    data);
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer()
{
    const HRESULT hr = RegisterServers(kTemplates, kTemplateCount, false);
    if (FAILED(hr))
        return hr;
    return UnregisterFilterFromCategory(CLSID_VideoInputDeviceCategory, kTestSourceName, CLSID_TestSource);
}
