#include "grab_recorder.h"

#include <algorithm>

namespace halvec::test {

namespace {

constexpr long kHeadBytes = 64;
constexpr DWORD kPollMs = 2;

}  // namespace

HRESULT STDMETHODCALLTYPE GrabRecorder::QueryInterface(REFIID iid, void** out)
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

HRESULT STDMETHODCALLTYPE GrabRecorder::SampleCB(double, IMediaSample* sample)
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
    return S_OK;
}

HRESULT STDMETHODCALLTYPE GrabRecorder::BufferCB(double, BYTE*, long) { return E_NOTIMPL; }

std::vector<ReceivedSample> GrabRecorder::Samples()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return samples_;
}

int GrabRecorder::Count()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(samples_.size());
}

void GrabRecorder::Clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    samples_.clear();
}

bool GrabRecorder::WaitFor(int count, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    while (Count() < count) {
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(kPollMs);
    }
    return true;
}

}  // namespace halvec::test
