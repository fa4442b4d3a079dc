/*
 * Takes each sample through three stages: a gate that can hold the stream, the probe, then a
 * record under the mutex that the getters hand out as copies. The gate starts open, so samples
 * pass until Hold resets it. WaitFor is not woken by a sample; it polls the record's count between
 * looks at the graph's events.
 */
#include "frame_sink.h"

#include "dshow_base/media_type.h"

namespace halvec::test {

namespace {

// How often WaitFor looks at the graph's events.
constexpr long kEventPollMs = 10;

}  // namespace

FrameSink::FrameSink()
    : gate_(CreateEventW(nullptr, TRUE, TRUE, nullptr)), blocked_(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{
}

FrameSink::~FrameSink()
{
    CloseHandle(gate_);
    CloseHandle(blocked_);
}

HRESULT STDMETHODCALLTYPE FrameSink::QueryInterface(REFIID iid, void** out)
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

HRESULT STDMETHODCALLTYPE FrameSink::SampleCB(double, IMediaSample* sample)
{
    // The zero wait only tests the gate, so blocked_ is signalled just when the sample finds it
    // closed, before the endless wait begins.
    if (WaitForSingleObject(gate_, 0) != WAIT_OBJECT_0) {
        SetEvent(blocked_);
        WaitForSingleObject(gate_, INFINITE);
    }
    std::function<void()> probe;
    {
        // The probe is copied under the lock but run outside it, so it may call Count or other
        // getters without deadlocking on the mutex.
        std::lock_guard<std::mutex> lock(mutex_);
        probe = probe_;
    }
    if (probe)
        probe();
    AM_MEDIA_TYPE* carried = nullptr;
    SIZE size = {0, 0};
    if (sample->GetMediaType(&carried) == S_OK && carried) {
        if (const BITMAPINFOHEADER* bih = VideoBitmapHeader(*carried))
            size = {bih->biWidth, bih->biHeight};
        DeleteMediaType(carried);
    }
    const long length = sample->GetActualDataLength();
    BYTE* data = nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    // A sample without a type leaves size at 0 x 0, and the earlier carried size stays.
    if (size.cx != 0)
        carried_ = size;
    lengths_.push_back(length);
    if (SUCCEEDED(sample->GetPointer(&data)) && data && length > 0)
        last_.assign(data, data + length);
    return S_OK;
}

void FrameSink::SetProbe(std::function<void()> probe)
{
    std::lock_guard<std::mutex> lock(mutex_);
    probe_ = std::move(probe);
}

void FrameSink::Hold() { ResetEvent(gate_); }
void FrameSink::Let() { SetEvent(gate_); }

int FrameSink::Count()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(lengths_.size());
}

std::vector<long> FrameSink::Lengths()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lengths_;
}

SIZE FrameSink::CarriedSize()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return carried_;
}

std::vector<BYTE> FrameSink::LastFrame()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return last_;
}

void FrameSink::Clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    lengths_.clear();
    last_.clear();
    carried_ = {0, 0};
}

bool FrameSink::WaitFor(int count, IMediaEvent* events, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    // The count is a total since the last Clear: to wait for three more samples, pass Count() + 3.
    while (Count() < count) {
        long code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        if (events && events->GetEvent(&code, &p1, &p2, kEventPollMs) == S_OK) {
            events->FreeEventParams(code, p1, p2);
            if (code == EC_ERRORABORT)
                return false;
        } else if (!events) {
            Sleep(kEventPollMs);
        }
        // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
        if (GetTickCount() - start > timeoutMs)
            return false;
    }
    return true;
}

}  // namespace halvec::test
