// BaseImpl: the preset list of the camera, held by the pipeline controller.

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "camera/base_impl.h"
#include "camera/pl_base_face.h"
#include "ui/preset_record.h"

namespace halvec {

HRESULT BaseImpl::get_PresetCount()
{
    return static_cast<HRESULT>(pPlBase->count());
}

HRESULT BaseImpl::get_PresetHeaderName(char16_t* name)
{
    if (name == nullptr) {
        return E_POINTER;
    }
    const char16_t* src = pPlBase->listName();
    // The list name field holds its units and the terminator; never more is written.
    const std::size_t n = std::char_traits<char16_t>::length(src);
    const std::size_t units = std::min(n, Preset::kListNameUnits - 1);
    std::copy(src, src + units, name);
    name[units] = u'\0';
    return S_OK;
}

HRESULT BaseImpl::get_Preset(std::uint32_t index, void* record)
{
    if (record == nullptr) {
        return E_POINTER;
    }
    pPlBase->GetRecord(index, static_cast<PresetRecord*>(record));
    return S_OK;
}

HRESULT BaseImpl::put_Presets(const void* records, std::uint32_t count)
{
    if (records == nullptr && count != 0) {
        return E_POINTER;
    }
    const auto* recs = static_cast<const PresetRecord*>(records);
    std::vector<PresetRecord> list;
    try {
        list.assign(recs, recs + count);
    } catch (const std::bad_alloc&) {
        return -1;  // the list cannot be built; the one in force stays
    }
    // Vignetting belongs to the lens in use, not to a stored list.
    for (PresetRecord& r : list) {
        r.clearVignetting();
    }
    pPlBase->records() = std::move(list);
    return pPlBase->Save();
}

}  // namespace halvec
