/*
 * Walks the system's video-input category and hands each named device to a callback, which ends
 * the walk by returning true; COM must already be initialised on the calling thread.
 */
#include "dshow_base/video_input_devices.h"

#include "dshow_base/com_ptr.h"

namespace halvec {

HRESULT VisitVideoInputDevices(const std::function<bool(const std::wstring& friendlyName, IMoniker* moniker)>& visit)
{
    ComPtr<ICreateDevEnum> devEnum;
    HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                  devEnum.putVoid());
    if (FAILED(hr))
        return hr;
    ComPtr<IEnumMoniker> monikers;
    hr = devEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.put(), 0);
    // An empty category gives the success code S_FALSE and a null enumerator, so a SUCCEEDED test
    // would go on to call Next through null.
    if (hr != S_OK)
        return FAILED(hr) ? hr : S_FALSE;  // S_FALSE: the category is empty
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.put(), nullptr) == S_OK) {
        ComPtr<IPropertyBag> bag;
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.putVoid())))
            continue;
        VARIANT v;
        VariantInit(&v);
        const bool named = SUCCEEDED(bag->Read(L"FriendlyName", &v, nullptr)) && v.vt == VT_BSTR;
        const std::wstring friendly = named ? v.bstrVal : L"";
        // Frees the BSTR, so the name has to be copied into friendly first.
        VariantClear(&v);
        if (named && visit(friendly, moniker.get()))
            break;
    }
    return S_OK;
}

}  // namespace halvec
