#include "dshow/c_push_pin_kpx.h"

namespace halvec {

namespace {

// Pause after a pass that delivered nothing (no frame, no buffer), so the loop never spins.
constexpr DWORD kRetrySleepMs = 1;

}  // namespace

CPushPinKpx::CPushPinKpx(HRESULT* hr, CCamera* filter) : CKpxPin(L"HalvecPreview", hr, filter, L"Preview", false) {}

HRESULT CPushPinKpx::Pull(IMediaSample* sample)
{
    FerruxImplBase* cam = owner_->Camera();
    if (!cam) return E_UNEXPECTED;
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || !data) return E_POINTER;
    const long size = sample->GetSize();
    // The frame is written straight into the sample: it must hold one frame of the type
    // negotiated, which is what the camera's own check measures too.
    const std::uint32_t frame = FrameBytes();
    if (frame == 0 || size < 0 || static_cast<std::uint32_t>(size) < frame) return E_FAIL;
    std::uint64_t stamp = 0;
    const HRESULT hr = cam->pullax(data, static_cast<std::uint32_t>(size), GetRequestEvent(), &stamp);
    if (hr != S_OK) return hr;
    REFERENCE_TIME start = 0, end = 0;
    owner_->PreviewClock().Stamp(stamp, GetTickCount(), &start, &end);
    sample->SetTime(&start, &end);
    sample->SetSyncPoint(TRUE);
    sample->SetActualDataLength(static_cast<long>(frame));
    return S_OK;
}

HRESULT CPushPinKpx::FillBuffer(IMediaSample* sample)
{
    if (!sample) return E_POINTER;
    return Pull(sample);
}

HRESULT CPushPinKpx::DoBufferProcessingLoop()
{
    for (;;) {
        Command command;
        if (CheckRequest(&command)) {
            if (!HandleCommand(command)) return S_FALSE;
            continue;
        }
        IMediaSample* sample = nullptr;
        if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, 0)) || !sample) {
            Sleep(kRetrySleepMs);
            continue;
        }
        const HRESULT hr = Pull(sample);
        if (hr == S_OK) {
            const HRESULT delivered = Deliver(sample);
            sample->Release();
            // The downstream refused: the stream ends quietly.
            if (delivered != S_OK) return S_OK;
            continue;
        }
        sample->Release();
        if (hr == S_FALSE) {
            Sleep(kRetrySleepMs);
            continue;
        }
        return AbortStream(hr);
    }
}

}  // namespace halvec
