#include "dshow/c_push_pin_kpx.h"

namespace halvec {

CPushPinKpx::CPushPinKpx(HRESULT* hr, CCamera* filter) : CKpxPin(L"HalvecPreview", hr, filter, L"Preview", false) {}

HRESULT CPushPinKpx::FillBuffer(IMediaSample* sample)
{
    if (!sample)
        return E_POINTER;
    FerruxImplBase* cam = m_owner->Camera();
    if (!cam)
        return E_UNEXPECTED;
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || !data)
        return E_POINTER;
    const long size = sample->GetSize();
    // The frame is written straight into the sample: it must hold one frame of the type
    // negotiated, which is what the camera's own check measures too.
    const std::uint32_t frame = FrameBytes();
    if (frame == 0 || size < 0 || static_cast<std::uint32_t>(size) < frame)
        return E_FAIL;
    std::uint64_t stamp = 0;
    HRESULT hr = S_OK;
    {
        std::lock_guard<std::mutex> pulling(PullLock());
        hr = cam->pullax(data, static_cast<std::uint32_t>(size), GetRequestEvent(), &stamp);
    }
    if (hr != S_OK)
        return hr;
    REFERENCE_TIME start = 0, end = 0;
    m_owner->PreviewClock().Stamp(stamp, GetTickCount(), &start, &end);
    sample->SetTime(&start, &end);
    sample->SetSyncPoint(TRUE);
    sample->SetActualDataLength(static_cast<long>(frame));
    return S_OK;
}

}  // namespace halvec
