#pragma once
// A source filter: a CBaseFilter whose pins are CSourceStream objects that add themselves on
// construction and remove themselves on destruction. Owns the state lock it shares with them.

#include <vector>

#include "dshow_base/base_filter.h"

namespace halvec {

class CSourceStream;

class CSource : public CBaseFilter {
public:
    CSource(const wchar_t* objectName, IUnknown* outer, REFCLSID clsid, HRESULT* hr = nullptr);
    // Deletes the pins that are left.
    ~CSource() override;

    int GetPinCount() override;
    CBasePin* GetPin(int index) override;

    HRESULT AddPin(CSourceStream* pin);
    // S_FALSE when the pin is not one of ours.
    HRESULT RemovePin(CSourceStream* pin);
    // Index of the pin behind the IPin, or -1.
    int FindPinNumber(IPin* pin);

protected:
    CCritSec m_cStateLock;
    std::vector<CSourceStream*> m_pins;
};

}  // namespace halvec
