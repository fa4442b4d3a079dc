#include "dshow_base/source.h"

#include <algorithm>
#include <new>

#include "dshow_base/source_stream.h"

namespace halvec {

CSource::CSource(const wchar_t* objectName, IUnknown* outer, REFCLSID clsid, HRESULT* hr)
    : CBaseFilter(objectName, outer, &m_cStateLock, clsid)
{
    (void)hr;
}

CSource::~CSource()
{
    // Each pin's destructor takes itself out of pins_.
    while (!pins_.empty())
        delete pins_.back();
}

int CSource::GetPinCount()
{
    CAutoLock lock(&m_cStateLock);
    return static_cast<int>(pins_.size());
}

CBasePin* CSource::GetPin(int index)
{
    CAutoLock lock(&m_cStateLock);
    if (index < 0 || index >= static_cast<int>(pins_.size()))
        return nullptr;
    return pins_[static_cast<std::size_t>(index)];
}

HRESULT CSource::AddPin(CSourceStream* pin)
{
    if (!pin)
        return E_POINTER;
    CAutoLock lock(&m_cStateLock);
    try {
        pins_.push_back(pin);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    IncrementPinVersion();
    return S_OK;
}

HRESULT CSource::RemovePin(CSourceStream* pin)
{
    CAutoLock lock(&m_cStateLock);
    auto it = std::find(pins_.begin(), pins_.end(), pin);
    if (it == pins_.end())
        return S_FALSE;
    pins_.erase(it);
    IncrementPinVersion();
    return S_OK;
}

int CSource::FindPinNumber(IPin* pin)
{
    CAutoLock lock(&m_cStateLock);
    for (std::size_t i = 0; i < pins_.size(); ++i) {
        if (static_cast<IPin*>(pins_[i]) == pin)
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace halvec
