// The exports that list the cameras and create a filter for a camera index without COM.
#include "camera/device_enum.h"
#include "camera_face/model_table_face.h"
#include "dshow/c_camera.h"

using namespace halvec;

extern "C" unsigned STDAPICALLTYPE DshowEnumCamera()
{
    EnumEntry list[kEnumListSize];
    return EnumForExports(list);
}

extern "C" const wchar_t* STDAPICALLTYPE DshowGetModelName(unsigned index)
{
    EnumEntry list[kEnumListSize];
    const std::uint32_t count = EnumForExports(list);
    if (index >= count || !list[index].model)
        return nullptr;
    // The model table's static name, valid for the life of the DLL.
    return reinterpret_cast<const wchar_t*>(static_cast<const ModelInfoExport*>(list[index].model)->name);
}

extern "C" IUnknown* STDAPICALLTYPE DshowOpenCamera(unsigned index)
{
    // Larger arguments would be taken for an outer IUnknown.
    if (index >= kMaxCameraIndex)
        return nullptr;
    HRESULT hr = S_OK;
    CCamera* filter = CCamera::CreateInstance(index, &hr);
    if (!filter)
        return nullptr;
    if (FAILED(hr)) {
        filter->NonDelegatingRelease();
        return nullptr;
    }
    void* out = nullptr;
    hr = filter->NonDelegatingQueryInterface(IID_IUnknown, &out);
    filter->NonDelegatingRelease();
    return SUCCEEDED(hr) ? static_cast<IUnknown*>(out) : nullptr;
}
