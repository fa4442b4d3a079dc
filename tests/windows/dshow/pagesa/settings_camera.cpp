/*
 * Answers the pages' calls from the plain fields of SettingsCamera, with no device or thread
 * behind them. Setters check first and store last, so a refused call leaves the old value in
 * place. Tests may also write the fields directly, which skips these checks and lets them build
 * states a setter would refuse. The callbacks are not run from here: one kind is counted, the
 * other stored for the test to call.
 */
#include "settings_camera.h"

namespace halvec::test {

// Each cast picks the base class that has the requested methods, since the two interfaces are
// separate parts of the object. IID_IUnknown gives the IFerrux pointer, so that identity is the
// same every time. No reference is added, because the camera keeps no count.
HRESULT SettingsCamera::QueryInterface(const IID& iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IFerrux)) {
        *out = static_cast<IFerrux*>(this);
        return S_OK;
    }
    if (IsEqualIID(iid, IID_IFerruxStillImage)) {
        *out = static_cast<IFerruxStillImage*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT SettingsCamera::get(int field, int* out)
{
    if (!out)
        return E_POINTER;
    *out = field;
    return S_OK;
}

// Both limits are allowed: with -180 to 180, the value 180 is stored and 181 answers E_INVALIDARG.
HRESULT SettingsCamera::put(int& field, int value, int minimum, int maximum)
{
    if (value < minimum || value > maximum)
        return E_INVALIDARG;
    field = value;
    return S_OK;
}

HRESULT SettingsCamera::get_ResSize(std::uint32_t index, int* width, int* height)
{
    if (index >= sizes.size())
        return E_INVALIDARG;
    *width = sizes[index].w;
    *height = sizes[index].h;
    return S_OK;
}

HRESULT SettingsCamera::get_Res(std::uint32_t* index)
{
    *index = res;
    return S_OK;
}

// The started check comes first, so a started camera answers E_UNEXPECTED even for an index that
// is out of range.
HRESULT SettingsCamera::SetRes(std::uint32_t index)
{
    if (started)
        return E_UNEXPECTED;
    if (index >= sizes.size())
        return E_INVALIDARG;
    res = index;
    return S_OK;
}

HRESULT SettingsCamera::get_StillRes(std::uint32_t* index)
{
    *index = stillRes;
    return S_OK;
}

// The limit is stillCount and not the number of sizes: with two sizes and stillCount 1, index 1 is
// refused.
HRESULT SettingsCamera::put_StillRes(std::uint32_t index)
{
    if (index >= static_cast<std::uint32_t>(stillCount))
        return E_INVALIDARG;
    stillRes = index;
    return S_OK;
}

// The default reported is the lower limit, as for the gain range below.
HRESULT SettingsCamera::get_ExpoTimeRange(std::uint32_t* minimum, std::uint32_t* maximum, std::uint32_t* def)
{
    *minimum = expoMin;
    *maximum = expoMax;
    *def = expoMin;
    return S_OK;
}

HRESULT SettingsCamera::get_ExpoAGainRange(std::uint16_t* minimum, std::uint16_t* maximum, std::uint16_t* def)
{
    *minimum = gainMin;
    *maximum = gainMax;
    *def = gainMin;
    return S_OK;
}

HRESULT SettingsCamera::get_ExpoTime(std::uint32_t* time)
{
    *time = expoTime;
    return S_OK;
}

HRESULT SettingsCamera::put_ExpoTime(std::uint32_t time)
{
    if (time < expoMin || time > expoMax)
        return E_INVALIDARG;
    expoTime = time;
    return S_OK;
}

// Light source DC: the time as it is.
HRESULT SettingsCamera::get_AntiFlickerExpoTime(std::uint32_t* time) { return get_ExpoTime(time); }

HRESULT SettingsCamera::get_ExpoAGain(std::uint16_t* value)
{
    *value = gain;
    return S_OK;
}

// The range is checked on the int, before the narrowing cast. Cast first, 65636 would turn into
// 100 and pass as a legal gain.
HRESULT SettingsCamera::put_ExpoAGain(int value)
{
    if (value < gainMin || value > gainMax)
        return E_INVALIDARG;
    gain = static_cast<std::uint16_t>(value);
    return S_OK;
}

// The callback is dropped and only the call counted, so no exposure report ever comes from this
// camera.
HRESULT SettingsCamera::put_ExpoCallback(FerruxExpoCallback, void*)
{
    ++expoCallbackCalls;
    return S_OK;
}

HRESULT SettingsCamera::get_WhiteBalanceGain(int gains[3])
{
    if (mono)
        return E_NOTIMPL;
    for (int i = 0; i < 3; ++i)
        gains[i] = wb[i];
    return S_OK;
}

// The three gains are stored together and without a range check; a caller that wants to change one
// must pass the current values of the other two.
HRESULT SettingsCamera::put_WhiteBalanceGain(int gains[3])
{
    if (mono)
        return E_NOTIMPL;
    for (int i = 0; i < 3; ++i)
        wb[i] = gains[i];
    return S_OK;
}

// Starts nothing. A test plays the camera's report by calling awbFn with awbCtx.
HRESULT SettingsCamera::AwbInit(FerruxWbGainCallback fn, void* ctx)
{
    awbFn = fn;
    awbCtx = ctx;
    return S_OK;
}

HRESULT SettingsCamera::get_FrameRateLevel(std::uint16_t* level)
{
    *level = static_cast<std::uint16_t>(speed);
    return S_OK;
}

// A level that is too high is lowered and not refused: 5 becomes 3 when maxSpeed is 3, and the
// answer is still S_OK.
HRESULT SettingsCamera::put_FrameRateLevel(int level)
{
    speed = level > maxSpeed ? maxSpeed : level;
    return S_OK;
}

// Any value other than 0 is stored as 1.
HRESULT SettingsCamera::put_BitDepth(int on)
{
    if (refuseBitDepth)
        return RPC_E_WRONG_THREAD;
    highBitDepth = on ? 1 : 0;
    return S_OK;
}

// A feature switched off answers E_NOTIMPL and leaves *value as it was, so the caller must look at
// the result before using it.
HRESULT SettingsCamera::get_Option(std::uint32_t code, int* value)
{
    switch (code) {
    case OPTION_BITDEPTH:
        *value = highBitDepth;
        return S_OK;
    case OPTION_BLACKLEVEL:
        if (!hasBlackLevel)
            return E_NOTIMPL;
        *value = blackLevel;
        return S_OK;
    case OPTION_LOW_NOISE:
        if (!hasLowNoise)
            return E_NOTIMPL;
        *value = lowNoise;
        return S_OK;
    case OPTION_HIGH_FULLWELL:
        if (!hasHighFullwell)
            return E_NOTIMPL;
        *value = highFullwell;
        return S_OK;
    default:
        return E_NOTIMPL;
    }
}

// The bit depth can be read as an option but not written as one: it has no case here and changes
// through put_BitDepth.
HRESULT SettingsCamera::put_Option(std::uint32_t code, int value)
{
    switch (code) {
    case OPTION_BLACKLEVEL:
        if (!hasBlackLevel)
            return E_NOTIMPL;
        blackLevel = value;
        return S_OK;
    case OPTION_LOW_NOISE:
        if (!hasLowNoise)
            return E_NOTIMPL;
        lowNoise = value;
        return S_OK;
    case OPTION_HIGH_FULLWELL:
        if (!hasHighFullwell)
            return E_NOTIMPL;
        highFullwell = value;
        return S_OK;
    default:
        return E_NOTIMPL;
    }
}

}  // namespace halvec::test
