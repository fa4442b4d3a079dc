#pragma once
// IEnumPins over a CBaseFilter's pins; fails with VFW_E_ENUM_OUT_OF_SYNC once the pin set changed.

#include "dshow_base/unknown.h"

namespace halvec {

class CBaseFilter;

class CEnumPins : public CUnknown, public IEnumPins {
public:
    // Holds a reference on the filter; copies the position of `from` when given.
    CEnumPins(CBaseFilter* filter, const CEnumPins* from);
    ~CEnumPins() override;

    HALVEC_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

    HRESULT STDMETHODCALLTYPE Next(ULONG count, IPin** pins, ULONG* fetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumPins** out) override;

private:
    bool OutOfSync() const;

    CBaseFilter* m_filter;
    int m_position = 0;
    LONG m_version;
};

}  // namespace halvec
