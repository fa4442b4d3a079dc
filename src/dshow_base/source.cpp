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
    // Each pin's destructor takes itself out of m_pins.
    while (!m_pins.empty())
        delete m_pins.back();
}

int CSource::GetPinCount()
{
    CAutoLock lock(&m_cStateLock);
    return static_cast<int>(m_pins.size());
}

CBasePin* CSource::GetPin(int index)
{
    CAutoLock lock(&m_cStateLock);
    if (index < 0 || index >= static_cast<int>(m_pins.size()))
        return nullptr;
    return m_pins[static_cast<std::size_t>(index)];
}

HRESULT CSource::AddPin(CSourceStream* pin)
{
    if (!pin)
        return E_POINTER;
    CAutoLock lock(&m_cStateLock);
    try {
        m_pins.push_back(pin);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    IncrementPinVersion();
    return S_OK;
}

HRESULT CSource::RemovePin(CSourceStream* pin)
{
    CAutoLock lock(&m_cStateLock);
    auto it = std::find(m_pins.begin(), m_pins.end(), pin);
    if (it == m_pins.end())
        return S_FALSE;
    m_pins.erase(it);
    IncrementPinVersion();
    return S_OK;
}

int CSource::FindPinNumber(IPin* pin)
{
    CAutoLock lock(&m_cStateLock);
    for (std::size_t i = 0; i < m_pins.size(); ++i) {
        if (static_cast<IPin*>(m_pins[i]) == pin)
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace halvec
