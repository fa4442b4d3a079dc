#include "dshow_base/enum_pins.h"

#include <new>

#include "dshow_base/base_filter.h"
#include "dshow_base/base_pin.h"

namespace halvec {

CEnumPins::CEnumPins(CBaseFilter* filter, const CEnumPins* from)
    : CUnknown(L"CEnumPins", nullptr), m_filter(filter), m_version(filter->GetPinVersion())
{
    static_cast<IBaseFilter*>(m_filter)->AddRef();
    if (from) {
        m_position = from->m_position;
        m_version = from->m_version;
    }
}

CEnumPins::~CEnumPins() { static_cast<IBaseFilter*>(m_filter)->Release(); }

HRESULT STDMETHODCALLTYPE CEnumPins::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IEnumPins))
        return GetInterface(static_cast<IEnumPins*>(this), out);
    return CUnknown::NonDelegatingQueryInterface(iid, out);
}

bool CEnumPins::OutOfSync() const { return m_version != m_filter->GetPinVersion(); }

HRESULT STDMETHODCALLTYPE CEnumPins::Next(ULONG count, IPin** pins, ULONG* fetched)
{
    if (!pins)
        return E_POINTER;
    if (!fetched && count != 1)
        return E_POINTER;
    if (fetched)
        *fetched = 0;
    if (OutOfSync())
        return VFW_E_ENUM_OUT_OF_SYNC;
    ULONG got = 0;
    const int total = m_filter->GetPinCount();
    while (got < count && m_position < total) {
        CBasePin* pin = m_filter->GetPin(m_position++);
        if (!pin)
            continue;
        pins[got] = static_cast<IPin*>(pin);
        pins[got]->AddRef();
        ++got;
    }
    if (fetched)
        *fetched = got;
    return got == count ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CEnumPins::Skip(ULONG count)
{
    if (OutOfSync())
        return VFW_E_ENUM_OUT_OF_SYNC;
    const int left = m_filter->GetPinCount() - m_position;
    if (static_cast<LONGLONG>(count) > left) {
        m_position += left;
        return S_FALSE;
    }
    m_position += static_cast<int>(count);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumPins::Reset()
{
    m_position = 0;
    m_version = m_filter->GetPinVersion();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumPins::Clone(IEnumPins** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (OutOfSync())
        return VFW_E_ENUM_OUT_OF_SYNC;
    auto* copy = new (std::nothrow) CEnumPins(m_filter, this);
    if (!copy)
        return E_OUTOFMEMORY;
    return GetInterface(static_cast<IEnumPins*>(copy), reinterpret_cast<void**>(out));
}

}  // namespace halvec
