#include "fake_input_pin.h"

#include <algorithm>

namespace halvec::test {

namespace {

// Bytes of each sample kept for the pattern checks.
constexpr long kHeadBytes = 64;
// Poll interval of WaitFor.
constexpr DWORD kPollMs = 2;

}  // namespace

FakeInputPin::FakeInputPin(FakeSinkFilter* filter, CCritSec* lock)
    : CBasePin(L"FakeInputPin", filter, lock, nullptr, L"In", PINDIR_INPUT)
{
}

HRESULT STDMETHODCALLTYPE FakeInputPin::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IMemInputPin))
        return GetInterface(static_cast<IMemInputPin*>(this), out);
    return CBasePin::NonDelegatingQueryInterface(iid, out);
}

HRESULT FakeInputPin::CheckMediaType(const CMediaType* type)
{
    return IsEqualGUID(type->majortype, MEDIATYPE_Video) ? S_OK : S_FALSE;
}

HRESULT FakeInputPin::GetMediaType(int position, CMediaType* type)
{
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0 || !offered.IsValid())
        return VFW_S_NO_MORE_ITEMS;
    return type->Set(offered);
}

HRESULT STDMETHODCALLTYPE FakeInputPin::EndOfStream()
{
    ++endOfStreams;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeInputPin::GetAllocator(IMemAllocator** allocator)
{
    if (allocator)
        *allocator = nullptr;
    return VFW_E_NO_ALLOCATOR;
}

HRESULT STDMETHODCALLTYPE FakeInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL)
{
    notified = ComPtr<IMemAllocator>(allocator);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props)
{
    if (!props)
        return E_POINTER;
    if (requirements.cBuffers == 0 && requirements.cbAlign == 0)
        return E_NOTIMPL;
    *props = requirements;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeInputPin::Receive(IMediaSample* sample)
{
    ReceivedSample r;
    r.timed = sample->GetTime(&r.start, &r.end) == S_OK;
    r.syncPoint = sample->IsSyncPoint() == S_OK;
    r.length = sample->GetActualDataLength();
    BYTE* data = nullptr;
    if (SUCCEEDED(sample->GetPointer(&data)) && data)
        r.head.assign(data, data + std::min(r.length, kHeadBytes));
    std::lock_guard<std::mutex> lock(mutex_);
    samples_.push_back(std::move(r));
    return static_cast<int>(samples_.size()) > acceptSamples.load() ? refusal.load() : S_OK;
}

HRESULT STDMETHODCALLTYPE FakeInputPin::ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed)
{
    LONG done = 0;
    HRESULT hr = S_OK;
    while (done < count && hr == S_OK)
        hr = Receive(samples[done++]);
    if (processed)
        *processed = done;
    return hr;
}

HRESULT STDMETHODCALLTYPE FakeInputPin::ReceiveCanBlock() { return S_FALSE; }

std::vector<ReceivedSample> FakeInputPin::Samples()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return samples_;
}

int FakeInputPin::SampleCount()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(samples_.size());
}

bool FakeInputPin::WaitFor(int count, DWORD timeoutMs, bool untilEos)
{
    const DWORD start = GetTickCount();
    for (;;) {
        if (untilEos ? endOfStreams.load() > 0 : SampleCount() >= count)
            return true;
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(kPollMs);
    }
}

}  // namespace halvec::test
