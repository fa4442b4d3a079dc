#include "dshow_base/filter_registration.h"

#include "dshow_base/com_ptr.h"

namespace halvec {

namespace {

HRESULT createMapper(ComPtr<IFilterMapper2>& mapper)
{
    return CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2, mapper.putVoid());
}

bool isNotRegistered(HRESULT hr)
{
    return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
}

}  // namespace

HRESULT RegisterFilterSetup(const FilterSetup& setup, bool registering)
{
    if (!setup.clsid)
        return E_POINTER;
    if (registering) {
        REGFILTER2 data = {};
        data.dwVersion = 1;
        data.dwMerit = setup.merit;
        data.cPins = setup.pinCount;
        data.rgPins = setup.pins;
        return RegisterFilterInCategory(*setup.clsid, setup.name, CLSID_LegacyAmFilterCategory, nullptr, data);
    }
    const HRESULT hr = UnregisterFilterFromCategory(CLSID_LegacyAmFilterCategory, nullptr, *setup.clsid);
    return isNotRegistered(hr) ? S_OK : hr;
}

HRESULT RegisterFilterInCategory(REFCLSID filter, const wchar_t* name, REFCLSID category, const wchar_t* instance,
                                 const REGFILTER2& data)
{
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = createMapper(mapper);
    if (FAILED(hr))
        return hr;
    return mapper->RegisterFilter(filter, name, nullptr, &category, instance, &data);
}

HRESULT UnregisterFilterFromCategory(REFCLSID category, const wchar_t* instance, REFCLSID filter)
{
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = createMapper(mapper);
    if (FAILED(hr))
        return hr;
    return mapper->UnregisterFilter(&category, instance, filter);
}

}  // namespace halvec
