#include "dshow/video_proc_amp_impl.h"

namespace halvec {

// A group without a property of its own (the digital multiplier) is refused by IAMVideoProcAmp
// like any property it does not know.
#define HALVEC_VPA_GROUP(Name, id) \
    HRESULT STDMETHODCALLTYPE IVideoProcAmpImpl::get_##Name(LONG* value, LONG* flags) \
    { \
        return m_amp->Get(id, value, flags); \
    } \
    HRESULT STDMETHODCALLTYPE IVideoProcAmpImpl::put_##Name(LONG value, LONG flags) \
    { \
        return m_amp->Set(id, value, flags); \
    } \
    HRESULT STDMETHODCALLTYPE IVideoProcAmpImpl::getRange_##Name(LONG* min, LONG* max, LONG* step, LONG* defaultValue, \
                                                                 LONG* capsFlags) \
    { \
        return m_amp->GetRange(id, min, max, step, defaultValue, capsFlags); \
    }
HALVEC_VIDEO_PROC_AMP_GROUPS(HALVEC_VPA_GROUP)
#undef HALVEC_VPA_GROUP

// No two-component white balance.
HRESULT STDMETHODCALLTYPE IVideoProcAmpImpl::get_WhiteBalanceComponent(LONG*, LONG*, LONG*)
{
    return E_PROP_ID_UNSUPPORTED;
}
HRESULT STDMETHODCALLTYPE IVideoProcAmpImpl::put_WhiteBalanceComponent(LONG, LONG, LONG)
{
    return E_PROP_ID_UNSUPPORTED;
}
HRESULT STDMETHODCALLTYPE IVideoProcAmpImpl::getRange_WhiteBalanceComponent(LONG*, LONG*, LONG*, LONG*, LONG*)
{
    return E_PROP_ID_UNSUPPORTED;
}

}  // namespace halvec
