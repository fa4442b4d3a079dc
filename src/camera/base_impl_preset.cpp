// BaseImpl: the preset list of the camera, held by the pipeline controller.

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <new>
#include <string>
#include <vector>

#include "camera/base_impl.h"
#include "camera_face/ferrux_types.h"
#include "camera/pl_base_face.h"
#include "preset/preset_record.h"

namespace halvec {
namespace {

bool hasPipeline(PlBase& pl)
{
    std::shared_lock lock(pl.pipeLock);
    return pl.pipe8 != nullptr || pl.pipe16 != nullptr;
}

// Names compare up to the terminator, never past the field: a record from put_Presets or a file
// may carry none.
bool sameName(const char16_t* a, const char16_t* b)
{
    for (std::size_t i = 0; i < PresetRecord::kNameUnits; ++i) {
        if (a[i] != b[i]) {
            return false;
        }
        if (a[i] == u'\0') {
            return true;
        }
    }
    return true;
}

}  // namespace

HRESULT BaseImpl::get_PresetCount() { return static_cast<HRESULT>(pPlBase->count()); }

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

HRESULT BaseImpl::AddPreset(const char16_t* name)
{
    if (name == nullptr) {
        return E_POINTER;
    }
    if (!hasPipeline(*pPlBase)) {
        return -1;
    }
    PresetRecord record;
    pPlBase->PlbSnapshotPreset(&record);
    // A longer name is cut to what the field holds with its terminator.
    const std::size_t units = std::min(std::char_traits<char16_t>::length(name), PresetRecord::kNameUnits - 1);
    std::copy(name, name + units, record.name);
    record.name[units] = u'\0';
    if (record.name[0] == u'\0') {
        return -2;
    }
    std::vector<PresetRecord>& list = pPlBase->records();
    for (const PresetRecord& r : list) {
        if (sameName(r.name, record.name)) {
            return -3;
        }
    }
    try {
        list.push_back(record);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return pPlBase->Save();
}

HRESULT BaseImpl::SavePreset(std::uint32_t index)
{
    std::vector<PresetRecord>& list = pPlBase->records();
    // Without a pipeline the snapshot would hold no settings: the user's record stays as it is.
    if (index >= list.size() || !hasPipeline(*pPlBase)) {
        return -1;
    }
    PresetRecord record;
    pPlBase->PlbSnapshotPreset(&record);
    std::copy(std::begin(list[index].name), std::end(list[index].name), record.name);
    record.terminateName();
    list[index] = record;
    return pPlBase->Save();
}

void BaseImpl::FactoryResetCorrection()
{
    ddrDepthOpt = 0;
    pPlBase->PlbPutDfc(-1);
    pPlBase->PlbPutFfc(-1);
    EvtCallback(EV_FACTORY_RESET);
}

HRESULT BaseImpl::LoadPreset(int index)
{
    // Stopping joins the instance's threads: one of them calling here would wait for itself.
    const HRESULT wrong = CheckWrongThread();
    if (wrong < 0) {
        return wrong;
    }
    std::lock_guard control(controlLock_);
    const std::uint8_t before = pPlBase->pixelFormat;
    const HRESULT applied = pPlBase->PlbApplyPreset(index);
    if (applied == -1) {
        return applied;  // nothing was applied
    }
    const bool factory = index == -1;
    if (!started) {
        if (factory) {
            FactoryResetCorrection();
        }
        return applied;
    }
    const std::uint8_t wanted = pPlBase->presetFormat;
    if (!factory && wanted == before) {
        return applied;
    }
    stop_step();
    if (factory) {
        FactoryResetCorrection();
        pCam->roiPending = 1;
    }
    if (wanted != before) {
        pPlBase->SetPixelFormat(wanted, true, true);
    }
    const HRESULT restarted = start_step(false);
    if (restarted < 0) {
        errorState = restarted;
        return restarted;
    }
    if (factory) {
        (void)ApplyRealTime();
    }
    return applied;
}

}  // namespace halvec
