#pragma once
// The test filter's still pin: its own buffer loop waits for the thread-command event or the
// filter's still event and delivers one untimed frame per trigger.

#include "dshow_base/source_stream.h"

namespace halvec::test {

class TestSourceFilter;

class TestStillPin : public CSourceStream, public IKsPropertySet {
public:
    TestStillPin(HRESULT* hr, TestSourceFilter* filter);

    HALVEC_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

    HRESULT STDMETHODCALLTYPE Set(REFGUID set, DWORD id, void* instance, DWORD instanceSize, void* data,
                                  DWORD size) override;
    HRESULT STDMETHODCALLTYPE Get(REFGUID set, DWORD id, void* instance, DWORD instanceSize, void* data, DWORD size,
                                  DWORD* returned) override;
    HRESULT STDMETHODCALLTYPE QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

protected:
    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT DoBufferProcessingLoop() override;
    HRESULT OnThreadCreate() override;

private:
    TestSourceFilter* owner_;
    unsigned stills_ = 0;
};

}  // namespace halvec::test
