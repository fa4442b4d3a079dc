#include "test_still_pin.h"

#include "test_source_filter.h"

namespace halvec::test {

TestStillPin::TestStillPin(HRESULT* hr, TestSourceFilter* filter)
    : CSourceStream(L"TestStillPin", hr, filter, L"~Still"), owner_(filter)
{
}

HRESULT STDMETHODCALLTYPE TestStillPin::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IKsPropertySet))
        return GetInterface(static_cast<IKsPropertySet*>(this), out);
    return CSourceStream::NonDelegatingQueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE TestStillPin::Set(REFGUID, DWORD, void*, DWORD, void*, DWORD) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE TestStillPin::Get(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD size,
                                            DWORD* returned)
{
    return AnswerPinCategory(PIN_CATEGORY_STILL, set, id, data, size, returned);
}

HRESULT STDMETHODCALLTYPE TestStillPin::QuerySupported(REFGUID set, DWORD id, DWORD* support)
{
    return AnswerPinCategorySupport(set, id, support);
}

HRESULT TestStillPin::GetMediaType(int position, CMediaType* type)
{
    if (!type)
        return E_POINTER;
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    return BuildRgb24Type(kTestStillSize.width, kTestStillSize.height, 0, type);
}

HRESULT TestStillPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    if (!allocator || !request)
        return E_POINTER;
    request->cbBuffer = static_cast<long>(DibImageSize(kTestStillSize.width, kTestStillSize.height, 24));
    if (request->cBuffers < 1)
        request->cBuffers = 1;
    ALLOCATOR_PROPERTIES actual = {};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    return actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
}

HRESULT TestStillPin::FillBuffer(IMediaSample* sample)
{
    BYTE* data = nullptr;
    const HRESULT hr = sample->GetPointer(&data);
    if (FAILED(hr))
        return hr;
    const std::uint32_t image = DibImageSize(kTestStillSize.width, kTestStillSize.height, 24);
    if (sample->GetSize() < static_cast<long>(image))
        return E_FAIL;
    FillTestPattern(data, kTestStillSize.width, kTestStillSize.height, stills_++);
    sample->SetActualDataLength(static_cast<long>(image));
    sample->SetTime(nullptr, nullptr);
    sample->SetSyncPoint(TRUE);
    return S_OK;
}

HRESULT TestStillPin::OnThreadCreate() { return owner_->Config().failStillThreadCreate.load() ? E_FAIL : S_OK; }

HRESULT TestStillPin::DoBufferProcessingLoop()
{
    for (;;) {
        Command command;
        if (CheckRequest(&command)) {
            if (command == CMD_STOP)
                return S_FALSE;
            Reply(command == CMD_PAUSE || command == CMD_RUN ? S_OK : static_cast<DWORD>(E_UNEXPECTED));
            continue;
        }
        // The request event stays set while a command waits, so it can end this wait.
        HANDLE waits[2] = {GetRequestHandle(), owner_->StillEvent()};
        const DWORD w = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        if (w == WAIT_OBJECT_0)
            continue;
        if (w != WAIT_OBJECT_0 + 1)
            return E_FAIL;
        IMediaSample* sample = nullptr;
        HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
        if (FAILED(hr))
            continue;  // decommitted: the STOP is on its way
        hr = FillBuffer(sample);
        if (hr == S_OK)
            hr = Deliver(sample);
        sample->Release();
        if (hr != S_OK)
            return S_OK;
    }
}

}  // namespace halvec::test
