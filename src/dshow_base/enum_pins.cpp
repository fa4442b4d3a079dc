#include "dshow_base/enum_pins.h"

#include <new>

#include "dshow_base/base_filter.h"
#include "dshow_base/base_pin.h"

namespace halvec {

CEnumPins::CEnumPins(CBaseFilter* filter, const CEnumPins* from)
    : CUnknown(L"CEnumPins", nullptr), filter_(filter), version_(filter->GetPinVersion())
{
    static_cast<IBaseFilter*>(filter_)->AddRef();
    if (from) {
        position_ = from->position_;
        version_ = from->version_;
    }
}

CEnumPins::~CEnumPins() { static_cast<IBaseFilter*>(filter_)->Release(); }

HRESULT STDMETHODCALLTYPE CEnumPins::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IEnumPins))
        return GetInterface(static_cast<IEnumPins*>(this), out);
    return CUnknown::NonDelegatingQueryInterface(iid, out);
}

bool CEnumPins::OutOfSync() const { return version_ != filter_->GetPinVersion(); }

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
    const int total = filter_->GetPinCount();
    while (got < count && position_ < total) {
        CBasePin* pin = filter_->GetPin(position_++);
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
    const int left = filter_->GetPinCount() - position_;
    if (static_cast<LONGLONG>(count) > left) {
        position_ += left;
        return S_FALSE;
    }
    position_ += static_cast<int>(count);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumPins::Reset()
{
    position_ = 0;
    version_ = filter_->GetPinVersion();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumPins::Clone(IEnumPins** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (OutOfSync())
        return VFW_E_ENUM_OUT_OF_SYNC;
    auto* copy = new (std::nothrow) CEnumPins(filter_, this);
    if (!copy)
        return E_OUTOFMEMORY;
    return GetInterface(static_cast<IEnumPins*>(copy), reinterpret_cast<void**>(out));
}

}  // namespace halvec
