#pragma once
// IEnumMediaTypes over a CBasePin's GetMediaType positions; each type handed out is a
// task-memory copy the caller frees with DeleteMediaType.

#include "dshow_base/unknown.h"

namespace halvec {

class CBasePin;

class CEnumMediaTypes : public CUnknown, public IEnumMediaTypes {
public:
    // Holds a reference on the pin (and so on its filter); copies the position of `from`.
    CEnumMediaTypes(CBasePin* pin, const CEnumMediaTypes* from);
    ~CEnumMediaTypes() override;

    HALVEC_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

    HRESULT STDMETHODCALLTYPE Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** out) override;

private:
    bool OutOfSync() const;

    CBasePin* m_pin;
    int m_position = 0;
    LONG m_version;
};

}  // namespace halvec
