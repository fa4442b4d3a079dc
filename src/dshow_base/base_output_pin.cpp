/*
 * Connects to a receiver's IMemInputPin, agrees on an allocator with it and passes samples to it.
 * CheckConnect obtains the transport interface, CompleteConnect then settles the allocator, and
 * BreakConnect drops both. Active commits the allocator, after which a streaming thread can take
 * buffers with GetDeliveryBuffer and send them with Deliver. None of the delivery calls takes a
 * lock here, so the connection must not be broken while one is in progress.
 */
#include "dshow_base/base_output_pin.h"

namespace halvec {

CBaseOutputPin::CBaseOutputPin(const wchar_t* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* hr,
                               const wchar_t* pinName)
    : CBasePin(objectName, filter, lock, hr, pinName, PINDIR_OUTPUT)
{
}

HRESULT STDMETHODCALLTYPE CBaseOutputPin::ReceiveConnection(IPin*, const AM_MEDIA_TYPE*)
{
    return VFW_E_INVALID_DIRECTION;
}

HRESULT STDMETHODCALLTYPE CBaseOutputPin::EndOfStream() { return E_UNEXPECTED; }
HRESULT STDMETHODCALLTYPE CBaseOutputPin::BeginFlush() { return E_UNEXPECTED; }
HRESULT STDMETHODCALLTYPE CBaseOutputPin::EndFlush() { return E_UNEXPECTED; }

// The interface found here is kept in m_inputPin for CompleteConnect and Deliver. Whatever the
// query's own error, a peer without it is reported as VFW_E_NO_TRANSPORT.
HRESULT CBaseOutputPin::CheckConnect(IPin* pin)
{
    HRESULT hr = CBasePin::CheckConnect(pin);
    if (FAILED(hr))
        return hr;
    hr = pin->QueryInterface(IID_IMemInputPin, m_inputPin.putVoid());
    return FAILED(hr) ? VFW_E_NO_TRANSPORT : S_OK;
}

HRESULT CBaseOutputPin::BreakConnect()
{
    if (m_allocator) {
        // Decommitted before the reference goes: the receiver may still hold the allocator, and a
        // thread waiting in GetBuffer is released by this.
        m_allocator->Decommit();
        m_allocator.reset();
    }
    m_inputPin.reset();
    return S_OK;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin*)
{
    if (!m_inputPin)
        return E_UNEXPECTED;
    return DecideAllocator(m_inputPin.get(), m_allocator.put());
}

// Tries the receiver's allocator, then one of our own. An allocator is handed back only after
// DecideBufferSize and NotifyAllocator have both accepted it; on failure *allocator stays null.
HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator)
{
    *allocator = nullptr;
    ALLOCATOR_PROPERTIES required = {};
    pin->GetAllocatorRequirements(&required);  // optional for the receiver
    // A receiver that states no requirements leaves the structure zeroed, so DecideBufferSize then
    // sees an alignment of 1 and 0 in the other fields.
    if (required.cbAlign == 0)
        required.cbAlign = 1;

    // The receiver's own allocator first: it may hand out buffers it can use without a copy.
    ComPtr<IMemAllocator> candidate;
    HRESULT hr = pin->GetAllocator(candidate.put());
    if (SUCCEEDED(hr) && candidate) {
        ALLOCATOR_PROPERTIES request = required;
        hr = DecideBufferSize(candidate.get(), &request);
        if (SUCCEEDED(hr))
            hr = pin->NotifyAllocator(candidate.get(), FALSE);
        if (SUCCEEDED(hr)) {
            *allocator = candidate.detach();
            return S_OK;
        }
    }
    candidate.reset();
    hr = InitAllocator(candidate.put());
    if (FAILED(hr))
        return hr;
    // A fresh copy, because DecideBufferSize may have altered the request during the first
    // attempt.
    ALLOCATOR_PROPERTIES request = required;
    hr = DecideBufferSize(candidate.get(), &request);
    if (SUCCEEDED(hr))
        hr = pin->NotifyAllocator(candidate.get(), FALSE);
    if (FAILED(hr))
        return hr;
    *allocator = candidate.detach();
    return S_OK;
}

// COM must be initialized on the thread that makes the connection, or the creation fails.
HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** allocator)
{
    return CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                            reinterpret_cast<void**>(allocator));
}

HRESULT CBaseOutputPin::Active()
{
    if (!m_allocator)
        return VFW_E_NO_ALLOCATOR;
    return m_allocator->Commit();
}

// Decommitting makes a GetBuffer call that is waiting for a free buffer return with an error, so a
// blocked streaming thread can notice the stop.
HRESULT CBaseOutputPin::Inactive()
{
    if (!m_allocator)
        return VFW_E_NO_ALLOCATOR;
    return m_allocator->Decommit();
}

// May block until the receiver frees a buffer, unless flags contain AM_GBF_NOWAIT. The caller owns
// the returned sample and releases it after delivery.
HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                                          DWORD flags)
{
    if (!sample)
        return E_POINTER;
    *sample = nullptr;
    if (!m_allocator)
        return VFW_E_NO_ALLOCATOR;
    return m_allocator->GetBuffer(sample, start, end, flags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* sample)
{
    if (!m_inputPin)
        return VFW_E_NOT_CONNECTED;
    return m_inputPin->Receive(sample);
}

// End of stream, flushes and new segments go to the peer's IPin, whereas samples go through
// m_inputPin.
HRESULT CBaseOutputPin::DeliverEndOfStream()
{
    IPin* peer = GetConnected();
    if (!peer)
        return VFW_E_NOT_CONNECTED;
    return peer->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush()
{
    IPin* peer = GetConnected();
    if (!peer)
        return VFW_E_NOT_CONNECTED;
    return peer->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush()
{
    IPin* peer = GetConnected();
    if (!peer)
        return VFW_E_NOT_CONNECTED;
    return peer->EndFlush();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    IPin* peer = GetConnected();
    if (!peer)
        return VFW_E_NOT_CONNECTED;
    return peer->NewSegment(start, stop, rate);
}

}  // namespace halvec
