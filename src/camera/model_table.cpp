/*
 * Keeps the camera models in one fixed-size table. Adding fills the first entry without a name,
 * and counting and searching stop at the first such entry, so the entries in use lie together from
 * index 0. Pointers handed out stay valid, as entries are not moved, but clear empties what they
 * point to. Nothing here locks.
 */
#include "camera_face/model_table_face.h"

#include <array>

namespace halvec {
namespace {

// Zero-initialised static storage, filled while the DLL loads and read-only afterwards.
std::array<ModelEntry, kModelTableSize>& table()
{
    static std::array<ModelEntry, kModelTableSize> t{};
    return t;
}

}  // namespace

bool ModelTable::add(const ModelEntry& entry)
{
    // The entry needs a name: without one its place would still count as free. A full table
    // answers false.
    for (auto& e : table()) {
        if (e.info.name == nullptr) {
            e = entry;
            e.exported.name = e.info.name;
            // The exported copy keeps only the low 32 bits of the flags.
            e.exported.flags = static_cast<std::uint32_t>(e.info.flags);
            e.exported.maxSpeed = e.info.maxSpeed;
            e.exported.previewCount = e.info.previewCount;
            e.exported.stillCount = e.info.stillCount;
            for (unsigned i = 0; i < kModelMaxResolutions; ++i) {
                e.exported.res[i] = e.info.res[i];
            }
            return true;
        }
    }
    return false;
}

void ModelTable::clear()
{
    for (auto& e : table()) {
        e = ModelEntry{};
    }
}

std::size_t ModelTable::count()
{
    std::size_t n = 0;
    while (n < kModelTableSize && table()[n].info.name != nullptr) {
        ++n;
    }
    return n;
}

const ModelEntry* ModelTable::at(std::size_t index) { return index < count() ? &table()[index] : nullptr; }

const ModelEntry* ModelTable::findByPid(std::uint16_t pid)
{
    if (pid == 0) {
        return nullptr;
    }
    for (const auto& e : table()) {
        if (e.info.name == nullptr) {
            break;
        }
        for (std::uint16_t p : e.info.pids) {
            if (p == pid) {
                return &e;
            }
        }
    }
    return nullptr;
}

const ModelEntry* ModelTable::findByInfo(const ModelInfo* info)
{
    for (const auto& e : table()) {
        if (e.info.name == nullptr) {
            break;
        }
        // Compares addresses, not contents, so a copy of a table entry's info is not found.
        if (&e.info == info) {
            return &e;
        }
    }
    return nullptr;
}

}  // namespace halvec
