/*
 * Plays the camera for the page tests: its getters and setters work on plain members, which a test
 * fills before opening a page and reads afterwards to see what the page sent. Cooling calls fail
 * while cooled is false, and option calls fail for codes that are not in the map. Callbacks are
 * stored with their context and never called from here; the test fires them when and on whichever
 * thread it wants. Presets live in a vector, with a running counter in place of real settings.
 * Nothing here takes a lock, so a test must not let two threads touch the same member at once.
 */
#include "page_camera.h"

#include <cstring>
#include <string>

namespace halvec::test {

HRESULT PageCamera::QueryInterface(const IID& iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (iid == IID_IFerruxPreset) {
        *out = static_cast<IFerruxPreset*>(this);
        AddRef();
        return S_OK;
    }
    // IUnknown is answered with the IFerrux pointer, so asking for it twice gives the same
    // address, as COM identity requires.
    if (iid != kIidIUnknown && iid != IID_IFerrux)
        return E_NOINTERFACE;
    *out = static_cast<IFerrux*>(this);
    AddRef();
    return S_OK;
}

HRESULT PageCamera::get_Fan(std::uint16_t* level)
{
    // Without a cooler the call fails and the caller's variable keeps its value; the other cooling
    // getters do the same.
    if (!cooled)
        return E_NOTIMPL;
    *level = static_cast<std::uint16_t>(fan);
    return S_OK;
}

HRESULT PageCamera::put_Fan(int level)
{
    if (!cooled)
        return E_NOTIMPL;
    fan = level;
    // The cooler cannot run without the fan, so level 0 stops both. Raising the fan again does not
    // restart the cooler.
    if (level == 0)
        tec = 0;
    return S_OK;
}

HRESULT PageCamera::get_TEC(int* on)
{
    if (!cooled)
        return E_NOTIMPL;
    *on = tec;
    return S_OK;
}

HRESULT PageCamera::put_TEC(int on)
{
    if (!cooled)
        return E_NOTIMPL;
    tec = on;
    // The other half of the coupling: a stopped fan goes to fanMax, while one at level 2 stays at
    // 2. Switching the cooler off leaves the fan running.
    if (on && fan == 0)
        fan = fanMax;
    return S_OK;
}

HRESULT PageCamera::get_TECTarget(int* tenths)
{
    if (!cooled)
        return E_NOTIMPL;
    *tenths = target;
    return S_OK;
}

HRESULT PageCamera::put_TECTarget(int tenths)
{
    if (!cooled)
        return E_NOTIMPL;
    // Taken without a range check, in tenths of a degree (-125 is -12.5), so a refused target
    // proves that the page itself held it back.
    target = tenths;
    return S_OK;
}

HRESULT PageCamera::get_Temperature(std::int16_t* tenths)
{
    if (!cooled)
        return E_NOTIMPL;
    *tenths = temperature;
    return S_OK;
}

HRESULT PageCamera::get_Option(std::uint32_t code, int* value)
{
    const auto it = options.find(code);
    if (it == options.end())
        return E_NOTIMPL;
    *value = it->second;
    return S_OK;
}

HRESULT PageCamera::put_Option(std::uint32_t code, int value)
{
    const auto it = options.find(code);
    // Writing never adds a code, so an option left out of the map stays unsupported for the whole
    // test.
    if (it == options.end())
        return E_NOTIMPL;
    it->second = value;
    return S_OK;
}

HRESULT PageCamera::get_ModelFlags(std::uint64_t* flags)
{
    *flags = modelFlags;
    return S_OK;
}

HRESULT PageCamera::get_Size(int* w, int* h)
{
    *w = width;
    *h = height;
    return S_OK;
}

HRESULT PageCamera::get_AutoRect(FerruxRect* rect)
{
    *rect = autoRect;
    return S_OK;
}

HRESULT PageCamera::put_AutoRect(const FerruxRect* rect)
{
    // Counted so that a test can tell a repeated write of the same rectangle from no write.
    ++autoRectPuts;
    autoRect = *rect;
    return S_OK;
}

HRESULT PageCamera::put_AERectShow(int on)
{
    aeRectShow = on;
    return S_OK;
}

HRESULT PageCamera::get_HFlip(int* on)
{
    *on = hflip;
    return S_OK;
}

HRESULT PageCamera::get_VFlip(int* on)
{
    *on = vflip;
    return S_OK;
}

HRESULT PageCamera::get_Chrome(int* on)
{
    *on = chrome;
    return S_OK;
}

HRESULT PageCamera::put_ChromeCallback(FerruxChromeCallback fn, void* ctx)
{
    // A null fn unregisters; the histogram tests check for that after closing the page.
    chromeCallback = fn;
    chromeContext = ctx;
    return S_OK;
}

HRESULT PageCamera::GetHistogram(FerruxHistogramCallback fn, void* ctx)
{
    ++histogramRequests;
    // The request is only noted. Both pointers stay after the page has closed, which lets a test
    // deliver a late histogram.
    histogramCallback = fn;
    histogramContext = ctx;
    return S_OK;
}

// What an automatic range of the test scene comes to.
HRESULT PageCamera::LevelRangeAuto()
{
    for (int c = 0; c < 4; ++c) {
        low[c] = 5;
        high[c] = 250;
    }
    return S_OK;
}

HRESULT PageCamera::get_LevelRange(std::uint16_t l[4], std::uint16_t h[4])
{
    for (int c = 0; c < 4; ++c) {
        l[c] = low[c];
        h[c] = high[c];
    }
    return S_OK;
}

HRESULT PageCamera::put_LevelRange(std::uint16_t l[4], std::uint16_t h[4])
{
    for (int c = 0; c < 4; ++c) {
        // Levels are stored as they come, even with low above high, so any exchange a test sees
        // was made by the page. Index 3 is grey.
        low[c] = l[c];
        high[c] = h[c];
    }
    return S_OK;
}

HRESULT PageCamera::get_PresetHeaderName(char16_t* name)
{
    // The buffer must hold 128 bytes, which is 64 UTF-16 units; the name fills 8 of them with its
    // terminator.
    std::memset(name, 0, 128);
    std::memcpy(name, u"PageCam", sizeof(u"PageCam"));
    return S_OK;
}

HRESULT PageCamera::get_Preset(std::uint32_t index, void* record)
{
    // An index past the end still succeeds and yields an all-zero record, whose name reads as
    // empty.
    std::memset(record, 0, sizeof(PresetRecord));
    if (index < presets.size())
        std::memcpy(record, &presets[index], sizeof(PresetRecord));
    return S_OK;
}

HRESULT PageCamera::AddPreset(const char16_t* name)
{
    if (!name[0])
        return -2;
    for (const PresetRecord& r : presets)
        if (std::u16string(r.name) == name)
            return -3;
    PresetRecord record = {};
    // copy writes no terminator; the zeroed record supplies it, which is why the last unit is left
    // free.
    std::u16string(name).copy(record.name, PresetRecord::kNameUnits - 1);
    // The counter marks each snapshot: two adds give 1 and 2, and saving over the first then makes
    // it 3.
    record.settings[0] = static_cast<std::uint8_t>(++snapshots);
    presets.push_back(record);
    return 0;
}

HRESULT PageCamera::LoadPreset(int index)
{
    if (index >= static_cast<int>(presets.size()))
        return -1;
    // Only the index is noted; options and levels stay as they are.
    loaded = index;
    return 0;
}

HRESULT PageCamera::SavePreset(std::uint32_t index)
{
    if (index >= presets.size())
        return -1;
    presets[index].settings[0] = static_cast<std::uint8_t>(++snapshots);
    return 0;
}

HRESULT PageCamera::put_Presets(const void* records, std::uint32_t count)
{
    const auto* first = static_cast<const PresetRecord*>(records);
    // Replaces the whole list in the given order; a count of 0 empties it.
    presets.assign(first, first + count);
    return 0;
}

}  // namespace halvec::test
