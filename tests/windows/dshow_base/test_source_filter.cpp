#include "test_source_filter.h"

#include <cstring>
#include <new>

#include "test_source_pin.h"
#include "test_still_pin.h"

namespace halvec::test {

TestSourceFilter::TestSourceFilter(IUnknown* outer, bool withStillPin, HRESULT* hr)
    : CSource(L"TestSourceFilter", outer, CLSID_TestSource, hr),
      stillEvent_(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{
    config_.withStillPin = withStillPin;
    capture_ = new (std::nothrow) TestSourcePin(hr, this);
    if (withStillPin)
        still_ = new (std::nothrow) TestStillPin(hr, this);
    if (!capture_ || (withStillPin && !still_))
        *hr = E_OUTOFMEMORY;
}

TestSourceFilter::~TestSourceFilter()
{
    delete capture_;
    delete still_;
    CloseHandle(stillEvent_);
}

void TestSourceFilter::DropStillPin()
{
    delete still_;
    still_ = nullptr;
}

CUnknown* TestSourceFilter::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    // The host tests ask for a device without a still pin through the environment, which the
    // process that loads the DLL inherits.
    wchar_t flag[8] = {};
    const bool withStill = GetEnvironmentVariableW(kNoStillVariable, flag, 8) == 0;
    auto* filter = new (std::nothrow) TestSourceFilter(outer, withStill, hr);
    if (!filter)
        *hr = E_OUTOFMEMORY;
    return filter;
}

HRESULT STDMETHODCALLTYPE TestSourceFilter::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IAMVideoControl))
        return GetInterface(static_cast<IAMVideoControl*>(this), out);
    return CSource::NonDelegatingQueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE TestSourceFilter::GetState(DWORD timeoutMs, FILTER_STATE* state)
{
    const HRESULT hr = CSource::GetState(timeoutMs, state);
    if (SUCCEEDED(hr) && *state == State_Paused)
        return VFW_S_CANT_CUE;
    return hr;
}

HRESULT STDMETHODCALLTYPE TestSourceFilter::GetCaps(IPin* pin, LONG* flags)
{
    if (!flags)
        return E_POINTER;
    *flags = still_ && pin == static_cast<IPin*>(still_) ? VideoControlFlag_Trigger : 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TestSourceFilter::SetMode(IPin* pin, LONG mode)
{
    if (!(mode & VideoControlFlag_Trigger))
        return S_OK;
    if (!still_ || pin != static_cast<IPin*>(still_))
        return E_FAIL;
    SetEvent(stillEvent_);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TestSourceFilter::GetMode(IPin*, LONG* mode)
{
    if (!mode)
        return E_POINTER;
    *mode = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TestSourceFilter::GetCurrentActualFrameRate(IPin*, LONGLONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TestSourceFilter::GetMaxAvailableFrameRate(IPin*, LONG, SIZE, LONGLONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TestSourceFilter::GetFrameRateList(IPin*, LONG, SIZE, LONG*, LONGLONG**) { return E_NOTIMPL; }

void FillTestPattern(BYTE* data, LONG width, LONG height, unsigned frame)
{
    const std::uint32_t stride = DibImageSize(width, 1, 24);
    for (LONG row = 0; row < height; ++row) {
        BYTE* line = data + static_cast<std::size_t>(row) * stride;
        for (LONG x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c)
                line[x * 3 + c] = TestPatternByte(x, row, c, frame);
        }
        std::memset(line + width * 3, 0, stride - static_cast<std::uint32_t>(width) * 3);
    }
}

HRESULT BuildRgb24Type(LONG width, LONG height, LONGLONG frameDuration, CMediaType* type)
{
    type->Clear();
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(type->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    if (!vih)
        return E_OUTOFMEMORY;
    const std::uint32_t image = DibImageSize(width, height, 24);
    vih->AvgTimePerFrame = frameDuration;
    vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih->bmiHeader.biWidth = width;
    vih->bmiHeader.biHeight = height;
    vih->bmiHeader.biPlanes = 1;
    vih->bmiHeader.biBitCount = 24;
    vih->bmiHeader.biCompression = BI_RGB;
    vih->bmiHeader.biSizeImage = image;
    type->majortype = MEDIATYPE_Video;
    type->subtype = MEDIASUBTYPE_RGB24;
    type->formattype = FORMAT_VideoInfo;
    type->bFixedSizeSamples = TRUE;
    type->bTemporalCompression = FALSE;
    type->lSampleSize = image;
    return S_OK;
}

HRESULT AnswerPinCategory(REFGUID category, REFGUID set, DWORD id, void* data, DWORD size, DWORD* returned)
{
    if (!IsEqualGUID(set, AMPROPSETID_Pin))
        return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY)
        return E_PROP_ID_UNSUPPORTED;
    if (returned)
        *returned = sizeof(GUID);
    if (!data)
        return returned ? S_OK : E_POINTER;
    if (size < sizeof(GUID))
        return E_UNEXPECTED;
    std::memcpy(data, &category, sizeof(GUID));
    return S_OK;
}

HRESULT AnswerPinCategorySupport(REFGUID set, DWORD id, DWORD* support)
{
    if (!IsEqualGUID(set, AMPROPSETID_Pin))
        return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY)
        return E_PROP_ID_UNSUPPORTED;
    if (support)
        *support = KSPROPERTY_SUPPORT_GET;
    return S_OK;
}

}  // namespace halvec::test
