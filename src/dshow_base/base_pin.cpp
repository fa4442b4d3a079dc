#include "dshow_base/base_pin.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "dshow_base/base_filter.h"
#include "dshow_base/enum_media_types.h"

namespace halvec {

namespace {

// Failures that only say "this type was refused"; a more telling failure of another attempt
// is reported instead of them.
bool isTypeRefusal(HRESULT hr)
{
    return hr == E_FAIL || hr == E_INVALIDARG || hr == VFW_E_TYPE_NOT_ACCEPTED || hr == S_FALSE ||
           hr == VFW_E_NO_ACCEPTABLE_TYPES;
}

}  // namespace

CBasePin::CBasePin(const wchar_t* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* hr, const wchar_t* pinName,
                   PIN_DIRECTION direction)
    : CUnknown(objectName, nullptr),
      m_filter(filter),
      m_lock(lock),
      m_name(pinName ? pinName : L""),
      m_direction(direction)
{
    (void)hr;  // nothing here can fail; the argument keeps the constructors of the family uniform
}

CBasePin::~CBasePin()
{
    // A pin is destroyed with its filter, which the graph has released: no connection is left,
    // but a reference still held would leak the peer.
    if (IPin* peer = m_connected.exchange(nullptr))
        peer->Release();
}

HRESULT STDMETHODCALLTYPE CBasePin::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IPin))
        return GetInterface(static_cast<IPin*>(this), out);
    if (IsEqualIID(iid, IID_IQualityControl))
        return GetInterface(static_cast<IQualityControl*>(this), out);
    return CUnknown::NonDelegatingQueryInterface(iid, out);
}

// The filter owns its pins, so a reference on a pin is a reference on the filter.
ULONG STDMETHODCALLTYPE CBasePin::NonDelegatingAddRef() { return static_cast<IBaseFilter*>(m_filter)->AddRef(); }
ULONG STDMETHODCALLTYPE CBasePin::NonDelegatingRelease() { return static_cast<IBaseFilter*>(m_filter)->Release(); }

bool CBasePin::IsStopped() const { return m_filter->IsStopped(); }

HRESULT CBasePin::SetMediaType(const CMediaType* type)
{
    if (!type)
        return E_POINTER;
    return m_mt.Set(*type);
}

HRESULT CBasePin::GetMediaType(int position, CMediaType*) { return position < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS; }

HRESULT CBasePin::CheckConnect(IPin* pin)
{
    PIN_DIRECTION other;
    const HRESULT hr = pin->QueryDirection(&other);
    if (FAILED(hr))
        return hr;
    return other == m_direction ? VFW_E_INVALID_DIRECTION : S_OK;
}

void CBasePin::DropConnection()
{
    if (IPin* peer = m_connected.exchange(nullptr))
        peer->Release();
    BreakConnect();
    m_mt.Clear();
}

HRESULT STDMETHODCALLTYPE CBasePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type)
{
    if (!receivePin)
        return E_POINTER;
    CAutoLock lock(m_lock);
    if (m_connected)
        return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    if (type) {
        CMediaType partial;
        if (FAILED(partial.Set(*type)))
            return E_OUTOFMEMORY;
        return AgreeMediaType(receivePin, &partial);
    }
    return AgreeMediaType(receivePin, nullptr);
}

HRESULT CBasePin::AgreeMediaType(IPin* receivePin, const CMediaType* partial)
{
    if (partial && !partial->IsPartiallySpecified())
        return AttemptConnection(receivePin, *partial);

    HRESULT failure = VFW_E_NO_ACCEPTABLE_TYPES;
    // The receiver's preferences first, then ours.
    for (int pass = 0; pass < 2; ++pass) {
        IEnumMediaTypes* types = nullptr;
        const HRESULT hrEnum = pass == 0 ? receivePin->EnumMediaTypes(&types) : EnumMediaTypes(&types);
        if (FAILED(hrEnum) || !types)
            continue;
        const HRESULT hr = TryMediaTypes(receivePin, partial, types);
        types->Release();
        if (SUCCEEDED(hr))
            return S_OK;
        if (!isTypeRefusal(hr))
            failure = hr;
    }
    return failure;
}

HRESULT CBasePin::TryMediaTypes(IPin* receivePin, const CMediaType* partial, IEnumMediaTypes* types)
{
    HRESULT failure = VFW_E_NO_ACCEPTABLE_TYPES;
    types->Reset();
    for (;;) {
        AM_MEDIA_TYPE* offered = nullptr;
        ULONG got = 0;
        if (types->Next(1, &offered, &got) != S_OK || got != 1 || !offered)
            break;
        CMediaType candidate;
        const HRESULT hrCopy = candidate.Set(*offered);
        DeleteMediaType(offered);
        if (FAILED(hrCopy))
            return hrCopy;
        if (partial && !candidate.MatchesPartial(*partial))
            continue;
        const HRESULT hr = AttemptConnection(receivePin, candidate);
        if (SUCCEEDED(hr))
            return S_OK;
        if (!isTypeRefusal(hr))
            failure = hr;
    }
    return failure;
}

HRESULT CBasePin::AttemptConnection(IPin* receivePin, const CMediaType& type)
{
    HRESULT hr = CheckConnect(receivePin);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    hr = CheckMediaType(&type);
    if (hr != S_OK) {
        BreakConnect();
        return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    }
    hr = SetMediaType(&type);
    if (FAILED(hr)) {
        DropConnection();
        return hr;
    }
    receivePin->AddRef();
    m_connected = receivePin;
    hr = receivePin->ReceiveConnection(static_cast<IPin*>(this), &m_mt);
    if (FAILED(hr)) {
        DropConnection();
        return hr;
    }
    hr = CompleteConnect(receivePin);
    if (FAILED(hr)) {
        receivePin->Disconnect();
        DropConnection();
        return hr;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type)
{
    if (!connector || !type)
        return E_POINTER;
    CAutoLock lock(m_lock);
    if (m_connected)
        return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    HRESULT hr = CheckConnect(connector);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    CMediaType offered;
    if (FAILED(offered.Set(*type))) {
        BreakConnect();
        return E_OUTOFMEMORY;
    }
    hr = CheckMediaType(&offered);
    if (hr != S_OK) {
        BreakConnect();
        return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    }
    hr = SetMediaType(&offered);
    if (FAILED(hr)) {
        DropConnection();
        return hr;
    }
    connector->AddRef();
    m_connected = connector;
    hr = CompleteConnect(connector);
    if (FAILED(hr)) {
        DropConnection();
        return hr;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::Disconnect()
{
    CAutoLock lock(m_lock);
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    if (!m_connected)
        return S_FALSE;
    DropConnection();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::ConnectedTo(IPin** pin)
{
    if (!pin)
        return E_POINTER;
    CAutoLock lock(m_lock);
    IPin* peer = m_connected;
    *pin = peer;
    if (!peer)
        return VFW_E_NOT_CONNECTED;
    peer->AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* type)
{
    if (!type)
        return E_POINTER;
    CAutoLock lock(m_lock);
    if (!m_connected) {
        CMediaType empty;
        *type = empty;  // all fields zero, nothing owned
        return VFW_E_NOT_CONNECTED;
    }
    return CopyMediaType(type, &m_mt);
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryPinInfo(PIN_INFO* info)
{
    if (!info)
        return E_POINTER;
    info->pFilter = static_cast<IBaseFilter*>(m_filter);
    info->pFilter->AddRef();
    const std::size_t n = m_name.size() < MAX_PIN_NAME - 1 ? m_name.size() : MAX_PIN_NAME - 1;
    std::wmemcpy(info->achName, m_name.c_str(), n);
    info->achName[n] = L'\0';
    info->dir = m_direction;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryDirection(PIN_DIRECTION* direction)
{
    if (!direction)
        return E_POINTER;
    *direction = m_direction;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryId(LPWSTR* id)
{
    if (!id)
        return E_POINTER;
    const std::size_t bytes = (m_name.size() + 1) * sizeof(wchar_t);
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*id)
        return E_OUTOFMEMORY;
    std::memcpy(*id, m_name.c_str(), bytes);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryAccept(const AM_MEDIA_TYPE* type)
{
    if (!type)
        return E_POINTER;
    CMediaType candidate;
    if (FAILED(candidate.Set(*type)))
        return E_OUTOFMEMORY;
    return CheckMediaType(&candidate) == S_OK ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CBasePin::EnumMediaTypes(IEnumMediaTypes** types)
{
    if (!types)
        return E_POINTER;
    *types = nullptr;
    auto* e = new (std::nothrow) CEnumMediaTypes(this, nullptr);
    if (!e)
        return E_OUTOFMEMORY;
    return GetInterface(static_cast<IEnumMediaTypes*>(e), reinterpret_cast<void**>(types));
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CBasePin::EndOfStream() { return S_OK; }
HRESULT STDMETHODCALLTYPE CBasePin::BeginFlush() { return S_OK; }
HRESULT STDMETHODCALLTYPE CBasePin::EndFlush() { return S_OK; }

HRESULT STDMETHODCALLTYPE CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    m_segmentStart = start;
    m_segmentStop = stop;
    m_segmentRate = rate;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::Notify(IBaseFilter* sender, Quality q)
{
    if (m_qualitySink)
        return m_qualitySink->Notify(sender, q);
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CBasePin::SetSink(IQualityControl* sink)
{
    m_qualitySink = sink;
    return S_OK;
}

}  // namespace halvec
