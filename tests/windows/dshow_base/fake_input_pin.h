#pragma once
// The fake sink's input pin (see fake_sink_filter.h).

#include <atomic>
#include <mutex>
#include <vector>

#include "dshow_base/base_pin.h"
#include "dshow_base/com_ptr.h"
#include "fake_sink_filter.h"

namespace halvec::test {

class FakeInputPin : public CBasePin, public IMemInputPin {
public:
    FakeInputPin(FakeSinkFilter* filter, CCritSec* lock);

    HALVEC_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

    HRESULT CheckMediaType(const CMediaType* type) override;
    // Offers `offered` when it is set (a receiver preference the source tries first).
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;

    // IMemInputPin
    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) override;
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) override;
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override;

    // Set up by tests before connecting.
    CMediaType offered;
    ALLOCATOR_PROPERTIES requirements = {};
    // Receive answers this after `acceptSamples` samples (S_OK until then).
    std::atomic<int> acceptSamples{1 << 30};
    std::atomic<HRESULT> refusal{S_FALSE};

    // Observations.
    ComPtr<IMemAllocator> notified;
    std::atomic<int> endOfStreams{0};
    std::vector<ReceivedSample> Samples();
    int SampleCount();
    // Waits until `count` samples (or an end of stream, when untilEos) arrived; false on time-out.
    bool WaitFor(int count, DWORD timeoutMs, bool untilEos = false);

private:
    std::mutex mutex_;
    std::vector<ReceivedSample> samples_;
};

}  // namespace halvec::test
