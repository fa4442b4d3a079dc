#pragma once
// The sample grabber's callback of the stock-client suites: counts the samples, records their
// lengths and the media type a sample carried, keeps a copy of the newest frame, runs an
// optional probe per sample, and can hold the stream by blocking in the callback (the grabber's
// Receive, so the filter's Deliver) until released.

#include <functional>
#include <mutex>
#include <vector>

#include <qedit.h>

#include "dshow_base/dshow_platform.h"

namespace halvec::test {

class FrameSink : public ISampleGrabberCB {
public:
    FrameSink();
    ~FrameSink();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    // Owned by the test fixture, which outlives the graph.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE SampleCB(double time, IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE BufferCB(double, BYTE*, long) override { return E_NOTIMPL; }

    // Called on the streaming thread for each sample, before it is counted.
    void SetProbe(std::function<void()> probe);
    // From now on the next sample blocks in the callback until Release; Blocked is signalled
    // when one does.
    void Hold();
    void Let();
    HANDLE BlockedEvent() const { return blocked_; }

    int Count();
    std::vector<long> Lengths();
    // Width and height of the last media type a sample carried (0 x 0: none did).
    SIZE CarriedSize();
    std::vector<BYTE> LastFrame();
    void Clear();
    // Waits for `count` samples; false on time-out or when the graph reports an abort.
    bool WaitFor(int count, IMediaEvent* events, DWORD timeoutMs);

private:
    std::mutex mutex_;
    std::function<void()> probe_;
    std::vector<long> lengths_;
    std::vector<BYTE> last_;
    SIZE carried_ = {0, 0};
    HANDLE gate_;     // manual reset: set = samples pass
    HANDLE blocked_;  // auto reset: a sample waits at the gate
};

}  // namespace halvec::test
