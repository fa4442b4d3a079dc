#include "dshow/c_still_pin_kpx.h"

namespace halvec {

CStillPinKpx::CStillPinKpx(HRESULT* hr, CCamera* filter) : CKpxPin(L"HalvecStill", hr, filter, L"~Still", true) {}

HRESULT CStillPinKpx::FillBuffer(IMediaSample* sample)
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
    HANDLE waits[2] = {GetRequestHandle(), static_cast<HANDLE>(m_owner->StillEvent().nativeHandle())};
    const DWORD w = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (w == WAIT_OBJECT_0)
        return S_FALSE;
    if (w != WAIT_OBJECT_0 + 1)
        return E_FAIL;
    // The still is written straight into the sample: it must hold one frame at the still size
    // in force now, whatever size the buffers were negotiated for.
    std::lock_guard<std::mutex> pulling(PullLock());
    LONG width = 0, height = 0;
    HRESULT hr = CurrentSize(&width, &height);
    if (FAILED(hr))
        return hr;
    const std::uint32_t frame = DibImageSize(width, height, 24);
    if (frame == 0 || size < 0 || static_cast<std::uint32_t>(size) < frame)
        return E_FAIL;
    hr = cam->pullaxstill(data, static_cast<std::uint32_t>(size), GetRequestEvent());
    if (hr != S_OK)
        return hr;
    sample->SetSyncPoint(TRUE);
    sample->SetActualDataLength(static_cast<long>(frame));
    return S_OK;
}

}  // namespace halvec
