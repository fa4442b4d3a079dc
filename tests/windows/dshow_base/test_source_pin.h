#pragma once
// The test filter's capture pin: offers the test sizes, accepts exactly them, and streams the
// pattern with chained time stamps.

#include <atomic>

#include "dshow_base/source_stream.h"

namespace halvec::test {

class TestSourceFilter;

class TestSourcePin : public CSourceStream, public IKsPropertySet {
public:
    TestSourcePin(HRESULT* hr, TestSourceFilter* filter);

    HALVEC_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

    HRESULT STDMETHODCALLTYPE Set(REFGUID set, DWORD id, void* instance, DWORD instanceSize, void* data,
                                  DWORD size) override;
    HRESULT STDMETHODCALLTYPE Get(REFGUID set, DWORD id, void* instance, DWORD instanceSize, void* data, DWORD size,
                                  DWORD* returned) override;
    HRESULT STDMETHODCALLTYPE QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

    // Observations for the tests.
    std::atomic<int> fillCalls{0};
    std::atomic<int> threadCreates{0};
    std::atomic<int> threadDestroys{0};

protected:
    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT OnThreadCreate() override;
    HRESULT OnThreadDestroy() override;

private:
    TestSourceFilter* owner_;
    unsigned frame_ = 0;
    REFERENCE_TIME nextStart_ = 0;
};

}  // namespace halvec::test
