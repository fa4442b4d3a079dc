#include "test_source_pin.h"

#include "test_source_filter.h"

namespace halvec::test {

namespace {

// Buffers the pin asks for when the receiver states no count: enough to keep one in flight
// while the next is filled.
constexpr long kDefaultBufferCount = 2;

}  // namespace

TestSourcePin::TestSourcePin(HRESULT* hr, TestSourceFilter* filter)
    : CSourceStream(L"TestSourcePin", hr, filter, L"Capture"), owner_(filter)
{
}

HRESULT STDMETHODCALLTYPE TestSourcePin::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IKsPropertySet))
        return GetInterface(static_cast<IKsPropertySet*>(this), out);
    return CSourceStream::NonDelegatingQueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE TestSourcePin::Set(REFGUID, DWORD, void*, DWORD, void*, DWORD) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE TestSourcePin::Get(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD size,
                                             DWORD* returned)
{
    return AnswerPinCategory(PIN_CATEGORY_CAPTURE, set, id, data, size, returned);
}

HRESULT STDMETHODCALLTYPE TestSourcePin::QuerySupported(REFGUID set, DWORD id, DWORD* support)
{
    return AnswerPinCategorySupport(set, id, support);
}

HRESULT TestSourcePin::GetMediaType(int position, CMediaType* type)
{
    if (!type)
        return E_POINTER;
    if (position < 0)
        return E_INVALIDARG;
    if (position >= kTestSizeCount)
        return VFW_S_NO_MORE_ITEMS;
    const TestSize& s = kTestSizes[position];
    return BuildRgb24Type(s.width, s.height, owner_->Config().frameDuration.load(), type);
}

HRESULT TestSourcePin::CheckMediaType(const CMediaType* type)
{
    if (!type)
        return E_POINTER;
    if (!IsEqualGUID(type->majortype, MEDIATYPE_Video) || !IsEqualGUID(type->subtype, MEDIASUBTYPE_RGB24)) {
        return E_INVALIDARG;
    }
    const BITMAPINFOHEADER* bih = VideoBitmapHeader(*type);  // null for a short or missing block
    if (!bih || bih->biCompression != BI_RGB || bih->biBitCount != 24)
        return E_INVALIDARG;
    for (const TestSize& s : kTestSizes) {
        if (bih->biWidth == s.width && bih->biHeight == s.height)
            return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT TestSourcePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    if (!allocator || !request)
        return E_POINTER;
    const BITMAPINFOHEADER* bih = VideoBitmapHeader(m_mt);
    if (!bih)
        return E_UNEXPECTED;
    // From the geometry, not biSizeImage: a receiver's type may legally carry 0 there.
    request->cbBuffer = static_cast<long>(DibImageSize(bih->biWidth, bih->biHeight, 24));
    if (request->cBuffers < kDefaultBufferCount)
        request->cBuffers = kDefaultBufferCount;
    ALLOCATOR_PROPERTIES actual = {};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    return actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
}

HRESULT TestSourcePin::OnThreadCreate()
{
    ++threadCreates;
    if (owner_->Config().failCaptureThreadCreate.load())
        return E_FAIL;
    frame_ = 0;
    nextStart_ = 0;
    return S_OK;
}

HRESULT TestSourcePin::OnThreadDestroy()
{
    ++threadDestroys;
    return S_OK;
}

HRESULT TestSourcePin::FillBuffer(IMediaSample* sample)
{
    ++fillCalls;
    TestSourceConfig& config = owner_->Config();
    if (static_cast<int>(frame_) == config.failAtFrame.load()) {
        ++frame_;
        return config.failWith.load();
    }
    const BITMAPINFOHEADER* bih = VideoBitmapHeader(m_mt);
    if (!bih)
        return E_UNEXPECTED;
    const std::uint32_t image = DibImageSize(bih->biWidth, bih->biHeight, 24);
    BYTE* data = nullptr;
    HRESULT hr = sample->GetPointer(&data);
    if (FAILED(hr))
        return hr;
    if (sample->GetSize() < static_cast<long>(image))
        return E_FAIL;
    FillTestPattern(data, bih->biWidth, bih->biHeight, frame_);
    sample->SetActualDataLength(static_cast<long>(image));
    REFERENCE_TIME start = nextStart_;
    REFERENCE_TIME end = start + config.frameDuration.load();
    sample->SetTime(&start, &end);
    sample->SetSyncPoint(TRUE);
    nextStart_ = end;
    ++frame_;
    return S_OK;
}

}  // namespace halvec::test
