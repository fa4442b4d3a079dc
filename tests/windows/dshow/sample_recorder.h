/*
 * Collects what passes through a sample grabber and lets a test wait for it. The graph's streaming
 * thread adds a short record of each sample to a list, while the test's thread counts, copies or
 * clears that list; one mutex guards it. The two waiting functions poll with a time limit and take
 * events off the graph's queue as they go. An event taken by one wait is gone for the next, so the
 * order of waits matters.
 */
#pragma once
// The sample grabber's callback for the filter's graph tests: records the times, flags and
// length of every sample, and waits for a number of them or for a graph event.

#include <mutex>
#include <vector>

#include <qedit.h>

#include "dshow_base/dshow_platform.h"

namespace halvec::test {

// {C1F400A0-3F08-11D3-9F0B-006008039E37}
inline constexpr CLSID kClsidSampleGrabber = {0xc1f400a0,
                                              0x3f08,
                                              0x11d3,
                                              {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};
// {C1F400A4-3F08-11D3-9F0B-006008039E37}
inline constexpr CLSID kClsidNullRenderer = {0xc1f400a4,
                                             0x3f08,
                                             0x11d3,
                                             {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};

// Only the first byte of the data is kept, so a record stays valid after the sample has gone back
// to its allocator.
struct Sample {
    BYTE first = 0;  // the first data byte
    REFERENCE_TIME start = 0;
    REFERENCE_TIME end = 0;
    bool timed = false;
    bool sync = false;
    long length = 0;
};

class Recorder : public ISampleGrabberCB {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ISampleGrabberCB)) {
            *out = static_cast<ISampleGrabberCB*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Constant counts: the recorder is never deleted by Release, so its owner must keep it alive
    // until the graph no longer calls it.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE SampleCB(double, IMediaSample* sample) override
    {
        Sample s;
        // Compared with S_OK and not tested with SUCCEEDED, because a sample with a start but no
        // stop time answers with another success code and counts as untimed here.
        s.timed = sample->GetTime(&s.start, &s.end) == S_OK;
        s.sync = sample->IsSyncPoint() == S_OK;
        s.length = sample->GetActualDataLength();
        BYTE* data = nullptr;
        // An empty sample or one without a buffer keeps 0 as its first byte.
        if (SUCCEEDED(sample->GetPointer(&data)) && data && s.length > 0)
            s.first = data[0];
        // The lock is taken only after the sample has been read, so a waiting test holds up the
        // stream as little as possible.
        std::lock_guard<std::mutex> lock(mutex_);
        samples_.push_back(s);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE BufferCB(double, BYTE*, long) override { return E_NOTIMPL; }

    std::vector<Sample> Samples()
    {
        // The result is a copy made under the lock, which the test can walk through while further
        // samples arrive.
        std::lock_guard<std::mutex> lock(mutex_);
        return samples_;
    }
    int Count()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<int>(samples_.size());
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        samples_.clear();
    }
    // Waits for `count` samples; false on time-out or when the graph reports an abort.
    bool WaitFor(int count, IMediaEvent* events, DWORD timeoutMs)
    {
        const DWORD start = GetTickCount();
        while (Count() < count) {
            long code = 0;
            LONG_PTR p1 = 0, p2 = 0;
            // With a graph, the 10 ms wait for an event also paces the loop; without one, the
            // Sleep below does.
            if (events && events->GetEvent(&code, &p1, &p2, 10) == S_OK) {
                // Parameters of an event may own memory, so each event taken is released, whatever
                // its code.
                events->FreeEventParams(code, p1, p2);
                if (code == EC_ERRORABORT)
                    return false;
            }
            // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to
            // 0x10 it gives 32.
            if (GetTickCount() - start > timeoutMs)
                return false;
            if (!events)
                Sleep(10);
        }
        return true;
    }

private:
    std::mutex mutex_;
    std::vector<Sample> samples_;
};

// The first event with the code within the time-out; its first parameter in *param.
inline bool waitForEvent(IMediaEvent* events, long wanted, LONG_PTR* param, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < timeoutMs) {
        long code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        if (events->GetEvent(&code, &p1, &p2, 50) == S_OK) {
            events->FreeEventParams(code, p1, p2);
            // Events with other codes are dropped, so a test that needs two of them must wait in
            // the order they occur.
            if (code == wanted) {
                if (param)
                    *param = p1;
                return true;
            }
        }
    }
    return false;
}

}  // namespace halvec::test
