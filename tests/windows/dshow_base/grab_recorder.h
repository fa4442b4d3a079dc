#pragma once
// The sample grabber's callback for the graph tests: records every sample it sees.

#include <mutex>
#include <vector>

#include <qedit.h>

#include "dshow_base/dshow_platform.h"
#include "fake_sink_filter.h"

namespace halvec::test {

// The system's sample grabber and null renderer.
// {C1F400A0-3F08-11D3-9F0B-006008039E37}
inline constexpr CLSID CLSID_SampleGrabberFilter = {0xc1f400a0,
                                                    0x3f08,
                                                    0x11d3,
                                                    {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};
// {C1F400A4-3F08-11D3-9F0B-006008039E37}
inline constexpr CLSID CLSID_NullRendererFilter = {0xc1f400a4,
                                                   0x3f08,
                                                   0x11d3,
                                                   {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};

class GrabRecorder : public ISampleGrabberCB {
public:
    // Lives on the test's stack; the grabber's references do not own it.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE SampleCB(double time, IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE BufferCB(double time, BYTE* buffer, long length) override;

    std::vector<ReceivedSample> Samples();
    int Count();
    void Clear();
    bool WaitFor(int count, DWORD timeoutMs);

private:
    std::mutex mutex_;
    std::vector<ReceivedSample> samples_;
};

}  // namespace halvec::test
